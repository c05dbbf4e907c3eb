/*
 * Drives the profile page: loads the staff record and three lists, and carries out workspace
 * switches, sign-out, alert switches, device removal and picture changes. Public methods check
 * their preconditions and start a coroutine; after a wait, the coroutine tests a QPointer to the
 * model before it writes state. Setting the root starts the load. isLeaving blocks a second switch
 * or flush while one is under way, and isUploading does the same for pictures. Leaving with unsent
 * replies goes through the outbox count first, or through a flush that stops when replies remain.
 */
#include "profile/profile_model.h"

#include "api_client.h"
#include "chat_store.h"
#include "inbox_app.h"
#include "kit/toaster.h"
#include "local_store.h"
#include "profile/profile_rules.h"
#include "task.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#ifndef TOLVAN_RELEASE
// Used when the build does not define a release. It has to be a string literal, because version()
// wraps it in QStringLiteral.
#define TOLVAN_RELEASE "1.0.0"
#endif

namespace {

// The keys of these row maps must match the field names given to the lists in the constructor; a
// field with another spelling would read as empty in QML.
QVariantMap workspaceRow(const Workspace &w)
{
    return {{"slug", w.slug}, {"name", w.name}, {"role", profile::roleLabel(w.role)}};
}

QVariantMap alertRow(const NotificationType &t)
{
    return {{"key", t.key}, {"label", t.label}, {"description", t.description}, {"enabled", t.enabled}};
}

QVariantMap deviceRow(const RegisteredDevice &d)
{
    return {{"id", d.id}, {"calls", d.kind == QLatin1String("VOIP")}, {"title", profile::deviceTitle(d)},
            {"subtitle", profile::deviceSubtitle(d)}};
}

} // namespace

// The order of the names sets the role numbers. The lists are children of the model and are
// deleted with it.
ProfileModel::ProfileModel(QObject *parent)
    : QObject(parent),
      workspaceRows(new FieldListModel({"slug", "name", "role"}, this)),
      alertRows(new FieldListModel({"key", "label", "description", "enabled"}, this)),
      deviceRows(new FieldListModel({"id", "calls", "title", "subtitle"}, this))
{
}

void ProfileModel::setRoot(InboxApp *root)
{
    // Setting the same root again does not reload.
    if (app == root)
        return;
    app = root;
    emit changed();
    if (app && app->api())
        fireAndForget(_load(), "profile load");
}

// Awaits one request of the load and turns an exception into an empty result, so _load() can go on
// with the next one. The error text is written only while it is still empty.
template<typename T>
QCoro::Task<std::optional<T>> ProfileModel::_part(QCoro::Task<T> request)
{
    QPointer self(this);
    try {
        co_return co_await std::move(request);
    } catch (const std::exception &e) {
        // The first failure is the one shown; what loaded before or after it stays.
        if (self && error.isEmpty())
            error = profile::failureText(e, QStringLiteral("Could not load your profile"));
    }
    co_return std::nullopt;
}

// The requests run one after another, and the page can show the profile before the lists arrive.
// Each wait is followed by a test of self, as the page may close at any of them.
QCoro::Task<void> ProfileModel::_load()
{
    QPointer self(this);
    ApiClient *api = app->api();
    auto staffRequest = api->profile();
    const std::optional<Staff> staff = co_await _part(std::move(staffRequest));
    if (!self)
        co_return;
    // A failed request leaves the profile that was there before.
    if (staff)
        profile = *staff;
    isLoading = false;
    emit changed();

    // Each list stands on its own: a refused alert-types request must not hide the devices.
    auto typesRequest = api->notificationTypes();
    const std::optional<QList<NotificationType>> types = co_await _part(std::move(typesRequest));
    if (!self)
        co_return;
    auto devicesRequest = api->devices();
    const std::optional<QList<RegisteredDevice>> registered = co_await _part(std::move(devicesRequest));
    if (!self)
        co_return;
    auto workspacesRequest = api->workspaces();
    // A failed request counts as an empty list here, and the same holds for the alert types and
    // devices below.
    const WorkspaceList spaces = (co_await _part(std::move(workspacesRequest))).value_or(WorkspaceList{});
    if (!self)
        co_return;

    QList<QVariantMap> rows;
    for (const NotificationType &t : types.value_or(QList<NotificationType>{}))
        rows.append(alertRow(t));
    alertRows->setRows(rows);
    rows.clear();
    for (const RegisteredDevice &d : registered.value_or(QList<RegisteredDevice>{}))
        rows.append(deviceRow(d));
    deviceRows->setRows(rows);
    rows.clear();
    for (const Workspace &w : spaces.all)
        rows.append(workspaceRow(w));
    workspaceRows->setRows(rows);
    // A workspace chosen on this device wins over the service's idea of the current one.
    current = api->workspace ? api->workspace : spaces.current;
    emit changed();
}

