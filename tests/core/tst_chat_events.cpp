/*
 * Checks how raw realtime events become typed records, and how a conversation's title is put
 * together. For each table row, JSON text is parsed into a RealtimeEvent, chatevent::read turns it
 * into an optional record, and describe flattens that into one line to compare with the expected
 * text. The rows fix which field wins when several are present, which defaults fill gaps and which
 * input yields no record. No state is shared between rows, so they can be added or reordered
 * freely.
 */
#include "chat_events.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Shows a missing value as a visible word, so that a failing row tells it apart from an empty
// string.
QString text(const std::optional<QString> &v) { return v.value_or(QStringLiteral("<none>")); }

// One line per record, so that a table row states the whole record it expects.
QString describe(const std::optional<chatevent::Event> &record)
{
    if (!record)
        return QStringLiteral("<dropped>");
    // There is no catch-all overload, so a record type added to the event variant stops this from
    // compiling until it gets its own line format.
    struct
    {
        QString operator()(const chatevent::MessageEvent &m) const
        {
            return QStringLiteral("message %1 %2 %3").arg(text(m.conversationId), m.inbound ? "in" : "out", m.preview);
        }
        QString operator()(const chatevent::TypingEvent &t) const { return QStringLiteral("typing %1").arg(text(t.conversationId)); }
        QString operator()(const chatevent::CallEvent &c) const
        {
            // Passing all five values to one arg() call fills the places in a single pass, so a
            // percent sign inside a name or offer is not taken for another place.
            return QStringLiteral("call %1 %2 %3 %4 %5")
                .arg(c.callId, c.ringing ? "ringing" : "ended", c.customerName, text(c.from), c.offer.isEmpty() ? "-" : c.offer);
        }
        QString operator()(const chatevent::ConversationEvent &) const { return QStringLiteral("conversation"); }
        QString operator()(const chatevent::NotificationEvent &n) const
        {
            // The bar keeps title and body apart, as both may contain spaces.
            return QStringLiteral("notification %1|%2").arg(n.title, n.body);
        }
    } visitor;
    return std::visit(visitor, *record);
}

} // namespace

