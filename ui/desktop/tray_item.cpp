/*
 * Publishes a tray icon with an unread badge, a tooltip and a menu over D-Bus. Two adaptors answer
 * a tray's reads and calls from the state TrayItem holds: unread count, mute flag and menu
 * revision. setUnread and setMuted change that state first and then send the adaptors' signals, so
 * a tray that reads again gets the new values. start exports the objects, claims a name and offers
 * the item to the watcher, which is also asked whether any tray is there to show it. Clicks travel
 * back through the adaptors and leave as queued signals for the owner to act on.
 */
#include "desktop/tray_item.h"

#include "desktop_identity.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QPainter>
#include <QtEndian>

Q_LOGGING_CATEGORY(lcTray, "tolvan.tray", QtInfoMsg)

// The item as trays read it.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(TrayPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(TrayPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(TrayPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(TrayToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
public:
    // Being a child of the item is what makes ExportAdaptors find this adaptor, and it also gives
    // Qt its ownership.
    explicit StatusNotifierItemAdaptor(TrayItem *item) : QDBusAbstractAdaptor(item), item(item) {}

    QString category() const { return QStringLiteral("Communications"); }
    QString id() const { return desktop::appId(); }
    QString title() const { return QStringLiteral("TolVan"); }
    QString status() const { return item->status(); }
    int windowId() const { return 0; }
    QString empty() const { return QString(); }
    QString iconName() const { return desktop::appId(); }
    TrayPixmaps iconPixmap() const { return item->iconPixmaps(); }
    TrayPixmaps noPixmaps() const { return {}; }
    TrayToolTip toolTip() const { return item->toolTip(); }
    // False tells trays that a plain click should call Activate instead of opening the menu.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(TrayItem::menuPath); }

public slots:
    // Nothing to do: the tray draws the menu itself from the object named by the Menu property.
    void ContextMenu(int, int) {}
    // Queued, so the tray's call returns before the window is raised; the click position is not
    // used.
    void Activate(int, int) { QMetaObject::invokeMethod(item, &TrayItem::openRequested, Qt::QueuedConnection); }
    void SecondaryActivate(int, int) { Activate(0, 0); }
    void Scroll(int, const QString &) {}

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    TrayItem *item;
};

// The item's menu, in the layout-and-events form trays draw menus from.
class TrayMenuAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    // The menu hangs on a separate holder object because exporting an object exports all its
    // adaptors, and the item and the menu live at different paths.
    TrayMenuAdaptor(QObject *holder, TrayItem *item) : QDBusAbstractAdaptor(holder), item(item) {}

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    // On the bus a slot's return value is the first output and reference parameters follow, so the
    // tray receives the revision and then the layout.
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames, MenuLayout &layout)
    {
        layout = item->layout(parentId, recursionDepth, propertyNames);
        return item->menuRevision();
    }
    QList<MenuItemProperties> GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
    {
        QList<MenuItemProperties> out;
        // An empty list asks for every entry below the root; the root's own properties come back
        // only when its id is named.
        for (int id : ids.isEmpty() ? QList<int>{TrayItem::OpenEntry, TrayItem::MuteEntry, TrayItem::SeparatorEntry, TrayItem::QuitEntry} : ids) {
            // Ids outside the range are left out without an error. The test relies on the entry
            // ids running from RootEntry to QuitEntry, so a new entry has to lie between them.
            if (id >= TrayItem::RootEntry && id <= TrayItem::QuitEntry)
                out.append({id, item->entryProperties(id, propertyNames)});
        }
        return out;
    }
    QDBusVariant GetProperty(int id, const QString &name)
    {
        return QDBusVariant(item->entryProperties(id, {name}).value(name));
    }
    void Event(int id, const QString &eventId, const QDBusVariant &, uint) { item->menuEvent(id, eventId); }
    QList<int> EventGroup(const QList<MenuEvent> &events)
    {
        // Only ids that menuEvent does not know are reported back; a known entry that ignores the
        // event is not an error.
        QList<int> unknown;
        for (const MenuEvent &e : events) {
            if (!item->menuEvent(e.id, e.eventId))
                unknown << e.id;
        }
        return unknown;
    }
    // No refresh is needed before opening, because setMuted announces menu changes as they happen.
    bool AboutToShow(int) { return false; }
    QList<int> AboutToShowGroup(const QList<int> &, QList<int> &idErrors)
    {
        idErrors.clear();
        return {};
    }

signals:
    // Spelled out: a signal's types are looked up by name when it is sent on the bus.
    void ItemsPropertiesUpdated(const QList<MenuItemProperties> &updated, const QList<MenuItemRemovals> &removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    TrayItem *item;
};

