/*
 * Checks the UI kit by calling its rule functions directly, by building small pieces of QML from
 * strings and reading their properties back, and by loading pictures through a local service. The
 * theme, desktop settings, toaster and link launcher are shared instances, so a slot that forces a
 * value on one of them puts it back at its end. The toast runs on a fake clock and the splash on a
 * progress value set by hand, so their results do not depend on real waiting.
 */
#include "theme/desktop_settings.h"
#include "kit/kit_rules.h"
#include "models/conversation.h"
#include "net_image.h"
#include "service_fixture.h"
#include "splash/splash_clock.h"
#include "text_direction.h"
#include "theme/theme.h"
#include "theme/type_scale.h"
#include "kit/toaster.h"
#include "fake_clock.h"
#include "url_launcher.h"

#include <QBuffer>
#include <QScopeGuard>
#include <cmath>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QImage>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// The QML module is linked in as a static plugin, and this reference makes the linker keep it.
// Without it the import of Tolvan.Ui in the inline components below would fail.
Q_IMPORT_QML_PLUGIN(Tolvan_UiPlugin)

namespace {
// Relative luminance and contrast ratio as the web accessibility guidelines define them.
double luminance(const QColor &c)
{
    // Undoes the sRGB curve for one channel from 0 to 1: small values lie on a straight part, the
    // rest on a power curve. For 1.0 it gives (1.055 / 1.055) ^ 2.4 = 1.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// A translucent colour as it shows on an opaque one.
QColor over(const QColor &top, const QColor &under)
{
    // Mixes by the top colour's alpha: at 0.16 the result is 16 % top and 84 % under. The lower
    // colour's own alpha is ignored, so it has to be opaque for the mix to be right.
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
                            top.blueF() * a + under.blueF() * (1 - a));
}
// Flattens from the bottom up: the fill on what lies under it, then the text on that result, so
// the alpha of both counts. The lighter luminance goes on top of the fraction, whichever side it
// is on. Opaque black on opaque white gives (1 + 0.05) / (0 + 0.05) = 21.
double contrast(const QColor &text, const QColor &fill, const QColor &under)
{
    const QColor back = over(fill, under);
    const double a = luminance(over(text, back));
    const double b = luminance(back);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}
} // namespace

