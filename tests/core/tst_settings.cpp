/*
 * Checks how a service configuration is put together from the command line and the environment:
 * which addresses are accepted, which source wins, and which STUN servers result. Each argument
 * list starts with the program name, as a real one does. Environment variables belong to the whole
 * process, so the tests that set one also unset it before later cases run.
 */
#include "settings.h"

#include <QTest>

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void serviceAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("loopback http") << "http://127.0.0.1:8787" << true;
        QTest::newRow("localhost http") << "http://localhost:9000" << true;
        QTest::newRow("ipv6 loopback") << "http://[::1]:8787" << true;
        QTest::newRow("other loopback") << "http://127.3.2.1" << true;
        QTest::newRow("remote https") << "https://api.tolvan.example" << true;
        QTest::newRow("remote http") << "http://api.tolvan.example" << false;
        QTest::newRow("lan http") << "http://192.168.1.5:8787" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1" << false;
        QTest::newRow("no host") << "https://" << false;
    }
    void serviceAddress()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        const ServiceConfig c = ServiceConfig::fromArguments({"tolvan", "--service", url});
        // An empty problem() is what marks an accepted address.
        QCOMPARE(c.problem().isEmpty(), accepted);
    }

    void argumentsBeatEnvironment()
    {
        qputenv("TOLVAN_SERVICE_URL", "https://env.example");
        QCOMPARE(ServiceConfig::fromArguments({"tolvan"}).baseUrl.host(), QStringLiteral("env.example"));
        // The form with an equals sign works like the two separate arguments, and the trailing
        // slash is dropped from the base address.
        QCOMPARE(ServiceConfig::fromArguments({"tolvan", "--service=https://arg.example/"}).baseUrl.toString(),
                 QStringLiteral("https://arg.example"));
        qunsetenv("TOLVAN_SERVICE_URL");
        QCOMPARE(ServiceConfig::fromArguments({"tolvan"}).baseUrl.toString(), QStringLiteral("http://127.0.0.1:8787"));
    }

    void stunServers_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<QStringList>("expected");
        const QStringList defaults{"stun:stun.l.google.com:19302", "stun:stun1.l.google.com:19302"};
        QTest::newRow("default") << QStringList{"tolvan"} << QByteArray() << defaults;
        // The list is split at commas and the space after the comma is trimmed.
        QTest::newRow("argument list") << QStringList{"tolvan", "--stun", "stun:a:1, stun:b:2"} << QByteArray()
                                       << QStringList{"stun:a:1", "stun:b:2"};
        QTest::newRow("environment") << QStringList{"tolvan"} << QByteArray("stun:e:3") << QStringList{"stun:e:3"};
        // The word none gives an empty list; it falls back neither to the variable, which is set
        // here, nor to the defaults.
        QTest::newRow("turned off") << QStringList{"tolvan", "--stun=none"} << QByteArray("stun:e:3") << QStringList{};
    }
    void stunServers()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, environment);
        if (environment.isEmpty())
            qunsetenv("TOLVAN_STUN_SERVERS");
        else
            qputenv("TOLVAN_STUN_SERVERS", environment);
        const QStringList servers = ServiceConfig::fromArguments(args).stunServers;
        // Unset before the comparison, because a failing QTEST returns from the function at once
        // and would leave the variable set for the next row.
        qunsetenv("TOLVAN_STUN_SERVERS");
        QTEST(servers, "expected");
        // A configuration made in code (as the tests do) has none.
        QVERIFY(ServiceConfig().stunServers.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
