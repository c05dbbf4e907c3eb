/*
 * Checks the rules behind the details panel with plain values, without a window or a service. The
 * table-driven tests pass each row to a static function of the panel model, or to the role check,
 * and compare the returned value with the row's last columns. The order test instead fills a list
 * model and reads its roles, with Qt's model tester attached to watch the changes. A new rule is
 * usually covered by one more row in the matching _data method.
 */
#include "details/customer_rights.h"
#include "details/details_panel_model.h"

#include <QAbstractItemModelTester>
#include <QTest>

using Action = customerRights::Action;
// The rights table carries both types in its columns, and QTest moves column values around by meta
// type.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(std::optional<Staff>)

static Message message(const QString &type, const std::optional<QString> &media, int minute)
{
    // The minute gives both the id and the time: 40 makes "m40", created at 09:40. A larger number
    // is therefore a newer message. It must stay between 0 and 59, or the time is invalid.
    Message m;
    m.id = QStringLiteral("m%1").arg(minute);
    m.type = type;
    m.mediaUrl = media;
    m.createdAt = QDateTime(QDate(2026, 12, 1), QTime(9, minute));
    return m;
}

static std::optional<Staff> staffWith(const QString &role)
{
    // Only the role is filled in. The result always holds a value; a missing staff record is an
    // empty optional instead.
    Staff s;
    s.role = role;
    return s;
}

class TestDetailsRules : public QObject
{
    Q_OBJECT
private slots:
    void badges_data()
    {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("optedOut");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<int>>("tones");
        // Labels and tones run in parallel: entry i of both lists describes the same badge.
        const int brand = Tones::Brand, neutral = Tones::Neutral, danger = Tones::Danger;
        // BRONZE turns into "bronze", and "en" adds no badge of its own, so a single badge is
        // left.
        QTest::newRow("default tier, English") << "BRONZE" << "en" << false << QStringList()
                                               << QStringList{"bronze"} << QList<int>{brand};
        QTest::newRow("EN in any case is hidden") << "GOLD" << "En" << false << QStringList{"VIP"}
                                                  << QStringList{"gold", "VIP"} << QList<int>{brand, neutral};
        QTest::newRow("other language upper case") << "SILVER" << "ar" << false << QStringList()
                                                   << QStringList{"silver", "AR"} << QList<int>{brand, neutral};
        QTest::newRow("opted out") << "PLATINUM" << "en" << true << QStringList()
                                   << QStringList{"platinum", "Opted out"} << QList<int>{brand, danger};
        // All parts together fix the order: tier, language, opt-out, then tags. The limit of three
        // applies to the tags and not to the badges, so there are six badges and "Hiker" is left
        // out.
        QTest::newRow("four tags show three, in order")
            << "GOLD" << "fr" << true << QStringList{"Family", "VIP", "Diver", "Hiker"}
            << QStringList{"gold", "FR", "Opted out", "Family", "VIP", "Diver"}
            << QList<int>{brand, neutral, danger, neutral, neutral, neutral};
    }
    void badges()
    {
        QFETCH(QString, tier);
        QFETCH(QString, lang);
        QFETCH(bool, optedOut);
        QFETCH(QStringList, tags);
        CustomerProfile p;
        p.loyaltyTier = tier;
        p.preferredLang = lang;
        p.optedOut = optedOut;
        p.tags = tags;
        QStringList labels;
        QList<int> tones;
        // Splits each badge into two plain lists, since QTEST compares one value with one column;
        // the tone is cast because its column holds int.
        for (const auto &b : DetailsPanelModel::_badges(p)) {
            labels << b.label;
            tones << int(b.tone);
        }
        QTEST(labels, "labels");
        QTEST(tones, "tones");
    }

