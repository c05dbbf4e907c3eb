/*
 * Maps screen names to the QML pages that show them and holds the one name that may be pinned. The
 * map belongs to the program rather than to the object, so names can be added and checked through
 * static calls before the singleton exists. QML and C++ share one instance, and changed() tells
 * bindings when the pinned name differs.
 */
#include "review/screen_registry.h"

#include <QGuiApplication>
#include <QMap>

namespace {
// Puts the resource prefix of the QML module before a path relative to it.
QString module(const char *file) { return QStringLiteral("qrc:/qt/qml/Tolvan/Ui/") + QLatin1String(file); }

// Returns a reference to the one map, so add() changes what the later lookups see. It is built on
// first use.
QMap<QString, QUrl> &table()
{
    // Several names may share a page: the three booking names open the same file, so the URL alone
    // does not tell which was asked for.
    static QMap<QString, QUrl> screens = {
        {QStringLiteral("splash"), QUrl(module("splash/Splash.qml"))},
        {QStringLiteral("upgrade"), QUrl(module("splash/UpgradeScreen.qml"))},
        {QStringLiteral("login"), QUrl(module("login/LoginScreen.qml"))},
        {QStringLiteral("signed-in"), QUrl(module("shell/Shell.qml"))},
        {QStringLiteral("kit"), QUrl(module("review/KitGallery.qml"))},
        {QStringLiteral("login-code"), QUrl(module("review/LoginCodeReview.qml"))},
        {QStringLiteral("compose-sheet"), QUrl(module("review/ComposeSheetReview.qml"))},
        {QStringLiteral("bookings"), QUrl(module("review/BookingsReview.qml"))},
        {QStringLiteral("bookings-payments"), QUrl(module("review/BookingsReview.qml"))},
        {QStringLiteral("booking-sheet"), QUrl(module("review/BookingsReview.qml"))},
        {QStringLiteral("composer"), QUrl(module("review/ComposerReview.qml"))},
        {QStringLiteral("replies-suggested"), QUrl(module("replies/RepliesReview.qml"))},
        {QStringLiteral("replies-saved"), QUrl(module("replies/RepliesReview.qml"))},
        {QStringLiteral("replies-templates"), QUrl(module("replies/RepliesReview.qml"))},
        {QStringLiteral("replies-empty"), QUrl(module("replies/RepliesReview.qml"))},
        {QStringLiteral("replies-composer"), QUrl(module("replies/RepliesReview.qml"))},
        {QStringLiteral("call-ringing"), QUrl(module("calls/CallRingingReview.qml"))},
        {QStringLiteral("call-active"), QUrl(module("calls/CallActiveReview.qml"))},
        {QStringLiteral("shell-calls"), QUrl(module("calls/ShellCallsReview.qml"))},
        {QStringLiteral("people"), QUrl(module("people/PeopleReview.qml"))},
        {QStringLiteral("people-editor"), QUrl(module("people/PeopleEditorReview.qml"))},
        {QStringLiteral("details-sheet"), QUrl(module("details/DetailsSheetReview.qml"))},
    };
    return screens;
}
} // namespace

// Created on first use with the application as parent, so the application object should exist
// before the first call.
ScreenRegistry *ScreenRegistry::instance()
{
    static ScreenRegistry *theInstance = nullptr;
    if (!theInstance)
        theInstance = new ScreenRegistry(qApp);
    return theInstance;
}

ScreenRegistry *ScreenRegistry::create(QQmlEngine *, QJSEngine *)
{
    ScreenRegistry *r = instance();
    // Without this the QML engine would take ownership and delete an object that C++ still reaches
    // through instance().
    QQmlEngine::setObjectOwnership(r, QQmlEngine::CppOwnership);
    return r;
}

// A name that is already present gets the new URL.
void ScreenRegistry::add(const QString &name, const QUrl &url) { table().insert(name, url); }
// The map is ordered by key, so the names come out sorted.
QStringList ScreenRegistry::names() { return table().keys(); }
bool ScreenRegistry::has(const QString &name) { return table().contains(name); }
// An unknown name gives an empty URL; has() tells beforehand.
QUrl ScreenRegistry::urlFor(const QString &name) const { return table().value(name); }

// The name is stored without checking it against the table. Repeating the current name emits
// nothing.
void ScreenRegistry::force(const QString &name)
{
    if (name == forcedName)
        return;
    forcedName = name;
    emit changed();
}
