#include "service_fixture.h"

#include <QTcpServer>

static ServiceOptions withPassword(ServiceOptions options)
{
    // Replaces whatever password the caller's options held, so tests can sign in with the
    // fixture's constant.
    options.demoPassword = ServiceFixture::password;
    return options;
}

ServiceFixture::ServiceFixture(ServiceOptions options)
    : service(std::make_unique<TolvanService>(withPassword(std::move(options))))
{
    if (service->start() == 0)
        qFatal("service fixture: could not listen");
}

ServiceConfig ServiceFixture::config() const
{
    ServiceConfig c;
    c.baseUrl = service->url();
    return c;
}

InboxApp::Environment ServiceFixture::environment(QString build)
{
    InboxApp::Environment env;
    env.config = config();
    env.preferences = &preferences;
    env.secrets = &secrets;
    env.buildNumber = [build] { return build; };
    return env;
}

std::unique_ptr<ApiClient> ServiceFixture::makeClient()
{
    return std::make_unique<ApiClient>(config(), &preferences, &secrets);
}

QUrl unreachableUrl()
{
    // Bind then release a port so that nothing listens on it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), after which the server no longer reports a port.
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

QString exceptionText(QCoro::Task<void> task)
{
    // The specific types are caught ahead of std::exception, which would take them first if they
    // derive from it.
    try {
        waitTask(std::move(task));
    } catch (const ApiException &e) {
        return e.message;
    } catch (const SessionExpired &) {
        return QStringLiteral("<session expired>");
    } catch (const std::exception &e) {
        return QStringLiteral("<other: %1>").arg(QString::fromUtf8(e.what()));
    }
    return QStringLiteral("<no exception>");
}
