/*
 * Maps an action and the signed-in staff record to a refusal sentence, or to none when the action
 * is allowed. Each case asks the record one question and breaks when the answer permits, so
 * permission ends at the common empty return.
 */
#include "details/customer_rights.h"

namespace customerRights {

std::optional<QString> refusal(Action action, const std::optional<Staff> &staff)
{
    if (!staff)
        return std::nullopt;
    // Lowered for the message only; the checks ask the record itself.
    const QString role = staff->role.toLower();
    switch (action) {
    case Action::BotToggle:
        if (!staff->isAdmin())
            return QStringLiteral("Bot toggle requires Admin or Owner role");
        break;
    case Action::Tags:
        if (!staff->canEditCustomerTags())
            return QStringLiteral("Tag management is restricted for your role (%1)").arg(role);
        break;
    case Action::Note:
        if (!staff->canAddPrivateNotes())
            return QStringLiteral("Note creation is restricted for your role (%1)").arg(role);
        break;
    case Action::ContactWrite:
        if (staff->isViewer())
            return QStringLiteral("Contact changes are restricted for your role (%1)").arg(role);
        break;
    }
    return std::nullopt;
}

} // namespace customerRights
