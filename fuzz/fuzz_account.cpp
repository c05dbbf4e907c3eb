// Account, staff and call history records from any bytes: only a FormatError may come out, the
// texts read tolerantly come out mended, and the role rights never contradict each other.
#include "fuzz_input.h"
#include "json.h"
#include "models/account.h"
#include "models/call_history.h"
#include "models/staff.h"

using fuzzinput::mustBeClean;
using fuzzinput::tolerant;

namespace {

// Each part of the test is one forbidden combination, and a single true part ends the run. Owner
// without admin is forbidden, and admin needs both agent and finance, so an owner who passes holds
// those two rights as well. A viewer may be neither an agent nor able to send messages or add
// private notes.
void checkRights(const Staff &s)
{
    const bool contradiction = (s.isOwner() && !s.isAdmin()) || (s.isAdmin() && !(s.isAgent() && s.isFinance()))
        || (s.isViewer() && (s.isAgent() || s.canSendMessages() || s.canAddPrivateNotes()));
    if (contradiction)
        std::abort();
    (void)(s.canEditCustomerTags() || s.canGeneratePayments());
}

void readAll(const QJsonObject &o)
{
    // Read outside tolerant: this reader has to accept every object, because a FormatError here
    // would leave the fuzz target and end the run. The same holds for the notification type and
    // the call record below.
    const Workspace w = Workspace::fromJson(o);
    for (const QString &t : {w.slug, w.name, w.role})
        mustBeClean(t);
    tolerant([&] {
        const RegisteredDevice d = RegisteredDevice::fromJson(o);
        mustBeClean(d.id);
        mustBeClean(d.platform);
        mustBeClean(d.kind);
        // A device is either refused with a FormatError or comes out with a valid time; nothing in
        // between is accepted.
        if (!d.lastSeenAt.isValid())
            std::abort();
    });
    const NotificationType n = NotificationType::fromJson(o);
    mustBeClean(n.label);
    if (n.withEnabled(!n.enabled).enabled == n.enabled)
        std::abort();
    tolerant([&] {
        const Staff s = Staff::fromJson(o);
        mustBeClean(s.name);
        mustBeClean(s.role);
        checkRights(s);
    });
    const CallRecord r = CallRecord::fromJson(o);
    mustBeClean(r.customerName);
    mustBeClean(r.summary);
    tolerant([&] { (void)CallingStatus::fromJson(o); });
    // The list answers around them.
    tolerant([&] { (void)json::records<Workspace>(o, QStringLiteral("workspaces")); });
    tolerant([&] { (void)json::records<RegisteredDevice>(o, QStringLiteral("devices")); });
    tolerant([&] { (void)json::records<NotificationType>(o, QStringLiteral("types")); });
    tolerant([&] { (void)json::records<CallRecord>(o, QStringLiteral("calls")); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, unsigned long size)
{
    for (const QJsonObject &o : fuzzinput::objectsOf(data, size))
        readAll(o);
    return 0;
}
