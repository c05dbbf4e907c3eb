/*
 * Keeps preferences and secrets as strings under keys, and works out which service the app talks
 * to. Each kind of store has a persistent form and one held in a hash, and both report an absent
 * key as nullopt. Keyring calls are coroutines that start a QtKeychain job and resume when it
 * finishes; failures are logged, not thrown. ServiceConfig::fromArguments() only gathers and
 * tidies values, so problem() has to be asked before the address is used.
 */
#include "settings.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QSettings>
#include <QtCore/qprocessordetection.h>
#include <qt6keychain/keychain.h>
#include <QCoro/QCoroSignal>

Q_LOGGING_CATEGORY(lcSettings, "tolvan.settings", QtInfoMsg)

SettingsPreferences::SettingsPreferences()
    : settings(std::make_unique<QSettings>(QStringLiteral("TolVan"), QStringLiteral("TolVan")))
{
}

SettingsPreferences::SettingsPreferences(std::unique_ptr<QSettings> settings)
    : settings(std::move(settings))
{
}

SettingsPreferences::~SettingsPreferences() = default;

std::optional<QString> SettingsPreferences::value(const QString &key) const
{
    const QVariant v = settings->value(key);
    // An invalid QVariant means the key was never stored. A stored empty string is valid and comes
    // back as an empty value, not as nullopt.
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void SettingsPreferences::setValue(const QString &key, const QString &value)
{
    settings->setValue(key, value);
    // QSettings otherwise writes back at a later moment; syncing here puts the change on disk
    // before the call returns.
    settings->sync();
}

void SettingsPreferences::remove(const QString &key)
{
    settings->remove(key);
    // A removal is synced as well, or the old value could return after a crash.
    settings->sync();
}

std::optional<QString> MemoryPreferences::value(const QString &key) const
{
    auto it = values.constFind(key);
    if (it == values.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryPreferences::setValue(const QString &key, const QString &value) { values.insert(key, value); }
void MemoryPreferences::remove(const QString &key) { values.remove(key); }

KeychainSecretStore::KeychainSecretStore(QString service) : service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(service);
    // The job deletes itself through the event loop once it has finished. Its error and text are
    // therefore read straight after the wait, with no further co_await in between.
    job->setAutoDelete(true);
    // Without a keyring the job must fail instead of storing or reading plain text.
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() == QKeychain::NoError)
        co_return job->textData();
    // A missing entry is the normal case before the first sign-in, so it is not logged. The caller
    // gets nullopt either way and cannot tell the two apart.
    if (job->error() != QKeychain::EntryNotFound)
        qCWarning(lcSettings) << "keyring read failed:" << job->errorString();
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError) {
        // No keyring: the secret is simply not kept; the next start asks for sign-in again.
        qCWarning(lcSettings) << "keyring unavailable, the session is not kept:" << job->errorString();
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> KeychainSecretStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    // Deleting what is not there already gives the wanted result. Other errors are only logged,
    // because the task has no result to carry them.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        qCWarning(lcSettings) << "keyring delete failed:" << job->errorString();
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key)
{
    // With available set to false a read finds nothing even when values holds the key, as with a
    // keyring that cannot be reached.
    if (!available || !values.contains(key))
        co_return std::nullopt;
    co_return values.value(key);
}

QCoro::Task<bool> MemorySecretStore::write(QString key, QString value)
{
    if (!available)
        co_return false;
    values.insert(key, value);
    co_return true;
}

QCoro::Task<void> MemorySecretStore::remove(QString key)
{
    values.remove(key);
    co_return;
}

// Accepts both "--name value" and "--name=value". The scan goes on to the end, so the last
// occurrence wins: "--service a --service=b" gives b. The result is empty when the option is
// absent or stands last without a value.
static QString optionValue(const QStringList &args, const QString &name)
{
    QString found;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == name && i + 1 < args.size())
            found = args.at(i + 1);
        else if (a.startsWith(name + QLatin1Char('=')))
            found = a.mid(name.size() + 1);
    }
    return found;
}

ServiceConfig ServiceConfig::fromArguments(const QStringList &args)
{
    ServiceConfig config;
    auto pick = [&](const QString &option, const char *env) {
        QString v = optionValue(args, option);
        // An empty option counts as not given, so "--service=" still lets the environment variable
        // decide.
        if (v.isEmpty())
            v = qEnvironmentVariable(env);
        return v;
    };
    if (const QString url = pick(QStringLiteral("--service"), "TOLVAN_SERVICE_URL"); !url.isEmpty()) {
        QString trimmed = url.trimmed();
        // Trailing slashes go, however many there are: "host/api//" becomes "host/api".
        while (trimmed.endsWith(QLatin1Char('/')))
            trimmed.chop(1);
        // Strict parsing leaves a malformed address invalid instead of repairing it, and problem()
        // then reports it.
        config.baseUrl = QUrl(trimmed, QUrl::StrictMode);
    }
    if (const QString prefix = pick(QStringLiteral("--map-link-prefix"), "TOLVAN_MAP_LINK_PREFIX"); !prefix.isEmpty())
        config.mapLinkPrefix = prefix;
    const QString stun = pick(QStringLiteral("--stun"), "TOLVAN_STUN_SERVERS").trimmed();
    if (stun.isEmpty()) {
        // Only a missing or blank value brings in the defaults. The word "none" in any letter case
        // passes both branches and leaves the list empty.
        config.stunServers = defaultStunServers;
    } else if (stun.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0) {
        for (const QString &s : stun.split(QLatin1Char(','), Qt::SkipEmptyParts))
            config.stunServers << s.trimmed();
    }
    return config;
}

bool ServiceConfig::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    // Only literal addresses parse here and no name is looked up, so a host name other than
    // localhost is refused even if it resolves to this machine.
    if (!address.setAddress(host))
        return false;
    return address.isLoopback();
}

QString ServiceConfig::problem() const
{
    // The host check also catches an address without a scheme: "localhost:8787" parses as scheme
    // "localhost" with no host and ends here.
    if (!baseUrl.isValid() || baseUrl.host().isEmpty())
        return QStringLiteral("The service address is not a valid URL.");
    const QString scheme = baseUrl.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return QString();
    if (scheme == QLatin1String("http")) {
        if (isLoopbackHost(baseUrl.host()))
            return QString();
        return QStringLiteral("The service address must use https:// (plain http:// is only allowed for this machine).");
    }
    return QStringLiteral("The service address must start with https://.");
}
