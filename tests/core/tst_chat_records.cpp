/*
 * Checks, row by row, how chat JSON becomes Conversation, Message, Note and SearchHit records, and
 * how a cached thread answer is merged with a fresh one. A slot ending in _data fills a table, and
 * the slot of the same name runs once for each of its rows, fetching columns by name. Fixtures are
 * JSON bytes that mostly pass through obj() into a fromJson reader, while absent optionals are
 * flattened to marker texts so that they fit a plain column. Conversation has a second reader,
 * fromPlainJson, which may decline a text; where it accepts one, described() compares its record
 * with the one fromJson makes. The last part feeds whole thread answers to the chat:: functions
 * and looks at ids, order and instants.
 */
#include "errors.h"
#include "models/conversation.h"
#include "models/message.h"
#include "models/thread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Parses a fixture and aborts the whole run if it is broken, so a typing slip in a row cannot pass
// for a FormatError or for a record full of defaults. QVERIFY would not do here, because it
// returns without a value on failure and this function has to return an object.
QJsonObject obj(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // The isObject() check matters on its own: a JSON list parses without error, but doc.object()
    // would then be empty and read as a record of defaults.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qFatal("test fixture is not a JSON object: %s", text.constData());
    return doc.object();
}

QString optionalText(const std::optional<QString> &v) { return v ? *v : QStringLiteral("<none>"); }

// Every field, a null text told apart from an empty one.
QString described(const Conversation &c)
{
    // QString's == treats a null and an empty text as equal, so comparing the fields directly
    // would miss a reader that yields one where the other yields the other.
    const auto text = [](const QString &t) { return t.isNull() ? QStringLiteral("<null>") : QLatin1Char('"') + t + QLatin1Char('"'); };
    const auto maybe = [&](const std::optional<QString> &t) { return t ? text(*t) : QStringLiteral("<none>"); };
    // The number of the time spec follows the time because two QDateTimes for the same instant
    // compare equal even if one is local and the other UTC. A field added to Conversation has to
    // be added here too, or the two readers could differ in it unnoticed.
    return QStringList{text(c.id), maybe(c.customerId), text(c.name), text(c.phone), QString::number(c.unreadCount),
                       c.botActive ? "bot" : "no bot", maybe(c.lastMessageText),
                       c.lastMessageAt ? c.lastMessageAt->toString(Qt::ISODateWithMs) + QString::number(c.lastMessageAt->timeSpec())
                                       : QStringLiteral("<no time>")}
        .join(QLatin1String(" | "));
}

// Lists the message ids in the order of the answer, which is what the merge tests compare. A
// missing conversation or message list gives an empty list.
QStringList ids(const QJsonObject &answer)
{
    QStringList out;
    // Going through QVariant turns a numeric id 5 into "5"; QJsonValue::toString() would give an
    // empty text for a number.
    for (const QJsonValue &m : answer.value("conversation").toObject().value("messages").toArray())
        out << m.toObject().value("id").toVariant().toString();
    return out;
}

// A thread answer with the given messages (id, createdAt, content).
QJsonObject threadAnswer(const QList<std::tuple<QString, QString, QString>> &messages, const QJsonObject &extra = {})
{
    // Messages stay in the order given, so a caller can hand over an unsorted list on purpose.
    QJsonArray list;
    for (const auto &[id, at, content] : messages)
        list.append(QJsonObject{{"id", id}, {"createdAt", at}, {"content", content}});
    QJsonObject conversation{{"id", "c1"}, {"messages", list}};
    QJsonObject answer{{"conversation", conversation}};
    // Extras go in last and beside the conversation, not inside it, so an extra with the key
    // "conversation" would replace the one built above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        answer.insert(it.key(), it.value());
    return answer;
}

} // namespace

// Qt Test finds the tests through the meta-object, as private slots, so a new test belongs in that
// section. The class has no fields and no init or cleanup slots: a test builds what it needs and
// can be run by itself.
class TestChatRecords : public QObject
{
    Q_OBJECT
private slots:
    void conversationReading_data()
    {
        // The order of these columns is the order in which rows stream their values. A bare
        // literal streams as a QString, so the json column needs an explicit QByteArray or Qt Test
        // stops on a type mismatch.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("customerId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("bot");
        QTest::addColumn<QString>("lastText");
        QTest::addColumn<bool>("hasLastAt");

        // Sets the precedence when both places have a value: customerId "u1" beats customer.id
        // "other", and customerPhone "+968 1" beats customer.phone "+968 2". The unread count 3.9
        // is cut to 3, not rounded to 4.
        QTest::newRow("everything given")
            << QByteArray("{\"id\":\"c1\",\"customerId\":\"u1\",\"customer\":{\"id\":\"other\",\"name\":\"Layla Said\",\"phone\":\"+968 2\"},"
                          "\"customerPhone\":\"+968 1\",\"unreadCount\":3.9,\"botActive\":false,\"lastMessageText\":\"Hi\","
                          "\"lastMessageAt\":\"2026-03-01T10:00:00Z\",\"status\":\"OPEN\"}")
            << "c1" << "u1" << "Layla Said" << "+968 1" << 3 << false << "Hi" << true;
        // Fixes the defaults: an empty id, the name "Unknown", no unread messages and an active
        // bot. The optional members stay absent instead of becoming empty texts.
        QTest::newRow("empty object")
            << QByteArray("{}") << "" << "<none>" << "Unknown" << "" << 0 << true << "<none>" << false;
        // A null customerPhone falls through to the customer's phone, and with no name given that
        // phone serves as the name too. The numeric id 7 is read as the text "7".
        QTest::newRow("customer id from the customer, phone from the customer")
            << QByteArray("{\"id\":7,\"customer\":{\"id\":\"u9\",\"phone\":\"+96899\"},\"customerPhone\":null}")
            << "7" << "u9" << "+96899" << "+96899" << 0 << true << "<none>" << false;
        // A null name counts as missing, and the phone that stands in for it may come from
        // customerPhone, outside the customer object.
        QTest::newRow("no name, phone names it")
            << QByteArray("{\"customerPhone\":\"+96812\",\"customer\":{\"name\":null}}")
            << "" << "<none>" << "+96812" << "+96812" << 0 << true << "<none>" << false;
        // A null customer is read as no customer, whereas a text or a list in its place is a
        // failure, see readFailures_data.
        QTest::newRow("bot null is active")
            << QByteArray("{\"botActive\":null,\"customer\":null}") << "" << "<none>" << "Unknown" << "" << 0 << true << "<none>" << false;
        // The text "false" is not the JSON value false, so the bot stays active.
        QTest::newRow("bot as text is active")
            << QByteArray("{\"botActive\":\"false\"}") << "" << "<none>" << "Unknown" << "" << 0 << true << "<none>" << false;
        // The fraction is cut towards zero, so -2.5 gives -2 and not -3, and a negative count is
        // not raised to 0. A time that does not parse leaves lastMessageAt absent without failing
        // the record.
        QTest::newRow("unparsable time, negative unread")
            << QByteArray("{\"unreadCount\":-2.5,\"lastMessageAt\":\"yesterday\",\"lastMessageText\":null}")
            << "" << "<none>" << "Unknown" << "" << -2 << true << "<none>" << false;
        // One half of a surrogate pair stands alone in each text, a high one in the name and a low
        // one in the message. Each is replaced by U+FFFD, and the text around it is kept.
        QTest::newRow("broken surrogates cleaned")
            << QByteArray("{\"customer\":{\"name\":\"Ali \\ud83d\"},\"lastMessageText\":\"ok \\ude00 ok\"}")
            << "" << "<none>" << QStringLiteral("Ali \uFFFD") << "" << 0 << true << QStringLiteral("ok \uFFFD ok") << false;
    }
    void conversationReading()
    {
        QFETCH(QByteArray, json);
        const Conversation c = Conversation::fromJson(obj(json));
        QTEST(c.id, "id");
        QTEST(optionalText(c.customerId), "customerId");
        QTEST(c.name, "name");
        QTEST(c.phone, "phone");
        QTEST(c.unreadCount, "unread");
        QTEST(c.botActive, "bot");
        QTEST(optionalText(c.lastMessageText), "lastText");
        // Presence is all that is compared here; the instant and its time spec are checked in
        // conversationLocalTime.
        QTEST(c.lastMessageAt.has_value(), "hasLastAt");
        // The reading straight from the text, where it takes the row, makes the same record.
        if (const std::optional<Conversation> plain = Conversation::fromPlainJson(json))
            QCOMPARE(described(*plain), described(c));
    }

