// Conversation sync on generated data, each case next to its floor: the same bytes parsed by
// QJsonDocument alone plus a bare SQLite write (or read) of the same rows in one transaction.
// After the runs our time is printed as a ratio to the floor.
#include "api_client.h"
#include "local_zone.h"
#include "bench_data.h"
#include "chat_store.h"
#include "chat_store_access.h"
#include "local_store.h"
#include "models/thread.h"

#include "../tests/support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string_view>
#include <vector>

namespace {

constexpr int conversationCount = 10000;
constexpr int changedCount = 100;
constexpr int cachedMessages = 5000;
constexpr int freshMessages = 200;

const qint64 epoch = QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch();

using benchdata::iso;

QJsonObject conversationObject(int i, int version) { return benchdata::conversation(i, version, epoch); }

QJsonObject messageObject(int i)
{
    QJsonObject m{{"id", QStringLiteral("msg_%1").arg(i, 6, 10, QLatin1Char('0'))},
                  {"conversationId", "cnv_00001"},
                  {"direction", i % 2 ? "OUTBOUND" : "INBOUND"},
                  {"type", i % 10 == 0 ? "IMAGE" : "TEXT"},
                  {"content", QStringLiteral("Message number %1 about the desert tour, pick-up at 5:15 👋").arg(i)},
                  {"mediaUrl", i % 10 == 0 ? QJsonValue(QStringLiteral("/media/%1/photo.jpg").arg(i)) : QJsonValue()},
                  {"status", "READ"},
                  {"createdAt", iso(epoch + qint64(i) * 1000)}};
    return m;
}

QByteArray compact(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

struct Data
{
    Data()
    {
        QJsonArray all, changed;
        for (int i = 0; i < conversationCount; ++i)
            all.append(conversationObject(i, 0));
        for (int i = 0; i < changedCount; ++i)
            changed.append(conversationObject(i * (conversationCount / changedCount) + 3, 1));
        fullBody = compact({{"conversations", all}, {"incremental", false}, {"syncedAt", iso(epoch)}});
        incrementalBody = compact({{"conversations", changed}, {"incremental", true}, {"syncedAt", iso(epoch + 1)}});
        for (const QJsonValue &v : all)
            fullRows.emplace_back(v.toObject().value("id").toString().toUtf8(), compact(v.toObject()));
        for (const QJsonValue &v : changed)
            changedRows.emplace_back(v.toObject().value("id").toString().toUtf8(), compact(v.toObject()));

        QJsonArray cachedList, freshList;
        for (int i = 0; i < cachedMessages; ++i)
            cachedList.append(messageObject(i));
        // The tail: 150 new messages and 50 changed copies of cached ones.
        for (int i = 0; i < freshMessages; ++i) {
            QJsonObject m = messageObject(i < 50 ? cachedMessages - 50 + i : cachedMessages + i);
            m.insert("status", "DELIVERED");
            freshList.append(m);
        }
        cachedThread = {{"conversation", QJsonObject{{"id", "cnv_00001"}, {"messages", cachedList}, {"notes", QJsonArray()}}},
                        {"session", QJsonObject{{"open", true}, {"hoursLeft", 20}}}};
        freshBody = compact({{"conversation", QJsonObject{{"id", "cnv_00001"}, {"messages", freshList}, {"notes", QJsonArray()}}},
                             {"session", QJsonObject{{"open", true}, {"hoursLeft", 19}}},
                             {"tail", true}});
    }

    QByteArray fullBody, incrementalBody, freshBody;
    std::vector<std::pair<QByteArray, QByteArray>> fullRows, changedRows;
    QJsonObject cachedThread;
};

const Data &data()
{
    static const Data d;
    return d;
}

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Our store, opened once per case on a fresh file.
std::shared_ptr<LocalStore> freshStore(const QString &name)
{
    QDir(scratch().path()).mkpath(name);
    return waitTask(LocalStore::open(QStringLiteral("bench"), QDir(scratch().path()).filePath(name)));
}

// The floor's database: the same journal and sync settings as the store, nothing in between.
struct Bare
{
    explicit Bare(const QString &name)
    {
        const QByteArray path = QDir(scratch().path()).filePath(name + ".sqlite").toUtf8();
        sqlite3_open(path.constData(), &db);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("CREATE TABLE IF NOT EXISTS rows(id TEXT PRIMARY KEY, json TEXT NOT NULL)");
    }
    ~Bare() { sqlite3_close(db); }
    void exec(const char *sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    void write(const std::vector<std::pair<QByteArray, QByteArray>> &rows)
    {
        exec("BEGIN");
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO rows(id, json) VALUES(?, ?)", -1, &insert, nullptr);
        for (const auto &[id, json] : rows) {
            sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, json.constData(), int(json.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec("COMMIT");
    }
    size_t readAndParse()
    {
        exec("BEGIN");
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db, "SELECT json FROM rows", -1, &select, nullptr);
        size_t parsed = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            const auto *text = static_cast<const char *>(sqlite3_column_blob(select, 0));
            const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(text, sqlite3_column_bytes(select, 0)));
            parsed += doc.isObject();
        }
        sqlite3_finalize(select);
        exec("COMMIT");
        return parsed;
    }
    sqlite3 *db = nullptr;
};

ApiClient &api()
{
    static MemoryPreferences preferences;
    static MemorySecretStore secrets;
    static ApiClient client(ServiceConfig{}, &preferences, &secrets);
    return client;
}

// The main thread's own time, which leaves out the time other processes of a busy machine take.
qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The longest stretch the event loop was kept from turning while `run` waited on it, in wall
// time and in the main thread's own processor time.
struct Stretch
{
    double wallMs = 0;
    double cpuMs = 0;
};

template<typename Run>
Stretch longestStretch(Run run)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lastWall = clock.nsecsElapsed(), lastCpu = threadCpuNs(), wall = 0, cpu = 0;
    const auto beat = [&] {
        const qint64 nowWall = clock.nsecsElapsed(), nowCpu = threadCpuNs();
        wall = std::max(wall, nowWall - lastWall);
        cpu = std::max(cpu, nowCpu - lastCpu);
        lastWall = nowWall;
        lastCpu = nowCpu;
    };
    QTimer heartbeat;
    heartbeat.setInterval(0);
    QObject::connect(&heartbeat, &QTimer::timeout, beat);
    heartbeat.start();
    run();
    heartbeat.stop();
    beat();
    return {double(wall) / 1e6, double(cpu) / 1e6};
}

// Full sync: body bytes to records returned and rows stored.
void fullSync_ours(benchmark::State &state)
{
    auto store = freshStore("full");
    for (auto _ : state) {
        const QList<Conversation> list = waitTask(ApiClient::_storeConversations(data().fullBody, store, store->generation(), &api()));
        if (list.size() != conversationCount)
            state.SkipWithError("wrong count");
    }
}

void fullSync_floor(benchmark::State &state)
{
    Bare bare("full-floor");
    for (auto _ : state) {
        benchmark::DoNotOptimize(QJsonDocument::fromJson(data().fullBody));
        bare.write(data().fullRows);
    }
}

// Incremental sync: 100 changed rows written into 10,000 and the chat store's list made current.
void incrementalSync_ours(benchmark::State &state)
{
    auto store = freshStore("incremental");
    waitTask(ApiClient::_storeConversations(data().fullBody, store, store->generation(), &api()));
    ChatStore chat(&api());
    const auto sync = [&] {
        QList<Conversation> list = waitTask(ApiClient::_storeConversations(data().incrementalBody, store, store->generation(), &api()));
        if (list.size() != conversationCount)
            state.SkipWithError("wrong count");
        BenchAccess::setConversations(chat, std::move(list));
    };
    for (auto _ : state)
        sync();
    // The stretches are measured after the timed runs: the heartbeat that measures them keeps the
    // main thread turning, which would count as the sync's processor time.
    Stretch longest;
    for (int i = 0; i < 10; ++i) {
        const Stretch one = longestStretch(sync);
        longest = {std::max(longest.wallMs, one.wallMs), std::max(longest.cpuMs, one.cpuMs)};
    }
    state.counters["longest_main_ms"] = longest.wallMs;
    state.counters["longest_main_cpu_ms"] = longest.cpuMs;
}

// The floor: the 100 rows written, and merged into an in-memory list of 10,000 kept newest first.
void incrementalSync_floor(benchmark::State &state)
{
    Bare bare("incremental-floor");
    bare.write(data().fullRows);
    struct Row
    {
        QString id;
        qint64 at;
        QJsonObject object;
    };
    const auto timeOf = [](const QJsonObject &o) {
        return QDateTime::fromString(o.value("lastMessageAt").toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
    };
    std::vector<Row> list;
    for (const QJsonValue &v : QJsonDocument::fromJson(data().fullBody).object().value("conversations").toArray())
        list.push_back({v.toObject().value("id").toString(), timeOf(v.toObject()), v.toObject()});
    for (auto _ : state) {
        const QJsonArray changed = QJsonDocument::fromJson(data().incrementalBody).object().value("conversations").toArray();
        bare.write(data().changedRows);
        QHash<QString, size_t> at;
        at.reserve(qsizetype(list.size()));
        for (size_t i = 0; i < list.size(); ++i)
            at.insert(list[i].id, i);
        for (const QJsonValue &v : changed) {
            const QJsonObject o = v.toObject();
            list[at.value(o.value("id").toString())] = {o.value("id").toString(), timeOf(o), o};
        }
        std::stable_sort(list.begin(), list.end(), [](const Row &a, const Row &b) { return a.at > b.at; });
        benchmark::DoNotOptimize(list.front().at);
    }
}

// Cache read: 10,000 stored conversations to records.
void cacheRead_ours(benchmark::State &state)
{
    auto store = freshStore("read");
    waitTask(ApiClient::_storeConversations(data().fullBody, store, store->generation(), &api()));
    api().store = store;
    for (auto _ : state) {
        const QList<Conversation> list = waitTask(api().cachedConversations());
        if (list.size() != conversationCount)
            state.SkipWithError("wrong count");
    }
    api().store.reset();
}

void cacheRead_floor(benchmark::State &state)
{
    Bare bare("read-floor");
    bare.write(data().fullRows);
    for (auto _ : state) {
        if (bare.readAndParse() != size_t(conversationCount))
            state.SkipWithError("wrong count");
    }
}

// Thread merge: 200 fresh messages (50 of them changed copies) into a cached thread of 5,000,
// read as records and written back.
void threadMerge_ours(benchmark::State &state)
{
    auto store = freshStore("merge");
    for (auto _ : state) {
        state.PauseTiming();
        waitTask(store->saveThread("cnv_00001", data().cachedThread));
        state.ResumeTiming();
        const std::optional<QJsonObject> cached = waitTask(store->thread("cnv_00001"));
        const QJsonObject fresh = json::_decode(data().freshBody);
        const ConversationDetail detail = ApiClient::_storeThread("cnv_00001", fresh, cached, store, store->generation());
        // The write is not awaited by the endpoint; a following read waits for it.
        waitTask(store->cursor("none"));
        if (detail.messages.size() != cachedMessages + freshMessages - 50)
            state.SkipWithError("wrong count");
    }
}

// The floor: the cached JSON and the answer parsed, their messages put together, serialised and
// written as one row.
void threadMerge_floor(benchmark::State &state)
{
    Bare bare("merge-floor");
    const QByteArray cachedRow = compact(data().cachedThread);
    for (auto _ : state) {
        const QJsonObject cached = QJsonDocument::fromJson(cachedRow).object();
        const QJsonObject fresh = QJsonDocument::fromJson(data().freshBody).object();
        QJsonArray messages = cached.value("conversation").toObject().value("messages").toArray();
        for (const QJsonValue &m : fresh.value("conversation").toObject().value("messages").toArray())
            messages.append(m);
        QJsonObject conversation = fresh.value("conversation").toObject();
        conversation.insert("messages", messages);
        QJsonObject merged = fresh;
        merged.insert("conversation", conversation);
        const std::vector<std::pair<QByteArray, QByteArray>> row{{"cnv_00001", compact(merged)}};
        bare.write(row);
    }
}

BENCHMARK(fullSync_ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(fullSync_floor)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(incrementalSync_ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(incrementalSync_floor)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(cacheRead_ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(cacheRead_floor)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(threadMerge_ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(threadMerge_floor)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Prints the usual table, then each case's time as a ratio to its floor.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the median is used, otherwise the single run.
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const std::string &name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[name] = run.GetAdjustedRealTime();
                cpuMedians[name] = run.GetAdjustedCPUTime();
            } else if (run.run_type == Run::RT_Iteration) {
                times[name] = run.GetAdjustedRealTime();
                cpu[name] = run.GetAdjustedCPUTime();
            }
            if (const auto longest = run.counters.find("longest_main_ms"); longest != run.counters.end())
                stretch = std::max(stretch, double(longest->second));
            if (const auto longest = run.counters.find("longest_main_cpu_ms"); longest != run.counters.end())
                stretchCpu = std::max(stretchCpu, double(longest->second));
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto &[name, median] : medians)
            times[name] = median;
        for (const auto &[name, median] : cpuMedians)
            cpu[name] = median;
        // Wall time, and the processor time of the whole process (both threads): on a busy machine
        // the second is the steadier comparison.
        std::printf("\n%-18s %12s %12s %8s %14s %14s %8s\n", "case", "ours (ms)", "floor (ms)", "ratio", "ours cpu (ms)",
                    "floor cpu (ms)", "ratio");
        for (const char *name : {"fullSync", "incrementalSync", "cacheRead", "threadMerge"}) {
            const std::string o = std::string(name) + "_ours", f = std::string(name) + "_floor";
            if (!times.count(o) || !times.count(f) || times[f] <= 0 || cpu[f] <= 0)
                continue;
            std::printf("%-18s %12.2f %12.2f %8.2f %14.2f %14.2f %8.2f\n", name, times[o], times[f], times[o] / times[f],
                        cpu[o], cpu[f], cpu[o] / cpu[f]);
        }
        if (stretch > 0)
            std::printf("incremental sync: longest main-thread stretch %.2f ms wall, %.2f ms of its own processor time "
                        "(target 8 ms)\n", stretch, stretchCpu);
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> times, medians, cpu, cpuMedians;
    double stretch = 0, stretchCpu = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // As the app does at start.
    pinLocalTimeZone();
    QCoreApplication app(argc, argv);
    // Unless told otherwise, each case runs seven times with ours and the floors in a shuffled
    // order, and the medians are compared: a slow spell of a shared machine then falls on both.
    std::vector<char *> args(argv, argv + argc);
    const bool repetitionsGiven = std::any_of(args.begin(), args.end(), [](const char *a) {
        return std::string_view(a).starts_with("--benchmark_repetitions");
    });
    static char repetitions[] = "--benchmark_repetitions=7", shuffled[] = "--benchmark_enable_random_interleaving=true",
                aggregates[] = "--benchmark_report_aggregates_only=true";
    if (!repetitionsGiven)
        args.insert(args.begin() + 1, {repetitions, shuffled, aggregates});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    (void)data();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