// Qt Test runs a slot once per row of the slot with the same name ending in _data. QFETCH looks a
// column up by name and type, so both must match the addColumn call. A failed QCOMPARE or QVERIFY
// returns from the slot at once, and on that path it takes a scope guard to restore shared state.
class TestKit : public QObject
{
    Q_OBJECT
private slots:
    // The first letter with a direction decides for the whole text. Digits, punctuation and emoji
    // are passed over, so 2024 before an Arabic word still gives right to left. Text with no such
    // letter falls back to left to right.
    void scriptOf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rtl");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("digits, punctuation, emoji") << QStringLiteral("12:30 — ok? 😀") << false;
        QTest::newRow("arabic then latin") << QStringLiteral("مرحبا hello") << true;
        QTest::newRow("latin then arabic") << QStringLiteral("hello مرحبا") << false;
        QTest::newRow("digits then arabic") << QStringLiteral("2024 مرحبا") << true;
        QTest::newRow("hebrew") << QStringLiteral("שלום") << true;
        QTest::newRow("cyrillic then arabic") << QStringLiteral("Привет مرحبا") << false;
        QTest::newRow("latin extended then arabic") << QStringLiteral("é مرحبا") << false;
        // The Unicode bidirectional algorithm counts Chinese characters as strong left to right.
        // Here they are passed over, so the Arabic word after them decides.
        QTest::newRow("chinese is neutral") << QStringLiteral("你好 مرحبا") << true;
        QTest::newRow("presentation forms B") << QStringLiteral("\uFEFB") << true;
        QTest::newRow("latin only") << QStringLiteral("Booking confirmed") << false;
    }
    void scriptOf()
    {
        QFETCH(QString, text);
        QFETCH(bool, rtl);
        QCOMPARE(Script::of(text), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(Script::isRtl(text), rtl);
        QCOMPARE(Script::alignFor(text), rtl ? Qt::AlignRight : Qt::AlignLeft);
    }

    // One word gives its first two characters. Several give the first of the first word and the
    // first of the last, so the middle of Ahmed bin Said is dropped. Letters are upper-cased, and
    // a name of nothing but blanks gives a question mark.
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("blank") << "   " << "?";
        QTest::newRow("one letter") << "a" << "A";
        QTest::newRow("one long word") << "salim" << "SA";
        QTest::newRow("two words") << "aisha balushi" << "AB";
        QTest::newRow("three words") << "Ahmed bin Said" << "AS";
        QTest::newRow("runs of blanks") << "  maya \t  \n  noor " << "MN";
        QTest::newRow("arabic") << QStringLiteral("ليلى حسن") << QStringLiteral("لح");
        // Whole characters: an emoji, a flag, a letter with its mark are never cut.
        QTest::newRow("emoji last word") << QStringLiteral("Chen Wei 🌏") << QStringLiteral("C🌏");
        QTest::newRow("emoji first word") << QStringLiteral("🐪 Huda") << QStringLiteral("🐪H");
        // A globe takes two UTF-16 units, so cutting after two units would leave one emoji instead
        // of two.
        QTest::newRow("one word of emoji") << QStringLiteral("🌏🌏🌏") << QStringLiteral("🌏🌏");
        QTest::newRow("flag") << QStringLiteral("🇴🇲 Tours") << QStringLiteral("🇴🇲T");
        QTest::newRow("emoji with variation selector") << QStringLiteral("Khalid ✈️") << QStringLiteral("K✈️");
        // The accent is a code point of its own after the e. It stays with its letter through
        // upper-casing and does not use up the second place, which goes to the m.
        QTest::newRow("letter and combining mark") << QStringLiteral("e\u0301mile") << QStringLiteral("E\u0301M");
        // A high surrogate with no low one after it is not a character. It comes out as U+FFFD,
        // followed by the A of Ali, instead of leaving a broken half in the result.
        QTest::newRow("lone surrogate") << (QString(QChar(0xD83D)) + QStringLiteral("x Ali")) << QStringLiteral("\uFFFDA");
    }
    void initials()
    {
        QFETCH(QString, name);
        QTEST(Avatar::_initials(name), "expected");
        // The inbox and the compose sheet read a conversation's initials through the same rule.
        Conversation c;
        c.name = name;
        QTEST(c.initials(), "expected");
    }

    // Addresses with http or https pass through with outer blanks trimmed. The rest are read as
    // paths on the service and joined to its base with a single slash, and blank input gives no
    // address.
    void avatarUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected"); // "<none>" for no URL
        const QString base = QStringLiteral("http://127.0.0.1:8787");
        QTest::newRow("blank") << "  " << base << "<none>";
        QTest::newRow("empty") << "" << base << "<none>";
        // A file address is taken as a path on the service, not on this machine: just /media/a.jpg
        // is kept and put behind the base.
        QTest::newRow("file with three slashes") << "file:///media/a.jpg" << base << "http://127.0.0.1:8787/media/a.jpg";
        QTest::newRow("file with more slashes") << "file:////media/a.jpg" << base << "http://127.0.0.1:8787/media/a.jpg";
        QTest::newRow("relative path") << "media/a.jpg" << base << "http://127.0.0.1:8787/media/a.jpg";
        QTest::newRow("absolute path") << "/media/a.jpg" << base << "http://127.0.0.1:8787/media/a.jpg";
        QTest::newRow("https unchanged") << "https://cdn.example/p.png?x=1" << base << "https://cdn.example/p.png?x=1";
        QTest::newRow("http unchanged") << " http://cdn.example/p.png " << base << "http://cdn.example/p.png";
        QTest::newRow("base with slash") << "media/a.jpg" << "http://127.0.0.1:8787/" << "http://127.0.0.1:8787/media/a.jpg";
    }
    void avatarUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, base);
        QFETCH(QString, expected);
        // The result is optional, and value_or turns a missing one into the marker. An empty
        // string returned in its place would therefore not pass as no address.
        QCOMPARE(Avatar::_resolvedUrl(url, QUrl(base)).value_or(QStringLiteral("<none>")), expected);
    }

    // The count is spoken and its chip shown from 1 upwards. Zero and negative counts give the
    // bare label and no chip.
    void filterPillLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("chip");
        QTest::newRow("no count") << "Unread" << 0 << "Unread" << false;
        QTest::newRow("negative count") << "Unread" << -2 << "Unread" << false;
        QTest::newRow("one") << "Mine" << 1 << "Mine, 1" << true;
        QTest::newRow("three") << "Unread" << 3 << "Unread, 3" << true;
    }
    void filterPillLabel()
    {
        QFETCH(QString, label);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QFETCH(bool, chip);
        QCOMPARE(FilterPill::accessibleLabel(label, count), expected);

        // The piece itself announces the same label, as a selected button when selected.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Tolvan.Ui\nFilterPill { selected: true }", QUrl());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The label and count are in place before creation completes. The engine is declared
        // earlier and so destroyed later, as the object needs it for as long as it lives.
        std::unique_ptr<QObject> pill(component.createWithInitialProperties({{"label", label}, {"count", count}}));
        QVERIFY2(pill, qPrintable(component.errorString()));
        // Accessible is an attached type, so finding its properties by name takes a QML context
        // whose imports know it. The pill's own context supplies that.
        QCOMPARE(QQmlProperty::read(pill.get(), "Accessible.name", qmlContext(pill.get())).toString(), expected);
        QCOMPARE(QQmlProperty::read(pill.get(), "Accessible.role", qmlContext(pill.get())).toInt(), int(QAccessible::Button));
        QCOMPARE(QQmlProperty::read(pill.get(), "Accessible.selected", qmlContext(pill.get())).toBool(), true);
        auto *countChip = pill->findChild<QQuickItem *>("countChip");
        QVERIFY(countChip);
        QCOMPARE(countChip->isVisible(), chip);
    }

    void emptyStatesShowAButtonOnlyWithLabelAndAction_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("button");
        // Both pieces have to keep the same rule, so they get the same three rows, six in all. The
        // setup column holds QML properties that are pasted into the component's source.
        for (const char *piece : {"EmptyState", "FEmpty"}) {
            QTest::addRow("%s label, no action", piece) << piece << "actionLabel: \"Try again\"" << false;
            QTest::addRow("%s action, no label", piece) << piece << "action: function () {}" << false;
            QTest::addRow("%s both", piece) << piece << "actionLabel: \"Try again\"; action: function () {}" << true;
        }
    }
    void emptyStatesShowAButtonOnlyWithLabelAndAction()
    {
        QFETCH(QString, piece);
        QFETCH(QString, setup);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nimport Tolvan.Ui\nItem { width: 400; height: 400\n %1 { objectName: \"e\"; title: \"Nothing\"; %2 } }")
                              .arg(piece, setup)
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *button = root->findChild<QQuickItem *>("emptyAction");
        // The button exists in the rows that do not want it too, merely hidden. A null here means
        // that it was not found by name, not that it is invisible.
        QVERIFY(button);
        QTEST(button->isVisible(), "button");
    }

    void toneColours_data()
    {
        QTest::addColumn<int>("tone");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("text");
        QTest::newRow("brand light") << int(Tones::Brand) << false << QColor(0xEF, 0xF4, 0xFF) << QColor(0x25, 0x63, 0xEB);
        QTest::newRow("success light") << int(Tones::Success) << false << QColor(0xEC, 0xFD, 0xF5) << QColor(0x04, 0x78, 0x57);
        QTest::newRow("pending light") << int(Tones::Pending) << false << QColor(0xFF, 0xFB, 0xEB) << QColor(0xB4, 0x53, 0x09);
        QTest::newRow("danger light") << int(Tones::Danger) << false << QColor(0xFE, 0xF2, 0xF2) << QColor(0xB9, 0x1C, 0x1C);
        QTest::newRow("neutral light") << int(Tones::Neutral) << false << QColor(0xF1, 0xF5, 0xF9) << QColor(0x5B, 0x6B, 0x80);
        // In the dark rows fill and text are one colour at two strengths, 0.16 and 0.95, so how
        // the badge looks depends on what it is drawn over.
        QTest::newRow("danger dark") << int(Tones::Danger) << true << QColor::fromRgbF(0xFC / 255., 0xA5 / 255., 0xA5 / 255., 0.16)
                                     << QColor::fromRgbF(0xFC / 255., 0xA5 / 255., 0xA5 / 255., 0.95);
        QTest::newRow("neutral dark") << int(Tones::Neutral) << true << QColor::fromRgbF(0x94 / 255., 0xA3 / 255., 0xB8 / 255., 0.16)
                                      << QColor::fromRgbF(0x94 / 255., 0xA3 / 255., 0xB8 / 255., 0.95);
    }
    void toneColours()
    {
        QFETCH(int, tone);
        QFETCH(bool, dark);
        QFETCH(QColor, fill);
        QFETCH(QColor, text);
        // rgba() brings both sides down to eight bits a channel, so colours that differ by less
        // than such a step in their stored fractions can still compare equal.
        QCOMPARE(Theme::toneFill(Tone(tone), dark).rgba(), fill.rgba());
        QCOMPARE(Theme::toneText(Tone(tone), dark).rgba(), text.rgba());
    }

    // Every text colour the theme puts on each surface it is drawn on, in both themes, reads at
    // 4.5:1 or better.
    void textContrast_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("fill");
        // The ground beneath the fill. A translucent fill has no contrast of its own until it is
        // flattened on this, so the accent tints appear once over the card and once over the page.
        QTest::addColumn<QColor>("under");
        for (const bool dark : {false, true}) {
            const Palette p = dark ? Palette::dark() : Palette::light();
            const char *theme = dark ? "dark" : "light";
            // Puts the theme in front of the row name, since both themes add the same set of rows
            // and the names would otherwise repeat.
            auto row = [&](const char *what, const QColor &text, const QColor &fill, const QColor &under) {
                QTest::addRow("%s: %s", theme, what) << text << fill << under;
            };
            const std::pair<const char *, QColor> surfaces[] = {
                {"card", p.card}, {"page", p.page}, {"raised fill", p.raised}, {"field", p.field}, {"highlighted panel", p.highlight}};
            for (const auto &[name, surface] : surfaces) {
                // qPrintable points into a temporary string. That string lives to the end of the
                // call, and addRow formats the name within it, so the pointer is not used after
                // the text is gone.
                row(qPrintable(QStringLiteral("ink on %1").arg(QLatin1String(name))), p.ink, surface, p.card);
                row(qPrintable(QStringLiteral("soft text on %1").arg(QLatin1String(name))), p.soft, surface, p.card);
                row(qPrintable(QStringLiteral("accent on %1").arg(QLatin1String(name))), p.accent, surface, p.card);
                row(qPrintable(QStringLiteral("error on %1").arg(QLatin1String(name))), p.error, surface, p.card);
            }
            row("text on the accent", p.onAccent, p.accent, p.card);
            for (const double tint : {0.12, 0.22}) { // avatar circles and count chips; the F avatar's gradient
                QColor fill = p.accent;
                fill.setAlphaF(tint);
                row(qPrintable(QStringLiteral("strong accent on accent tint %1").arg(tint)), p.accentStrong, fill, p.card);
                row(qPrintable(QStringLiteral("strong accent on accent tint %1 over page").arg(tint)), p.accentStrong, fill, p.page);
            }
            row("count on the selected pill's chip", p.accentStrong, p.onAccent, p.card);
            row("text on an error badge", p.onError, p.error, p.card);
            row("text on amber", p.onAmber, p.amber, p.card);
            row("toast text", Qt::white, p.toast, p.card);
            // Tones are walked by number, which relies on them having no gaps from 0 up to Danger.
            // A tone numbered above Danger would get no row here.
            for (int tone = 0; tone <= int(Tones::Danger); ++tone) {
                const QColor text = Theme::toneText(Tone(tone), dark);
                const QColor fill = Theme::toneFill(Tone(tone), dark);
                row(qPrintable(QStringLiteral("tone %1 badge on card").arg(tone)), text, fill, p.card);
            }
            // "Needs reply" on an unread tile.
            row("brand badge on highlighted panel", Theme::toneText(Tones::Brand, dark), Theme::toneFill(Tones::Brand, dark),
                over(p.highlight, p.card));
        }
    }
    void textContrast()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, fill);
        QFETCH(QColor, under);
        const double ratio = contrast(text, fill, under);
        // The exact ratio is compared and a rounded one printed, so 4.496 fails although the
        // message reads 4.50:1.
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2 reads at %3:1").arg(text.name(QColor::HexArgb), fill.name(QColor::HexArgb)).arg(ratio, 0, 'f', 2)));
    }

    // The kit's filled buttons (alone and in an empty state) draw the accent fill with the text
    // on the accent in both themes, whatever the window behind them.
    void filledButtonsDrawTheAccent_data()
    {
        QTest::addColumn<int>("forced");
        QTest::addColumn<QString>("piece");
        for (const int forced : {0, 1}) {
            // The bare button is given the object name that the empty state uses for its own
            // button, so the slot finds either with one search.
            QTest::addRow("%s FilledButton", forced ? "dark" : "light") << forced << "FilledButton { objectName: \"emptyAction\"; text: \"Send\" }";
            QTest::addRow("%s FEmpty", forced ? "dark" : "light")
                << forced << "FEmpty { title: \"Nothing\"; actionLabel: \"Try again\"; action: function () {} }";
        }
    }
    void filledButtonsDrawTheAccent()
    {
        QFETCH(int, forced);
        QFETCH(QString, piece);
        Theme *theme = Theme::instance();
        theme->setForced(forced);
        // -1 lifts the forced theme. The guard also runs when a check fails halfway, and as it is
        // declared before the engine it runs after the QML objects are gone, so they do not go
        // through the change back.
        auto restore = qScopeGuard([theme] { theme->setForced(-1); });
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nimport Tolvan.Ui\nRectangle { width: 400; height: 400; color: T.page\n %1 }").arg(piece).toUtf8(), QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *button = root->findChild<QQuickItem *>("emptyAction");
        QVERIFY(button && button->isVisible());
        auto *background = button->property("background").value<QQuickItem *>();
        auto *label = button->property("contentItem").value<QQuickItem *>();
        QVERIFY(background && label);
        const QColor fill = background->property("color").value<QColor>();
        const QColor text = label->property("color").value<QColor>();
        const Palette p = forced ? Palette::dark() : Palette::light();
        QCOMPARE(fill.rgba(), p.accent.rgba());
        QCOMPARE(text.rgba(), p.onAccent.rgba());
        // A fill equal to the page would leave a button that cannot be seen, even if it matched
        // the palette.
        QVERIFY(fill.rgba() != root->property("color").value<QColor>().rgba());
        QVERIFY2(contrast(text, fill, p.page) >= 4.5, "the label must read on its fill");
    }

    // Emoji are drawn from the colour emoji font that the setup installs, through the app's own
    // font list, not as boxes.
    void emojiFallBackToTheColourFont()
    {
        if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
            QSKIP("the colour emoji font is not installed here (scripts/setup installs it)");
        QVERIFY(TypeScale::families().contains(QStringLiteral("Noto Color Emoji")));
        // QTextLayout shapes text without a window. The single line gets no width, so the sentence
        // is not wrapped and the glyph runs cover it from end to end.
        QTextLayout layout(QStringLiteral("Thanks, see you tomorrow 🌏"), TypeScale::sized(15, QFont::Normal));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList families;
        bool emojiDrawn = false;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            const QString family = run.rawFont().familyName();
            families << family;
            // Glyph 0 is what a font draws for a character it lacks, usually a box. The right
            // family alone proves little, so the run must also hold glyphs, with no 0 among them.
            if (family == QLatin1String("Noto Color Emoji"))
                emojiDrawn = !run.glyphIndexes().isEmpty() && !run.glyphIndexes().contains(0);
        }
        QVERIFY2(emojiDrawn, qPrintable(families.join(QStringLiteral(", "))));
        // The letters must still come from the text font. A fallback that drew the whole sentence
        // in the emoji font would pass the check above.
        QVERIFY2(families.contains(QStringLiteral("Inter")), qPrintable(families.join(QStringLiteral(", "))));
    }

    // motion() passes a duration through, or turns it into 0 while motion is reduced. The forced
    // value acts at once, with no event loop between the calls.
    void reducedMotionZeroesDurations()
    {
        DesktopSettings::instance()->forceReduceMotion(true);
        QVERIFY(Theme::instance()->stillness());
        QCOMPARE(Theme::instance()->motion(140), 0);
        DesktopSettings::instance()->forceReduceMotion(false);
        QCOMPARE(Theme::instance()->motion(140), 140);
        // An empty value withdraws the override. Passing false would leave motion forced on for
        // the slots after this one.
        DesktopSettings::instance()->forceReduceMotion(std::nullopt);
    }

    void skeletonStillUnderReducedMotionButFSkeletonShimmers()
    {
        DesktopSettings::instance()->forceReduceMotion(true);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Tolvan.Ui\nItem { width: 300; height: 200\n"
                          " Skeleton { objectName: \"s\"; width: 100; height: 20 }\n"
                          " FSkeleton { objectName: \"f\"; width: 300 } }",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QObject *still = root->findChild<QObject *>("s");
        QObject *moving = root->findChild<QObject *>("f");
        QCOMPARE(still->property("running").toBool(), false);
        // An animation moves on as the event loop runs, and QTRY_VERIFY runs it while waiting, so
        // shimmer gets time to leave 0 although reduced motion is on.
        QTRY_VERIFY(moving->property("shimmer").toReal() > 0);
        DesktopSettings::instance()->forceReduceMotion(false);
        // The same object starts to run once the setting changes, so the piece follows it live and
        // does not just read it at creation.
        QTRY_VERIFY(still->property("running").toBool());
        DesktopSettings::instance()->forceReduceMotion(std::nullopt);
    }

    void kdeSetting_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("expected"); // -1 none, 0 motion, 1 reduced
        // A factor of 0 means reduced, while 0.5 is still motion. A file without the key gives no
        // answer, which is kept apart from an answer of false: none becomes -1, false 0 and true
        // 1.
        QTest::newRow("animations off") << QByteArray("[KDE]\nAnimationDurationFactor=0\n") << 1;
        QTest::newRow("animations slower") << QByteArray("[KDE]\nAnimationDurationFactor=0.5\n") << 0;
        QTest::newRow("not set") << QByteArray("[General]\nColorScheme=Breeze\n") << -1;
    }
    void kdeSetting()
    {
        QFETCH(QByteArray, file);
        QTemporaryDir dir;
        QFile out(dir.filePath("kdeglobals"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        const auto value = DesktopSettings::kdeReduceMotion(out.fileName());
        QTEST(value ? int(*value) : -1, "expected");
    }

    void secondToastReplacesFirstAndGetsFullTime()
    {
        // Declared before the guard, so it outlives it: the shared toaster lets go of the fake
        // clock before the clock is destroyed.
        FakeClock clock;
        Toaster *toast = Toaster::instance();
        toast->setClock(&clock);
        // Hides first, while the fake clock is still in place, and takes the clock away after
        // that. It also runs when a check fails halfway.
        const auto systemAgain = qScopeGuard([toast] {
            toast->hide();
            toast->setClock(nullptr);
        });
        toast->notify(QStringLiteral("Saved"), Tones::Success);
        QVERIFY(toast->showing());
        QCOMPARE(toast->remainingMs(), Toaster::showMs);
        clock.advance(std::chrono::milliseconds(1000));
        // Replaces the first toast at 1000 ms. No tone is given, so it has to be Neutral and not
        // keep Success from the one before.
        toast->notify(QStringLiteral("Copied"));
        QCOMPARE(toast->message(), QStringLiteral("Copied"));
        QCOMPARE(toast->tone(), int(Tones::Neutral));
        // Past the first toast's three seconds the second still shows ...
        clock.advance(std::chrono::milliseconds(2300));
        // 1000 + 2300 = 3300 ms have passed since the first toast, which was due to go at 3000.
        // The second has used 2300 of its own 3000, which leaves 700.
        QVERIFY(toast->showing());
        QCOMPARE(toast->message(), QStringLiteral("Copied"));
        QCOMPARE(toast->remainingMs(), 700);
        // ... and it goes after its own three, not a millisecond before.
        clock.advance(std::chrono::milliseconds(699));
        QVERIFY(toast->showing());
        clock.advance(std::chrono::milliseconds(1));
        QVERIFY(!toast->showing());
        QCOMPARE(toast->remainingMs(), 0);
        // A toast with its own time, and a hidden one that does not come back.
        toast->notifyFor(QStringLiteral("Number copied"), 2000);
        clock.advance(std::chrono::milliseconds(1999));
        QVERIFY(toast->showing());
        toast->hide();
        clock.advance(std::chrono::seconds(10));
        QVERIFY(!toast->showing());
        // hide() has to cancel the timer, not just clear the flag. One left behind would still
        // fire, perhaps while a later toast is showing.
        QCOMPARE(clock.pendingTimers(), 0);
    }

    // The four values cover overlapping stretches of one run from 0 to 1, and the rows sit near
    // their edges. At 0.45 the mark is fully there while the words are still coming in; at 0.80
    // the words have faded in but are still sliding.
    void splashIntervals_data()
    {
        QTest::addColumn<qreal>("progress");
        QTest::addColumn<qreal>("glow");
        QTest::addColumn<qreal>("mascotFade");
        QTest::addColumn<qreal>("wordFade");
        QTest::addColumn<qreal>("wordSlide");
        QTest::newRow("start") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("words not begun") << 0.32 << -1.0 << -1.0 << 0.0 << 0.0;
        QTest::newRow("mark faded in") << 0.45 << -1.0 << 1.0 << -1.0 << -1.0;
        QTest::newRow("glow full") << 0.70 << 1.0 << 1.0 << -1.0 << -1.0;
        QTest::newRow("words shown") << 0.80 << 1.0 << 1.0 << 1.0 << -1.0;
        QTest::newRow("end") << 1.0 << 1.0 << 1.0 << 1.0 << 1.0;
    }
    void splashIntervals()
    {
        QFETCH(qreal, progress);
        SplashClock clock;
        clock.setProgress(progress);
        // -1: somewhere strictly between the ends of the interval.
        auto check = [](qreal actual, qreal expected) {
            if (expected < 0)
                return actual > 0 && actual < 1;
            // qFuzzyCompare is relative, so against 0 it accepts next to nothing. Adding 1 to both
            // sides makes an expected 0 a comparison of 1 with 1.
            return qFuzzyCompare(actual + 1, expected + 1);
        };
        QFETCH(qreal, glow);
        QFETCH(qreal, mascotFade);
        QFETCH(qreal, wordFade);
        QFETCH(qreal, wordSlide);
        QVERIFY2(check(clock.glow(), glow), qPrintable(QString::number(clock.glow())));
        QVERIFY2(check(clock.mascotFade(), mascotFade), qPrintable(QString::number(clock.mascotFade())));
        QVERIFY2(check(clock.wordFade(), wordFade), qPrintable(QString::number(clock.wordFade())));
        QVERIFY2(check(clock.wordSlide(), wordSlide), qPrintable(QString::number(clock.wordSlide())));
    }

    // For green the resting blend works out as follows: 0x94 - 0x70 is 36, 45 % of that is 16.2,
    // and 112 + 16.2 rounds to 128.
    void splashCentreBrightensWithGlow()
    {
        SplashClock clock;
        // At rest the centre is already 45 % of the way to the bright green.
        QCOMPARE(clock.centreColor().green(), qRound(0x70 + (0x94 - 0x70) * 0.45));
        clock.setProgress(1);
        QCOMPARE(clock.centreColor().name(), QStringLiteral("#12944a"));
    }

    void launcherOpensOnlyWebLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://tolvan.example/download" << true;
        QTest::newRow("http") << "http://tolvan.example/download" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "smb://host/share" << false;
        QTest::newRow("relative") << "/download" << false;
        QTest::newRow("empty") << "" << false;
    }
    void launcherOpensOnlyWebLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        QList<QUrl> seen;
        // Takes the place of the real opening and records what it is asked to open. It answers
        // true, so a false from open() has to come from the launcher's own check, and the list
        // shows that a refused address was not handed over.
        UrlLauncher::instance()->setOpener([&seen](const QUrl &u) {
            seen << u;
            return true;
        });
        QCOMPARE(UrlLauncher::instance()->open(url), opened);
        QCOMPARE(seen.size(), opened ? 1 : 0);
        // The opener refers to the local list, so it has to be removed before the list goes out of
        // scope.
        UrlLauncher::instance()->setOpener({});
    }

    // The picture shows when it loads; without an address, or when it fails, the initials do.
    void avatarPictureOrInitials_data()
    {
        QTest::addColumn<QString>("which"); // none, good, missing
        QTest::addColumn<bool>("picture");
        QTest::newRow("no address") << "none" << false;
        QTest::newRow("picture loads") << "good" << true;
        QTest::newRow("picture fails") << "missing" << false;
    }
    void avatarPictureOrInitials()
    {
        QFETCH(QString, which);
        QFETCH(bool, picture);
        ServiceFixture f;
        QString url;
        if (which == QLatin1String("good")) {
            auto api = f.makeClient();
            ServiceFixture::wait(api->signIn(QStringLiteral("agent@tolvan.demo"), ServiceFixture::password));
            QByteArray png;
            QImage image(16, 16, QImage::Format_ARGB32);
            image.fill(Qt::blue);
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            url = api->resolve(ServiceFixture::wait(api->uploadImage(QStringLiteral("p.png"), png, QStringLiteral("image/png"))));
        } else if (which == QLatin1String("missing")) {
            // An address on the running service with no picture behind it, so the load fails by an
            // answer and not for want of a connection.
            url = f.service->url().toString() + QStringLiteral("/media/none/p.png");
        }
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Tolvan.Ui\nAvatar { name: \"Aisha Balushi\"; size: 40 }", QUrl());
        std::unique_ptr<QObject> avatar(component.createWithInitialProperties({{"imageUrl", url}}));
        QVERIFY2(avatar, qPrintable(component.errorString()));
        auto *initials = avatar->findChild<QQuickItem *>("initials");
        QVERIFY(initials);
        QCOMPARE(initials->property("text").toString(), QStringLiteral("AB"));
        // Loading runs in the background. The good case waits for the picture to show, the missing
        // one for its request to reach the service, which proves that a picture was asked for.
        // With no address there is nothing to wait for.
        if (picture)
            QTRY_VERIFY(avatar->property("showsPicture").toBool());
        else if (which == QLatin1String("missing"))
            QTRY_COMPARE(f.service->count("GET", "/media/none/p.png"), 1);
        QCOMPARE(avatar->property("showsPicture").toBool(), picture);
        QCOMPARE(initials->isVisible(), !picture);
    }

    // Through the same network access the image loader uses: the second request is served from
    // the disk cache, and the service sees one download.
    void networkImageDownloadedOnce()
    {
        ServiceFixture f;
        auto api = f.makeClient();
        ServiceFixture::wait(api->signIn(QStringLiteral("agent@tolvan.demo"), ServiceFixture::password));
        QByteArray png;
        {
            QImage image(8, 8, QImage::Format_ARGB32);
            image.fill(Qt::red);
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        const QString path = ServiceFixture::wait(api->uploadImage(QStringLiteral("a.png"), png, QStringLiteral("image/png")));
        const QUrl url(api->resolve(path));

        QTemporaryDir dir;
        CachedImageFactory factory(dir.path());
        for (int round = 0; round < 2; ++round) {
            // Both rounds get a manager of their own, so the second can know the picture just from
            // the files in the folder. The null parent leaves deletion to the unique_ptr, and the
            // reply, declared later, goes before its manager.
            std::unique_ptr<QNetworkAccessManager> access(factory.create(nullptr));
            std::unique_ptr<QNetworkReply> reply(access->get(QNetworkRequest(url)));
            QSignalSpy finished(reply.get(), &QNetworkReply::finished);
            QVERIFY(finished.wait(5000));
            QCOMPARE(reply->readAll(), png);
            QCOMPARE(reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool(), round == 1);
        }
        // A cached copy that was first checked with the service could still pass as coming from
        // the cache, but it would raise this count to 2.
        QCOMPARE(f.service->count("GET", path), 1);
    }
};

// Supplies main() with the application object that fonts, QML and the event loop need. The moc
// output is included below because the Q_OBJECT class is defined in this source and not in a
// header.
QTEST_MAIN(TestKit)
#include "tst_kit.moc"
