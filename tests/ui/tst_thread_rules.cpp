/*
 * Checks the rules that turn messages into what a conversation shows: day changes and labels,
 * links, excerpts, menu and header texts, scroll following, and the buttons, cards and pictures
 * read from template JSON. Most tests come in pairs: a `_data` slot fills a table, and Qt Test
 * runs the slot of the same name once per row. The payload tests build a Message with withRaw,
 * pass it to a templates function and, for lists, flatten the result with describe, so one string
 * states the whole expected list. The time zone is set once before all of them, because a row that
 * converts from UTC depends on it.
 */
#include "thread/template_payload.h"
#include "thread/thread_rules.h"

#include <QJsonDocument>
#include <QTest>

namespace {
// A message read from the service, as the readers see it: `raw` when the JSON is given.
Message withRaw(const char *json, const QString &content = QString(), std::optional<QString> mediaUrl = std::nullopt)
{
    Message m;
    m.type = QStringLiteral("TEMPLATE");
    m.content = content;
    m.mediaUrl = std::move(mediaUrl);
    // With a null `json`, raw keeps its default and the code under test has to work from the
    // content. Text that is not a JSON object would still set raw, to an empty object, because
    // object() returns one for anything else.
    if (json)
        m.raw = QJsonDocument::fromJson(json).object();
    return m;
}

// Gives one "text|url" entry per button, joined with semicolons, so order and count are compared
// too. A missing URL shows as "-", which keeps it apart from an empty one: "Call|-" against
// "Call|". An empty list gives an empty string.
QString describe(const QList<templates::Button> &buttons)
{
    QStringList out;
    for (const auto &b : buttons)
        out << b.text + QLatin1Char('|') + b.url.value_or(QStringLiteral("-"));
    return out.join(QLatin1Char(';'));
}

// Same idea for cards, as "image|title|body". Only the image is optional and can show as "-"; an
// absent title or body is just empty, so a card with nothing but the title A reads "-|A|".
QString describe(const QList<templates::Card> &cards)
{
    QStringList out;
    for (const auto &c : cards)
        out << c.image.value_or(QStringLiteral("-")) + QLatin1Char('|') + c.title + QLatin1Char('|') + c.body;
    return out.join(QLatin1Char(';'));
}
} // namespace

