#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class QSettings;

// Key-value store of strings for preferences (never for secrets).
class Preferences
{
public:
    virtual ~Preferences() = default;
    virtual std::optional<QString> value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
};

class SettingsPreferences final : public Preferences
{
public:
    // Native per-user settings of the app.
    SettingsPreferences();
    // A given settings object (tests point this at a file of their own).
    explicit SettingsPreferences(std::unique_ptr<QSettings> settings);
    ~SettingsPreferences() override;

    std::optional<QString> value(const QString &key) const override;
    void setValue(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

private:
    std::unique_ptr<QSettings> settings;
};

class MemoryPreferences final : public Preferences
{
public:
    std::optional<QString> value(const QString &key) const override;
    void setValue(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

    QHash<QString, QString> values;
};

// Secure credential store. A store that cannot keep a secret says so; it never falls back to
// writing the secret in the clear.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// The desktop keyring (Secret Service / KWallet) through QtKeychain.
class KeychainSecretStore final : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("TolVan"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString service;
};

class MemorySecretStore final : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    QHash<QString, QString> values;
    bool available = true; // false acts like a machine without a keyring
};

// Where the service is and what the calls use; command line, then environment, then defaults.
struct ServiceConfig
{
    QUrl baseUrl = QUrl(QStringLiteral("http://127.0.0.1:8787"));
    QString mapLinkPrefix = QStringLiteral("https://maps.google.com/?q=");
    QStringList stunServers;

    // Two public STUN servers: calls from behind a NAT need one to learn their public address.
    static inline const QStringList defaultStunServers{QStringLiteral("stun:stun.l.google.com:19302"),
                                                        QStringLiteral("stun:stun1.l.google.com:19302")};

    // Reads --service, --map-link-prefix, --stun (repeatable or comma-separated) from `args`,
    // then TOLVAN_SERVICE_URL, TOLVAN_MAP_LINK_PREFIX, TOLVAN_STUN_SERVERS from the environment.
    // Without either, the STUN servers are the default ones; "none" gives no STUN server.
    static ServiceConfig fromArguments(const QStringList &args);

    // Empty when usable; otherwise the sentence that explains why not.
    QString problem() const;

    static bool isLoopbackHost(const QString &host);
};
