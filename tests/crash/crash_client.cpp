// One staff member's session without a window, for the kill runs: signs in, opens the local
// store and a conversation, types numbered replies through the chat store as the composer does,
// and ends once the outbox is empty. It may be killed at any moment and started again on the
// same data directory; it then types only the replies the app had not yet taken.
//
// A reply counts as taken once it shows in the thread (queued, or pending when the store could
// not keep it). That is written to a journal in the data directory before anything can send it,
// so the driver knows what was typed. A reply whose row reached the outbox just before a kill,
// and before the journal line, is found in the outbox at the next start.

#include "api_client.h"
#include "chat_store.h"
#include "local_store.h"
#include "settings.h"
#include "task.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

namespace {

struct Options
{
    QUrl service;
    QString dataDir;
    QString conversation;
    QString tag;
    QString email;
    QString password;
    int replies = 8;
    int gapMs = 15;
    quint32 seed = 1;
};

QString replyText(const QString &tag, int index) { return QStringLiteral("%1 reply %2").arg(tag).arg(index); }

// The index of one of this run's replies, or -1.
int indexOf(const QString &tag, const QString &text)
{
    const QString prefix = tag + QStringLiteral(" reply ");
    if (!text.startsWith(prefix))
        return -1;
    bool ok = false;
    const int n = text.mid(prefix.size()).toInt(&ok);
    return ok ? n : -1;
}

// Append-only lines "taken <index>". A line cut short by a kill has no line break and is ignored.
// No fsync: a killed process loses nothing the kernel already holds.
class Journal
{
public:
    explicit Journal(const QString &path) : file(path)
    {
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray all = file.readAll();
            file.close();
            const QList<QByteArray> lines = all.split('\n');
            // The part after the last line break is either empty or cut short.
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                const QByteArray &line = lines.at(i);
                if (line.startsWith("taken "))
                    taken.insert(line.mid(6).toInt());
            }
        }
        file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }

    void take(int index)
    {
        if (index < 0 || taken.contains(index))
            return;
        taken.insert(index);
        file.write("taken " + QByteArray::number(index) + '\n');
    }

    QSet<int> taken;

private:
    QFile file;
};

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

QCoro::Task<int> session(Options o)
{
    MemoryPreferences preferences;
    MemorySecretStore secrets;
    ServiceConfig config;
    config.baseUrl = o.service;
    ApiClient api(config, &preferences, &secrets);
    try {
        co_await api.signIn(o.email, o.password);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "crash_client: sign-in failed: %s\n", e.what());
        co_return 3;
    }
    std::shared_ptr<LocalStore> store = co_await LocalStore::open(api.staff->id, o.dataDir);
    if (!store) {
        std::fprintf(stderr, "crash_client: the local store did not open\n");
        co_return 4;
    }

    Journal journal(o.dataDir + QStringLiteral("/typed.log"));
    const QList<QueuedMessage> left = co_await store->outbox();
    for (const QueuedMessage &row : left)
        journal.take(indexOf(o.tag, row.text));
    // The driver counts the starts that found replies an earlier, killed start had not sent.
    say(QByteArray("still queued " + QByteArray::number(left.size())).constData());

    ChatStore chat(&api);
    QObject::connect(&chat, &ChatStore::messageAppended, &chat, [&](int row) {
        const Message &m = chat.messages().at(row);
        journal.take(indexOf(o.tag, m.content));
    });
    // As the application root does: the list and the stream start, and the store's arrival
    // flushes what an earlier run left queued.
    api.store = store;
    chat.start();
    fireAndForget(chat.flushOutbox(), "outbox flush after the store opened");
    try {
        co_await chat.open(o.conversation);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "crash_client: the conversation did not open: %s\n", e.what());
        co_return 3;
    }
    say("typing");

    QRandomGenerator rng(o.seed);
    for (int i = 0; i < o.replies; ++i) {
        if (journal.taken.contains(i))
            continue;
        if (o.gapMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(rng.bounded(o.gapMs + 1)));
        // The composer does not wait for the send either.
        fireAndForget(chat.send(replyText(o.tag, i)), "send");
    }

    // Every send flushes; nothing else is asked for. A row still waiting after a quiet spell with
    // the service up is a fault.
    QElapsedTimer idle;
    idle.start();
    for (;;) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (chat.sending()) {
            idle.restart();
            continue;
        }
        if ((co_await store->outbox()).isEmpty() && !chat.sending())
            break;
        if (idle.elapsed() > 10000) {
            std::fprintf(stderr, "crash_client: rows stay in the outbox with nothing sending them\n");
            co_return 5;
        }
    }
    for (int i = 0; i < o.replies; ++i) {
        if (!journal.taken.contains(i)) {
            std::fprintf(stderr, "crash_client: reply %d was typed but never shown\n", i);
            co_return 6;
        }
    }
    chat.dispose();
    api.store.reset();
    co_await store->close();
    say("done");
    co_return 0;
}

QCoro::Task<void> runAndExit(Options o)
{
    const int code = co_await session(std::move(o));
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Headless session that types replies; killed and restarted by crash_kill."));
    parser.addHelpOption();
    const QCommandLineOption service({QStringLiteral("service")}, QStringLiteral("Service base URL."), QStringLiteral("url"));
    const QCommandLineOption data({QStringLiteral("data")}, QStringLiteral("Data directory (kept across restarts)."), QStringLiteral("dir"));
    const QCommandLineOption conversation({QStringLiteral("conversation")}, QStringLiteral("Conversation id."), QStringLiteral("id"));
    const QCommandLineOption tag({QStringLiteral("tag")}, QStringLiteral("Text that starts every reply of this run."), QStringLiteral("tag"));
    const QCommandLineOption replies({QStringLiteral("replies")}, QStringLiteral("Replies to type."), QStringLiteral("n"), QStringLiteral("8"));
    const QCommandLineOption gap({QStringLiteral("gap-ms")}, QStringLiteral("Longest pause between two replies."), QStringLiteral("ms"), QStringLiteral("15"));
    const QCommandLineOption seed({QStringLiteral("seed")}, QStringLiteral("Seed of the pauses."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption email({QStringLiteral("email")}, QStringLiteral("Staff sign-in."), QStringLiteral("address"),
                                   QStringLiteral("agent@tolvan.demo"));
    parser.addOptions({service, data, conversation, tag, replies, gap, seed, email});
    parser.process(app);

    Options o;
    o.service = QUrl(parser.value(service));
    o.dataDir = parser.value(data);
    o.conversation = parser.value(conversation);
    o.tag = parser.value(tag);
    o.email = parser.value(email);
    // The password comes through the environment so that it does not show in the process list.
    o.password = qEnvironmentVariable("TOLVAN_CRASH_PASSWORD");
    o.replies = parser.value(replies).toInt();
    o.gapMs = parser.value(gap).toInt();
    o.seed = parser.value(seed).toUInt();
    if (!o.service.isValid() || o.dataDir.isEmpty() || o.conversation.isEmpty() || o.tag.isEmpty() || o.password.isEmpty()) {
        std::fprintf(stderr, "crash_client: --service, --data, --conversation, --tag and TOLVAN_CRASH_PASSWORD are needed\n");
        return 2;
    }
    QTimer::singleShot(0, &app, [o] { fireAndForget(runAndExit(o), "crash client"); });
    return app.exec();
}