// Qt Test finds the tests through the private slots, so a new test has to be declared among them.
// Column names in a `_data` slot must match the QFETCH variable names, and the types must match as
// well, or the test aborts at run time.
class TestThreadRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Local times follow TZ, and tzset makes the C library read the changed value. Muscat is
        // four hours ahead of UTC and has no daylight saving, so the expected days hold on a
        // machine in any zone.
        qputenv("TZ", "Asia/Muscat");
        tzset();
    }

    void newDay_data()
    {
        QTest::addColumn<QDateTime>("previous");
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<bool>("expected");
        const QDate d(2026, 3, 5);
        // The invalid QDateTime stands for no previous time; newDay turns it into nullopt before
        // the call.
        QTest::newRow("first shown") << QDateTime() << QDateTime(d, QTime(9, 0)) << true;
        // These times lie almost 24 hours apart and are still one day, while the next row has a
        // single second between its times and is a new day. The rule compares calendar dates, not
        // elapsed time.
        QTest::newRow("same day") << QDateTime(d, QTime(0, 0)) << QDateTime(d, QTime(23, 59, 59)) << false;
        QTest::newRow("across local midnight") << QDateTime(d, QTime(23, 59, 59)) << QDateTime(d.addDays(1), QTime(0, 0)) << true;
        // Guards against comparing only day and month: 5 March 2025 and 5 March 2026 must count as
        // different days.
        QTest::newRow("same day and month, other year") << QDateTime(d.addYears(-1), QTime(9, 0)) << QDateTime(d, QTime(9, 0)) << true;
        // A time read from UTC is compared on the local calendar: 20:30 UTC is already the next day in Muscat.
        QTest::newRow("utc reading, local day") << QDateTime(d, QTime(21, 0)) << QDateTime(d, QTime(20, 30), Qt::UTC).toLocalTime() << true;
    }
    void newDay()
    {
        QFETCH(QDateTime, previous);
        QFETCH(QDateTime, at);
        QTEST(thread::_newDay(previous.isValid() ? std::optional(previous) : std::nullopt, at), "expected");
    }

    void dayLabel_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("expected");
        const QDate today(2025, 3, 5);
        QTest::newRow("00:30 today") << QDateTime(today, QTime(0, 30)) << "Today";
        // Measured from the fixed now of 10:15, this is only 10 hours 16 minutes ago, and the next
        // row is 34 hours 15 minutes ago. Both are "Yesterday", so the label has to come from the
        // date and not from the hours passed.
        QTest::newRow("23:59 the day before") << QDateTime(today.addDays(-1), QTime(23, 59)) << "Yesterday";
        QTest::newRow("00:00 the day before") << QDateTime(today.addDays(-1), QTime(0, 0)) << "Yesterday";
        QTest::newRow("two days ago") << QDateTime(today.addDays(-2), QTime(12, 0)) << "Mar 3, 2025";
        QTest::newRow("same day last year") << QDateTime(today.addYears(-1), QTime(12, 0)) << "Mar 5, 2024";
    }
    void dayLabel()
    {
        QFETCH(QDateTime, at);
        // The current time is passed in, which keeps the labels independent of the day the test
        // runs. It must stay on the same date as `today` in dayLabel_data.
        const QDateTime now(QDate(2025, 3, 5), QTime(10, 15));
        QTEST(thread::_dayLabel(at, now), "expected");
    }

    void findLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found"); // the matched texts
        QTest::addColumn<QStringList>("targets");
        QTest::newRow("none") << "Pick-up at 5:15" << QStringList() << QStringList();
        QTest::newRow("www with path and full stop")
            << "See www.tolvan.example/tours/dunes." << QStringList{"www.tolvan.example/tours/dunes."}
            << QStringList{"https://www.tolvan.example/tours/dunes."};
        // The scheme is recognised in any case and the target keeps the spelling as written.
        // Commas do not end a link, whether inside the query or at its end; the space does.
        QTest::newRow("http, any case, trailing comma")
            << "HTTP://Maps.example/?q=23,58, then call" << QStringList{"HTTP://Maps.example/?q=23,58,"}
            << QStringList{"HTTP://Maps.example/?q=23,58,"};
        // A line break ends a link just as a space does, so the first link does not run on into
        // the second line.
        QTest::newRow("two links on lines")
            << "a https://x.example/1\nb www.y.example!" << QStringList{"https://x.example/1", "www.y.example!"}
            << QStringList{"https://x.example/1", "https://www.y.example!"};
        QTest::newRow("markup is not a link") << "<b>x</b>" << QStringList() << QStringList();
        QTest::newRow("script anchor")
            << "<a href=javascript:alert(1)>win</a> https://ok.example" << QStringList{"https://ok.example"}
            << QStringList{"https://ok.example"};
    }
    void findLinks()
    {
        QFETCH(QString, text);
        QStringList found, targets;
        for (const thread::Link &l : thread::findLinks(text)) {
            // Start and length count QString units in the original text, so mid must give back
            // exactly the matched part.
            found << text.mid(l.start, l.length);
            targets << l.target;
        }
        QTEST(found, "found");
        QTEST(targets, "targets");
    }

    // Outside text is never markup: what the customer wrote comes back escaped, and the only
    // anchors are ours, naming a link by its position.
    void linkedTextIsEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Text without a link gives an empty string, not the escaped text. A null QString compares
        // equal to an empty one here.
        QTest::newRow("plain markup stays plain") << "<b>x</b>" << QString();
        // The written anchor comes back as visible text, and the ampersand in the address is
        // escaped as well. The href holds "0", the index of the first link, and never the address
        // itself.
        QTest::newRow("script anchor beside a link")
            << "<a href=javascript:alert(1)>win</a> https://ok.example/?a=1&b=2"
            << "&lt;a href=javascript:alert(1)&gt;win&lt;/a&gt; <a href=\"0\"><b><u>https://ok.example/?a=1&amp;b=2</u></b></a>";
        // The link runs up to the space and so takes in both quotes. They must come out as &quot;
        // and stay in the link's text, where they cannot add an attribute to the anchor.
        QTest::newRow("quote inside a link")
            << "www.x.example/\"onclick=\" ok" << "<a href=\"0\"><b><u>www.x.example/&quot;onclick=&quot;</u></b></a> ok";
        // Rich text treats a newline as plain white space, so each one has to become a <br> to
        // remain visible.
        QTest::newRow("line breaks kept") << "one\nhttps://a.example\ntwo"
                                          << "one<br><a href=\"0\"><b><u>https://a.example</u></b></a><br>two";
    }
    void linkedTextIsEscaped()
    {
        QFETCH(QString, text);
        QTEST(thread::linkedHtml(text), "expected");
    }

    void replyExcerpt_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        const QString thirty = QStringLiteral("123456789012345678901234567890");
        QTest::newRow("30 whole") << thirty << thirty;
        // The limit counts the kept text without the dots: 31 characters become 30 plus "...", 33
        // in all.
        QTest::newRow("31 cut") << thirty + "1" << thirty + "...";
        QTest::newRow("empty") << QString() << QString();
        // An emoji whose two halves sit at units 30 and 31 is left out whole.
        const QString camel = QString::fromUtf8("🐪");
        // 29 digits, a pair of two units and "x" make 32 units. A cut after 30 would keep half of
        // the pair, so the excerpt stops at 29.
        QTest::newRow("pair across the cut") << thirty.left(29) + camel + "x" << thirty.left(29) + "...";
        // Here 28 digits and the pair fill exactly 30 units, so the emoji is kept and only "xy"
        // goes.
        QTest::newRow("pair before the cut") << thirty.left(28) + camel + "xy" << thirty.left(28) + camel + "...";
    }
    void replyExcerpt()
    {
        QFETCH(QString, content);
        QTEST(thread::replyExcerpt(content), "expected");
    }

    void menuLines_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expected");
        // The direction travels through the table as an int and is cast back in menuLines. The
        // status arrives in capitals and is shown in lower case.
        QTest::newRow("customer") << int(MessageDirection::inbound) << "SENT" << "From the customer · sent";
        QTest::newRow("bot") << int(MessageDirection::bot) << "DELIVERED" << "Sent by the bot · delivered";
        QTest::newRow("agent") << int(MessageDirection::outbound) << "QUEUED" << "Sent by an agent · queued";
    }
    void menuLines()
    {
        QFETCH(int, direction);
        QFETCH(QString, status);
        QTEST(thread::menuWho(MessageDirection(direction), status), "expected");
        // Does not depend on the row, so it repeats with the same result: 17:08 is written on the
        // 12-hour clock as 5:08 PM.
        QCOMPARE(thread::menuWhen(QDateTime(QDate(2025, 3, 5), QTime(17, 8))), QStringLiteral("Wed, Mar 5, 2025 5:08 PM"));
    }

    void headerPhone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("adds") << "Layla" << "+96899120001" << "+96899120001";
        // When the name is already the phone number, the result is empty, so the header does not
        // give the number twice.
        QTest::newRow("same as name") << "+96899120006" << "+96899120006" << "";
        QTest::newRow("none") << "Layla" << "" << "";
        // 0xD800 is half of a surrogate pair and not valid text on its own. It must come back as
        // the replacement character, with the rest of the number untouched.
        QTest::newRow("cleaned") << "Layla" << QString("+968") + QChar(0xD800) << QString("+968") + QChar(QChar::ReplacementCharacter);
    }
    void headerPhone()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QTEST(thread::headerPhone(name, phone), "expected");
    }

    void tailFollowing()
    {
        // The follower remembers the conversation and count of the previous call, so these calls
        // form one sequence and their order matters. A changed conversation gives Jump, a grown
        // count Animate, and no change Stay. The first call is a Jump even with no messages,
        // because no conversation has been seen before it.
        thread::TailFollower f;
        QCOMPARE(f.next("a", 0), thread::Follow::Jump);
        QCOMPARE(f.next("a", 0), thread::Follow::Stay);
        QCOMPARE(f.next("a", 40), thread::Follow::Animate); // the thread arrived
        QCOMPARE(f.next("a", 40), thread::Follow::Stay);
        QCOMPARE(f.next("a", 41), thread::Follow::Animate);
        QCOMPARE(f.next("b", 41), thread::Follow::Jump); // another conversation, even at the same count
        QVERIFY(thread::nearEnd(0));
        // The limit itself is outside: 239.5 still counts as near the end, 240 does not.
        QVERIFY(thread::nearEnd(239.5));
        QVERIFY(!thread::nearEnd(240));
    }

    void parsedPayload_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected"); // compact JSON, or "none"
        QTest::newRow("raw object wins") << "{\"a\":1}" << "{\"b\":2}" << "{\"a\":1}";
        // Spaces around the object do not stop the content from being read as JSON.
        QTest::newRow("content object") << QString() << "  {\"b\":2} " << "{\"b\":2}";
        // This is valid JSON, but a payload must be an object, so a list counts as no payload,
        // just like broken JSON or plain text.
        QTest::newRow("content list") << QString() << "[{\"b\":2}]" << "none";
        QTest::newRow("broken json") << QString() << "{\"b\":" << "none";
        QTest::newRow("plain text") << QString() << "Hello {there}" << "none";
    }
    void parsedPayload()
    {
        QFETCH(QString, raw);
        QFETCH(QString, content);
        // An empty cell means no raw JSON at all. The temporary from toUtf8 lives until the end of
        // this statement, so the pointer is valid while withRaw parses it.
        const Message m = withRaw(raw.isEmpty() ? nullptr : raw.toUtf8().constData(), content);
        const auto p = templates::parsedPayload(m);
        QTEST(p ? QString::fromUtf8(QJsonDocument(*p).toJson(QJsonDocument::Compact)) : QStringLiteral("none"), "expected");
    }

    void buttons_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no payload") << QString() << "";
        // The text falls back to `label` when `text` is absent, and a button without a URL is
        // still listed.
        QTest::newRow("top level")
            << "{\"buttons\":[{\"text\":\"Book\",\"url\":\"https://b.example\"},{\"label\":\"Call\"}]}" << "Book|https://b.example;Call|-";
        // The lists are not merged: once the top level has buttons, those inside the template are
        // left out.
        QTest::newRow("top level before template")
            << "{\"buttons\":[{\"text\":\"Top\"}],\"template\":{\"components\":[{\"type\":\"BUTTONS\",\"buttons\":[{\"text\":\"Inner\"}]}]}}" << "Top|-";
        QTest::newRow("template BUTTONS")
            << "{\"template\":{\"components\":[{\"type\":\"BODY\",\"text\":\"x\"},{\"type\":\"BUTTONS\",\"buttons\":[{\"text\":\"View\",\"url\":\"u\"}]}]}}" << "View|u";
        QTest::newRow("template ACTION")
            << "{\"template\":{\"components\":[{\"type\":\"ACTION\",\"buttons\":[{\"reply\":{\"title\":\"Yes\"}}]}]}}" << "Yes|-";
        QTest::newRow("type must match exactly")
            << "{\"template\":{\"components\":[{\"type\":\"buttons\",\"buttons\":[{\"text\":\"no\"}]}]}}" << "";
        QTest::newRow("interactive action")
            << "{\"interactive\":{\"action\":{\"buttons\":[{\"reply\":{\"title\":\"Morning\"}},{\"reply\":{\"title\":\"Evening\"}}]}}}" << "Morning|-;Evening|-";
        // The fallback goes button by button. The first has a reply title; the second has a reply
        // of the wrong type and the third has nothing, so both become "Action" instead of being
        // dropped.
        QTest::newRow("reply title, then Action")
            << "{\"buttons\":[{\"reply\":{\"title\":\"T\"}},{\"reply\":\"not an object\"},{}]}" << "T|-;Action|-;Action|-";
        QTest::newRow("non-objects skipped") << "{\"buttons\":[\"x\",3,{\"text\":\"ok\"}]}" << "ok|-";
        QTest::newRow("text before label") << "{\"buttons\":[{\"label\":\"L\",\"text\":\"T\"}]}" << "T|-";
        // A value of the wrong type does not end the search; the buttons under `interactive` are
        // still found.
        QTest::newRow("buttons not a list counts as absent")
            << "{\"buttons\":\"x\",\"interactive\":{\"action\":{\"buttons\":[{\"text\":\"I\"}]}}}" << "I|-";
    }
    void buttons()
    {
        QFETCH(QString, raw);
        const Message m = withRaw(raw.isEmpty() ? nullptr : raw.toUtf8().constData());
        QTEST(describe(templates::templateButtonsList(m)), "expected");
    }

    void cards_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected"); // image|title|body per card
        QTest::newRow("no payload") << QString() << "";
        QTest::newRow("cards") << "{\"cards\":[{\"title\":\"A\",\"body\":\"a\",\"image\":\"i.png\"}]}" << "i.png|A|a";
        // The body may come from `text` and the image from `media`, as well as from the keys in
        // the row above.
        QTest::newRow("carousel") << "{\"carousel\":[{\"title\":\"B\",\"text\":\"b\",\"media\":\"m.png\"}]}" << "m.png|B|b";
        QTest::newRow("cards before carousel") << "{\"cards\":[{\"title\":\"A\"}],\"carousel\":[{\"title\":\"B\"}]}" << "-|A|";
        // A card can be put together from two places: image and body come from its own HEADER and
        // BODY components, the title from the card itself.
        QTest::newRow("template CAROUSEL")
            << "{\"template\":{\"components\":[{\"type\":\"CAROUSEL\",\"cards\":[{\"components\":[{\"type\":\"HEADER\",\"image\":{\"link\":\"h.png\"}},{\"type\":\"BODY\",\"text\":\"Dunes\"}],\"title\":\"C\"}]}]}}"
            << "h.png|C|Dunes";
        QTest::newRow("header URL is image and title") << "{\"cards\":[{\"header\":\"https://x.example/h.png\"}]}"
                                                       << "https://x.example/h.png|https://x.example/h.png|";
        // The second BODY has no text and wipes out "one", so the body ends up empty and the
        // card's own "fallback" is used. The two headers set "a" and then "b", and the last one
        // stays.
        QTest::newRow("later components overwrite")
            << "{\"cards\":[{\"components\":[{\"type\":\"BODY\",\"text\":\"one\"},{\"type\":\"BODY\"},{\"type\":\"HEADER\",\"image\":{\"link\":\"a\"}},{\"type\":\"HEADER\",\"image\":{\"link\":\"b\"}}],\"body\":\"fallback\"}]}"
            << "b||fallback";
        QTest::newRow("component image wins over card image")
            << "{\"cards\":[{\"components\":[{\"type\":\"HEADER\",\"image\":{\"link\":\"c\"}}],\"image\":\"card\"}]}" << "c||";
        QTest::newRow("non-objects skipped") << "{\"cards\":[1,\"x\",{\"title\":\"ok\"}]}" << "-|ok|";
    }
    void cards()
    {
        QFETCH(QString, raw);
        const Message m = withRaw(raw.isEmpty() ? nullptr : raw.toUtf8().constData());
        QTEST(describe(templates::templateCardsList(m)), "expected");
    }

    void headerImage_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("mediaUrl");
        QTest::addColumn<QString>("expected"); // "none" for none
        QTest::newRow("no payload, media url") << QString() << "/media/a.png" << "/media/a.png";
        QTest::newRow("no payload, nothing") << QString() << QString() << "none";
        QTest::newRow("headerUrl") << "{\"headerUrl\":\"h\",\"image\":\"i\"}" << "m" << "h";
        // A null value counts as an absent key, so the search moves on to `header_url`.
        QTest::newRow("null key skipped") << "{\"headerUrl\":null,\"header_url\":\"hu\"}" << "m" << "hu";
        // An empty string, unlike null, ends the search through the keys, so "i" is never reached.
        // It is not accepted as a picture either, and the components supply "c". Without
        // components, as in the next row, the media URL is used.
        QTest::newRow("empty headerUrl does not fall to image, goes to components")
            << "{\"headerUrl\":\"\",\"image\":\"i\",\"template\":{\"components\":[{\"type\":\"HEADER\",\"image\":{\"link\":\"c\"}}]}}" << "m" << "c";
        QTest::newRow("empty headerUrl, no components: media url") << "{\"headerUrl\":\"\",\"image\":\"i\"}" << "m" << "m";
        // The plain string among the components is skipped, and the empty image link gives way to
        // the video link of the same header.
        QTest::newRow("header video") << "{\"template\":{\"components\":[\"x\",{\"type\":\"HEADER\",\"image\":{\"link\":\"\"},\"video\":{\"link\":\"v\"}}]}}"
                                      << "m" << "v";
        // A header without any picture does not end the search; the next one is still looked at.
        QTest::newRow("second header") << "{\"template\":{\"components\":[{\"type\":\"HEADER\"},{\"type\":\"HEADER\",\"image\":{\"link\":\"two\"}}]}}"
                                       << "m" << "two";
        QTest::newRow("interactive header") << "{\"interactive\":{\"header\":{\"image\":{\"link\":\"ih\"}}}}" << "m" << "ih";
        QTest::newRow("nothing in payload") << "{\"body\":\"x\"}" << QString() << "none";
    }
    void headerImage()
    {
        QFETCH(QString, raw);
        QFETCH(QString, mediaUrl);
        // An empty cell becomes nullopt, so these rows test a message without a media URL, not one
        // with an empty URL.
        const Message m = withRaw(raw.isEmpty() ? nullptr : raw.toUtf8().constData(), QString(),
                                  mediaUrl.isEmpty() ? std::nullopt : std::optional(mediaUrl));
        QTEST(templates::templateHeaderImage(m).value_or(QStringLiteral("none")), "expected");
    }

    // The card's text and picture: JSON content gives way to the payload's text; without a header
    // image the first picture address in the text is used; relative addresses join the service.
    void bodyAndPicture()
    {
        // No raw is given, so the text has to come from the JSON in the content. The picture
        // address is cut out of that text: it ends before " now", and the extension counts in
        // capitals too.
        Message json = withRaw(nullptr, "{\"text\":\"From payload https://x.example/a.JPG now\"}");
        QCOMPARE(templates::body(json), QStringLiteral("From payload https://x.example/a.JPG now"));
        QCOMPARE(templates::headerPicture(json), QStringLiteral("https://x.example/a.JPG"));
        Message broken = withRaw(nullptr, "{\"text\":");
        QCOMPARE(templates::body(broken), broken.content);
        // The content is not JSON, so it is shown as it stands, although the raw payload has a
        // body of its own.
        Message plain = withRaw("{\"body\":\"ignored\"}", QStringLiteral("Your tour is confirmed"));
        QCOMPARE(templates::body(plain), QStringLiteral("Your tour is confirmed"));
        // Exactly one slash must join the two parts: here both sides bring one, in the next line
        // neither does. An address that already has a scheme is left alone.
        QCOMPARE(templates::absolute("/media/x.png", "http://127.0.0.1:8787/"), QStringLiteral("http://127.0.0.1:8787/media/x.png"));
        QCOMPARE(templates::absolute("media/x.png", "http://h"), QStringLiteral("http://h/media/x.png"));
        QCOMPARE(templates::absolute("https://a/b.png", "http://h"), QStringLiteral("https://a/b.png"));
    }
};

// Runs with a core application only, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestThreadRules)
#include "tst_thread_rules.moc"
