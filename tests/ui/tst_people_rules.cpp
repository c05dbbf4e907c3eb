/*
 * Checks the rules behind the contacts screen directly on PeopleModel and SubscriberForm, with
 * contacts built by hand and no window or service. Table tests cover the static functions for
 * search, phone cleaning and validity. The remaining tests set up a model or form, change it
 * through its setters and read back the texts and lists the screen would show.
 */
#include "people/people_model.h"
#include "people/subscriber_form.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// Derives the id from the phone, so contacts with different numbers get different ids. Left out,
// the e-mail is absent and not an empty string, there are no tags, and the contact is opted in.
static Subscriber contact(const QString &name, const QString &phone, std::optional<QString> email = std::nullopt,
                          QStringList tags = {}, bool optIn = true)
{
    Subscriber s;
    s.id = QStringLiteral("cus_") + phone;
    s.name = name;
    s.phone = phone;
    s.email = std::move(email);
    s.tags = std::move(tags);
    s.whatsappOptIn = optIn;
    return s;
}

class TestPeopleRules : public QObject
{
    Q_OBJECT
private slots:
    // The rows are searched against one contact, Layla, whose phone is +96891234567 and whose
    // labels are VIP and Family.
    void visible_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("shown");
        QTest::newRow("nothing asked") << "" << "" << true;
        QTest::newRow("blank query") << "   " << "" << true;
        QTest::newRow("part of the name, any case") << "LAYLA" << "" << true;
        QTest::newRow("part of the e-mail in capitals") << "GMAIL.COM" << "" << true;
        QTest::newRow("digits of the phone") << "9123" << "" << true;
        QTest::newRow("phone with a plus it holds") << "+968" << "" << true;
        // The plus is matched literally: the number contains 9123 but not "+9123".
        QTest::newRow("phone with a plus it lacks") << "+9123" << "" << false;
        QTest::newRow("no match") << "zanzibar" << "" << false;
        QTest::newRow("label carried") << "" << "VIP" << true;
        QTest::newRow("label is exact, not a part") << "" << "VI" << false;
        QTest::newRow("label in another case") << "" << "vip" << false;
        // Label and query must both hold; the next row keeps the label and fails on the query
        // alone.
        QTest::newRow("label and query both") << "layla" << "Family" << true;
        QTest::newRow("label holds, query fails") << "james" << "Family" << false;
    }
    void visible()
    {
        QFETCH(QString, query);
        QFETCH(QString, label);
        const Subscriber layla = contact(QStringLiteral("Layla Al-Said"), QStringLiteral("+96891234567"),
                                         QStringLiteral("layla.alsaid@gmail.com"), {QStringLiteral("VIP"), QStringLiteral("Family")});
        // _visible gets the query already trimmed and in lower case, so "LAYLA" arrives as "layla"
        // and a blank query as an empty one. The label goes in untouched, since it is compared
        // exactly.
        QTEST(PeopleModel::_visible(layla, query.trimmed().toLower(), label), "shown");
    }

    void emailless()
    {
        // No e-mail reads as empty: a query cannot match it, and nothing breaks.
        QVERIFY(!PeopleModel::_visible(contact(QStringLiteral("Omar"), QStringLiteral("+96890000000")), QStringLiteral("@"), QString()));
    }

    // A number is valid from eight digits on, counted after cleaning, and the name must not be
    // blank. Seven and eight digits mark the two sides of that limit.
    void phone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("clean");
        QTest::addColumn<bool>("valid");
        QTest::newRow("blanks, dashes, brackets") << "Omar" << " +968 (91) 23-4567 " << "+96891234567" << true;
        QTest::newRow("seven digits") << "Omar" << "+968 1234" << "+9681234" << false;
        QTest::newRow("eight digits") << "Omar" << "+968 12345" << "+96812345" << true;
        // Nine characters but only seven digits, so counting characters would wrongly accept it.
        QTest::newRow("pluses do not count") << "Omar" << "++1234567" << "++1234567" << false;
        QTest::newRow("letters go") << "Omar" << "tel 9123 4567" << "91234567" << true;
        // The phone is good here, so the refusal can only come from the name.
        QTest::newRow("blank name") << "   " << "+96891234567" << "+96891234567" << false;
        QTest::newRow("empty") << "Omar" << "" << "" << false;
        // The leading blank does not keep the 00 from being recognised as a prefix.
        QTest::newRow("leading 00 is the plus") << "Omar" << " 00968 9123 4567" << "+96891234567" << true;
        // The 00 turns into a plus before counting, which leaves seven digits; counted as digits,
        // the zeros would have made nine.
        QTest::newRow("00 does not count as digits") << "Omar" << "00 1234567" << "+1234567" << false;
    }
    void phone()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QTEST(SubscriberForm::_cleanPhone(phone), "clean");
        // _valid takes the phone as typed, not the cleaned form from the line above.
        QTEST(SubscriberForm::_valid(name, phone), "valid");
    }

    // Ten contacts, four on WhatsApp; the filter moves rows in and out without a reset.
    void filteredList()
    {
        PeopleModel people;
        // In QtTest mode a broken model rule fails the test. The source, the filtered list and the
        // labels each get a tester, because a filter can break its own signals while its source
        // stays correct.
        QAbstractItemModelTester sourceTester(people.contacts()->sourceModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester tester(people.contacts(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester labelTester(people.labels(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<Subscriber> list;
        // Contact 3 has no name, contacts 0 and 5 carry VIP, and contacts 0 to 3 are opted in. The
        // expected numbers below follow from this.
        for (int i = 0; i < 10; ++i)
            list << contact(i == 3 ? QString() : QStringLiteral("Guest %1").arg(i), QStringLiteral("+9689100000%1").arg(i),
                            std::nullopt, i % 5 == 0 ? QStringList{QStringLiteral("VIP")} : QStringList(), i < 4);
        // Fills the source model beneath the filter directly, so no load and no client is needed.
        static_cast<SubscriberListModel *>(people.contacts()->sourceModel())->setSubscribers(list);
        // The first number counts conversations and the second contacts, as the usage texts at the
        // end show: VIP with 1 and 2 reads "2 contacts · 1 conversation".
        people.labels()->setLabels({Label{QStringLiteral("VIP"), 1, 2}, Label{QStringLiteral("Diver"), 0, 1}});
        QCOMPARE(people.shownText(), QStringLiteral("10 of 10"));
        QCOMPARE(people.optedInText(), QStringLiteral("4 opted in to WhatsApp"));
        QCOMPARE(people.subtitle(), QStringLiteral("10 people · 2 labels"));

        // Created after the list is filled, so only resets caused by filtering are counted.
        QSignalSpy resets(people.contacts(), &QAbstractItemModel::modelReset);
        // Matches "Guest 1" alone, because the names stop at "Guest 9".
        people.setQuery(QStringLiteral("guest 1"));
        QCOMPARE(people.shownText(), QStringLiteral("1 of 10"));
        people.setQuery(QStringLiteral("+96891000005"));
        QCOMPARE(people.shownCount(), 1);
        people.setQuery(QString());
        people.setLabelFilter(QStringLiteral("VIP"));
        QCOMPARE(people.shownText(), QStringLiteral("2 of 10"));
        // The opt-in text counts the whole list: it stays at four although just one of the two VIP
        // contacts shown is opted in.
        QCOMPARE(people.optedInText(), QStringLiteral("4 opted in to WhatsApp"));
        // A reset would make an attached view rebuild its rows and lose its place, so the filter
        // has to insert and remove single rows.
        QCOMPARE(resets.count(), 0);
        // A label that no longer exists matches nobody.
        people.setLabelFilter(QStringLiteral("Gone"));
        QCOMPARE(people.shownCount(), 0);

        // Clearing the filter brings all ten rows back, so row 3 is again the contact without a
        // name, which gets "?" as its initial.
        people.setLabelFilter(QString());
        const auto initial = [&](int row) { return people.contacts()->index(row, 0).data(SubscriberListModel::InitialRole).toString(); };
        QCOMPARE(initial(0), QStringLiteral("G"));
        QCOMPARE(initial(3), QStringLiteral("?"));
        QCOMPARE(people.labels()->index(0, 0).data(LabelListModel::UsageRole).toString(), QStringLiteral("2 contacts · 1 conversation"));
        QCOMPARE(people.labels()->index(1, 0).data(LabelListModel::UsageRole).toString(), QStringLiteral("1 contact · 0 conversations"));
    }

    void labelsInTheEditor()
    {
        SubscriberForm form;
        QStringList known;
        for (int i = 1; i <= 10; ++i)
            known << QStringLiteral("L%1").arg(i);
        // No contact means a new one. The first argument can be null because this test never
        // saves.
        form.start(nullptr, std::nullopt, known);
        QVERIFY(form.isNew());
        // Ten labels are known, but at most eight are suggested.
        QCOMPARE(form.suggestions(), known.mid(0, 8));
        form.setNewLabel(QStringLiteral("  VIP "));
        // The blanks around the label are trimmed, and a label that was added empties the input
        // field.
        form.addLabel(form.getNewLabel());
        QCOMPARE(form.getTags(), QStringList{QStringLiteral("VIP")});
        QCOMPARE(form.getNewLabel(), QString());
        // A duplicate changes nothing and leaves the typed text in place.
        form.setNewLabel(QStringLiteral("VIP"));
        form.addLabel(form.getNewLabel());
        QCOMPARE(form.getTags(), QStringList{QStringLiteral("VIP")});
        QCOMPARE(form.getNewLabel(), QStringLiteral("VIP"));
        // A suggestion taken leaves the row, and the next known label moves up.
        form.addLabel(QStringLiteral("L2"));
        // Without L2 the first eight of the nine labels left end at L9, and L10 still waits. VIP
        // is not a known label and so takes no place.
        QCOMPARE(form.suggestions(), (QStringList{"L1", "L3", "L4", "L5", "L6", "L7", "L8", "L9"}));
        form.removeLabel(QStringLiteral("L2"));
        QCOMPARE(form.getTags(), QStringList{QStringLiteral("VIP")});
    }

    void existingContact()
    {
        SubscriberForm form;
        Subscriber s = contact(QStringLiteral("Layla"), QStringLiteral("+96891234567"), QStringLiteral("l@x.om"),
                               {QStringLiteral("VIP")}, false);
        // Differs from the default "en", so the check below proves that the language came from the
        // contact.
        s.preferredLang = QStringLiteral("ar");
        form.start(nullptr, s, {});
        QVERIFY(!form.isNew());
        QCOMPARE(form.title(), QStringLiteral("Edit subscriber"));
        QCOMPARE(form.buttonText(), QStringLiteral("Save changes"));
        QCOMPARE(form.phoneHint(), QStringLiteral("A number cannot be changed once messages exist"));
        QCOMPARE(form.getLang(), QStringLiteral("ar"));
        QCOMPARE(form.optInText(), QStringLiteral("Opted out. Nothing marketing may be sent."));
        // The setter ignores a new number for an existing contact, so the rule does not rest on
        // the disabled field alone.
        form.setPhone(QStringLiteral("+96800000000"));
        QCOMPARE(form.getPhone(), QStringLiteral("+96891234567"));
        // The same form is started again, and nothing of the last contact may remain: the language
        // returns to "en" and the opt-in to true, although that contact had opted out.
        form.start(nullptr, std::nullopt, {});
        QCOMPARE(form.title(), QStringLiteral("New subscriber"));
        QCOMPARE(form.buttonText(), QStringLiteral("Add subscriber"));
        QCOMPARE(form.phoneHint(), QStringLiteral("+968…"));
        QCOMPARE(form.getLang(), QStringLiteral("en"));
        QVERIFY(form.getOptIn());
    }
};

QTEST_MAIN(TestPeopleRules)
#include "tst_people_rules.moc"