// Each realtime event is read into its record before the chat acts on it.
class TestChatEvents : public QObject
{
    Q_OBJECT
private slots:
    void read_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected");
        QTest::newRow("customer message") << "message" << QByteArray(R"({"conversationId":"c1","sender":"customer","text":"Hi"})")
                                          << "message c1 in Hi";
        // The text shown is taken from preview first, then text, then body, and last the fixed
        // words "New message". A message that names neither sender nor direction counts as
        // incoming.
        QTest::newRow("preview before text") << "message" << QByteArray(R"({"conversationId":"c1","text":"long","preview":"short"})")
                                             << "message c1 in short";
        QTest::newRow("body when nothing else") << "message" << QByteArray(R"({"conversationId":"c1","body":"b"})") << "message c1 in b";
        QTest::newRow("no text at all") << "message" << QByteArray(R"({"conversationId":"c1"})") << "message c1 in New message";
        QTest::newRow("number as text") << "message" << QByteArray(R"({"conversationId":"c1","text":42})") << "message c1 in 42";
        QTest::newRow("staff message") << "message" << QByteArray(R"({"conversationId":"c2","sender":"OUTBOUND","text":"On our way"})")
                                       << "message c2 out On our way";
        // With both fields present, direction decides, so this customer message reads as outgoing.
        // The next two rows show what overrules an outbound direction: from_customer being true or
        // from_me being false.
        QTest::newRow("direction wins over sender") << "message" << QByteArray(R"({"conversationId":"c2","direction":"outbound","sender":"customer"})")
                                                    << "message c2 out New message";
        QTest::newRow("outbound contradicted by from_customer")
            << "message" << QByteArray(R"({"conversationId":"c2","direction":"outbound","from_customer":true})") << "message c2 in New message";
        QTest::newRow("outbound contradicted by from_me")
            << "message" << QByteArray(R"({"conversationId":"c2","direction":"outbound","from_me":false})") << "message c2 in New message";
        // A missing conversation id still gives a record, with the id left empty. An id of the
        // wrong JSON type, such as the object in the next row, drops the whole event; typing
        // events follow the same rule.
        QTest::newRow("message without a conversation") << "message" << QByteArray(R"({"text":"who?"})") << "message <none> in who?";
        QTest::newRow("conversation id not a text") << "message" << QByteArray(R"({"conversationId":{"id":"c1"},"text":"x"})") << "<dropped>";
        QTest::newRow("typing") << "typing" << QByteArray(R"({"conversationId":"c3"})") << "typing c3";
        QTest::newRow("typing without a conversation") << "typing" << QByteArray("{}") << "typing <none>";
        QTest::newRow("typing with a list as id") << "typing" << QByteArray(R"({"conversationId":[1]})") << "<dropped>";
        QTest::newRow("call ringing") << "call" << QByteArray(R"({"callId":"k1","ringing":true,"offer":"v=0","customerName":"Layla","from":"+968"})")
                                      << "call k1 ringing Layla +968 v=0";
        QTest::newRow("call ringing without a name") << "call" << QByteArray(R"({"callId":"k1","ringing":true,"offer":"v=0"})")
                                                     << "call k1 ringing Unknown <none> v=0";
        // A call counts as ringing only with a real true and an offer. Without the offer it is
        // read as ended, so a call that could not be answered is never shown as ringing.
        QTest::newRow("ringing without an offer ended") << "call" << QByteArray(R"({"callId":"k2","ringing":true})")
                                                        << "call k2 ended Unknown <none> -";
        // The text "true" is not converted to a boolean. The record says ended but still carries
        // the offer, so the offer alone does not tell that a call is ringing.
        QTest::newRow("ringing as a text is not ringing") << "call" << QByteArray(R"({"callId":"k2","ringing":"true","offer":"v=0"})")
                                                          << "call k2 ended Unknown <none> v=0";
        // The call id is required, unlike the conversation id of a message: without it there is no
        // record.
        QTest::newRow("call without an id") << "call" << QByteArray(R"({"ringing":true,"offer":"v=0"})") << "<dropped>";
        // Only the kind of record is compared here; describe prints none of its content.
        QTest::newRow("conversation") << "conversation" << QByteArray(R"({"id":"c1"})") << "conversation";
        QTest::newRow("notification") << "notification" << QByteArray(R"({"title":"Payment","message":"Proof received"})")
                                      << "notification Payment|Proof received";
        // The body field serves when there is no message field, and a missing title gets a
        // default.
        QTest::newRow("notification defaults") << "notification" << QByteArray(R"({"body":"b"})") << "notification TolVan|b";
        QTest::newRow("unknown type") << "presence" << QByteArray(R"({"conversationId":"c1"})") << "<dropped>";
    }
    void read()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, data);
        // Broken JSON in a table row gives an empty object rather than an error, so a typing slip
        // there shows up as missing fields in the result.
        const RealtimeEvent event{type, QJsonDocument::fromJson(data).object()};
        QTEST(describe(chatevent::read(event)), "expected");
    }

    // The phone is added in brackets only if it tells something new: an empty phone adds no
    // brackets, and one equal to the name is not repeated.
    void titleNamesTheConversation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name and phone") << "Layla" << "+968 9000" << "Layla (+968 9000)";
        QTest::newRow("no phone") << "Layla" << "" << "Layla";
        QTest::newRow("name is the phone") << "+968 9000" << "+968 9000" << "+968 9000";
    }
    void titleNamesTheConversation()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        Conversation c;
        c.name = name;
        c.phone = phone;
        QTEST(chatevent::title(c), "expected");
    }
};

// These tests need no window system, so they run on a core application without a display.
QTEST_GUILESS_MAIN(TestChatEvents)
#include "tst_chat_events.moc"
