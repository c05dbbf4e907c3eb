/*
 * Checks the rules for templates and replies on plain objects, with neither service nor window:
 * badges and summaries, when a composer is complete, how values fill the preview, and how the
 * lists are filtered. Templates are built from short JSON texts, so the parsing is tested along
 * with the rules. The composers get a null second argument and work purely on what they hold, so
 * every result can be read right after the call. The table tests pair a "_data" slot with the slot
 * of the same name.
 */
#include "replies/reply_lists.h"
#include "replies/template_composer.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

// Text that is not valid JSON gives an empty object and so a template without content, not an
// error. A typing mistake in a test's JSON shows up only in the comparisons.
MessageTemplate templateFrom(const char *json)
{
    return MessageTemplate::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

} // namespace

// What the library and the composer decide without a window or a service.
class TestReplyRules : public QObject
{
    Q_OBJECT
private slots:
    void summary_data();
    void summary();
    void completeness_data();
    void completeness();
    void previewFillsTheNumbersThatOccur();
    void valuesFillEverySpellingAndRepeat();
    void cardsStartWithHttpsImagesOnly();
    void listsUnderTheTester();
};

// Each row gives a template, the expected badge and the expected summary line. An empty badge
// means that the row shows none.
void TestReplyRules::summary_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("line");
    // None of the three cards has an image, which makes 3, and {{1}} is the one value.
    QTest::newRow("carousel missing images")
        << QByteArray(R"({"language":"en_US","bodyContent":"Pick one, {{1}}","cards":[{"body":"a"},{"body":"b"},{"body":"c"}]})")
        << "Carousel" << "en_US · needs 3 card images, 1 value";
    // The cards may also come as a JSON text inside the JSON. They take precedence over the media
    // header in both results: the summary asks for the card's image and not for a header image.
    QTest::newRow("carousel with media header reads as carousel")
        << QByteArray(R"({"language":"en_US","headerType":"IMAGE","bodyContent":"Hi","cards":"[{\"body\":\"a\"}]"})")
        << "Carousel" << "en_US · needs 1 card images";
    // The header type is accepted in either case, and the badge is lower case for both spellings.
    QTest::newRow("document header")
        << QByteArray(R"({"language":"en_US","headerType":"document","bodyContent":"Your map"})")
        << "document" << "en_US · needs a document";
    // {{2}} and {{ 2 }} are the same value, so the three placeholders count as 2.
    QTest::newRow("image header and two values")
        << QByteArray(R"({"language":"en_US","headerType":"IMAGE","bodyContent":"Hi {{1}}, see {{2}} and {{ 2 }}"})")
        << "image" << "en_US · needs a image, 2 values";
    // Counts the different numbers that occur, not the highest one: {{2}} and {{3}} make 2 values
    // although the numbering reaches 3.
    QTest::newRow("two values")
        << QByteArray(R"({"language":"ar","bodyContent":"{{2}} and {{3}}"})") << "" << "ar · needs 2 values";
    // A text header needs nothing from the user, unlike an image or a document.
    QTest::newRow("nothing needed")
        << QByteArray(R"({"language":"en_US","headerType":"TEXT","bodyContent":"We got your request."})") << ""
        << "en_US · ready to send";
    // The broken text leaves the template without cards instead of failing. The language is
    // missing here too, and en_US takes its place in the line.
    QTest::newRow("cards text that does not parse is no carousel")
        << QByteArray(R"({"bodyContent":"Hello","cards":"[{oops"})") << "" << "en_US · ready to send";
}

void TestReplyRules::summary()
{
    QFETCH(QByteArray, json);
    const MessageTemplate t = templateFrom(json.constData());
    QTEST(replyRules::templateBadge(t), "badge");
    QTEST(replyRules::templateSummary(t), "line");
}

// Each row lists the body values, the new image per card, and whether the composer should then be
// complete. The hint column holds only the beginning of the sentence, and an empty one means that
// no hint is given.
void TestReplyRules::completeness_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("cardImages"); // per card, "" leaves the card without a new image
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("hint");

    const QString fill = QStringLiteral("Fill in everything.");
    const QString carousel = QStringLiteral("Every card needs its image and its values.");
    const QByteArray plain = R"({"bodyContent":"Hi {{1}}, your tour is {{2}}"})";
    QTest::newRow("all values") << plain << QStringList{"Sara", "Friday"} << QStringList{} << true << "";
    QTest::newRow("blank value") << plain << QStringList{"Sara", ""} << QStringList{} << false << fill;
    // Values are trimmed before they are judged, so three spaces count as blank.
    QTest::newRow("spaces only") << plain << QStringList{"Sara", "   "} << QStringList{} << false << fill;

    const QByteArray image = R"({"headerType":"IMAGE","bodyContent":"Hi {{1}}"})";
    QTest::newRow("missing header media") << image << QStringList{"Sara"} << QStringList{} << false << fill;

    // The first card has an https image and the second a plain http one, which does not count. So
    // only the second card still needs an image, and the two rows below differ in just that.
    const QByteArray cards = R"({"bodyContent":"Hi {{1}}","cards":[{"body":"From {{1}} OMR","imageUrl":"https://x.example/a.jpg"},{"body":"Seats: {{1}}","imageUrl":"http://x.example/b.jpg"}]})";
    QTest::newRow("card without image") << cards << QStringList{"Sara"} << QStringList{"", ""} << false << carousel;
    QTest::newRow("every card with image") << cards << QStringList{"Sara"} << QStringList{"", "/media/2/b.jpg"} << true << "";
}

void TestReplyRules::completeness()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, values);
    QFETCH(QStringList, cardImages);
    TemplateComposer composer(templateFrom(json.constData()), nullptr);
    for (int i = 0; i < values.size(); ++i)
        composer.setValue(i, values.at(i));
    // Every card gets the value "12", so an incomplete carousel in this table can only be due to
    // an image. The first body value has index 0, and so has the first value of a card.
    for (int c = 0; c < composer.cardRows()->rowCount(); ++c) {
        composer.setCardValue(c, 0, QStringLiteral("12"));
        // value() gives an empty text for an index past the end of the list, so a row with fewer
        // images than cards is fine, and at() is reached only for an index that exists.
        if (!cardImages.value(c).isEmpty())
            composer.cardRows()->setImage(c, cardImages.at(c));
    }
    QTEST(composer.complete(), "complete");
    // With no upload or send under way, being complete is all that sending depends on.
    QCOMPARE(composer.canSend(), composer.complete());
    QFETCH(QString, hint);
    if (hint.isEmpty())
        QCOMPARE(composer.hint(), QString());
    else
        QVERIFY2(composer.hint().startsWith(hint), qPrintable(composer.hint()));
}