    void rights_data()
    {
        QTest::addColumn<std::optional<Staff>>("staff");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("refusal");
        const QString bot = QStringLiteral("Bot toggle requires Admin or Owner role");
        // One row per role, with what it may do. "admin" repeats ADMIN in small letters, as case
        // must not matter. "Guide" is none of the other roles listed here: it may write notes and
        // contacts, but not touch the bot or tags.
        const struct { const char *role; bool bot, tags, note, write; } table[] = {
            {"OWNER", true, true, true, true},  {"ADMIN", true, true, true, true},   {"admin", true, true, true, true},
            {"AGENT", false, true, true, true}, {"FINANCE", false, false, true, true}, {"VIEWER", false, false, false, false},
            {"Guide", false, false, true, true},
        };
        for (const auto &row : table) {
            const auto s = staffWith(QString::fromLatin1(row.role));
            // Refusals quote the role in lower case, so VIEWER appears as "(viewer)". The bot text
            // names no current role and needs no argument.
            const QString lower = QString::fromLatin1(row.role).toLower();
            // An empty expected text means the action is allowed. Each role yields four test rows,
            // one per action.
            QTest::addRow("%s bot", row.role) << s << Action::BotToggle << (row.bot ? QString() : bot);
            QTest::addRow("%s tags", row.role) << s << Action::Tags
                                               << (row.tags ? QString() : QStringLiteral("Tag management is restricted for your role (%1)").arg(lower));
            QTest::addRow("%s note", row.role) << s << Action::Note
                                               << (row.note ? QString() : QStringLiteral("Note creation is restricted for your role (%1)").arg(lower));
            QTest::addRow("%s contact", row.role) << s << Action::ContactWrite
                                                  << (row.write ? QString() : QStringLiteral("Contact changes are restricted for your role (%1)").arg(lower));
        }
        // Without a staff record none of the four actions is refused, unlike for a record whose
        // role lacks the right.
        for (Action a : {Action::BotToggle, Action::Tags, Action::Note, Action::ContactWrite})
            QTest::addRow("no staff record, action %d", int(a)) << std::optional<Staff>() << a << QString();
    }
    void rights()
    {
        QFETCH(std::optional<Staff>, staff);
        QFETCH(Action, action);
        // An allowed action gives an empty optional. value_or turns it into a null QString, which
        // compares equal to the empty text in the table.
        QTEST(customerRights::refusal(action, staff).value_or(QString()), "refusal");
    }

    // The newest image first, stickers count, and the ninth tile of ten or more is covered.
    void mediaGrid_data()
    {
        QTest::addColumn<int>("images");
        QTest::addColumn<QString>("cover");
        // Nine images fit nine tiles, so nothing is covered. With ten, eight tiles stay open and
        // the ninth covers 10 - 8 = 2 images, shown as "+2"; twelve give 12 - 8 = 4.
        QTest::newRow("9") << 9 << QString();
        QTest::newRow("10") << 10 << QStringLiteral("+2");
        QTest::newRow("12") << 12 << QStringLiteral("+4");
    }
    void mediaGrid()
    {
        QFETCH(int, images);
        QList<Message> thread;
        // Images 0, 3, 6 and so on are stickers, the rest pictures, and the two types are written
        // in different case on purpose of matching both. The index is also the minute, so the last
        // image added is the newest. Counts must stay at 40 or below to keep clear of the minutes
        // used next.
        for (int i = 0; i < images; ++i)
            thread << message(i % 3 == 0 ? QStringLiteral("sticker") : QStringLiteral("IMAGE"), QStringLiteral("/media/p%1.png").arg(i), i);
        // None of these is a tile: an address that never loads, a blank one, and a text.
        thread << message(QStringLiteral("IMAGE"), QStringLiteral("file:x.png"), 40)
               << message(QStringLiteral("IMAGE"), QStringLiteral("  "), 42) << message(QStringLiteral("TEXT"), std::nullopt, 41);
        // The three extra messages are newer than the real images. If one slipped through, the
        // size would be wrong and it would also push the newest image from first place.
        const QStringList urls = DetailsPanelModel::_images(thread, QStringLiteral("http://127.0.0.1:8787"));
        QCOMPARE(urls.size(), images);
        QCOMPARE(urls.first(), QStringLiteral("http://127.0.0.1:8787/media/p%1.png").arg(images - 1));
        QCOMPARE(urls.last(), QStringLiteral("http://127.0.0.1:8787/media/p0.png"));
        // Tiles count from 0, so this loop covers the eight that stay open and index 8 is the
        // ninth.
        for (int tile = 0; tile < 8; ++tile)
            QCOMPARE(DetailsPanelModel::_cover(images, tile), QString());
        QTEST(DetailsPanelModel::_cover(images, 8), "cover");
    }

    void otherAttachments()
    {
        // The audio and the document count, which makes two. The third message has an address that
        // is set but empty and the fourth has none at all; both must be passed over.
        const QList<Message> thread{message(QStringLiteral("AUDIO"), QStringLiteral("/media/v.ogg"), 1),
                                    message(QStringLiteral("DOCUMENT"), QStringLiteral("file:///tmp/d.pdf"), 2),
                                    message(QStringLiteral("TEXT"), QString(), 3),
                                    message(QStringLiteral("TEXT"), std::nullopt, 4)};
        // Having a media address is not enough for a tile: the type has to be an image or a
        // sticker as well.
        QVERIFY(DetailsPanelModel::_images(thread, QStringLiteral("http://h")).isEmpty());
        // A local document still counts: the raw address is what matters.
        QCOMPARE(DetailsPanelModel::_otherAttachments(thread), 2);
    }

