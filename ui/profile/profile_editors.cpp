#include "profile/profile_editors.h"

#include "api_client.h"
#include "errors.h"
#include "inbox_app.h"
#include "kit/toaster.h"
#include "profile/profile_model.h"
#include "profile/profile_rules.h"
#include "task.h"

void DetailsEditorModel::setPage(ProfileModel *page)
{
    if (profilePage == page)
        return;
    profilePage = page;
    if (page) {
        nameText = page->name();
        emailText = page->email();
        phoneText = page->phone();
    }
    emit changed();
}

void DetailsEditorModel::save()
{
    if (isBusy || !profilePage || !profilePage->root())
        return;
    fireAndForget(_save(), "details save");
}

QCoro::Task<void> DetailsEditorModel::_save()
{
    QPointer self(this);
    isBusy = true;
    error.clear();
    emit changed();
    try {
        // Trimmed but otherwise unchecked: the service decides what a name or address may be.
        json::Fields fields;
        fields.append({QString::fromLatin1("name"), nameText.trimmed()});
        fields.append({QString::fromLatin1("email"), emailText.trimmed()});
        fields.append({QString::fromLatin1("phone"), phoneText.trimmed()});
        const Staff staff = co_await profilePage->root()->api()->updateProfile(fields);
        if (!self)
            co_return;
        isBusy = false;
        emit changed();
        if (profilePage)
            profilePage->takeProfile(staff);
        emit saved();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        const auto *refusal = dynamic_cast<const ApiException *>(&e);
        error = refusal ? refusal->message : QStringLiteral("Those changes were not saved");
        isBusy = false;
        emit changed();
    }
}

bool PasswordEditorModel::valid() const { return profile::passwordValid(currentText, nextText); }

void PasswordEditorModel::save()
{
    if (isBusy || !valid() || !app || !app->api())
        return;
    fireAndForget(_save(), "password change");
}

QCoro::Task<void> PasswordEditorModel::_save()
{
    QPointer self(this);
    isBusy = true;
    error.clear();
    emit changed();
    try {
        // Exactly as typed: a password's blanks are part of it.
        json::Fields fields;
        fields.append({QString::fromLatin1("currentPassword"), currentText});
        fields.append({QString::fromLatin1("newPassword"), nextText});
        co_await app->api()->updateProfile(fields);
        if (!self)
            co_return;
        isBusy = false;
        emit changed();
        emit saved();
        notify(QStringLiteral("Password changed"), Tones::Success);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        const auto *refusal = dynamic_cast<const ApiException *>(&e);
        error = refusal ? refusal->message : QStringLiteral("The password was not changed");
        isBusy = false;
        emit changed();
    }
}
