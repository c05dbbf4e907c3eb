/*
 * Drives the realtime event reader at two levels: SseParser, which takes one decoded line at a
 * time and may hand back an event, and SseStream, which takes raw bytes in chunks of any size and
 * returns the events completed by each call. RealtimeEvent joins the two, and its conversationId()
 * is tested by itself. Each test function runs once per row of the _data function beside it.
 * Events are mostly compared as short texts made by describe(), so a failed row shows type and
 * data at once.
 */
#include "realtime.h"

#include "errors.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// "type data" for each event, data as compact JSON.
QStringList describe(const QList<RealtimeEvent> &events)
{
    QStringList out;
    for (const RealtimeEvent &e : events)
        out << e.type + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(e.data).toJson(QJsonDocument::Compact));
    return out;
}

// Feeds all lines to one parser, so an event name or data left over from one block would show up
// in the next. line() gives a value only when that line completes an event, and lines that
// complete none add nothing to the list.
QList<RealtimeEvent> parseLines(const QStringList &lines)
{
    SseParser parser;
    QList<RealtimeEvent> events;
    for (const QString &l : lines) {
        if (auto e = parser.line(l))
            events << *e;
    }
    return events;
}

} // namespace

// Qt Test calls lines_data() before lines() and then runs lines() once for each row. QFETCH finds
// a column by name and type, so a renamed or retyped column has to change in both functions.
class TestRealtime : public QObject
{
    Q_OBJECT
private slots:
    // An empty "events" list means that the lines must give no event at all. Lines come without
    // their line end, and "" stands for the blank line that closes a block.
    void lines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("events");
        const QString obj = QStringLiteral("{\"a\":1}");
        const QString expected = QStringLiteral("message {\"a\":1}");