TrayItem::TrayItem(QDBusConnection connection, QImage markImage, QObject *parent)
    : QObject(parent), bus(std::move(connection)), mark(std::move(markImage))
{
    // The custom D-Bus types must be known before the adaptors' properties and slots can carry
    // them over the bus.
    registerTrayTypes();
    itemAdaptor = new StatusNotifierItemAdaptor(this);
    menuObject = new QObject(this);
    menuAdaptor = new TrayMenuAdaptor(menuObject, this);
    // Process 4321 asks for "org.kde.StatusNotifierItem-4321-1", so two running processes do not
    // compete for one name.
    service = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
}

TrayItem::~TrayItem()
{
    // Nothing is withdrawn unless start succeeded. The name goes before the objects, so it does
    // not point at paths that no longer answer.
    if (started) {
        bus.unregisterService(service);
        bus.unregisterObject(menuPath);
        bus.unregisterObject(itemPath);
    }
}

bool TrayItem::start()
{
    // A repeated call changes nothing, while a false result leaves started unset so that start can
    // be called again.
    if (started)
        return true;
    if (!bus.isConnected())
        return false;
    // Exported before the name is claimed and offered, so a tray that reacts at once finds both
    // paths answering.
    if (!bus.registerObject(itemPath, this, QDBusConnection::ExportAdaptors)
        || !bus.registerObject(menuPath, menuObject, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcTray) << "the tray item could not be put on the bus";
        return false;
    }
    // Not fatal: the watcher is told the unique name instead.
    if (!bus.registerService(service))
        service = bus.baseService();
    started = true;
    watcher = new QDBusServiceWatcher(watcherService, bus,
                                      QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
                                      this);
    // A tray that starts (or restarts) after the app gets the item offered again.
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        offerToWatcher();
        refreshHost();
    });
    // Without the watcher service no tray can be reported, so there is nobody to ask and the
    // answer is set directly.
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setHost(false); });
    // Both host signals lead to a fresh query instead of being taken at their word: when one host
    // leaves, another may still be showing items.
    bus.connect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(refreshHost()));
    bus.connect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierHostUnregistered"), this,
                SLOT(refreshHost()));
    // The service watcher reports only later arrivals, so a tray that was already running is
    // approached here.
    offerToWatcher();
    refreshHost();
    return true;
}

void TrayItem::offerToWatcher()
{
    QDBusMessage offer = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                                        QStringLiteral("RegisterStatusNotifierItem"));
    // This is the claimed name or, when that was refused, the connection's unique name.
    offer << service;
    // Nobody may be listening yet; the service watcher above tries again when a tray appears.
    bus.asyncCall(offer);
}

void TrayItem::refreshHost()
{
    QDBusMessage ask = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // Asked asynchronously so the interface does not freeze on a slow watcher; the reply is given
    // up after three seconds.
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(ask, 3000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        // Deleted later because this runs inside the pending watcher's own signal.
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // An error, including a missing watcher, counts as no tray.
        setHost(!reply.isError() && reply.value().variant().toBool());
    });
}

void TrayItem::setHost(bool present)
{
    // Repeated queries with the same answer stay silent, so listeners hear real changes only.
    if (host == present)
        return;
    host = present;
    qCInfo(lcTray) << (present ? "a tray is showing the item" : "no tray is showing the item");
    emit hostPresenceChanged();
}

void TrayItem::setUnread(int value)
{
    // Negative counts are treated as zero, before the comparison, so -1 after 0 sends nothing.
    value = std::max(0, value);
    if (value == count)
        return;
    // Taken before the count changes, so that NewStatus goes out only when the status flips: 0 to
    // 3 sends it, 3 to 5 refreshes just the icon and the tooltip.
    const QString before = status();
    count = value;
    emit itemAdaptor->NewIcon();
    emit itemAdaptor->NewToolTip();
    if (status() != before)
        emit itemAdaptor->NewStatus(status());
}

void TrayItem::setMuted(bool on)
{
    if (on == mutedNow)
        return;
    mutedNow = on;
    // Raised before the signals, so a tray that fetches the layout in response sees a newer number
    // than the one it holds.
    ++revision;
    // The properties are built after mutedNow was set and therefore carry the new check mark.
    emit menuAdaptor->ItemsPropertiesUpdated({{MuteEntry, entryProperties(MuteEntry)}}, {});
    emit menuAdaptor->LayoutUpdated(revision, RootEntry);
    // The tooltip has a line about muting, so it is out of date as well.
    emit itemAdaptor->NewToolTip();
}

QString TrayItem::status() const
{
    return count > 0 ? QStringLiteral("NeedsAttention") : QStringLiteral("Active");
}

QString TrayItem::unreadLine(int n)
{
    if (n <= 0)
        return QStringLiteral("No unread messages");
    if (n == 1)
        return QStringLiteral("1 unread message");
    return QStringLiteral("%1 unread messages").arg(n);
}

TrayToolTip TrayItem::toolTip() const
{
    QString line = unreadLine(count);
    if (mutedNow)
        line += QStringLiteral("\nNotifications are muted");
    // The order is icon name, pixmaps, title and text; the pixmaps stay empty because the icon is
    // given by name.
    return {desktop::appId(), {}, QStringLiteral("TolVan"), line};
}