QString ProfileModel::name() const { return profile ? profile->name : QString(); }
QString ProfileModel::email() const { return profile ? profile->email : QString(); }

QString ProfileModel::phoneLine() const
{
    // A missing number and an empty one read the same.
    if (!profile || !profile->phone || profile->phone->isEmpty())
        return QStringLiteral("No phone number");
    return *profile->phone;
}

QString ProfileModel::avatarUrl() const { return profile && profile->avatar ? *profile->avatar : QString(); }
// Without a profile the label is asked for an empty role.
QString ProfileModel::roleBadge() const { return profile::roleLabel(profile ? profile->role : QString()); }
QString ProfileModel::roleAccess() const { return profile::roleName(profile) + QStringLiteral(" Access"); }
QString ProfileModel::roleTitle() const { return profile::roleName(profile) + QStringLiteral(" Role Access"); }

QVariantList ProfileModel::permissions() const
{
    QVariantList rows;
    for (const profile::Permission &p : profile::permissions(profile))
        rows.append(QVariantMap{{"text", p.text}, {"allowed", p.allowed}});
    return rows;
}

bool ProfileModel::alertsEditable() const
{
    // The switches apply to the whole business; a viewer reads them only.
    return !profile || !profile->isViewer();
}

QString ProfileModel::version() const
{
    return profile::versionLine(QStringLiteral(TOLVAN_RELEASE), app ? app->getLocalBuild() : 0);
}

QString ProfileModel::privacyAddress() const
{
    if (!app || !app->api())
        return {};
    return profile::siteAddress(app->api()->baseUrl, QStringLiteral("privacy"), qEnvironmentVariable("TOLVAN_PRIVACY_URL"));
}

QString ProfileModel::termsAddress() const
{
    if (!app || !app->api())
        return {};
    return profile::siteAddress(app->api()->baseUrl, QStringLiteral("terms"), qEnvironmentVariable("TOLVAN_TERMS_URL"));
}

// Takes the record that a save returned, so the page shows the new values without another load.
void ProfileModel::takeProfile(const Staff &staff)
{
    profile = staff;
    emit changed();
}

// --- workspace switch

void ProfileModel::switchTo(const QString &slug)
{
    // The outbox is counted first on this path; forceSwitch() leaves the count out.
    if (!app || !app->api() || isLeaving || slug == current)
        return;
    fireAndForget(_switchTo(slug, true), "workspace switch");
}

void ProfileModel::forceSwitch(const QString &slug)
{
    if (!app || !app->api() || isLeaving || slug == current)
        return;
    fireAndForget(_switchTo(slug, false), "workspace switch");
}

void ProfileModel::sendThenSwitch(const QString &slug)
{
    if (!app || isLeaving)
        return;
    fireAndForget(_flushThen(slug), "send before switch");
}