    // The reading straight from the text takes the rows the service writes and gives up on whatever
    // the document parser might read otherwise; where it takes a row, the record is fromJson's.
    void plainReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Says whether fromPlainJson has to take the text. A false row expects an empty optional,
        // not an exception.
        QTest::addColumn<bool>("plain");
        // Reused further down: cut by its final brace and with a letter after it. Both rows rely
        // on it ending in the closing brace of the outer object.
        const QByteArray service = "{\"id\":\"cnv_00001\",\"customerId\":\"cus_1\",\"customer\":{\"id\":\"cus_1\","
                                   "\"name\":\"Customer 1 Example\",\"phone\":\"+96891000001\"},\"customerPhone\":\"+96891000001\","
                                   "\"status\":\"OPEN\",\"botActive\":true,\"unreadCount\":2,\"lastMessageText\":\"Is the tour on?\","
                                   "\"lastMessageAt\":\"2026-03-01T10:00:00.000Z\",\"updatedAt\":\"2026-03-01T10:00:00.001Z\"}";
        QTest::newRow("as the service writes it") << service << true;
        // QJsonObject keeps its keys sorted, so the trip through QJsonDocument also changes the
        // member order: botActive now comes first and id follows the customer. The reader must
        // depend on neither order nor spacing.
        QTest::newRow("spaced and indented") << QJsonDocument(obj(service)).toJson(QJsonDocument::Indented) << true;
        // Mixes raw UTF-8 with JSON escapes, among them an escaped surrogate pair that has to join
        // into one emoji. The raw byte 0x7f is legal in a JSON text, as only control characters
        // below 0x20 must be escaped.
        QTest::newRow("arabic name, emoji, escapes")
            << QByteArray("{\"id\":\"c\\/1\",\"customer\":{\"name\":\"\xd8\xb3\xd8\xa7\xd9\x84\xd9\x85 \xf0\x9f\x98\x80\"},"
                          "\"lastMessageText\":\"line\\none\\t\\\"q\\\" \\u00e9\\ud83d\\ude00 \\\\ end\x7f\"}")
            << true;
        // Broken surrogates are no reason to give up, but the quick reader then has to clean them
        // exactly as fromJson does.
        QTest::newRow("lone surrogate escapes") << QByteArray("{\"customer\":{\"name\":\"Ali \\ud83d\"},\"lastMessageText\":\"\\ude00x\"}") << true;
        // Here described() earns its quotes: an empty id, phone or last text that one reader makes
        // null and the other empty fails the row.
        QTest::newRow("empty texts") << QByteArray("{\"id\":\"\",\"customerPhone\":\"\",\"lastMessageText\":\"\",\"lastMessageAt\":\"\"}") << true;
        QTest::newRow("nulls and absences") << QByteArray("{\"customer\":null,\"customerId\":null,\"unreadCount\":null,\"botActive\":null}") << true;
        QTest::newRow("customer without a name, customer's phone")
            << QByteArray("{\"customer\":{\"id\":\"u9\",\"phone\":\"+96899\",\"name\":null},\"customerPhone\":null}") << true;
        QTest::newRow("fractional and negative unread") << QByteArray("{\"unreadCount\":-2.75}") << true;
        // Fifteen digits are taken although the value is far beyond a 32-bit int, so both readers
        // must bring it to the same int. With sixteen digits, as in a row below, the text is given
        // up on.
        QTest::newRow("huge unread is bounded") << QByteArray("{\"unreadCount\":999999999999999}") << true;
        // Unwanted members have to be stepped over whatever they hold. The id 5 nested in meta
        // must not be taken for the conversation's id, which comes later as "c".
        QTest::newRow("other members of every kind")
            << QByteArray("{\"tags\":[1,2.5,-0,true,false,null,\"x\",{\"a\":[[]]},{}],\"meta\":{\"n\":{\"id\":5}},\"id\":\"c\"}") << true;
        // Repeated keys matter where the value is used. Here they sit on x, which is not read, and
        // inside meta, so the text is still taken; an id written twice at the top level is not.
        QTest::newRow("an unread key written twice elsewhere") << QByteArray("{\"meta\":{\"id\":1,\"id\":2},\"x\":1,\"x\":2}") << true;
        QTest::newRow("time with an offset") << QByteArray("{\"lastMessageAt\":\"2026-03-01T10:00:00.250+04:00\"}") << true;
        // Blanks around the time, a space for the T and no seconds. The row does not say whether
        // such a time parses, just that both readers come to the same result.
        QTest::newRow("time in another form") << QByteArray("{\"lastMessageAt\":\" 2026-03-01 10:00 \"}") << true;
        QTest::newRow("bot as text is active") << QByteArray("{\"botActive\":\"false\"}") << true;
        QTest::newRow("bot false") << QByteArray("{\"botActive\":false}") << true;

