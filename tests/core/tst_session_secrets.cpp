#include "chat_store.h"
#include "inbox_app.h"
#include "log_capture.h"
#include "service_fixture.h"

#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The files under `root` whose bytes hold one of `secrets` (as UTF-8 or UTF-16), as "file: secret".
QStringList filesHolding(const QString &root, const QStringList &secrets)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            found << path + QStringLiteral(": unreadable");
            continue;
        }
        const QByteArray bytes = file.readAll();
        for (const QString &secret : secrets) {
            const QByteArray wide(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2);
            if (bytes.contains(secret.toUtf8()) || bytes.contains(wide))
                found << path + QStringLiteral(": ") + secret;
        }
    }
    return found;
}

QStringList linesHolding(const QStringList &lines, const QStringList &secrets)
{
    QStringList found;
    for (const QString &line : lines) {
        for (const QString &secret : secrets) {
            if (line.contains(secret))
                found << line;
        }
    }
    return found;
}

QStringList filesUnder(const QString &root)
{
    QStringList names;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QFileInfo(it.next()).fileName();
    return names;
}

} // namespace

class TestSessionSecrets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Every line our code would write, debug included.
        QLoggingCategory::setFilterRules(QStringLiteral("tolvan.*.debug=true"));
    }

    // Sign in (after one refused password), send one reply at once and one through the outbox,
    // sign out: the token and both passwords are nowhere in the logs, the preferences file or
    // the local databases, neither during the session nor after it.
    void scriptedSessionLeavesNoSecretBehind()
    {
        LogCapture logs;
        QTemporaryDir home;
        QVERIFY(home.isValid());
        ServiceFixture f;
        InboxApp::Environment env = f.environment();
        auto settings = std::make_unique<QSettings>(home.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat);
        QSettings *settingsFile = settings.get();
        auto preferences = std::make_unique<SettingsPreferences>(std::move(settings));
        env.preferences = preferences.get();
        env.databaseDirectory = home.filePath(QStringLiteral("data"));
        auto app = std::make_unique<InboxApp>(env);
        app->start();
        QTRY_VERIFY(!app->isBooting());
        QCOMPARE(app->screen(), InboxApp::LoginScreen);

        const QString refused = QStringLiteral("refused-horse-battery-91");
        const QString refusal = exceptionText(app->api()->signIn(QStringLiteral("agent@tolvan.demo"), refused));
        QVERIFY2(!refusal.startsWith(QLatin1Char('<')), qPrintable(refusal));
        ServiceFixture::wait(app->api()->signIn(QStringLiteral("agent@tolvan.demo"), ServiceFixture::password));
        QVERIFY(app->api()->token);
        const QString token = *app->api()->token;
        QVERIFY(token.size() >= 16);
        app->_onSignedIn();
        ChatStore *chat = app->chat();
        QVERIFY(chat);
        // Started as the inbox screen starts it; the local database opens beside it.
        chat->start();
        QTRY_VERIFY(app->api()->store && !chat->conversations().isEmpty());
        const QString id = chat->conversations().first().id;
        ServiceFixture::wait(chat->open(id));
        QCOMPARE(ServiceFixture::wait(chat->send(QStringLiteral("On our way"))).kind, SendOutcome::Sent);
        const QString messages = QStringLiteral("/api/conversations/") + id + QStringLiteral("/messages");
        f.service->injectFault({ServiceFault::Drop, messages, "POST", 0, 0, 1000});
        QCOMPARE(ServiceFixture::wait(chat->send(QStringLiteral("Written offline"))).kind, SendOutcome::Queued);
        f.service->clearFaults();
        ServiceFixture::wait(chat->flushOutbox());
        QVERIFY(ServiceFixture::wait(app->api()->store->outbox()).isEmpty());
        const ConversationDetail stored = ServiceFixture::wait(app->api()->conversationDetail(id));
        QVERIFY(std::any_of(stored.messages.cbegin(), stored.messages.cend(),
                            [](const Message &m) { return m.content == QLatin1String("Written offline"); }));

        const QStringList secrets{token, ServiceFixture::password, refused};
        // The session wrote its database and its preferences: they are what is searched.
        settingsFile->sync();
        QVERIFY(preferences->value(ApiClient::staffKey).has_value());
        QVERIFY(QFileInfo(settingsFile->fileName()).size() > 0);
        QVERIFY2(!filesUnder(env.databaseDirectory).isEmpty(), qPrintable(filesUnder(home.path()).join(' ')));
        QCOMPARE(filesHolding(home.path(), secrets), QStringList());

        ServiceFixture::wait(app->_signOut());
        QTRY_VERIFY(!app->chat());
        app.reset();
        preferences.reset();
        QCOMPARE(filesHolding(home.path(), secrets), QStringList());
        QVERIFY(!logs.lines.isEmpty());
        QCOMPARE(linesHolding(logs.lines, secrets), QStringList());
        // The token was only ever in the keyring (a double here), and left it on sign-out.
        QVERIFY(!ServiceFixture::wait(f.secrets.read(ApiClient::tokenKey)).has_value());
    }
};

QTEST_GUILESS_MAIN(TestSessionSecrets)
#include "tst_session_secrets.moc"