// With checkOutbox set, unsent replies stop the switch before any state changes:
// unsentBeforeSwitch carries the slug and the count, and the user's answer can come back through
// forceSwitch() or sendThenSwitch(). Otherwise the client changes workspace first and the chat
// reloads after it, so that the reload asks for the new workspace's data.
QCoro::Task<void> ProfileModel::_switchTo(QString slug, bool checkOutbox)
{
    QPointer self(this);
    // A separate guard for the root, because the chat refresh must still run when this model is
    // gone.
    QPointer<InboxApp> root = app;
    if (checkOutbox) {
        const int waiting = co_await _countUnsent();
        if (!self)
            co_return;
        if (waiting > 0) {
            emit unsentBeforeSwitch(slug, waiting);
            co_return;
        }
    }
    const int row = workspaceRows->find("slug", slug);
    // The name is read before the waits, while the model is known to exist. A slug that is not in
    // the list stands in for its own name.
    const QString name = row >= 0 ? workspaceRows->rows().at(row).value(QStringLiteral("name")).toString() : slug;
    isLeaving = true;
    emit changed();
    co_await root->api()->useWorkspace(slug);
    // The inbox follows the new workspace even when the page closed meanwhile: requests already
    // carry the new header, so the old list must not stay on screen.
    if (self) {
        current = slug;
        emit changed();
    }
    if (root && root->chat())
        co_await root->chat()->refreshAll();
    if (!self)
        co_return;
    isLeaving = false;
    emit changed();
    notify(QStringLiteral("Now looking at ") + name);
}

// --- the outbox before leaving

void ProfileModel::countUnsent()
{
    // The model is passed as an argument and not captured: a coroutine keeps its parameters, while
    // the captures of a temporary lambda are gone after the first wait.
    fireAndForget(
        [](QPointer<ProfileModel> self) -> QCoro::Task<void> {
            const int n = co_await self->_countUnsent();
            // An unchanged count emits nothing.
            if (self && n != self->unsentCount) {
                self->unsentCount = n;
                emit self->changed();
            }
        }(this),
        "unsent count");
}

QCoro::Task<int> ProfileModel::_countUnsent()
{
    // The shared pointer keeps the store alive during the wait. No member is used after it, so
    // callers test their own guard when the count returns.
    std::shared_ptr<LocalStore> store = app && app->api() ? app->api()->store : nullptr;
    if (!store)
        co_return 0;
    const QList<QueuedMessage> waiting = co_await store->outbox();
    co_return int(waiting.size());
}

void ProfileModel::sendThenSignOut()
{
    if (!app || isLeaving)
        return;
    fireAndForget(_flushThen(std::nullopt), "send before sign-out");
}

// Sends the waiting replies, then counts what is left. An empty switchTo means sign out, a slug
// means change to that workspace. Anything left cancels the departure: with three replies
// remaining, the user reads "3 replies could not be sent yet" and stays.
QCoro::Task<void> ProfileModel::_flushThen(std::optional<QString> switchTo)
{
    QPointer self(this);
    QPointer<InboxApp> root = app;
    // Set before the flush, so a second request to leave is turned away while replies are being
    // sent.
    isLeaving = true;
    emit changed();
    if (root->chat())
        co_await root->chat()->flushOutbox();
    if (!self || !root)
        co_return;
    const int left = co_await _countUnsent();
    if (!self || !root)
        co_return;
    unsentCount = left;
    // Cleared before the next step; _switchTo() sets it again for its own part.
    isLeaving = false;
    emit changed();
    if (left > 0) {
        notify(left == 1 ? QStringLiteral("1 reply could not be sent yet")
                         : QStringLiteral("%1 replies could not be sent yet").arg(left),
               Tones::Danger);
        co_return;
    }
    // The outbox was counted just above, so the switch does not check it again.
    if (switchTo)
        co_await _switchTo(*switchTo, false);
    else
        root->signOut();
}

// Leaves at once without looking at the outbox; sendThenSignOut() is the path that sends first.
void ProfileModel::signOut()
{
    if (app)
        app->signOut();
}

// --- alerts and devices

void ProfileModel::toggleAlert(const QString &key, bool value)
{
    // Viewers are turned away here, before the switch moves.
    if (!app || !app->api() || !alertsEditable())
        return;
    fireAndForget(_toggleAlert(key, value), "alert switch");
}

