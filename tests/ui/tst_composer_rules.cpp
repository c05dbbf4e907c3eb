/*
 * Checks the rules behind the composer without a window: quick-reply matching, payment amounts,
 * references and messages, role limits, clock texts and playback speeds. It also covers the
 * attachment helpers for location, picked files and the removal of old recordings. Tables of input
 * and expected output feed most of these tests, and the times are passed in as arguments, so
 * results do not hang on the moment of the run. Asynchronous location calls are run to their end
 * by ServiceFixture::wait, which also lets a refusal come through as an exception.
 */
#include "attachments.h"
#include "composer/composer_rules.h"
#include "models/staff.h"
#include "service_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {
// Passed to quickReplies, which puts the place name directly after it in the location reply.
const QString prefix = QStringLiteral("https://maps.example/?q=");

// A location facility that answers as scripted and counts the permission requests.
class ScriptedLocation final : public LocationSource
{
public:
    // With the defaults the request succeeds without asking; each case changes just the fields it
    // is about.
    Permission initial = Permission::Granted;
    Permission answer = Permission::Granted;
    bool enabled = true;
    int requests = 0;
    Permission permission() override { return initial; }
    // The answer is returned but permission() goes on giving the initial value, so a caller must
    // use the result of the request and not ask permission() again.
    QCoro::Task<Permission> requestPermission() override
    {
        ++requests;
        co_return answer;
    }
    bool serviceEnabled() override { return enabled; }
    QCoro::Task<std::pair<double, double>> currentPosition() override { co_return std::pair{23.588, 58.3829}; }
};

// Turns a refusal into its message for a plain comparison; a request that goes through gives an
// empty string.
QString refusalOf(LocationSource *source)
{
    try {
        ServiceFixture::wait(currentLocation(source));
    } catch (const AttachmentRefused &refused) {
        return refused.message;
    }
    return QString();
}
} // namespace

