/*
 * Sends the two profile sheets' input through one shared request path. Each save() checks its
 * preconditions and starts a _save() coroutine, which builds the fields and awaits _submit(). That
 * keeps the busy flag and the error line, and hands back the staff record on success. The details
 * editor passes this record to the profile page, while the password editor only reports success.
 */
#include "profile/profile_editors.h"

#include "person_text.h"
#include "api_client.h"
#include "inbox_app.h"
#include "kit/toaster.h"
#include "profile/profile_model.h"
#include "profile/profile_rules.h"
#include "task.h"

QCoro::Task<std::optional<Staff>> ProfileEditor::_submit(ApiClient *api, json::Fields fields, QString fallback)
{
    // Both results stay in locals during the wait, since an editor deleted meanwhile has no
    // members left to write; self is tested before they are stored.
    QPointer self(this);
    isBusy = true;
    error.clear();
    emit changed();
    std::optional<Staff> staff;
    QString refusal;
    try {
        staff = co_await api->updateProfile(fields);
    } catch (const std::exception &e) {
        refusal = profile::failureText(e, fallback);
    }
    if (!self)
        co_return std::nullopt;
    // Empty after a success, so the error line stays clear.
    error = refusal;
    isBusy = false;
    emit changed();
    co_return staff;
}

void DetailsEditorModel::setPage(ProfileModel *page)
{
    // Setting the same page again must not overwrite what the user has typed.
    if (profilePage == page)
        return;
    profilePage = page;
    // A null page leaves the texts as they are.
    if (page) {
        nameText = page->name();
        emailText = page->email();
        phoneText = page->phone();
    }
    emit changed();
}

void DetailsEditorModel::save()
{
    // _save() follows the page and its root without testing them, so both must exist here.
    if (busy() || !profilePage || !profilePage->root())
        return;
    fireAndForget(_save(), "details save");
}

QCoro::Task<void> DetailsEditorModel::_save()
{
    QPointer self(this);
    // Trimmed but otherwise unchecked: the service decides what a name or address may be.
    json::Fields fields;
    fields.append({QString::fromLatin1("name"), nameText.trimmed()});
    fields.append({QString::fromLatin1("email"), emailText.trimmed()});
    // A number typed with the "00" prefix is sent in its "+" form.
    fields.append({QString::fromLatin1("phone"), personText::withPlusPrefix(phoneText)});
    ApiClient *api = profilePage->root()->api();
    const QString fallback = QStringLiteral("Those changes were not saved");
    const std::optional<Staff> staff = co_await _submit(api, fields, fallback);
    // No staff record means a refusal that _submit() has already put on the error line.
    if (!self || !staff)
        co_return;
    // The page can be gone while the editor lives; the save still counts.
    if (profilePage)
        profilePage->takeProfile(*staff);
    emit saved();
}

bool PasswordEditorModel::valid() const { return profile::passwordValid(currentText, nextText); }

void PasswordEditorModel::save()
{
    // The rule behind valid() is tested again here, so a call from QML cannot skip it by ignoring
    // the button state.
    if (busy() || !valid() || !app || !app->api())
        return;
    fireAndForget(_save(), "password change");
}

QCoro::Task<void> PasswordEditorModel::_save()
{
    QPointer self(this);
    // Exactly as typed: a password's blanks are part of it.
    json::Fields fields;
    fields.append({QString::fromLatin1("currentPassword"), currentText});
    fields.append({QString::fromLatin1("newPassword"), nextText});
    ApiClient *api = app->api();
    const QString fallback = QStringLiteral("The password was not changed");
    const std::optional<Staff> staff = co_await _submit(api, fields, fallback);
    if (!self || !staff)
        co_return;
    emit saved();
    notify(QStringLiteral("Password changed"), Tones::Success);
}
