/*
 * Loads the call history and calling status for the page and words its status card. Each load
 * takes a generation number and, after waiting, writes only if the page still exists and no newer
 * load has begun. A failed load keeps the rows and status already held.
 */
#include "calls/calls_page.h"

#include "api_client.h"
#include "app_bridge.h"
#include "kit/toaster.h"
#include "task.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCallsPage, "tolvan.callspage", QtInfoMsg)

CallsPage::CallsPage(QObject *parent) : CallsPage(AppBridge::currentRoot() ? AppBridge::currentRoot()->api() : nullptr, parent)
{
}

CallsPage::CallsPage(ApiClient *api, QObject *parent) : QObject(parent), api(api) {}

QString CallsPage::cardTitle() const
{
    return isCallingOn() ? QStringLiteral("Calling is switched on") : QStringLiteral("Calling is not available yet");
}

// The service's own reason wins over the general text when calling is off.
QString CallsPage::cardText() const
{
    if (isCallingOn())
        return QStringLiteral("Customers can call this number, and their calls appear here. Calling a customer needs their "
                              "permission first — they grant it by tapping call in the chat.");
    if (status && status->reason)
        return *status->reason;
    return QStringLiteral("The number needs to be verified with calling enabled.");
}

void CallsPage::load() { fireAndForget(_load(), "call history"); }

QCoro::Task<void> CallsPage::_load()
{
    QPointer self(this);
    const int mine = ++generation;
    loading = true;
    emit changed();
    if (api) {
        try {
            CallHistory answer = co_await api->calls();
            // Gone, or a newer load has started: that one fills the screen.
            if (!self || generation != mine)
                co_return;
            model.setRecords(std::move(answer.calls));
            status = answer.calling;
        } catch (const std::exception &e) {
            // The earlier list and status stay; nothing is said.
            qCDebug(lcCallsPage) << "call history not loaded:" << e.what();
        }
    }
    // Checked again because an exception skips the check inside the try. The page pointer comes
    // first, since generation belongs to the page. An overtaken load leaves the loading flag to
    // the newer one.
    if (!self || generation != mine)
        co_return;
    loading = false;
    emit changed();
}

void CallsPage::copyNumber(int row)
{
    // The row comes from the view, and at() does no bounds check of its own.
    if (row < 0 || row >= model.rowCount())
        return;
    QGuiApplication::clipboard()->setText(model.at(row).customerPhone);
    Toaster::instance()->notifyFor(QStringLiteral("Number copied"), 4000);
}