class TestComposerRules : public QObject
{
    Q_OBJECT
private slots:
    // The text must begin with a slash. What follows is looked for, without regard to case, in the
    // commands and in the titles, and the matches keep the order of the full list.
    void quickReplyMatching_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("cmds");
        const QStringList all{"/welcome", "/bank", "/hours", "/location", "/safari", "/thanks"};
        // Nothing follows the slash, so nothing is filtered out.
        QTest::newRow("slash alone") << "/" << all;
        // "Wahiba Safari" holds "ba" too.
        QTest::newRow("prefix of a command") << "/ba" << QStringList{"/bank", "/safari"};
        QTest::newRow("upper case command") << "/BANK" << QStringList{"/bank"};
        QTest::newRow("inside a title") << "/afar" << QStringList{"/safari"};
        // "pay" is not in the command /bank but in its title, "Payment Info".
        QTest::newRow("title word") << "/pay" << QStringList{"/bank"};
        QTest::newRow("capital title") << "/Safari" << QStringList{"/safari"};
        QTest::newRow("no match") << "/zzz" << QStringList{};
        // A slash further on is ordinary text, so writing a command inside a sentence opens no
        // suggestions.
        QTest::newRow("slash later in the text") << "hi /welcome" << QStringList{};
        QTest::newRow("leading space") << " /welcome" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void quickReplyMatching()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, cmds);
        QStringList got;
        for (const composer::QuickReply &r : composer::matchQuickReplies(composer::quickReplies(prefix), text))
            got << r.cmd;
        QCOMPARE(got, cmds);
    }

    void quickReplyTexts()
    {
        const QList<composer::QuickReply> all = composer::quickReplies(prefix);
        // Index 3 is /location in the list order above; the prefix and "Muscat" are joined with
        // nothing between them.
        QCOMPARE(all.at(3).text, "Our office is located in Muscat, Sultanate of Oman. Google Maps: " + prefix + "Muscat");
        QCOMPARE(all.at(0).text, QString::fromUtf8("Hello! Thank you for contacting Tolvan. How can we assist you today? \xf0\x9f\x98\x8a"));
        QCOMPARE(all.at(1).title, "Payment Info");
    }

    // An accepted amount is written with three decimals. Rows with an error leave the written
    // column empty, since no text is asked for them.
    void paymentForm_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("written");
        QTest::newRow("empty") << "" << "Enter an amount" << "";
        QTest::newRow("spaces") << "   " << "Enter an amount" << "";
        QTest::newRow("zero") << "0" << "Enter a valid amount" << "";
        QTest::newRow("negative") << "-5" << "Enter a valid amount" << "";
        QTest::newRow("letters") << "abc" << "Enter a valid amount" << "";
        // The amount is judged after rounding: 0.0004 becomes 0.000 and is refused, while 0.0005
        // further down becomes 0.001 and passes.
        QTest::newRow("rounds to nothing") << "0.0004" << "Enter a valid amount" << "";
        // Qt reads "inf" and "nan" as valid doubles, so a successful parse is not enough and these
        // two need a check of their own.
        QTest::newRow("infinite") << "inf" << "Enter a valid amount" << "";
        QTest::newRow("not a number") << "nan" << "Enter a valid amount" << "";
        // The decimal sign is a point, so "12,5" is refused rather than read as 12 or 125.
        QTest::newRow("comma decimal") << "12,5" << "Enter a valid amount" << "";
        QTest::newRow("whole") << "7" << "" << "7.000";
        // Spaces around the number are ignored.
        QTest::newRow("half") << " 12.5 " << "" << "12.500";
        QTest::newRow("smallest") << "0.0005" << "" << "0.001";
        QTest::newRow("many decimals") << "25.12345" << "" << "25.123";
    }
    void paymentForm()
    {
        QFETCH(QString, amount);
        QFETCH(QString, error);
        QFETCH(QString, written);
        QCOMPARE(composer::amountError(amount), error);
        // amountText is called for accepted amounts only, as composer code should ask for the
        // error first.
        if (error.isEmpty())
            QCOMPARE(composer::amountText(amount), written);
    }

    void paymentDescription()
    {
        // Spaces alone count as no description.
        QCOMPARE(composer::descriptionError("  "), "Enter a description");
        QCOMPARE(composer::descriptionError("Deposit"), QString());
    }

    void paymentMessageExact()
    {
        composer::PaymentReferences refs;
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(1797328800123);
        const QString reference = refs.issue(at);
        // The 13 digits of 1797328800123 lose their first five, 17973, and leave 28800123.
        QCOMPARE(reference, "PAY-28800123");
        // The base ends in a slash, yet the link below has just one before "api".
        const QString link = composer::paymentLink("http://127.0.0.1:8787/", reference, composer::amountText("7"));
        QCOMPARE(link, "http://127.0.0.1:8787/api/amwalpay/hosted-checkout?ref=PAY-28800123&amount=7.000");
        const QByteArray expected = "\xf0\x9f\x92\xb3 *Payment Request from Tolvan*\n"
                                    "\n"
                                    "\xe2\x80\xa2 *Description:* Desert Safari Deposit\n"
                                    "\xe2\x80\xa2 *Amount Due:* 7.000 OMR\n"
                                    "\xe2\x80\xa2 *Reference:* #PAY-28800123\n"
                                    "\n"
                                    "\xf0\x9f\x91\x89 *Tap here to pay securely via AmwalPay (Card / Apple Pay):*\n"
                                    "http://127.0.0.1:8787/api/amwalpay/hosted-checkout?ref=PAY-28800123&amount=7.000";
        // The description goes in with spaces around it and comes out trimmed. The comparison is
        // made on UTF-8 bytes, so the symbols and line breaks must match exactly.
        QCOMPARE(composer::paymentMessage("  Desert Safari Deposit ", "7.000", reference, link).toUtf8(), expected);
    }

    void paymentReferences()
    {
        composer::PaymentReferences refs;
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(1797328800123);
        // The same millisecond twice, and a clock set back onto an issued number: all distinct.
        const QString a = refs.issue(at);
        // 28800123 is taken, so the next free number is given.
        const QString b = refs.issue(at);
        // One millisecond later the clock's own number is 28800124, which b already holds, so c
        // moves on to 28800125.
        const QString c = refs.issue(at.addMSecs(1));
        // Five milliseconds earlier gives 28800118. That number is lower than the last one but was
        // never issued, so it is used as it stands; the rule is to avoid numbers in use, not to
        // count upwards.
        const QString d = refs.issue(at.addMSecs(-5));
        QCOMPARE(a, "PAY-28800123");
        QCOMPARE(b, "PAY-28800124");
        QCOMPARE(c, "PAY-28800125");
        QCOMPARE(d, "PAY-28800118");
        // Moving on to a free number must keep the eight digits.
        for (const QString &r : {a, b, c, d})
            QVERIFY2(QRegularExpression("^PAY-[0-9]{8}$").match(r).hasMatch(), qPrintable(r));
        // A new day starts afresh: the clock's own number again.
        QCOMPARE(refs.issue(at.addDays(1)), "PAY-" + QString::number(at.addDays(1).toMSecsSinceEpoch()).mid(5));
    }

    void paymentRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("toast");
        QTest::newRow("finance") << "FINANCE" << "";
        QTest::newRow("agent") << "AGENT" << "";
        QTest::newRow("admin") << "ADMIN" << "";
        // The role is compared without regard to case, so the lower-case "owner" passes. The
        // refusal texts below show the role in lower case.
        QTest::newRow("owner") << "owner" << "";
        QTest::newRow("viewer") << "VIEWER" << "Payment link generation requires Finance, Agent or Admin role (viewer)";
        QTest::newRow("unknown role") << "SUPPORT" << "Payment link generation requires Finance, Agent or Admin role (support)";
    }
    void paymentRole()
    {
        QFETCH(QString, role);
        QFETCH(QString, toast);
        Staff staff;
        staff.role = role;
        QCOMPARE(composer::paymentRefusal(staff).value_or(QString()), toast);
        // With no staff member known there is no refusal.
        QVERIFY(!composer::paymentRefusal(std::nullopt));
    }

    void clocks_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QString>("playback");
        QTest::newRow("zero") << qint64(0) << "00:00" << "00:00";
        // Parts of a second are cut off, not rounded, so 999 ms still shows 00:00.
        QTest::newRow("under a second") << qint64(999) << "00:00" << "00:00";
        QTest::newRow("one minute five") << qint64(65'400) << "01:05" << "01:05";
        // 3725 seconds are 62 minutes and 5 seconds. The recording clock lets the minutes run past
        // 59, while the playback clock shows the minutes within the hour, 02.
        QTest::newRow("an hour and more") << qint64((3600 + 125) * 1000) << "62:05" << "02:05";
        // A negative time shows as zero, so a clock set back during a recording gives no odd text.
        QTest::newRow("negative") << qint64(-5) << "00:00" << "00:00";
    }
    void clocks()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, recording);
        QFETCH(QString, playback);
        QCOMPARE(composer::recordingClock(std::chrono::milliseconds(ms)), recording);
        QCOMPARE(composer::playbackClock(std::chrono::milliseconds(ms)), playback);
    }

    void speedChip()
    {
        QStringList seen;
        double rate = 1.0;
        // Four steps for three speeds, so the last one shows the return from 2x to 1x.
        for (int i = 0; i < 4; ++i) {
            seen << composer::playbackRateLabel(rate);
            rate = composer::nextPlaybackRate(rate);
        }
        QCOMPARE(seen, (QStringList{"1x", "1.5x", "2x", "1x"}));
        // A rate outside the cycle goes to 1.0 and so gets back into it.
        QCOMPARE(composer::nextPlaybackRate(0.75), 1.0);
    }

    void attachmentSheetRows()
    {
        QStringList kinds;
        for (const composer::AttachmentKind &k : composer::attachmentKinds())
            kinds << k.label + "|" + k.kind;
        // The order is the one shown in the sheet. The second part of each pair is the word that
        // goes to the composer model, such as "location" or "payment".
        QCOMPARE(kinds, (QStringList{"Camera|camera", "Photo|gallery", "Document|document", "Location|location",
                                     "Payment Link|payment"}));
    }

    // A recording goes when it is a file directly in the folder, its name is voice_, digits and
    // .m4a, and it is more than 14 days old. The first entry is one second past that limit; the
    // others change one condition at a time.
    void pruning()
    {
        QTemporaryDir dir;
        const QDateTime now = QDateTime::currentDateTime();
        // ageSeconds is counted back from now, and gone tells whether the file must be missing
        // afterwards.
        struct Entry { QString name; qint64 ageSeconds; bool folder; bool gone; };
        const QList<Entry> entries{
            {"voice_123.m4a", 14 * 86400 + 1, false, true},
            {"voice_456.m4a", 15 * 86400, false, true},
            {"voice_789.m4a", 13 * 86400, false, false},
            {"voice_x.txt", 30 * 86400, false, false},
            {"voice_12.m4a.part", 30 * 86400, false, false},
            {"myvoice_12.m4a", 30 * 86400, false, false},
            {"photo.jpg", 30 * 86400, false, false},
            {"voice_99.m4a", 30 * 86400, true, false},
            {"voice_55.m4a", 30 * 86400, false, true}, // unreadable below
        };
        for (const Entry &e : entries) {
            const QString path = dir.filePath(e.name);
            if (e.folder) {
                QVERIFY(QDir(dir.path()).mkdir(e.name));
                continue;
            }
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            // The byte has to reach the disk before the time is set; a later write would make the
            // file new again.
            f.flush();
            QVERIFY(f.setFileTime(now.addSecs(-e.ageSeconds), QFileDevice::FileModificationTime));
        }
        // The file has no permissions left, so its removal must not depend on opening or reading
        // it.
        QVERIFY(QFile::setPermissions(dir.filePath("voice_55.m4a"), QFileDevice::Permissions()));
        // A recording 40 days old in a subfolder shows that the search does not go down into
        // folders.
        QVERIFY(QDir(dir.path()).mkdir("inner"));
        QFile deep(dir.filePath("inner/voice_1.m4a"));
        QVERIFY(deep.open(QIODevice::WriteOnly));
        QVERIFY(deep.setFileTime(now.addDays(-40), QFileDevice::FileModificationTime));
        deep.close();

        // The three are voice_123, voice_456 and the unreadable voice_55. The result is the number
        // of files removed.
        QCOMPARE(attachments::pruneOldRecordings(dir.path(), now), 3);
        for (const Entry &e : entries)
            QVERIFY2(QFileInfo::exists(dir.filePath(e.name)) != e.gone, qPrintable(e.name));
        QVERIFY(QFileInfo::exists(deep.fileName()));
        // A folder that is not there is no failure.
        QCOMPARE(attachments::pruneOldRecordings(dir.filePath("missing"), now), 0);
    }

    void location()
    {
        ScriptedLocation granted;
        QCOMPARE(ServiceFixture::wait(currentLocation(&granted)), (std::pair{23.588, 58.3829}));
        QCOMPARE(granted.requests, 0);

        ScriptedLocation askedOnce;
        askedOnce.initial = LocationSource::Permission::Denied;
        // Denied can still change, so the user is asked once and the answer Granted is enough to
        // go on.
        QCOMPARE(ServiceFixture::wait(currentLocation(&askedOnce)), (std::pair{23.588, 58.3829}));
        QCOMPARE(askedOnce.requests, 1);

        ScriptedLocation refused;
        refused.initial = LocationSource::Permission::Denied;
        refused.answer = LocationSource::Permission::DeniedForever;
        // A refusal of the request ends it with the permission message; it is not asked a second
        // time.
        QCOMPARE(refusalOf(&refused), attachments::locationPermissionOff);
        QCOMPARE(refused.requests, 1);

        ScriptedLocation never;
        never.initial = LocationSource::Permission::DeniedForever;
        QCOMPARE(refusalOf(&never), attachments::locationPermissionOff);
        // DeniedForever is final, so the request is skipped and the same message appears at once.
        QCOMPARE(never.requests, 0);

        ScriptedLocation off;
        off.enabled = false;
        // Permission is granted here, so the message must be the one about the service and not the
        // one about permission.
        QCOMPARE(refusalOf(&off), attachments::locationServiceOff);
    }

    void pickedFiles()
    {
        QTemporaryDir dir;
        QFile png(dir.filePath("shot.png"));
        QVERIFY(png.open(QIODevice::WriteOnly));
        png.write("\x89PNG\r\n");
        png.close();
        // The second argument decides how the type is found; with imageMime the expected type is
        // image/jpeg, while name and bytes come through unchanged.
        const PickedFile picked = attachments::readPicked(png.fileName(), attachments::imageMime);
        QCOMPARE(picked.name, "shot.png");
        QCOMPARE(picked.mimeType, "image/jpeg");
        QCOMPARE(picked.bytes, QByteArray("\x89PNG\r\n"));
        // A file that has gone since it was picked raises AttachmentRefused instead of giving an
        // empty attachment.
        QVERIFY_THROWS_EXCEPTION(AttachmentRefused, attachments::readPicked(dir.filePath("gone.pdf"), attachments::documentMime));
    }
};

// No window is needed, so a core application is enough; the waits still need its event loop.
QTEST_GUILESS_MAIN(TestComposerRules)
#include "tst_composer_rules.moc"