// Shows that a field's index and its placeholder's number are two different things when the body
// does not start at {{1}}.
void TestReplyRules::previewFillsTheNumbersThatOccur()
{
    TemplateComposer composer(templateFrom(R"({"bodyContent":"Your guide today is {{2}}. Call them on {{3}}."})"), nullptr);
    // One field per number that occurs, named by that number.
    QCOMPARE(composer.valueLabels(), (QStringList{"Value 2", "Value 3"}));
    // A placeholder without a value stays as it is in the preview, so the gap remains visible.
    QCOMPARE(composer.previewBody(), QStringLiteral("Your guide today is {{2}}. Call them on {{3}}."));
    QSignalSpy changed(&composer, &TemplateComposer::changed);
    // Index 0 is the first field, which fills {{2}} here. The spaces around the name are trimmed,
    // as the preview below shows.
    composer.setValue(0, QStringLiteral("  Salim "));
    // One change gives one signal; listeners are not told twice about the same value.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(composer.previewBody(), QStringLiteral("Your guide today is Salim. Call them on {{3}}."));
    QVERIFY(!composer.complete());
    QVERIFY(composer.hint().startsWith(QStringLiteral("Fill in everything.")));
    composer.setValue(1, QStringLiteral("+968 9000 0000"));
    QCOMPARE(composer.previewBody(), QStringLiteral("Your guide today is Salim. Call them on +968 9000 0000."));
    // The values are listed in field order and already trimmed, without a gap for the {{1}} that
    // does not occur.
    QCOMPARE(composer._values(), (QStringList{"Salim", "+968 9000 0000"}));
    QVERIFY(composer.complete());
}

void TestReplyRules::valuesFillEverySpellingAndRepeat()
{
    TemplateComposer composer(templateFrom(R"({"bodyContent":"{{1}}: {{2}}, again {{ 2 }} and {{1}}"})"), nullptr);
    // Four placeholders but two numbers, so two fields.
    QCOMPARE(composer.valueLabels().size(), 2);
    composer.setValue(0, QStringLiteral("A"));
    composer.setValue(1, QStringLiteral("B"));
    // Each value goes to all its places, with or without spaces inside the braces: "A" fills the
    // first and the last, "B" the two in the middle.
    QCOMPARE(composer.previewBody(), QStringLiteral("A: B, again B and A"));
}

