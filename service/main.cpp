/*
 * Starts the local service from the command line and runs it until the event loop ends. The
 * arguments are parsed first and copied into one ServiceOptions, and the host text is checked
 * before the service is built, so a bad address ends the run with no database opened. The exit
 * code is 2 for a bad address and 1 when listening fails. The URL and the sign-in notice are
 * printed after a successful start, since the bound port is known only then.
 */
#include "service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvan-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for the TolVan service, with demo data."));
    parser.addHelpOption();
    const QCommandLineOption host({QStringLiteral("host")}, QStringLiteral("Address to bind (default 127.0.0.1)."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port({QStringLiteral("port")}, QStringLiteral("Port (default 8787, 0 for any)."),
                                  QStringLiteral("port"), QStringLiteral("8787"));
    const QCommandLineOption database({QStringLiteral("db")}, QStringLiteral("SQLite file (default: in memory)."),
                                      QStringLiteral("path"), QStringLiteral(":memory:"));
    const QCommandLineOption password({QStringLiteral("demo-password")},
                                      QStringLiteral("Password of every demo account (or TOLVAN_DEMO_PASSWORD)."),
                                      QStringLiteral("password"));
    const QCommandLineOption minimum({QStringLiteral("minimum-build")},
                                     QStringLiteral("Lowest app build accepted (default 0: none)."),
                                     QStringLiteral("build"), QStringLiteral("0"));
    const QCommandLineOption simulate({QStringLiteral("simulate")},
                                      QStringLiteral("Customers type and write now and then (English and Arabic)."));
    const QCommandLineOption faults({QStringLiteral("random-faults")},
                                    QStringLiteral("Seeded random faults: 10% of requests fail (500/503/429), 10% are held "
                                                   "back up to 400 ms, 2% of events drop the streams."),
                                    QStringLiteral("seed"));
    parser.addOptions({host, port, database, password, minimum, simulate, faults});
    // Ends the process itself on --help or an unknown option, so the lines after it see only
    // arguments that parsed.
    parser.process(app);

    ServiceOptions options;
    options.databasePath = parser.value(database);
    // The option wins over the environment variable; with neither, the default inside
    // ServiceOptions stays.
    if (parser.isSet(password))
        options.demoPassword = parser.value(password);
    else if (qEnvironmentVariableIsSet("TOLVAN_DEMO_PASSWORD"))
        options.demoPassword = qEnvironmentVariable("TOLVAN_DEMO_PASSWORD");
    options.minimumBuild = parser.value(minimum).toInt();
    options.simulate = parser.isSet(simulate);
    // In order: the seed, the percent of requests that fail, the percent held back, the longest
    // delay in ms and the percent of events that drop the streams.
    if (parser.isSet(faults))
        options.randomFaults = {parser.value(faults).toUInt(), 10, 10, 400, 2};

    QHostAddress address;
    // Takes only a numeric address, so a host name such as localhost is refused here.
    if (!address.setAddress(parser.value(host))) {
        qCritical("tolvan-service: %s is not an address", qPrintable(parser.value(host)));
        return 2;
    }
    if (!address.isLoopback())
        qWarning("tolvan-service: listening beyond this machine on %s", qPrintable(address.toString()));

    TolvanService service(options);
    const quint16 bound = service.start(address, quint16(parser.value(port).toUInt()));
    if (bound == 0) {
        qCritical("tolvan-service: cannot listen on %s:%s", qPrintable(parser.value(host)), qPrintable(parser.value(port)));
        return 1;
    }
    qInfo("tolvan-service: listening on %s", qPrintable(service.url().toString()));
    // A newcomer running the demo sees how to sign in without looking it up.
    std::printf("%s\n", qPrintable(service.signInNotice()));
    // exec does not return while the service runs, and stdout is buffered when it goes to a pipe,
    // so without the flush the notice could stay unseen.
    std::fflush(stdout);
    return app.exec();
}
