/*
 * Holds an editable copy of one contact and sends it to the service as a create or an update.
 * Opening through edit() or start() overwrites the whole form and takes the session's client and
 * staff record, which the label rules and the save then use. The setters change the copy and emit
 * the one changed() signal that QML properties share. save() checks the form and starts _save(),
 * which copies the values, waits for the service, then emits saved() or shows an error.
 */
#include "people/subscriber_form.h"

#include "api_client.h"
#include "details/customer_rights.h"
#include "errors.h"
#include "person_text.h"
#include "people/people_model.h"
#include "task.h"

#include <QJsonArray>
#include <stdexcept>

SubscriberForm::SubscriberForm(QObject *parent) : QObject(parent) {}

void SubscriberForm::edit(PeopleModel *people, const QString &contactId)
{
    // Without a people model the form keeps what it held.
    if (!people)
        return;
    // An id with no contact behind it gives the same result as an empty id: the form starts as a
    // new contact.
    start(people->api(), contactId.isEmpty() ? std::nullopt : people->contact(contactId), people->labelNames());
}

// Assigns every editable field and clears the last save's state, so one form object can be reused
// for another contact. The staff record is a copy taken here; a role that changes while the form
// is open counts from the next start.
void SubscriberForm::start(ApiClient *client, std::optional<Subscriber> c, QStringList knownLabels)
{
    api = client;
    staff = client ? client->staff : std::nullopt;
    contact = std::move(c);
    known = std::move(knownLabels);
    name = contact ? contact->name : QString();
    phone = contact ? contact->phone : QString();
    email = contact ? contact->email.value_or(QString()) : QString();
    newLabel.clear();
    tags = contact ? contact->tags : QStringList();
    lang = contact ? contact->preferredLang : QStringLiteral("en");
    whatsappOptIn = contact ? contact->whatsappOptIn : true;
    saving = false;
    error.reset();
    emit changed();
}

// Shared by the text setters; field must be a member of this form. An equal value emits nothing,
// which keeps a two-way QML binding from looping.
void SubscriberForm::set(QString &field, const QString &value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void SubscriberForm::setPhone(const QString &v)
{
    // The number of a contact that exists is fixed.
    if (!isNew())
        return;
    set(phone, v);
}

void SubscriberForm::setOptIn(bool on)
{
    if (on == whatsappOptIn)
        return;
    whatsappOptIn = on;
    emit changed();
}

QString SubscriberForm::title() const
{
    return isNew() ? QStringLiteral("New subscriber") : QStringLiteral("Edit subscriber");
}

QString SubscriberForm::buttonText() const
{
    if (saving)
        return QStringLiteral("Saving");
    return isNew() ? QStringLiteral("Add subscriber") : QStringLiteral("Save changes");
}

QString SubscriberForm::phoneHint() const
{
    return isNew() ? QStringLiteral("+968…") : QStringLiteral("A number cannot be changed once messages exist");
}

QString SubscriberForm::optInText() const
{
    return whatsappOptIn ? QStringLiteral("Opted in. Campaigns and templates may reach them.")
                         : QStringLiteral("Opted out. Nothing marketing may be sent.");
}

// The empty string stands for permission, so addLabel(), removeLabel() and _save() test it with
// isEmpty().
QString SubscriberForm::tagRefusal() const
{
    return customerRights::refusal(customerRights::Action::Tags, staff).value_or(QString());
}

// Offers up to eight known labels that the contact does not carry, in the order they were given.
// With twelve known labels and the first two already on the contact, the third to the tenth come
// back.
QStringList SubscriberForm::suggestions() const
{
    QStringList out;
    for (const QString &label : known) {
        if (out.size() == 8)
            break;
        if (!tags.contains(label))
            out << label;
    }
    return out;
}

// The prefix is rewritten before the filter runs, so "00968 9123 4567" becomes "+96891234567". The
// explicit range keeps ASCII digits only; QChar::isDigit would also let digits of other scripts
// through.
QString SubscriberForm::_cleanPhone(const QString &text)
{
    QString out;
    for (const QChar c : personText::withPlusPrefix(text)) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+'))
            out.append(c);
    }
    return out;
}

// The plus sign is not counted: "+9681234" has seven digits and fails, "+96812345" has eight and
// passes.
bool SubscriberForm::_valid(const QString &name, const QString &phone)
{
    return !name.trimmed().isEmpty() && _cleanPhone(phone).remove(QLatin1Char('+')).size() >= 8;
}

// Labels are compared exactly, so "VIP" and "vip" are two labels. A refused, blank or duplicate
// entry returns early and leaves the typed text in the input.
void SubscriberForm::addLabel(const QString &text)
{
    if (!tagRefusal().isEmpty())
        return;
    const QString label = text.trimmed();
    if (label.isEmpty() || tags.contains(label))
        return;
    tags.append(label);
    newLabel.clear();
    emit changed();
}

// The text is matched as stored, without trimming.
void SubscriberForm::removeLabel(const QString &text)
{
    if (!tagRefusal().isEmpty() || !tags.contains(text))
        return;
    tags.removeAll(text);
    emit changed();
}

void SubscriberForm::save()
{
    // _save() sets saving before its first wait, so a second press during a save stops here.
    if (saving || !valid())
        return;
    fireAndForget(_save(), "saving a contact");
}

QCoro::Task<void> SubscriberForm::_save()
{
    // The form may be deleted while the request runs; self turns null then, and each path after
    // the wait tests it before touching a member.
    QPointer self(this);
    saving = true;
    error.reset();
    emit changed();
    // A viewer reads contacts but never writes them; nothing is sent.
    if (const auto refused = customerRights::refusal(customerRights::Action::ContactWrite, staff)) {
        error = *refused;
        saving = false;
        emit changed();
        co_return;
    }
    const bool mayTag = tagRefusal().isEmpty();
    // Every value is taken before the first wait, so later edits of the form do not leak in.
    const QString trimmedName = name.trimmed();
    const QString cleanedPhone = _cleanPhone(phone);
    const QString trimmedEmail = email.trimmed();
    const QString language = lang;
    // A member without the label right creates a contact with no labels, whatever the form holds.
    const QStringList labels = mayTag ? tags : QStringList();
    const bool optIn = whatsappOptIn;
    const QString contactId = contact ? contact->id : QString();
    const bool creating = isNew();
    // Filled for an update only. The phone is left out because the number of an existing contact
    // is fixed.
    json::Fields changes;
    if (!creating) {
        changes.append({QStringLiteral("name"), trimmedName});
        changes.append({QStringLiteral("email"), trimmedEmail});
        changes.append({QStringLiteral("preferredLang"), language});
        // A role that may not change labels leaves them as the service holds them.
        if (mayTag)
            changes.append({QStringLiteral("tags"), QJsonArray::fromStringList(labels)});
        changes.append({QStringLiteral("whatsappOptIn"), optIn});
    }
    QPointer<ApiClient> client = api;
    try {
        // A missing client takes the same path as other unexpected failures and ends in the
        // general sentence below.
        if (!client)
            throw std::runtime_error("no session");
        if (creating)
            co_await client->createCustomer(trimmedName, cleanedPhone, trimmedEmail, language, labels);
        else
            co_await client->updateCustomer(contactId, changes);
        if (!self)
            co_return;
        // The button keeps reading "Saving" until the sheet is gone.
        emit saved();
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        // An API failure shows its own message, and clearing saving lets the user try again with
        // the form as typed.
        error = e.message;
        saving = false;
        emit changed();
    } catch (const std::exception &) {
        if (!self)
            co_return;
        error = QStringLiteral("That could not be saved");
        saving = false;
        emit changed();
    }
}
