// Typing into the contact search over 5,000 contacts: each keystroke refilters the list the
// Subscribers tab shows (rows leave and come back as the text grows and shrinks).
#include "people/people_model.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// Each contact depends on its index alone, so every run filters the same rows. Index 12 gives
// "Chen Guest 12" (12 % 10 = 2), the label "Honeymoon" (12 % 5 = 2), an email (12 % 3 = 0) and no
// opt-in (12 % 4 = 0).
QList<Subscriber> contacts(int size)
{
    const QStringList first{"Layla", "James", "Chen", "Amira", "Sofia", "Khalid", "Emma", "Hans", "Priya", "Omar"};
    const QStringList labels{"VIP", "Family", "Honeymoon", "Corporate", "Diver"};
    QList<Subscriber> list;
    list.reserve(size);
    for (int i = 0; i < size; ++i) {
        Subscriber s;
        s.id = QStringLiteral("cus_%1").arg(i);
        s.name = QStringLiteral("%1 Guest %2").arg(first.at(i % first.size())).arg(i);
        s.phone = QStringLiteral("+9689%1").arg(1000000 + i * 7);
        if (i % 3 == 0)
            s.email = QStringLiteral("guest%1@example.om").arg(i);
        // Ten names against five labels tie each first name to one label: Sofia (index 4) and Omar
        // (index 9) are the "Diver" contacts, 1,000 of 5,000.
        s.tags = {labels.at(i % labels.size())};
        s.whatsappOptIn = i % 4 != 0;
        list.append(s);
    }
    return list;
}

void fill(PeopleModel &people, int size)
{
    // The cast is unchecked: it holds only while the source model behind contacts() is a
    // SubscriberListModel.
    static_cast<SubscriberListModel *>(people.contacts()->sourceModel())->setSubscribers(contacts(size));
}

// One word typed key by key, then erased key by key.
void typeAndErase(benchmark::State &state)
{
    PeopleModel people;
    fill(people, int(state.range(0)));
    const QString word = QStringLiteral("layla guest 12");
    for (auto _ : state) {
        // The word has 14 characters: this loop sends lengths 1 to 14, the next one 13 down to 0,
        // so an iteration makes 28 calls and ends on the empty query, where the next one starts.
        for (int n = 1; n <= word.size(); ++n)
            people.setQuery(word.left(n));
        for (int n = word.size() - 1; n >= 0; --n)
            people.setQuery(word.left(n));
        benchmark::DoNotOptimize(people.shownCount());
    }
    state.counters["keystrokes"] = benchmark::Counter(double(2 * word.size()) * state.iterations(), benchmark::Counter::kIsRate);
    // The same total as above, inverted into time per keystroke.
    state.counters["per_keystroke_us"] = benchmark::Counter(double(2 * word.size()) * state.iterations(),
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(typeAndErase)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Switching the label filter on and off.
void labelFilter(benchmark::State &state)
{
    PeopleModel people;
    fill(people, int(state.range(0)));
    for (auto _ : state) {
        people.setLabelFilter(QStringLiteral("Diver"));
        people.setLabelFilter(QString());
        benchmark::DoNotOptimize(people.shownCount());
    }
}
BENCHMARK(labelFilter)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
