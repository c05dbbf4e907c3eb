// Customer, contact and label records from any bytes: only a FormatError may come out, tolerant
// texts come out mended, and new tags replace the old ones and nothing else.
#include "fuzz_input.h"
#include "json.h"
#include "models/customers.h"

using fuzzinput::mustBeClean;
using fuzzinput::tolerant;

namespace {

void readAll(const QJsonObject &o)
{
    tolerant([&] {
        const CustomerProfile c = CustomerProfile::fromJson(o);
        for (const QString &t : {c.id, c.name, c.phone, c.loyaltyTier, c.preferredLang})
            mustBeClean(t);
        for (const QString &t : c.tags)
            mustBeClean(t);
        const CustomerProfile retagged = c.copyWith(QStringList{c.name});
        if (retagged.tags != QStringList{c.name} || retagged.id != c.id || retagged.orders.size() != c.orders.size())
            std::abort();
    });
    tolerant([&] {
        const Subscriber s = Subscriber::fromJson(o);
        for (const QString &t : {s.id, s.name, s.phone, s.preferredLang})
            mustBeClean(t);
        for (const QString &t : s.tags)
            mustBeClean(t);
    });
    tolerant([&] { mustBeClean(Label::fromJson(o).name); });
    // Tags as any value: a list, a text holding a list, or anything else.
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        for (const QString &t : parseStringList(it.value()))
            mustBeClean(t);
    tolerant([&] { (void)json::records<Subscriber>(o, QStringLiteral("subscribers")); });
    tolerant([&] { (void)json::records<Label>(o, QStringLiteral("labels")); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, unsigned long size)
{
    for (const QJsonObject &o : fuzzinput::objectsOf(data, size))
        readAll(o);
    return 0;
}
