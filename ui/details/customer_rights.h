#pragma once

#include "models/staff.h"

#include <QString>
#include <optional>

// What a staff member may do to a customer, decided at tap time from the signed-in record.
namespace customerRights {

enum class Action { BotToggle, Tags, Note, ContactWrite };

// The sentence that refuses `action` to `staff`, or none when it is allowed. Without a staff
// record nothing is refused.
std::optional<QString> refusal(Action action, const std::optional<Staff> &staff);

} // namespace customerRights
