// 1,000 "message" events from the stream's bytes into an inbox of 10,000 conversations: each
// event is parsed, applied to the list (row moved to the top, unread raised) and notified.
#include "api_client.h"
#include "local_zone.h"
#include "chat_store_access.h"
#include "realtime.h"
#include "settings.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

// Ids run from c0 to c(size - 1), the range eventBlocks picks its targets from, so each event
// names a conversation in the list. With 10,000 rows c0 is stamped 10,000 minutes after the start,
// about 23 days ago, so the whole list lies in the past.
QList<Conversation> inbox(int size)
{
    QList<Conversation> list;
    list.reserve(size);
    const QDateTime start = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < size; ++i) {
        Conversation c;
        c.id = QStringLiteral("c%1").arg(i);
        c.name = QStringLiteral("Customer %1").arg(i);
        c.phone = QStringLiteral("+9689%1").arg(1000000 + i);
        c.unreadCount = i % 3;
        c.lastMessageText = QStringLiteral("Hello");
        // Newest first, as the service sends it.
        c.lastMessageAt = start.addSecs(qint64(size - i) * 60);
        list.append(c);
    }
    return list;
}

// The fixed seed repeats the same targets in each run, so results can be compared; bounded() stays
// below `conversations`.
QList<QByteArray> eventBlocks(int count, int conversations)
{
    QRandomGenerator random(42);
    // These are pasted into the JSON as they are, so a text must hold no quote, backslash or line
    // break.
    const QByteArray texts[] = {
        "Is the desert camp tour still available on Friday?",
        "\xd9\x87\xd9\x84 \xd9\x8a\xd9\x85\xd9\x83\xd9\x86\xd9\x86\xd9\x8a \xd8\xa7\xd9\x84\xd8\xad\xd8\xac\xd8\xb2 \xd9\x84\xd8\xb4\xd8\xae\xd8\xb5\xd9\x8a\xd9\x86\xd8\x9f",
        "Thanks, see you at 7:30 at the hotel lobby",
    };
    QList<QByteArray> blocks;
    for (int i = 0; i < count; ++i) {
        const int target = int(random.bounded(conversations));
        const QByteArray &text = texts[i % 3];
        // The blank line at the end closes the event, so one block fed to the stream is one
        // complete event.
        blocks << "event: message\ndata: {\"conversationId\":\"c" + QByteArray::number(target)
                      + "\",\"sender\":\"customer\",\"text\":\"" + text + "\"}\n\n";
    }
    return blocks;
}

void BM_MessageEventsIntoLargeInbox(benchmark::State &state)
{
    const int inboxSize = int(state.range(0));
    const int eventCount = int(state.range(1));
    MemoryPreferences preferences;
    MemorySecretStore secrets;
    ServiceConfig config;
    config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
    ApiClient api(config, &preferences, &secrets);
    const QList<QByteArray> blocks = eventBlocks(eventCount, inboxSize);

    std::vector<double> total;
    std::vector<double> parse;
    for (auto _ : state) {
        state.PauseTiming();
        int shown = 0;
        int badge = 0;
        // Each iteration gets a new store and list: events raise unread counts and reorder rows,
        // so a reused store would start from a different inbox. Building it is kept out of the
        // timing.
        ChatStore store(&api);
        ChatStore::Listeners listeners;
        listeners.showNotification = [&shown](QString, QString, QString) { ++shown; };
        listeners.setBadge = [&badge](int count) { badge = count; };
        store.setListeners(std::move(listeners));
        BenchAccess::setConversations(store, inbox(inboxSize));
        SseStream stream;
        state.ResumeTiming();
        for (const QByteArray &block : blocks) {
            const auto t0 = std::chrono::steady_clock::now();
            const QList<RealtimeEvent> events = stream.feed(block);
            const auto t1 = std::chrono::steady_clock::now();
            for (const RealtimeEvent &e : events)
                BenchAccess::deliver(store, e);
            const auto t2 = std::chrono::steady_clock::now();
            // Both samples start at t0, so the total includes parsing. Storing them comes after t2
            // and stays out of the samples, though not out of the benchmark's own time.
            parse.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            total.push_back(std::chrono::duration<double, std::micro>(t2 - t0).count());
        }
        state.PauseTiming();
        // The exact count catches a lost or doubled notification, and the badge must agree with
        // the store's sum after the last event.
        if (shown != eventCount || badge != store.totalUnread())
            state.SkipWithError("not every event was notified");
        benchmark::DoNotOptimize(store.conversations().first().unreadCount);
        state.ResumeTiming();
    }
    std::vector<double> sorted = total;
    std::sort(sorted.begin(), sorted.end());
    // Takes the sample at q times the count, capped at the last index: with 20,000 samples the
    // median is index 10,000 and p99 is index 19,800.
    const auto at = [&](double q) { return sorted.at(std::min(sorted.size() - 1, size_t(q * double(sorted.size())))); };
    double parseSum = 0, totalSum = 0;
    for (double v : parse)
        parseSum += v;
    for (double v : total)
        totalSum += v;
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["parse_share_pct"] = totalSum > 0 ? 100.0 * parseSum / totalSum : 0.0;
    state.counters["events"] = double(total.size());
}

} // namespace

// An inbox of 10,000 and 1,000 events; the fixed 20 iterations give 20,000 samples for the
// percentiles.
BENCHMARK(BM_MessageEventsIntoLargeInbox)->Args({10000, 1000})->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    // As the app does at start.
    pinLocalTimeZone();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
