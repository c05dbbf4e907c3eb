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
        QCOMPARE(c.problem().isEmpty(), accepted);
    }

    void argumentsBeatEnvironment()
    {
        qputenv("TOLVAN_SERVICE_URL", "https://env.example");
        QCOMPARE(ServiceConfig::fromArguments({"tolvan"}).baseUrl.host(), QStringLiteral("env.example"));
        QCOMPARE(ServiceConfig::fromArguments({"tolvan", "--service=https://arg.example/"}).baseUrl.toString(),
                 QStringLiteral("https://arg.example"));
        qunsetenv("TOLVAN_SERVICE_URL");
        QCOMPARE(ServiceConfig::fromArguments({"tolvan"}).baseUrl.toString(), QStringLiteral("http://127.0.0.1:8787"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
