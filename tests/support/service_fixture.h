#pragma once

#include "api_client.h"
#include "inbox_app.h"
#include "service.h"
#include "settings.h"
#include "task.h"
#include "wait.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A stand-in service on an ephemeral loopback port, and an ApiClient pointed at it with
// in-memory preference and secret stores.
struct ServiceFixture
{
    explicit ServiceFixture(ServiceOptions options = {});
    // What the test left under way ends while the service still answers.
    ~ServiceFixture() { settlePendingWork(); }

    ServiceConfig config() const;
    // The application root on this service and the fixture's stores, reporting `build`.
    InboxApp::Environment environment(QString build = QStringLiteral("100"));
    std::unique_ptr<ApiClient> makeClient();

    // Blocks (running the event loop) until the task ends; rethrows what it threw.
    template<typename T>
    static T wait(QCoro::Task<T> task) { return waitTask(std::move(task)); }
    static void wait(QCoro::Task<void> task) { waitTask(std::move(task)); }

    // Waits until the service holds at least `count` requests or answers (faults with
    // ServiceFault::untilReleased), then lets all of them go; false when they never arrived.
    bool release(qsizetype count = 1)
    {
        if (!QTest::qWaitFor([&] { return service->heldCount() >= count; }, 10000))
            return false;
        service->releaseHeld();
        return true;
    }

    static inline const QString password = QStringLiteral("fixture-password-7f3a");

    std::unique_ptr<TolvanService> service;
    MemoryPreferences preferences;
    MemorySecretStore secrets;
};

// A port nothing listens on.
QUrl unreachableUrl();

// Runs `task` and returns the ApiException message it threw, or "<no exception>" / "<other: …>".
QString exceptionText(QCoro::Task<void> task);