void ProfileModel::setAlertEnabled(const QString &key, bool value)
{
    // The row is looked up by key on each call, since the list may have been replaced while a
    // request was running. A key that is gone is ignored.
    const int row = alertRows->find("key", key);
    if (row < 0)
        return;
    // setRow() replaces the whole map, so the other fields are copied along.
    QVariantMap values = alertRows->rows().at(row);
    values.insert(QStringLiteral("enabled"), value);
    alertRows->setRow(row, values);
}

QCoro::Task<void> ProfileModel::_toggleAlert(QString key, bool value)
{
    QPointer self(this);
    setAlertEnabled(key, value); // the switch moves at once
    try {
        co_await app->api()->setNotificationType(key, value);
    } catch (const std::exception &) {
        if (!self)
            co_return;
        // Puts the switch back to the opposite of the value that was asked for.
        setAlertEnabled(key, !value);
        notify(QStringLiteral("That preference was not saved"), Tones::Danger);
    }
}

void ProfileModel::revoke(const QString &id)
{
    if (!app || !app->api())
        return;
    fireAndForget(_revoke(id), "device removal");
}

// The row stays until the service has removed the device, unlike an alert switch, which moves
// first.
QCoro::Task<void> ProfileModel::_revoke(QString id)
{
    QPointer self(this);
    try {
        co_await app->api()->revokeDevice(id);
    } catch (const std::exception &) {
        if (self)
            notify(QStringLiteral("That device was not removed"), Tones::Danger);
        co_return;
    }
    if (!self)
        co_return;
    // Removes all rows with this id. The search starts over after each removal because the later
    // rows have moved up by one.
    for (int row = deviceRows->find("id", id); row >= 0; row = deviceRows->find("id", id))
        deviceRows->removeRow(row);
}

// --- picture

bool ProfileModel::beginPicture()
{
    // Claims the single upload slot before a file is chosen. After true, the caller goes on to
    // changePicture() or gives the slot back with cancelPicture(); after false it must do neither,
    // as the slot may belong to another upload.
    if (isUploading || !app || !app->api())
        return false;
    isUploading = true;
    emit changed();
    return true;
}

void ProfileModel::cancelPicture()
{
    isUploading = false;
    emit changed();
}

// Does not claim the slot itself; beginPicture() has to come first.
void ProfileModel::changePicture(const QUrl &file) { fireAndForget(_changePicture(file), "picture change"); }

QCoro::Task<void> ProfileModel::_changePicture(QUrl file)
{
    QPointer self(this);
    QPointer<InboxApp> root = app;
    const QString fallback = QStringLiteral("That picture was not saved");
    try {
        // A URL that is not a local file, such as an Android content URI, is handed to QFile as
        // its full text.
        QFile f(file.isLocalFile() ? file.toLocalFile() : file.toString());
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("picture not readable");
        const QByteArray bytes = f.readAll();
        // The type comes from both the name and the bytes, and anything but an image is turned
        // down before the upload. The exception ends in the catch below, like a failed request.
        const QString type = QMimeDatabase().mimeTypeForFileNameAndData(f.fileName(), bytes).name();
        if (!type.startsWith(QLatin1String("image/")))
            throw std::runtime_error("not a picture");
        const QString url = co_await root->api()->uploadImage(QFileInfo(f).fileName(), bytes, type);
        if (!self || !root)
            co_return;
        json::Fields fields;
        fields.append({QString::fromLatin1("avatar"), url});
        // The upload only yields an address; this second request makes it the avatar. If it fails,
        // the page keeps the old picture.
        const Staff staff = co_await root->api()->updateProfile(fields);
        if (!self)
            co_return;
        profile = staff;
        isUploading = false;
        emit changed();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // Frees the slot, so another picture can be tried.
        isUploading = false;
        emit changed();
        notify(profile::failureText(e, fallback), Tones::Danger);
    }
}
