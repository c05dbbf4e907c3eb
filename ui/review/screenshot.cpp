/*
 * Turns the command line into a screenshot request and carries it out. Parsing stops at the first
 * bad option and leaves a message for the caller. The capture waits for start-up, signs in if
 * asked, lets the screen settle and then saves the window. Waiting is done by polling with short
 * nested event loops, so network answers and animations go on meanwhile.
 */
#include "review/screenshot.h"

#include "api_client.h"
#include "chat_store.h"
#include "inbox_app.h"
#include "review/screen_registry.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <cstring>

bool ScreenshotRequest::wanted(int argc, char **argv)
{
    // Starts at 1 because the first argument is the program's own name.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0)
            return true;
    return false;
}

std::optional<ScreenshotRequest> ScreenshotRequest::fromArguments(const QStringList &args, QString *problem)
{
    ScreenshotRequest r;
    // Tells three cases apart: no value when the option is absent, an empty string when it is
    // given without a value, and the text otherwise. In "--size --theme dark" the size is empty
    // because the next word starts with "--", and it then fails the size pattern. Only the first
    // occurrence of an option counts.
    auto valueAfter = [&](const QString &option) -> std::optional<QString> {
        const qsizetype i = args.indexOf(option);
        if (i < 0)
            return std::nullopt;
        if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1String("--")))
            return QString();
        return args.at(i + 1);
    };
    const auto file = valueAfter(QStringLiteral("--screenshot"));
    // The file is the one required option, so absent and empty are treated alike.
    if (!file || file->isEmpty()) {
        *problem = QStringLiteral("--screenshot needs a file name");
        return std::nullopt;
    }
    r.file = *file;
    if (const auto size = valueAfter(QStringLiteral("--size"))) {
        // Two to five digits a side: "390x844" passes and "9x844" does not. The limit also keeps
        // both numbers, at most 99999, within an int.
        static const QRegularExpression form(QStringLiteral("^([0-9]{2,5})x([0-9]{2,5})$"));
        const auto m = form.match(*size);
        if (!m.hasMatch()) {
            *problem = QStringLiteral("--size takes WIDTHxHEIGHT, for example 390x844");
            return std::nullopt;
        }
        r.size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }
    if (const auto theme = valueAfter(QStringLiteral("--theme"))) {
        if (*theme == QLatin1String("light"))
            r.theme = 0;
        else if (*theme == QLatin1String("dark"))
            r.theme = 1;
        else {
            *problem = QStringLiteral("--theme takes light or dark");
            return std::nullopt;
        }
    }
    if (const auto screen = valueAfter(QStringLiteral("--screen"))) {
        // Screens registered through add() must be there before the arguments are read. An unknown
        // name is answered with the list of known ones.
        if (!ScreenRegistry::has(*screen)) {
            *problem = QStringLiteral("unknown screen \"%1\"; known: %2").arg(*screen, ScreenRegistry::names().join(QStringLiteral(", ")));
            return std::nullopt;
        }
        r.screen = *screen;
    }
    if (const auto who = valueAfter(QStringLiteral("--sign-in"))) {
        if (who->isEmpty()) {
            *problem = QStringLiteral("--sign-in needs an e-mail address or phone number");
            return std::nullopt;
        }
        r.signIn = *who;
    }
    if (const auto id = valueAfter(QStringLiteral("--open"))) {
        if (id->isEmpty()) {
            *problem = QStringLiteral("--open needs a conversation id");
            return std::nullopt;
        }
        r.open = *id;
    }
    return r;
}

// Waits without blocking: the nested loop keeps timers, network replies and drawing running, which
// a plain sleep would stop.
static void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Reports through the flag and the text because the caller polls instead of awaiting. The flag is
// set after a failure too, so an error ends the wait at once.
static QCoro::Task<void> signIn(ApiClient *api, QString who, QString password, QString *problem, bool *done)
{
    try {
        co_await api->signIn(who, password);
    } catch (const std::exception &e) {
        *problem = QString::fromUtf8(e.what());
    }
    *done = true;
}

// Signs in like the sign-in screen would, then waits for the inbox to arrive.
static bool signInFirst(InboxApp &root, const ScreenshotRequest &request)
{
    // Any other screen skips the sign-in, and the function goes straight to waiting for the inbox.
    if (root.screen() == InboxApp::LoginScreen) {
        QString problem;
        bool done = false;
        auto task = signIn(root.api(), request.signIn, qEnvironmentVariable("TOLVAN_PASSWORD"), &problem, &done);
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < 15000)
            pause(20);
        // An unset flag means the 15 seconds ran out and is reported as "no answer"; otherwise the
        // text holds the error.
        if (!done || !problem.isEmpty()) {
            std::fprintf(stderr, "tolvan: sign-in failed: %s\n", qPrintable(done ? problem : QStringLiteral("no answer")));
            return false;
        }
        root._onSignedIn();
    }
    QElapsedTimer waited;
    waited.start();
    // Ends once the chat store exists, has finished loading and has a conversation. An empty inbox
    // therefore waits the full 15 seconds. Running out of time is not a failure here, and the
    // picture is still taken.
    while ((!root.chat() || root.chat()->loadingConversations() || root.chat()->conversations().isEmpty())
           && waited.elapsed() < 15000)
        pause(50);
    // Opened as a tapped notification opens it, so the narrow layout shows the thread too.
    if (root.chat() && !request.open.isEmpty())
        emit root.conversationRequested(request.open);
    return true;
}

int takeScreenshot(QQuickWindow *window, InboxApp &root, const ScreenshotRequest &request)
{
    // This limit covers only the restore; the sign-in and the inbox each have their own. If the
    // restore takes longer, the capture goes on with what is there.
    QElapsedTimer waited;
    waited.start();
    // The root's own choice needs the restore to finish; a pinned screen does not, unless it
    // signs in first.
    while ((request.screen.isEmpty() || !request.signIn.isEmpty()) && root.isBooting() && waited.elapsed() < 15000)
        pause(50);
    if (!request.signIn.isEmpty() && !signInFirst(root, request))
        return 1;
    // Long enough for the start animation (1.1 s), the version answer and network images.
    pause(1800);
    const QImage image = window->grabWindow();
    // The format is fixed to PNG whatever the file's extension. A failed grab and a failed save
    // give the same message and exit code 1.
    if (image.isNull() || !image.save(request.file, "PNG")) {
        std::fprintf(stderr, "tolvan: could not write %s\n", qPrintable(request.file));
        return 1;
    }
    // The path goes to standard output and errors go to standard error, so a script can read the
    // result.
    std::printf("%s\n", qPrintable(request.file));
    return 0;
}