// A card takes over its template image only when the address is https. The four cards cover https,
// http, a relative path and no image at all.
void TestReplyRules::cardsStartWithHttpsImagesOnly()
{
    TemplateComposer composer(
        templateFrom(R"({"bodyContent":"x","cards":[{"body":"{{1}} people","imageUrl":"https://i.example/a.jpg"},{"body":"b","imageUrl":"http://i.example/b.jpg"},{"body":"c","imageUrl":"/media/c.jpg"},{"body":"d"}]})"),
        nullptr);
    TemplateCardModel *cards = composer.cardRows();
    QAbstractItemModelTester tester(cards, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(cards->rowCount(), 4);
    QCOMPARE(cards->index(0).data(TemplateCardModel::ImageRole).toString(), QStringLiteral("https://i.example/a.jpg"));
    // These cards keep their rows but start without an image, so a new one has to be chosen for
    // each.
    for (int row : {1, 2, 3})
        QCOMPARE(cards->index(row).data(TemplateCardModel::ImageRole).toString(), QString());
    // The label counts cards from 1 while rows count from 0, so row 0 reads "Card 1".
    QCOMPARE(cards->index(0).data(TemplateCardModel::ValueLabelsRole).toStringList(), QStringList{"Card 1 value 1"});
    QSignalSpy changed(cards, &QAbstractItemModel::dataChanged);
    composer.setCardValue(0, 0, QStringLiteral(" 4 "));
    // Setting one value reports a single change, and the rows stay in place instead of the model
    // being reset, which the tester watches as well.
    QCOMPARE(changed.size(), 1);
    // The value " 4 " is trimmed and put in place of {{1}} in "{{1}} people".
    QCOMPARE(cards->index(0).data(TemplateCardModel::FilledRole).toString(), QStringLiteral("4 people"));
}

void TestReplyRules::listsUnderTheTester()
{
    SavedReplyModel saved;
    TemplateListModel templates;
    // The same filter class serves both lists, although their roles and searched fields differ.
    ReplySearchFilter savedFilter, templateFilter;
    // The testers are attached while the models are still empty, so they follow every later
    // change. Being declared last, they are also destroyed first.
    QAbstractItemModelTester t1(&saved, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester t2(&templates, QAbstractItemModelTester::FailureReportingMode::QtTest);
    savedFilter.setSourceModel(&saved);
    templateFilter.setSourceModel(&templates);
    QAbstractItemModelTester t3(&savedFilter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester t4(&templateFilter, QAbstractItemModelTester::FailureReportingMode::QtTest);

    saved.setReplies({CannedResponse{"Pickup time", "Our driver meets you in the lobby", "Bookings"},
                      CannedResponse{"Refund policy", "Cancellations 48 hours ahead are refunded", "Payments"}});
    templates.setTemplates({templateFrom(R"({"name":"payment_reminder","bodyContent":"{{1}} OMR is due"})"),
                            templateFrom(R"({"name":"weekend_ideas","bodyContent":"Ideas","cards":[{"body":"a"}]})")});
    // The title does not match but the content does.
    savedFilter.setQuery(QStringLiteral("lobby"));
    QCOMPARE(savedFilter.rowCount(), 1);
    QCOMPARE(savedFilter.index(0, 0).data(SavedReplyModel::TitleRole).toString(), QStringLiteral("Pickup time"));
    templateFilter.setQuery(QStringLiteral("omr"));
    QCOMPARE(templateFilter.rowCount(), 1);
    // sourceRow() turns a shown row into the row of the full list. The reminder is first in both,
    // so 0 gives 0.
    QCOMPARE(templateFilter.sourceRow(0), 0);
    templateFilter.setQuery(QStringLiteral("weekend"));
    // Here the two differ: the only shown row is 0, but weekend_ideas is row 1 of the full list.
    // Using the shown row directly would pick the payment reminder.
    QCOMPARE(templateFilter.sourceRow(0), 1);
    QCOMPARE(templateFilter.index(0, 0).data(TemplateListModel::BadgeRole).toString(), QStringLiteral("Carousel"));
    // A row that is not shown gives -1, which callers have to check before using it as an index.
    QCOMPARE(templateFilter.sourceRow(5), -1);
    saved.setReplies({});
    // The query "lobby" is still set here, so the filter has to follow the removal of its source
    // rows by itself.
    QCOMPARE(savedFilter.rowCount(), 0);
}

// Starts only a QCoreApplication, which is enough for models and needs no display.
QTEST_GUILESS_MAIN(TestReplyRules)
#include "tst_reply_rules.moc"