        // Given up on: a wanted member of another type (fromJson turns it into text or fails).
        QTest::newRow("numeric id") << QByteArray("{\"id\":7}") << false;
        QTest::newRow("object phone") << QByteArray("{\"customerPhone\":{}}") << false;
        QTest::newRow("time as a number") << QByteArray("{\"lastMessageAt\":1700000000}") << false;
        // The quick reader answers with nothing and does not throw; the FormatError is left to
        // fromJson, as readFailures checks with this same JSON.
        QTest::newRow("customer as text") << QByteArray("{\"customer\":\"Ali\"}") << false;
        QTest::newRow("unread as text") << QByteArray("{\"unreadCount\":\"3\"}") << false;
        // A number for the customer's id is declined here and fails in fromJson, while a number
        // for the conversation's own id is declined here but read as text there.
        QTest::newRow("customer id as number") << QByteArray("{\"customer\":{\"id\":5}}") << false;
        // Given up on: forms the document parser may read in its own way.
        QTest::newRow("wanted key twice") << QByteArray("{\"id\":\"a\",\"id\":\"b\"}") << false;
        QTest::newRow("customer's wanted key twice") << QByteArray("{\"customer\":{\"name\":\"a\",\"name\":\"b\"}}") << false;
        QTest::newRow("escaped key") << QByteArray("{\"i\\u0064\":\"a\"}") << false;
        // Valid JSON for 100, yet declined: giving up costs nothing but the quick path, while a
        // differing number would be a wrong record.
        QTest::newRow("exponent") << QByteArray("{\"unreadCount\":1e2}") << false;
        // A double holds whole numbers of up to fifteen digits exactly; from sixteen digits on
        // that no longer holds for all of them.
        QTest::newRow("sixteen digits") << QByteArray("{\"unreadCount\":1234567890123456}") << false;
        QTest::newRow("escaped NUL") << QByteArray("{\"id\":\"a\\u0000b\"}") << false;
        QTest::newRow("escaped noncharacter") << QByteArray("{\"id\":\"a\\uffffb\"}") << false;
        // The C++ escape puts a real tab byte into the JSON text, unlike the doubled backslash
        // above, which makes a JSON escape.
        QTest::newRow("raw tab in a text") << QByteArray("{\"id\":\"a\tb\"}") << false;
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf{\"id\":\"a\"}") << false;
        // Forty lists inside the object, in a member that is not even wanted. The nesting limit
        // applies to skipped values too.
        QTest::newRow("too deep") << QByteArray("{\"x\":") + QByteArray(40, '[') + QByteArray(40, ']') + "}" << false;
        // Not JSON at all, or not an object: the document parser fails them too.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"id\":\"\xc3\x28\"}") << false;
        // The bytes c0 af spell "/" in two bytes where one is enough, a form UTF-8 forbids.
        QTest::newRow("overlong UTF-8") << QByteArray("{\"id\":\"\xc0\xaf\"}") << false;
        // The bytes ed a0 80 would decode to U+D800. A surrogate may arrive as a JSON escape,
        // which is then cleaned, but not as raw UTF-8.
        QTest::newRow("encoded surrogate") << QByteArray("{\"id\":\"\xed\xa0\x80\"}") << false;
        // Every member is complete by this point and the closing brace alone is missing, so a
        // reader must not hand out its record before it has seen the end.
        QTest::newRow("cut short") << service.left(service.size() - 1) << false;
        // The counterpart of the row above: a complete object is not enough, the text has to end
        // after it.
        QTest::newRow("text after the object") << service + "x" << false;
        QTest::newRow("trailing comma") << QByteArray("{\"id\":\"a\",}") << false;
        QTest::newRow("leading zero") << QByteArray("{\"unreadCount\":01}") << false;
        QTest::newRow("bare word") << QByteArray("{\"botActive\":yes}") << false;
        QTest::newRow("a list") << QByteArray("[{\"id\":\"a\"}]") << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void plainReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, plain);
        const std::optional<Conversation> quick = Conversation::fromPlainJson(json);
        QCOMPARE(quick.has_value(), plain);
        // Rows expected to be declined are done here; the rest goes on to the comparison with
        // fromJson.
        if (!quick)
            return;
        // Parsed here and not with obj(), which would abort the run. A text that the quick reader
        // takes and the parser refuses should fail this row alone.
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
        // Comparing the messages instead of the codes puts the parser's reason into the failure
        // output.
        QCOMPARE(error.errorString(), QJsonParseError().errorString());
        QVERIFY(doc.isObject());
        QCOMPARE(described(*quick), described(Conversation::fromJson(doc.object())));
    }

    void conversationLocalTime()
    {
        const Conversation c = Conversation::fromJson(obj("{\"lastMessageAt\":\"2026-03-01T10:00:00.250+04:00\"}"));
        // A failed QVERIFY leaves the function, which is what makes the dereferences below valid.
        QVERIFY(c.lastMessageAt);
        // Needs its own check, because comparing QDateTimes looks at the instant and would accept
        // a UTC or offset time as well.
        QCOMPARE(c.lastMessageAt->timeSpec(), Qt::LocalTime);
        // 10:00:00.250 at +04:00 is 06:00:00.250 UTC. Comparing in UTC keeps the result
        // independent of the time zone of the machine that runs the test.
        QCOMPARE(c.lastMessageAt->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(6, 0, 0, 250), Qt::UTC));
    }

    void readFailures_data()
    {
        // Picks the reader: "conversation", "message", and whatever else goes to Note.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("customer is a text") << "conversation" << QByteArray("{\"customer\":\"Ali\"}");
        QTest::newRow("customer is a list") << "conversation" << QByteArray("{\"customer\":[]}");
        QTest::newRow("customerId is a number") << "conversation" << QByteArray("{\"customerId\":5}");
        // Stricter than the conversation's own id, where the number 7 is read as "7".
        QTest::newRow("customer id is a number") << "conversation" << QByteArray("{\"customer\":{\"id\":5}}");
        QTest::newRow("lastMessageText is a number") << "conversation" << QByteArray("{\"lastMessageText\":1}");
        QTest::newRow("unreadCount is a text") << "conversation" << QByteArray("{\"unreadCount\":\"3\"}");
        QTest::newRow("mediaUrl is an object") << "message" << QByteArray("{\"mediaUrl\":{}}");
        QTest::newRow("mediaUrl is a number") << "message" << QByteArray("{\"mediaUrl\":3}");
        // A staff that is null or has no name is fine and gives the default author, see note_data;
        // a staff of another type is not.
        QTest::newRow("note staff is a text") << "note" << QByteArray("{\"staff\":\"Noor\"}");
    }
    void readFailures()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        // Parsed before the macro, so the exception can come from the reader alone. An exception
        // of another type than FormatError fails the row as well.
        const QJsonObject o = obj(json);
        if (record == "conversation")
            QVERIFY_THROWS_EXCEPTION(FormatError, Conversation::fromJson(o));
        else if (record == "message")
            QVERIFY_THROWS_EXCEPTION(FormatError, Message::fromJson(o));
        else
            QVERIFY_THROWS_EXCEPTION(FormatError, Note::fromJson(o));
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // A single word gives its first two letters, after the blanks around it are dropped.
        QTest::newRow("one short word in spaces") << "  ali  " << "AL";
        QTest::newRow("one letter") << "q" << "Q";
        // The first and the last word count: "layla" and "said" give LS, and "bint" in the middle
        // is passed over.
        QTest::newRow("three words") << "layla bint said" << "LS";
        // A run of mixed white space is one gap; splitting at each character would produce empty
        // words in between.
        QTest::newRow("tabs and newlines") << "Omar\t\n Khalid" << "OK";
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("blank") << "   " << "?";
        // The last word begins with its article, so its first letter is alef, which follows the
        // seen of the first word.
        QTest::newRow("arabic") << QStringLiteral("سالم الحارثي") << QStringLiteral("سا");
    }
    void initials()
    {
        QFETCH(QString, name);
        // initials() works from the name alone, so a default Conversation with a name is enough.
        Conversation c;
        c.name = name;
        QTEST(c.initials(), "expected");
    }

    void messageReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        // The enum is carried as an int; messageReading casts m.direction the same way, and the
        // two have to change together.
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("media");
        const int in = int(MessageDirection::inbound), out = int(MessageDirection::outbound), bot = int(MessageDirection::bot);
        QTest::newRow("defaults") << QByteArray("{}") << in << "TEXT" << "SENT" << "" << "<none>";
        QTest::newRow("direction null") << QByteArray("{\"direction\":null,\"mediaUrl\":null}") << in << "TEXT" << "SENT" << "" << "<none>";
        // Direction is matched without regard to case, here "bot" and below "Inbound", and "agent"
        // is another word for outbound.
        QTest::newRow("bot in lower case") << QByteArray("{\"direction\":\"bot\"}") << bot << "TEXT" << "SENT" << "" << "<none>";
        QTest::newRow("agent is outbound") << QByteArray("{\"direction\":\"agent\"}") << out << "TEXT" << "SENT" << "" << "<none>";
        QTest::newRow("inbound mixed case") << QByteArray("{\"direction\":\"Inbound\"}") << in << "TEXT" << "SENT" << "" << "<none>";
        // The type keeps the case it was sent in; folding is left to kind(). A status other than
        // the default passes through unchanged.
        QTest::newRow("type kept as sent, other status")
            << QByteArray("{\"type\":\"sticker\",\"status\":\"DELIVERED\",\"content\":\"x\",\"mediaUrl\":\"/m/1.webp\"}")
            << in << "sticker" << "DELIVERED" << "x" << "/m/1.webp";
        // The JSON escape ends after four hex digits, so the text is a, a lone high surrogate and
        // b, and the b has to survive the cleaning.
        QTest::newRow("number content as text, lone surrogate")
            << QByteArray("{\"content\":\"a\\ud83db\",\"id\":12}") << in << "TEXT" << "SENT" << QStringLiteral("a\uFFFDb") << "<none>";
    }
    void messageReading()
    {
        QFETCH(QByteArray, json);
        // Taken before the reading, so that a createdAt filled in with the current time lies
        // between this and the check below, give or take a second.
        const QDateTime before = QDateTime::currentDateTime();
        const QJsonObject o = obj(json);
        const Message m = Message::fromJson(o);
        QTEST(int(m.direction), "direction");
        QTEST(m.type, "type");
        QTEST(m.status, "status");
        QTEST(m.content, "content");
        QTEST(optionalText(m.mediaUrl), "media");
        // No time given: now.
        QVERIFY(m.createdAt >= before.addSecs(-1) && m.createdAt <= QDateTime::currentDateTime().addSecs(1));
        // The raw object is kept as it came. In the row with the lone surrogate, content is
        // cleaned while raw still holds the original text.
        QVERIFY(m.raw == o);
        QVERIFY(!m.translation);
    }

    void messageTime()
    {
        const Message m = Message::fromJson(obj("{\"createdAt\":\"2026-01-02T03:04:05.678Z\"}"));
        QCOMPARE(m.createdAt.timeSpec(), Qt::LocalTime);
        QCOMPARE(m.createdAt.toUTC(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC));
        // A message must have a time to be sorted by, so an unparsable one becomes now. A
        // conversation in the same case leaves lastMessageAt absent.
        const Message unparsable = Message::fromJson(obj("{\"createdAt\":\"soon\"}"));
        QVERIFY(qAbs(unparsable.createdAt.secsTo(QDateTime::currentDateTime())) <= 1);
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("templ");
        // At most one flag is true in a row, and a plain text has none.
        QTest::newRow("text") << "TEXT" << false << false << false << false;
        QTest::newRow("image") << "image" << true << false << false << false;
        // Several types share a flag: stickers count as images, voice and ptt as audio, and hsm,
        // interactive and button as templates. The mixed case of the rows checks that the matching
        // ignores it.
        QTest::newRow("sticker") << "sticker" << true << false << false << false;
        QTest::newRow("video") << "Video" << false << true << false << false;
        QTest::newRow("audio") << "AUDIO" << false << false << true << false;
        QTest::newRow("voice") << "voice" << false << false << true << false;
        QTest::newRow("push to talk") << "ptt" << false << false << true << false;
        QTest::newRow("template") << "TEMPLATE" << false << false << false << true;
        QTest::newRow("hsm") << "hsm" << false << false << false << true;
        QTest::newRow("interactive") << "interactive" << false << false << false << true;
        QTest::newRow("button") << "Button" << false << false << false << true;
        // A document belongs to none of the four, so code that goes by these flags needs a case
        // for the rest.
        QTest::newRow("document") << "DOCUMENT" << false << false << false << false;
    }
    void kinds()
    {
        QFETCH(QString, type);
        Message m;
        m.type = type;
        // The expected kind is worked out from the row's own type, "Video" giving "VIDEO", so no
        // column is needed for it.
        QCOMPARE(m.kind(), type.toUpper());
        QTEST(m.isImage(), "image");
        QTEST(m.isVideo(), "video");
        QTEST(m.isAudio(), "audio");
        QTEST(m.isTemplate(), "templ");
    }

    // Follows the messages made on the device: queued takes its time and id from the caller,
    // pending makes its own, and failed is derived from an existing message.
    void deviceMessages()
    {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(1767225600123);
        // The id goes in complete and must come out unchanged; queued() adds no prefix. Its digits
        // are the microseconds of the same instant whose milliseconds are in at.
        const Message q = Message::queued(at, "queued-1767225600123456", "On my way");
        QCOMPARE(q.id, QStringLiteral("queued-1767225600123456"));
        QCOMPARE(q.content, QStringLiteral("On my way"));
        QCOMPARE(q.direction, MessageDirection::outbound);
        QCOMPARE(q.type, QStringLiteral("TEXT"));
        QCOMPARE(q.status, QStringLiteral("QUEUED"));
        QCOMPARE(q.createdAt, at);
        QVERIFY(!q.mediaUrl && !q.raw && !q.translation);

        // Reading the clock on both sides of the call gives exact bounds for the microseconds that
        // pending() puts in its id, with no tolerance needed.
        const qint64 before = deviceMicroseconds();
        const Message p = Message::pending("Hello");
        const qint64 after = deviceMicroseconds();
        QVERIFY(p.id.startsWith("pending-"));
        // Skips the eight characters of "pending-". If the rest were not a number, toLongLong()
        // would give 0, which lies below the lower bound and fails the next check.
        const qint64 micros = p.id.mid(8).toLongLong();
        QVERIFY(micros >= before && micros <= after);
        QCOMPARE(p.status, QStringLiteral("PENDING"));
        QCOMPARE(p.direction, MessageDirection::outbound);
        QVERIFY(qAbs(p.createdAt.msecsTo(QDateTime::currentDateTime())) < 2000);

        // Has both media and raw, so that the checks below can tell a copy that keeps them from
        // one that drops them.
        const Message fromServer = Message::fromJson(
            obj("{\"id\":\"m1\",\"content\":\"Salam\",\"direction\":\"OUTBOUND\",\"type\":\"image\",\"status\":\"SENT\","
                "\"mediaUrl\":\"/m/a.jpg\",\"createdAt\":\"2026-01-01T00:00:00Z\"}"));
        // Adds the translation and keeps the rest, media and raw object included.
        const Message translated = fromServer.withTranslation("Peace");
        QVERIFY(translated.translation == QStringLiteral("Peace"));
        QVERIFY(translated.mediaUrl == fromServer.mediaUrl);
        QVERIFY(translated.raw == fromServer.raw);
        QCOMPARE(translated.id, fromServer.id);
        QCOMPARE(translated.status, fromServer.status);

        // Made from the translated copy on purpose: media, raw and translation are all set there,
        // so their absence afterwards shows that failed() drops them. Identity, text, direction,
        // type and time stay.
        const Message failed = translated.failed();
        QCOMPARE(failed.id, fromServer.id);
        QCOMPARE(failed.content, fromServer.content);
        QCOMPARE(failed.direction, fromServer.direction);
        QCOMPARE(failed.type, QStringLiteral("image"));
        QCOMPARE(failed.createdAt, fromServer.createdAt);
        QCOMPARE(failed.status, QStringLiteral("FAILED"));
        QVERIFY(!failed.mediaUrl && !failed.translation && !failed.raw);
    }

    void resolvedMedia_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("media"); // "<none>" for no media
        QTest::addColumn<QString>("expected"); // "" for none
        const QString base = "http://127.0.0.1:8787";
        const QString want = "http://127.0.0.1:8787/media/a/photo.jpg";
        QTest::newRow("relative with slash") << base << "/media/a/photo.jpg" << want;
        QTest::newRow("relative without slash") << base << "media/a/photo.jpg" << want;
        // The base ends in a slash and the path begins with one, yet the result has a single slash
        // between them.
        QTest::newRow("base with trailing slash") << base + "/" << "/media/a/photo.jpg" << want;
        // Blanks are trimmed from the base as well as from the media text.
        QTest::newRow("padded") << " " + base + " " << "  media/a/photo.jpg " << want;
        // A file URL with three or more slashes is treated as a path on the server: the prefix
        // goes, and the rest is joined to the base.
        QTest::newRow("file with three slashes") << base << "file:///media/a/photo.jpg" << want;
        QTest::newRow("file with many slashes") << base << "file://///media/a/photo.jpg" << want;
        // With a single slash the prefix is not one that gets removed, and a remaining file: gives
        // no URL.
        QTest::newRow("file with one slash") << base << "file:/x" << "";
        // The search for file: covers the whole text, so it counts even inside the query of an
        // otherwise ordinary relative path.
        QTest::newRow("file inside the text") << base << "/a?u=file:/etc/passwd" << "";
        // An absolute address is kept with its query, and the base plays no part.
        QTest::newRow("absolute https") << base << "https://cdn.example.com/x.jpg?s=1" << "https://cdn.example.com/x.jpg?s=1";
        QTest::newRow("absolute without host") << base << "http:///x.jpg" << "";
        QTest::newRow("scheme only") << base << "https://" << "";
        // Without a base a relative path has no host, which gives no URL, just like the absolute
        // address without a host above.
        QTest::newRow("no base: no host") << "" << "/media/a/photo.jpg" << "";
        QTest::newRow("empty") << base << "" << "";
        QTest::newRow("blank") << base << "   " << "";
        QTest::newRow("none") << base << "<none>" << "";
    }
    void resolvedMedia()
    {
        QFETCH(QString, base);
        QFETCH(QString, media);
        Message m;
        // Leaves mediaUrl unset for the marker, so the absent value is tested apart from the empty
        // and blank texts.
        if (media != "<none>")
            m.mediaUrl = media;
        const std::optional<QUrl> got = m.resolvedMedia(base);
        // No URL becomes a null QString, which equals the "" in the table.
        QTEST(got ? got->toString() : QString(), "expected");
    }

    void note_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("author");
        QTest::newRow("full") << QByteArray("{\"content\":\"Wants a refund\",\"staff\":{\"name\":\"Noor\"},\"createdAt\":\"2026-01-01T00:00:00Z\"}")
                              << "Wants a refund" << "Noor";
        QTest::newRow("defaults") << QByteArray("{}") << "" << "Staff";
        // A null staff gives the default author, and the number 5 is read as the text "5".
        QTest::newRow("staff null") << QByteArray("{\"staff\":null,\"content\":5}") << "5" << "Staff";
        QTest::newRow("staff without name") << QByteArray("{\"staff\":{}}") << "" << "Staff";
    }
    void note()
    {
        QFETCH(QByteArray, json);
        const Note n = Note::fromJson(obj(json));
        QTEST(n.content, "content");
        QTEST(n.author, "author");
        // The "defaults" row has no createdAt, so this also asks for a valid time where none was
        // sent.
        QVERIFY(n.createdAt.isValid());
    }

    void searchHit_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("inMessage");
        QTest::newRow("message hit") << QByteArray("{\"type\":\"conversation\",\"id\":\"c1\",\"title\":\"Ali\",\"subtitle\":\"see you\",\"matchedIn\":\"message\"}")
                                     << "c1" << "Ali" << "see you" << true;
        // A numeric id is read as text, and a null title becomes an empty one.
        QTest::newRow("conversation hit") << QByteArray("{\"id\":3,\"title\":null,\"matchedIn\":\"conversation\"}") << "3" << "" << "" << false;
        // Matching is exact here, unlike the direction of a message: "Message" is not "message".
        QTest::newRow("other case") << QByteArray("{\"matchedIn\":\"Message\"}") << "" << "" << "" << false;
        QTest::newRow("not cleaned") << QByteArray("{\"title\":\"x\\ud83d\"}") << "" << QString("x") + QChar(0xD83D) << "" << false;
    }
    void searchHit()
    {
        QFETCH(QByteArray, json);
        const SearchHit hit = SearchHit::fromJson(obj(json));
        QTEST(hit.id, "id");
        QTEST(hit.title, "title");
        QTEST(hit.subtitle, "subtitle");
        QTEST(hit.matchedInMessage, "inMessage");
    }

    void newestMessageAt_data()
    {
        QTest::addColumn<QByteArray>("cached"); // "" for no cache
        QTest::addColumn<QString>("expected"); // "" for none
        QTest::newRow("no cache") << QByteArray() << "";
        // Wrongly shaped cache content, here and in the rows below, gives no time and no
        // exception, so a damaged cache reads like an empty one.
        QTest::newRow("conversation not an object") << QByteArray("{\"conversation\":[1]}") << "";
        QTest::newRow("messages empty") << QByteArray("{\"conversation\":{\"messages\":[]}}") << "";
        QTest::newRow("messages not a list") << QByteArray("{\"conversation\":{\"messages\":{}}}") << "";
        // One entry has a bad time, one has none and one is not an object; they are skipped one by
        // one.
        QTest::newRow("no time parses")
            << QByteArray("{\"conversation\":{\"messages\":[{\"createdAt\":\"x\"},{},7]}}") << "";
        // 10:00 at +04:00 is 06:00 UTC, so the entry at 06:30 is newer although its text sorts
        // lower. The answer is in UTC, with .5 written out as .500.
        QTest::newRow("newest across zones")
            << QByteArray("{\"conversation\":{\"messages\":[{\"createdAt\":\"2026-03-01T10:00:00+04:00\"},"
                          "{\"createdAt\":\"2026-03-01T06:30:00.5Z\"},{\"createdAt\":\"bad\"},\"x\"]}}")
            << "2026-03-01T06:30:00.500Z";
        // Both times fall in millisecond 123 and differ in the sixth digit. QDateTime holds
        // milliseconds, so comparing and printing need the extra digits from elsewhere.
        QTest::newRow("microseconds kept")
            << QByteArray("{\"conversation\":{\"messages\":[{\"createdAt\":\"2026-03-01T06:30:00.123456Z\"},"
                          "{\"createdAt\":\"2026-03-01T06:30:00.123455Z\"}]}}")
            << "2026-03-01T06:30:00.123456Z";
        // The last three digits are written when they are not zero: .999000 becomes .999, while
        // .123456 above stays whole.
        QTest::newRow("zero microseconds dropped")
            << QByteArray("{\"conversation\":{\"messages\":[{\"createdAt\":\"2026-03-01T06:30:00.999000Z\"}]}}")
            << "2026-03-01T06:30:00.999Z";
        QTest::newRow("whole seconds")
            << QByteArray("{\"conversation\":{\"messages\":[{\"createdAt\":\"2026-12-31T23:59:59Z\"}]}}")
            << "2026-12-31T23:59:59.000Z";
    }
    void newestMessageAt()
    {
        QFETCH(QByteArray, cached);
        // The empty byte array stands for having no cache at all, which differs from a cache that
        // holds an empty object.
        const std::optional<QJsonObject> cache = cached.isEmpty() ? std::nullopt : std::optional(obj(cached));
        const std::optional<QString> got = chat::_newestMessageAt(cache);
        QTEST(got.value_or(QString()), "expected");
    }

    // Runs the usual case: the fresh part overlaps the cache in m2, brings the newer m4 and also
    // m0, which is older than anything cached.
    void mergeAddsReplacesAndSorts()
    {
        const QJsonObject cached = threadAnswer({{"m1", "2026-03-01T08:00:00Z", "first"},
                                           {"m2", "2026-03-01T09:00:00Z", "second, old copy"},
                                           {"m3", "2026-03-01T10:00:00Z", "third"}},
                                          {{"session", QJsonObject{{"open", true}}}});
        QJsonObject fresh = threadAnswer({{"m4", "2026-03-01T11:00:00Z", "fourth"},
                                    {"m2", "2026-03-01T09:00:00Z", "second, new copy"},
                                    {"m0", "2026-03-01T07:00:00Z", "late arrival of an older one"}},
                                   {{"tail", true}, {"session", QJsonObject{{"open", false}, {"hoursLeft", 0}}}});
        // QJsonObject hands out copies, so the changed conversation has to be put back below or
        // the note would not be in fresh.
        QJsonObject conversation = fresh.value("conversation").toObject();
        conversation.insert("notes", QJsonArray{QJsonObject{{"content", "fresh note"}}});
        fresh.insert("conversation", conversation);

        const QJsonObject merged = chat::_mergeThread(cached, fresh);
        QCOMPARE(ids(merged), (QStringList{"m0", "m1", "m2", "m3", "m4"}));
        const QJsonArray messages = merged.value("conversation").toObject().value("messages").toArray();
        // After sorting, m2 is third, behind m0 and m1, and it must be the fresh copy.
        QCOMPARE(messages.at(2).toObject().value("content").toString(), QStringLiteral("second, new copy"));
        // Everything but the messages comes from the fresh answer.
        QCOMPARE(merged.value("session").toObject().value("open").toBool(true), false);
        QCOMPARE(merged.value("tail").toBool(), true);
        QCOMPARE(merged.value("conversation").toObject().value("notes").toArray().size(), 1);
        QCOMPARE(merged.value("conversation").toObject().value("id").toString(), QStringLiteral("c1"));
    }

    void mergeRules_data()
    {
        QTest::addColumn<QByteArray>("cached");
        QTest::addColumn<QByteArray>("fresh");
        QTest::addColumn<QStringList>("expected");
        // A message needs an id to be merged: the empty, the missing and the null id are all
        // dropped, and so are entries that are not objects, on both sides.
        QTest::newRow("ids without value dropped, non-objects skipped")
            << QByteArray("{\"conversation\":{\"messages\":[{\"id\":\"\",\"createdAt\":\"2026-01-01T00:00:00Z\"},{\"createdAt\":\"2026-01-01T00:00:00Z\"},"
                          "{\"id\":null},3,\"x\",{\"id\":\"a\",\"createdAt\":\"2026-01-01T00:00:01Z\"}]}}")
            << QByteArray("{\"conversation\":{\"messages\":[[1],{\"id\":\"b\",\"createdAt\":\"2026-01-01T00:00:02Z\"}]}}")
            << QStringList{"a", "b"};
        // Ids are compared as text, so 5 and "5" are one message and the result has a single
        // entry.
        QTest::newRow("number and text ids are the same message")
            << QByteArray("{\"conversation\":{\"messages\":[{\"id\":5,\"createdAt\":\"2026-01-01T00:00:01Z\",\"v\":1}]}}")
            << QByteArray("{\"conversation\":{\"messages\":[{\"id\":\"5\",\"createdAt\":\"2026-01-01T00:00:01Z\",\"v\":2}]}}")
            << QStringList{"5"};
        // A cached list of the wrong type counts as empty. The fresh message has no createdAt and
        // is kept all the same.
        QTest::newRow("cached messages not a list")
            << QByteArray("{\"conversation\":{\"messages\":7}}")
            << QByteArray("{\"conversation\":{\"messages\":[{\"id\":\"b\"}]}}") << QStringList{"b"};
        // A fresh conversation without messages does not clear the cached ones, and they still
        // come out sorted, although the cache held z before y.
        QTest::newRow("fresh messages absent keeps the cache")
            << QByteArray("{\"conversation\":{\"messages\":[{\"id\":\"z\",\"createdAt\":\"2026-01-01T00:00:09Z\"},{\"id\":\"y\",\"createdAt\":\"2026-01-01T00:00:01Z\"}]}}")
            << QByteArray("{\"conversation\":{}}") << QStringList{"y", "z"};
        // 10:00 at +04:00 is 06:00 UTC and comes before 06:30 UTC; comparing the texts would
        // reverse the two.
        QTest::newRow("offsets compared as instants")
            << QByteArray("{\"conversation\":{\"messages\":[{\"id\":\"muscat\",\"createdAt\":\"2026-01-01T10:00:00+04:00\"}]}}")
            << QByteArray("{\"conversation\":{\"messages\":[{\"id\":\"utc\",\"createdAt\":\"2026-01-01T06:30:00Z\"}]}}")
            << QStringList{"muscat", "utc"};
        // One and two microseconds past the second are the same millisecond, so the order has to
        // come from the finer digits.
        QTest::newRow("microseconds order")
            << QByteArray("{\"conversation\":{\"messages\":[{\"id\":\"later\",\"createdAt\":\"2026-01-01T00:00:00.000002Z\"}]}}")
            << QByteArray("{\"conversation\":{\"messages\":[{\"id\":\"earlier\",\"createdAt\":\"2026-01-01T00:00:00.000001Z\"}]}}")
            << QStringList{"earlier", "later"};
    }
    void mergeRules()
    {
        QFETCH(QByteArray, cached);
        QFETCH(QByteArray, fresh);
        QTEST(ids(chat::_mergeThread(obj(cached), obj(fresh))), "expected");
    }

    void mergeWithoutConversationObjectGivesFresh_data()
    {
        QTest::addColumn<QByteArray>("cached");
        QTest::addColumn<QByteArray>("fresh");
        QTest::newRow("cached conversation a list")
            << QByteArray("{\"conversation\":[]}") << QByteArray("{\"conversation\":{\"messages\":[{\"id\":\"b\"}]},\"tail\":true}");
        // Differs from an empty conversation object, which keeps the cached messages: with no
        // conversation in the fresh answer, nothing is carried over from the cache.
        QTest::newRow("fresh conversation missing")
            << QByteArray("{\"conversation\":{\"messages\":[{\"id\":\"a\"}]}}") << QByteArray("{\"tail\":true,\"session\":{}}");
    }
    void mergeWithoutConversationObjectGivesFresh()
    {
        QFETCH(QByteArray, cached);
        QFETCH(QByteArray, fresh);
        QCOMPARE(chat::_mergeThread(obj(cached), obj(fresh)), obj(fresh));
    }

    void mergeToleratesUnparsableTimes()
    {
        // Every message is kept once, and the parsable ones that are directly comparable keep
        // their order, whatever place the sort gives the others.
        QJsonArray cachedList, freshList;
        // Multiples of 3 get a bad time, the remaining multiples of 7 get none, and the others get
        // a time of their own: 37 shares no factor with 200, so (i * 37) % 200 does not repeat.
        // For i = 10 that is 370 % 200 = 170 seconds, or 00:02:50. Odd numbers go to the cache and
        // even ones to the fresh answer, so no id is on both sides.
        for (int i = 0; i < 200; ++i) {
            const QString at = (i % 3 == 0) ? QStringLiteral("not a time")
                             : (i % 7 == 0) ? QString()
                                            : QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs((i * 37) % 200).toString(Qt::ISODate);
            QJsonObject m{{"id", QString::number(i)}};
            if (!at.isEmpty())
                m.insert("createdAt", at);
            (i % 2 ? cachedList : freshList).append(m);
        }
        const QJsonObject merged = chat::_mergeThread(QJsonObject{{"conversation", QJsonObject{{"messages", cachedList}}}},
                                                      QJsonObject{{"conversation", QJsonObject{{"messages", freshList}}}});
        QStringList got = ids(merged);
        // The count before removing duplicates catches a lost or added message; the same count
        // afterwards shows that the ids are distinct.
        QCOMPARE(got.size(), 200);
        got.sort();
        got.removeDuplicates();
        QCOMPARE(got.size(), 200);
    }

    void detailFrom_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("messageIds");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("hours");
        // Messages are sorted by time, while notes keep the order they came in, z before y. The
        // stray 7 is skipped, and 5.9 hours are cut to 5.
        QTest::newRow("sorted, notes in order, window")
            << QByteArray("{\"conversation\":{\"messages\":[{\"id\":\"b\",\"createdAt\":\"2026-01-01T00:00:02Z\"},"
                          "{\"id\":\"a\",\"createdAt\":\"2026-01-01T00:00:01Z\"},7],"
                          "\"notes\":[{\"content\":\"z\"},{\"content\":\"y\"}]},\"session\":{\"open\":true,\"hoursLeft\":5.9}}")
            << QStringList{"a", "b"} << QStringList{"z", "y"} << true << 5;
        QTest::newRow("window closed") << QByteArray("{\"session\":{\"open\":false}}") << QStringList{} << QStringList{} << false << 0;
        // The window closes on a JSON false; the number 0 is no bool and leaves it open, as does a
        // missing session.
        QTest::newRow("window open when not a bool") << QByteArray("{\"session\":{\"open\":0}}") << QStringList{} << QStringList{} << true << 0;
        // A null conversation reads like a missing one, whereas a text in its place fails, see
        // detailFromFailures_data.
        QTest::newRow("session not an object") << QByteArray("{\"session\":[],\"conversation\":null}") << QStringList{} << QStringList{} << true << 0;
        QTest::newRow("empty answer") << QByteArray("{}") << QStringList{} << QStringList{} << true << 0;
    }
    void detailFrom()
    {
        QFETCH(QByteArray, answer);
        const ConversationDetail d = chat::_detailFrom(obj(answer));
        QStringList gotIds, gotNotes;
        for (const Message &m : d.messages)
            gotIds << m.id;
        for (const Note &n : d.notes)
            gotNotes << n.content;
        QTEST(gotIds, "messageIds");
        QTEST(gotNotes, "notes");
        QTEST(d.sessionOpen, "open");
        QTEST(d.hoursLeft, "hours");
    }

    void detailFromFailures_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("conversation a text") << QByteArray("{\"conversation\":\"x\"}");
        // Stricter than the merge and the search for the newest time, which take a wrongly typed
        // list for an empty one.
        QTest::newRow("messages not a list") << QByteArray("{\"conversation\":{\"messages\":\"x\"}}");
        // An entry that is not an object is skipped, but an object with a bad field fails the
        // whole answer, so no partial detail comes back.
        QTest::newRow("a message with numeric media") << QByteArray("{\"conversation\":{\"messages\":[{\"mediaUrl\":1}]}}");
        QTest::newRow("a note with staff text") << QByteArray("{\"conversation\":{\"notes\":[{\"staff\":\"x\"}]}}");
    }
    void detailFromFailures()
    {
        QFETCH(QByteArray, answer);
        QVERIFY_THROWS_EXCEPTION(FormatError, chat::_detailFrom(obj(answer)));
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc file is included below because the
// Q_OBJECT class is defined in a source file and its meta-object code has to be compiled along
// with it.
QTEST_GUILESS_MAIN(TestChatRecords)
#include "tst_chat_records.moc"
