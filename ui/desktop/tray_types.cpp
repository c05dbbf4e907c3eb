/*
 * Converts the tray's structs to and from D-Bus messages, and registers them so that Qt finds
 * these conversions by type. The operators come in pairs that open a structure, stream its fields
 * and close it. Both halves of a pair must keep the same fields in the same order, because the
 * wire carries positions and not names. The menu layout is the recursive one, nesting its children
 * through variants. registerTrayTypes() has to run before such a value travels over the bus.
 */
#include "desktop/tray_types.h"

#include <QDBusMetaType>

QDBusArgument &operator<<(QDBusArgument &out, const TrayPixmap &pixmap)
{
    out.beginStructure();
    out << pixmap.width << pixmap.height << pixmap.bytes;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, TrayPixmap &pixmap)
{
    in.beginStructure();
    in >> pixmap.width >> pixmap.height >> pixmap.bytes;
    in.endStructure();
    return in;
}

QDBusArgument &operator<<(QDBusArgument &out, const TrayToolTip &tip)
{
    out.beginStructure();
    out << tip.iconName << tip.pixmaps << tip.title << tip.description;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, TrayToolTip &tip)
{
    in.beginStructure();
    in >> tip.iconName >> tip.pixmaps >> tip.title >> tip.description;
    in.endStructure();
    return in;
}

// The children travel as variants, each holding an entry of the same shape.
QDBusArgument &operator<<(QDBusArgument &out, const MenuLayout &item)
{
    out.beginStructure();
    out << item.id << item.properties;
    // Naming the element type up front gives the array its signature even when there are no
    // children, so a leaf entry has the same wire type as a branch.
    out.beginArray(qMetaTypeId<QDBusVariant>());
    for (const MenuLayout &child : item.children)
        out << QDBusVariant(QVariant::fromValue(child));
    out.endArray();
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, MenuLayout &item)
{
    in.beginStructure();
    in >> item.id >> item.properties;
    // The target may already hold children, and the loop below only appends.
    item.children.clear();
    in.beginArray();
    while (!in.atEnd()) {
        QDBusVariant wrapped;
        in >> wrapped;
        const QVariant v = wrapped.variant();
        MenuLayout child;
        // A variant that came over the bus holds a still-packed QDBusArgument, which this same
        // operator unpacks, one menu level deeper per call. A variant built in this process can
        // hold a MenuLayout directly. Anything else leaves a default entry with id 0.
        if (v.canConvert<QDBusArgument>())
            v.value<QDBusArgument>() >> child;
        else if (v.canConvert<MenuLayout>())
            child = v.value<MenuLayout>();
        item.children.append(child);
    }
    in.endArray();
    in.endStructure();
    return in;
}

QDBusArgument &operator<<(QDBusArgument &out, const MenuItemProperties &item)
{
    out.beginStructure();
    out << item.id << item.properties;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, MenuItemProperties &item)
{
    in.beginStructure();
    in >> item.id >> item.properties;
    in.endStructure();
    return in;
}

QDBusArgument &operator<<(QDBusArgument &out, const MenuItemRemovals &item)
{
    out.beginStructure();
    out << item.id << item.names;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, MenuItemRemovals &item)
{
    in.beginStructure();
    in >> item.id >> item.names;
    in.endStructure();
    return in;
}

QDBusArgument &operator<<(QDBusArgument &out, const MenuEvent &event)
{
    out.beginStructure();
    out << event.id << event.eventId << event.data << event.timestamp;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, MenuEvent &event)
{
    in.beginStructure();
    in >> event.id >> event.eventId >> event.data >> event.timestamp;
    in.endStructure();
    return in;
}

void registerTrayTypes()
{
    // A function-local static is initialised once, even with several threads calling, so later
    // calls skip the registrations.
    static const bool done = [] {
        qDBusRegisterMetaType<TrayPixmap>();
        qDBusRegisterMetaType<TrayPixmaps>();
        qDBusRegisterMetaType<TrayToolTip>();
        qDBusRegisterMetaType<MenuLayout>();
        qDBusRegisterMetaType<MenuItemProperties>();
        qDBusRegisterMetaType<MenuItemPropertiesList>();
        qDBusRegisterMetaType<MenuItemRemovals>();
        qDBusRegisterMetaType<MenuItemRemovalsList>();
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<MenuEventList>();
        return true;
    }();
    Q_UNUSED(done);
}