TrayPixmaps TrayItem::iconPixmaps() const
{
    TrayPixmaps out;
    // Without a mark there is nothing to draw a badge on, and only the icon name is left to trays.
    if (mark.isNull())
        return out;
    // Each size is drawn on its own instead of being scaled from one image, so the badge is laid
    // out for that size.
    for (int size : {22, 32, 48, 64}) {
        // Painting uses premultiplied alpha; the conversion gives back the plain ARGB values that
        // go on the bus.
        const QImage image = badged(mark, size, count).convertToFormat(QImage::Format_ARGB32);
        // Four bytes a pixel leave no padding at the ends of rows, so size 22 takes 22 × 22 × 4 =
        // 1936 bytes and the loop below fills them all.
        QByteArray bytes(image.sizeInBytes(), Qt::Uninitialized);
        // Trays read each pixel as big-endian ARGB.
        auto *target = reinterpret_cast<quint32 *>(bytes.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            // Rows are packed one after another: at size 22 the pixel x = 3, y = 2 lands at index
            // 47.
            for (int x = 0; x < image.width(); ++x)
                target[y * image.width() + x] = qToBigEndian(row[x]);
        }
        out.append({image.width(), image.height(), bytes});
    }
    return out;
}

QImage TrayItem::badged(const QImage &source, int size, int n)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would show through wherever the mark is
    // transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, size, size), source);
    if (n > 0) {
        const QString text = n > 99 ? QStringLiteral("99+") : QString::number(n);
        const qreal h = size * 0.56;
        // The pill widens with the text but is never narrower than it is high. At size 32 the
        // height is 17.92: one digit gives a circle, two digits about 19.5 wide and "99+" about
        // 25.3.
        const qreal w = std::max(h, h * (0.45 + 0.32 * text.size()));
        // Anchored to the bottom right corner, so a longer text grows to the left over the mark.
        const QRectF pill(size - w, size - h, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(0xDC2626));
        p.drawRoundedRect(pill, h / 2, h / 2);
        QFont font = p.font();
        font.setBold(true);
        // At size 22 this gives 8 pixels; the floor of 6 only matters for images smaller than 15.
        font.setPixelSize(std::max(6, int(h * 0.72)));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, text);
    }
    // Ended before the image is handed back, so no painter is still active on it.
    p.end();
    return image;
}

QVariantMap TrayItem::entryProperties(int id, const QStringList &names) const
{
    // The full set is built first and then narrowed to the names asked for. An unknown id gives an
    // empty map, and unknown names are simply missing from the result.
    QVariantMap all;
    switch (id) {
    case RootEntry:
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        break;
    case OpenEntry:
        all.insert(QStringLiteral("label"), QStringLiteral("Open"));
        break;
    case MuteEntry:
        all.insert(QStringLiteral("label"), QStringLiteral("Mute notifications for 1 hour"));
        all.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
        // Muting shows in the check mark alone; the label stays the same in both states.
        all.insert(QStringLiteral("toggle-state"), mutedNow ? 1 : 0);
        break;
    case SeparatorEntry:
        all.insert(QStringLiteral("type"), QStringLiteral("separator"));
        break;
    case QuitEntry:
        all.insert(QStringLiteral("label"), QStringLiteral("Quit"));
        break;
    default:
        break;
    }
    if (names.isEmpty())
        return all;
    QVariantMap picked;
    for (const QString &name : names) {
        if (all.contains(name))
            picked.insert(name, all.value(name));
    }
    return picked;
}

MenuLayout TrayItem::layout(int parentId, int depth, const QStringList &names) const
{
    MenuLayout node{parentId, entryProperties(parentId, names), {}};
    // The menu is one level deep, so depth 0 returns the bare root while any other depth,
    // including -1 for no limit, returns all its entries. Other ids have no children.
    if (parentId == RootEntry && depth != 0) {
        // The order of this list is the order trays show.
        for (int id : {OpenEntry, MuteEntry, SeparatorEntry, QuitEntry})
            node.children.append({id, entryProperties(id, names), {}});
    }
    return node;
}

bool TrayItem::menuEvent(int id, const QString &eventId)
{
    if (id < RootEntry || id > QuitEntry)
        return false;
    // True means the id is known, not that something happened: a "hovered" event, or a click on
    // the separator, is accepted and ignored.
    if (eventId != QLatin1String("clicked"))
        return true;
    // The tray's call is answered first; what the entry does happens on the next turn of the loop.
    switch (id) {
    case OpenEntry:
        QMetaObject::invokeMethod(this, &TrayItem::openRequested, Qt::QueuedConnection);
        break;
    case MuteEntry:
        // The mute flag is not touched here; the check mark moves when the owner answers with
        // setMuted.
        QMetaObject::invokeMethod(this, &TrayItem::muteToggled, Qt::QueuedConnection);
        break;
    case QuitEntry:
        QMetaObject::invokeMethod(this, &TrayItem::quitRequested, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return true;
}

#include "tray_item.moc"
