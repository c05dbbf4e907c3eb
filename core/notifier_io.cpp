/*
 * Forwards permission requests, notifications and badge counts to the native side as method calls
 * on the push channel. Showing and badging start a call and return without waiting for it, while
 * the permission request awaits its answer and passes a non-refusal to the base class, which keeps
 * the flag.
 */
#include "notifier_io.h"

#include "json.h"
#include "native_channel.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcNotifier, "tolvan.notifier", QtInfoMsg)

namespace {

// Cleaned like every text the app shows: a lone surrogate would reach the desktop as "?".
QVariant orNull(const std::optional<QString> &text) { return text ? QVariant(json::_cleanUtf16(*text)) : QVariant(); }

// Sends a call whose failure nobody needs to hear about.
QCoro::Task<void> sendQuietly(MethodChannel *channel, QString method, QVariant argument)
{
    // Callers drop the returned task, so an exception left in it would reach nobody; it ends here
    // as a debug line.
    try {
        co_await channel->invokeMethod(method, argument);
    } catch (const std::exception &e) {
        qCDebug(lcNotifier) << method << "not delivered:" << e.what();
    }
}

} // namespace

Notifier *createNotifier() { return new _IoNotifier(MethodChannel::push()); }

_IoNotifier::_IoNotifier(MethodChannel &channel, QObject *parent) : Notifier(parent), channel(channel) {}

QCoro::Task<void> _IoNotifier::requestPermission()
{
    // This object may be deleted while the call waits, so the guard is tested before
    // grantPermission() touches it.
    QPointer self(this);
    QVariant answer;
    try {
        answer = co_await channel.invokeMethod(QStringLiteral("register"));
    } catch (const std::exception &e) {
        qCDebug(lcNotifier) << "permission request not answered:" << e.what();
        co_return;
    }
    if (!self)
        co_return;
    // No answer, null and a plain false are refusals; other values grant, even the number 0.
    const bool refused = !answer.isValid() || answer.isNull()
                         || (answer.typeId() == QMetaType::Bool && !answer.toBool());
    if (!refused)
        grantPermission();
}

void _IoNotifier::show(std::optional<QString> body, std::optional<QString> conversationId, std::optional<QString> title)
{
    const QVariantMap argument{{QStringLiteral("title"), orNull(title)},
                               {QStringLiteral("body"), orNull(body)},
                               {QStringLiteral("conversationId"), orNull(conversationId)}};
    sendQuietly(&channel, QStringLiteral("showNotification"), argument);
}

void _IoNotifier::badge(int count)
{
    sendQuietly(&channel, QStringLiteral("badge"), QVariantMap{{QStringLiteral("count"), count}});
}
