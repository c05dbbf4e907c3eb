#include "screenshot.h"

#include "inbox_app.h"
#include "screen_registry.h"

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
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0)
            return true;
    return false;
}

std::optional<ScreenshotRequest> ScreenshotRequest::fromArguments(const QStringList &args, QString *problem)
{
    ScreenshotRequest r;
    auto valueAfter = [&](const QString &option) -> std::optional<QString> {
        const qsizetype i = args.indexOf(option);
        if (i < 0)
            return std::nullopt;
        if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1String("--")))
            return QString();
        return args.at(i + 1);
    };
    const auto file = valueAfter(QStringLiteral("--screenshot"));
    if (!file || file->isEmpty()) {
        *problem = QStringLiteral("--screenshot needs a file name");
        return std::nullopt;
    }
    r.file = *file;
    if (const auto size = valueAfter(QStringLiteral("--size"))) {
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
        if (!ScreenRegistry::has(*screen)) {
            *problem = QStringLiteral("unknown screen \"%1\"; known: %2").arg(*screen, ScreenRegistry::names().join(QStringLiteral(", ")));
            return std::nullopt;
        }
        r.screen = *screen;
    }
    return r;
}

static void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int takeScreenshot(QQuickWindow *window, InboxApp &root, const ScreenshotRequest &request)
{
    QElapsedTimer waited;
    waited.start();
    // The root's own choice needs the restore to finish; a pinned screen does not.
    while (request.screen.isEmpty() && root.isBooting() && waited.elapsed() < 15000)
        pause(50);
    // Long enough for the start animation (1.1 s), the version answer and network images.
    pause(1800);
    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(request.file, "PNG")) {
        std::fprintf(stderr, "tolvan: could not write %s\n", qPrintable(request.file));
        return 1;
    }
    std::printf("%s\n", qPrintable(request.file));
    return 0;
}