    void replyWindow_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("text");
        // Zero hours occurs both here and in the closed row, so the flag decides which sentence is
        // used and the hours do not.
        QTest::newRow("0 hours") << true << 0 << QStringLiteral("Reply window open — about 0h left");
        QTest::newRow("1 hour") << true << 1 << QStringLiteral("Reply window open — about 1h left");
        QTest::newRow("23 hours") << true << 23 << QStringLiteral("Reply window open — about 23h left");
        QTest::newRow("closed") << false << 0 << QStringLiteral("Reply window closed. Only an approved template will reach them.");
    }
    void replyWindow()
    {
        QFETCH(bool, open);
        QFETCH(int, hours);
        QTEST(DetailsPanelModel::_windowText(open, hours), "text");
    }

    void orderRows()
    {
        CustomerOrderModel model;
        // Attached before the first setOrders, so it sees both changes below and reports broken
        // signals or indexes as failures of this test. Being declared after the model, it is
        // destroyed before it.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Order paid;
        paid.id = QStringLiteral("ord_1");
        paid.orderNumber = QStringLiteral("BK-1001");
        paid.tourName = QStringLiteral("Wahiba Sands overnight");
        // A cancelled order that is paid shows that the two badges get their tones independently.
        paid.orderStatus = QStringLiteral("CANCELLED_BY_GUEST");
        paid.paymentStatus = QStringLiteral("paid");
        paid.totalAmount = 1234.5;
        paid.paxAdult = 2;
        paid.date = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
        // Tour name, amount, number of adults and date stay at their defaults here, to cover an
        // order with little filled in.
        Order owing;
        owing.id = QStringLiteral("ord_2");
        owing.orderNumber = QStringLiteral("BK-1002");
        owing.orderStatus = QStringLiteral("PENDING_PAYMENT");
        owing.paymentStatus = QStringLiteral("PARTIALLY_PAID");
        model.setOrders({paid, owing});
        QCOMPARE(model.rowCount(), 2);
        // Builds a new index for each read, because an index kept from before setOrders could be
        // out of date.
        const auto at = [&](int row, int role) { return model.index(row, 0).data(role); };
        // The Omani rial has three decimals, so 1234.5 is padded to 1,234.500 and gets a thousands
        // comma.
        QCOMPARE(at(0, CustomerOrderModel::AmountRole).toString(), QStringLiteral("OMR 1,234.500"));
        QCOMPARE(at(0, CustomerOrderModel::LineRole).toString(), QStringLiteral("BK-1001 · Mar 5, 2026 · 2 adults"));
        QCOMPARE(at(0, CustomerOrderModel::StatusRole).toString(), QStringLiteral("cancelled by guest"));
        // The tail "BY_GUEST" does not keep a cancelled order from getting the danger tone.
        QCOMPARE(at(0, CustomerOrderModel::StatusToneRole).toInt(), int(Tones::Danger));
        QCOMPARE(at(0, CustomerOrderModel::PaymentRole).toString(), QStringLiteral("paid"));
        // The payment status was given in small letters and still has to be recognised as paid.
        QCOMPARE(at(0, CustomerOrderModel::PaymentToneRole).toInt(), int(Tones::Success));
        // No date: left out of the line. Underscores stay in the payment badge.
        QCOMPARE(at(1, CustomerOrderModel::LineRole).toString(), QStringLiteral("BK-1002 · 1 adult"));
        QCOMPARE(at(1, CustomerOrderModel::StatusRole).toString(), QStringLiteral("pending payment"));
        QCOMPARE(at(1, CustomerOrderModel::StatusToneRole).toInt(), int(Tones::Neutral));
        QCOMPARE(at(1, CustomerOrderModel::PaymentRole).toString(), QStringLiteral("partially_paid"));
        QCOMPARE(at(1, CustomerOrderModel::PaymentToneRole).toInt(), int(Tones::Pending));
        // Emptying a filled model is a change of its own, and the attached tester checks its
        // signals too.
        model.setOrders({});
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(TestDetailsRules)
#include "tst_details_rules.moc"
