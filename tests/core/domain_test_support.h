#pragma once

#include "service_fixture.h"

#include <QCoro/QCoroTask>

// A client signed in as one of the seeded staff members (the fixture's password is theirs).
inline std::unique_ptr<ApiClient> signedInAs(ServiceFixture &f, const QString &email)
{
    auto api = f.makeClient();
    ServiceFixture::wait(api->signIn(email, ServiceFixture::password));
    return api;
}

// The ApiException text a task fails with, "<session expired>", "<other: …>" or "<no exception>".
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    return exceptionText([](QCoro::Task<T> t) -> QCoro::Task<void> { co_await std::move(t); }(std::move(task)));
}

inline QString failureOf(QCoro::Task<void> task) { return exceptionText(std::move(task)); }

// The last request the service received for a path.
inline TolvanService::Recorded lastRequest(const TolvanService &service, const QString &path)
{
    for (qsizetype i = service.received.size() - 1; i >= 0; --i) {
        if (service.received.at(i).path == path)
            return service.received.at(i);
    }
    return {};
}