        QTest::newRow("event, data, blank") << QStringList{"event: message", "data: " + obj, ""} << QStringList{expected};
        // Neither data line is valid JSON by itself, so the event can only appear if both are put
        // together before parsing.
        QTest::newRow("two data lines joined without a break")
            << QStringList{"event: message", "data: {\"a\":", "data: 1}", ""} << QStringList{expected};
        QTest::newRow("no event line is a message") << QStringList{"data: " + obj, ""} << QStringList{expected};
        QTest::newRow("comment line") << QStringList{": keep-alive", ""} << QStringList{};
        // The comment must neither close the block nor throw away the data gathered so far.
        QTest::newRow("comment inside a block")
            << QStringList{"data: {\"a\":", ": between", "data: 1}", ""} << QStringList{expected};
        QTest::newRow("retry field") << QStringList{"retry: 3000", ""} << QStringList{};
        QTest::newRow("id and retry ignored beside data")
            << QStringList{"id: 7", "retry: 10", "data: " + obj, ""} << QStringList{expected};
        QTest::newRow("no space after the colon") << QStringList{"data:" + obj, ""} << QStringList{expected};
        QTest::newRow("spaces and tabs after the colon") << QStringList{"data: \t  " + obj, ""} << QStringList{expected};
        QTest::newRow("event name without a space") << QStringList{"event:typing", "data:{}", ""} << QStringList{"typing {}"};
        // Valid JSON that is not an object still makes an event, with empty data. The rows after
        // this one go through the other kinds of value, so that the event type is not lost along
        // with an unusable payload.
        QTest::newRow("JSON list gives an empty object") << QStringList{"data: [1,2]", ""} << QStringList{"message {}"};
        QTest::newRow("JSON number gives an empty object") << QStringList{"data: 42", ""} << QStringList{"message {}"};
        QTest::newRow("JSON text gives an empty object") << QStringList{"data: \"hi\"", ""} << QStringList{"message {}"};
        QTest::newRow("JSON true gives an empty object") << QStringList{"data: true", ""} << QStringList{"message {}"};
        QTest::newRow("JSON null gives an empty object") << QStringList{"data: null", ""} << QStringList{"message {}"};
        QTest::newRow("not JSON is dropped") << QStringList{"data: hello", ""} << QStringList{};
        // The text begins with a valid value, 1. A reader that stopped there would give an event,
        // so the whole text has to be one JSON value.
        QTest::newRow("two JSON values are not JSON") << QStringList{"data: 1,2", ""} << QStringList{};
        QTest::newRow("broken object is dropped") << QStringList{"data: {\"a\":", ""} << QStringList{};
        // The greeting carries a valid object, so it is dropped because of its name and not
        // because of its data.
        QTest::newRow("ready greeting is dropped") << QStringList{"event: ready", "data: {}", ""} << QStringList{};
        QTest::newRow("ready with no data") << QStringList{"event: ready", ""} << QStringList{};
        QTest::newRow("event without data gives nothing") << QStringList{"event: typing", ""} << QStringList{};
        QTest::newRow("empty data value gives nothing") << QStringList{"data:", ""} << QStringList{};
        QTest::newRow("blank line alone") << QStringList{""} << QStringList{};
        // Only a blank line completes an event. Input that ends before one leaves the block
        // pending.
        QTest::newRow("no blank line, no event") << QStringList{"event: message", "data: " + obj} << QStringList{};
        // The last "\r" must count as a blank line once the CR is gone, or the event would never
        // come out.
        QTest::newRow("trailing CR removed from every line")
            << QStringList{"event: typing\r", "data: {}\r", "\r"} << QStringList{"typing {}"};
        QTest::newRow("line without a colon ignored") << QStringList{"data", "data: {}", ""} << QStringList{"message {}"};
        // Neither name is recognised, so the blank line finds no data to dispatch.
        QTest::newRow("field names are case-sensitive") << QStringList{"Data: {}", "EVENT: call", ""} << QStringList{};
        QTest::newRow("space before the colon makes another field") << QStringList{"data : {}", ""} << QStringList{};
        // The line is split at its first colon only. The colons in {"t":"10:30"} belong to the
        // value.
        QTest::newRow("value keeps later colons")
            << QStringList{"data: {\"t\":\"10:30\"}", ""} << QStringList{"message {\"t\":\"10:30\"}"};
        QTest::newRow("event name keeps later colons") << QStringList{"event: a:b", "data: {}", ""} << QStringList{"a:b {}"};
        QTest::newRow("event name cleared after dispatch")
            << QStringList{"event: typing", "data: {}", "", "data: {}", ""} << QStringList{"typing {}", "message {}"};
        // A blank line clears the name even when the block had no data and gave no event, so the
        // second block falls back to "message".
        QTest::newRow("event name cleared after an empty block")
            << QStringList{"event: typing", "", "data: {}", ""} << QStringList{"message {}"};
        QTest::newRow("later event line wins") << QStringList{"event: typing", "event: call", "data: {}", ""}
                                               << QStringList{"call {}"};
        QTest::newRow("unknown names pass through") << QStringList{"event: custom", "data: {}", ""} << QStringList{"custom {}"};
        QTest::newRow("Arabic text") << QStringList{QString::fromUtf8("data: {\"text\":\"\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7\"}"), ""}
                                     << QStringList{QString::fromUtf8("message {\"text\":\"\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7\"}")};
        // The second of the two blank lines closes an empty block and must not repeat the typing
        // event.
        QTest::newRow("several blocks in a row")
            << QStringList{"event: typing", "data: {\"conversationId\":\"c1\"}", "", "", "event: message",
                           "data: {\"conversationId\":\"c1\"}", ""}
            << QStringList{"typing {\"conversationId\":\"c1\"}", "message {\"conversationId\":\"c1\"}"};
    }
    void lines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, events);
        QCOMPARE(describe(parseLines(lines)), events);
    }

    // An absent id and a null id both count as no id, while a value of the wrong type is an error.
    // The text row holds a space and a slash to show that the id comes back unchanged.
    void conversationId_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected"); // "<none>", "<error>" or the id
        QTest::newRow("text") << QByteArray("{\"conversationId\":\"c 1/2\"}") << "c 1/2";
        QTest::newRow("absent") << QByteArray("{}") << "<none>";
        QTest::newRow("null") << QByteArray("{\"conversationId\":null}") << "<none>";
        QTest::newRow("number") << QByteArray("{\"conversationId\":12}") << "<error>";
        QTest::newRow("object") << QByteArray("{\"conversationId\":{}}") << "<error>";
    }
    void conversationId()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, expected);
        const RealtimeEvent e{QStringLiteral("message"), QJsonDocument::fromJson(data).object()};
        QString got;
        // The three outcomes are folded into one string so that a single comparison covers them.
        // An exception other than FormatError is not caught here and fails the test.
        try {
            got = e.conversationId().value_or(QStringLiteral("<none>"));
        } catch (const FormatError &) {
            got = QStringLiteral("<error>");
        }
        QCOMPARE(got, expected);
    }

    // The same bytes cut anywhere (two chunks, or one byte at a time) give the same events.
    void streamSplitAnywhere_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("events");
        // These characters take two and four bytes, so many of the cuts fall inside one.
        QTest::newRow("LF lines, Arabic and emoji")
            << QByteArray("event: message\ndata: {\"t\":\"\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xf0\x9f\x98\x80\"}\n\n")
            << QStringList{QString::fromUtf8("message {\"t\":\"\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xf0\x9f\x98\x80\"}")};
        // With a cut between "\r" and "\n", the "\n" must not count as a blank line. After "event:
        // typing\r" that would clear the name, and the event would come out as "message".
        QTest::newRow("CRLF lines")
            << QByteArray("event: typing\r\ndata: {\"a\":\r\ndata: 1}\r\n\r\n: c\r\ndata: []\r\n\r\n")
            << QStringList{"typing {\"a\":1}", "message {}"};
        // The last byte is a "\r" that might be the first half of a CRLF. The event has to come
        // out then, without waiting for a following byte.
        QTest::newRow("CR-only lines") << QByteArray("event: call\rdata: {\"callId\":\"k\"}\r\r")
                                       << QStringList{"call {\"callId\":\"k\"}"};
        QTest::newRow("mixed endings, greeting first")
            << QByteArray("event: ready\ndata: {}\n\nevent: typing\rdata: {}\r\n\ndata: {\"x\":\"\xc3\xa9\"}\n\r\n")
            << QStringList{"typing {}", QString::fromUtf8("message {\"x\":\"\xc3\xa9\"}")};
        // "\r\r\n" is two line ends: the block ends at the second "\r", the "\n" belongs to it.
        QTest::newRow("CR CR LF") << QByteArray("data: {}\r\r\ndata: [1]\n\n") << QStringList{"message {}", "message {}"};
    }
    void streamSplitAnywhere()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, events);
        {
            SseStream whole;
            QCOMPARE(describe(whole.feed(bytes)), events);
            QVERIFY(!whole.failed());
        }
        // The cut runs from 0 up to and including the size, so at both ends one of the two chunks
        // is empty. Feeding nothing must neither give an event nor disturb the state.
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            SseStream s;
            QList<RealtimeEvent> got = s.feed(QByteArrayView(bytes).first(cut));
            got += s.feed(QByteArrayView(bytes).sliced(cut));
            QVERIFY2(describe(got) == events, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
        // Here the state has to last over many calls: a four-byte character arrives in four feeds.
        SseStream bytewise;
        QList<RealtimeEvent> got;
        // The view points at the loop variable, so it is valid only until feed() returns.
        for (char c : bytes)
            got += bytewise.feed(QByteArrayView(&c, 1));
        QCOMPARE(describe(got), events);
    }

    void malformedUtf8Fails_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::newRow("stray continuation byte") << QByteArray("data: {\"t\":\"\x80\"}\n");
        // 0xd9 announces a second byte and the line end cannot be it, so the fault lies in the
        // line itself even though the input goes on.
        QTest::newRow("sequence cut by the line end") << QByteArray("data: {\"t\":\"\xd9\n");
        QTest::newRow("overlong encoding") << QByteArray("data: {\"t\":\"\xc0\xaf\"}\n");
        QTest::newRow("encoded surrogate") << QByteArray("data: {\"t\":\"\xed\xa0\x80\"}\n");
    }
    void malformedUtf8Fails()
    {
        QFETCH(QByteArray, bad);
        SseStream s;
        // Events before the fault are kept; nothing after it is read.
        QCOMPARE(describe(s.feed("data: {\"n\":1}\n\n")), QStringList{"message {\"n\":1}"});
        QVERIFY(!s.failed());
        // The bad bytes already end in a newline, so the added one makes a blank line, followed by
        // a well-formed block. That block must not come out either, although it arrives in the
        // same feed.
        QCOMPARE(describe(s.feed(bad + "\ndata: {}\n\n")), QStringList{});
        QVERIFY(s.failed());
        QCOMPARE(describe(s.feed("data: {}\n\n")), QStringList{});
    }

    // The limit covers the data of one event, summed over its data lines and over however many
    // feeds they take. Exactly maxEventBytes is still kept.
    void oversizedEventDropped_data()
    {
        QTest::addColumn<QList<int>>("dataLines"); // value sizes (bytes) of the first block's data lines
        QTest::addColumn<int>("chunk");            // bytes per feed; 0 = all at once
        QTest::addColumn<bool>("kept");
        const int cap = int(maxEventBytes);
        QTest::newRow("exactly the cap") << QList<int>{cap} << 0 << true;
        QTest::newRow("one byte over") << QList<int>{cap + 1} << 0 << false;
        QTest::newRow("over the cap in small chunks") << QList<int>{cap + 1} << 4096 << false;
        QTest::newRow("far over the cap in chunks") << QList<int>{3 * cap} << 65536 << false;
        // For an even cap the sizes add up to cap + 1, so a check of each line by itself would let
        // this event through.
        QTest::newRow("two lines under, together over") << QList<int>{cap / 2 + 1, cap / 2} << 0 << false;
        QTest::newRow("two lines together at the cap") << QList<int>{cap / 2, cap / 2} << 0 << true;
    }
    void oversizedEventDropped()
    {
        QFETCH(QList<int>, dataLines);
        QFETCH(int, chunk);
        QFETCH(bool, kept);
        // One JSON text spread over the data lines: "x…x" padded inside a string.
        int total = 0;
        for (int n : dataLines)
            total += n;
        // The text around the padding takes 8 bytes, 6 before it and 2 after, so json is exactly
        // total bytes long.
        QByteArray json = "{\"t\":\"" + QByteArray(total - 8, 'x') + "\"}";
        QByteArray bytes = "event: message\n";
        int at = 0;
        for (int n : dataLines) {
            // There is no space after the colon, so the value is exactly n bytes. With two lines
            // the split falls inside the string, where an inserted line break would make the JSON
            // invalid.
            bytes += "data:" + json.mid(at, n) + "\n";
            at += n;
        }
        bytes += "\nevent: typing\ndata: {\"after\":true}\n\n";
        SseStream s;
        QList<RealtimeEvent> got;
        if (chunk == 0) {
            got = s.feed(bytes);
        } else {
            // The last chunk is cut to what is left, because sliced() must not reach past the end.
            for (qsizetype i = 0; i < bytes.size(); i += chunk)
                got += s.feed(QByteArrayView(bytes).sliced(i, std::min<qsizetype>(chunk, bytes.size() - i)));
        }
        // An oversized event is skipped without failing the stream, unlike malformed UTF-8.
        QVERIFY(!s.failed());
        QCOMPARE(got.size(), kept ? 2 : 1);
        if (kept)
            QCOMPARE(got.first().data.value("t").toString().size(), total - 8);
        // The stream goes on with the next event.
        QCOMPARE(describe({got.last()}), QStringList{"typing {\"after\":true}"});
    }
};

// Runs the tests under a QCoreApplication, without a GUI. The .moc include after it is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestRealtime)
#include "tst_realtime.moc"
