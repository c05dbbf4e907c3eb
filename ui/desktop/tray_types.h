#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// The shapes the tray item and its menu take on the session bus.

// One icon size: width, height and ARGB32 pixels in network byte order.
struct TrayPixmap
{
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using TrayPixmaps = QList<TrayPixmap>;

struct TrayToolTip
{
    QString iconName;
    TrayPixmaps pixmaps;
    QString title;
    QString description;
};

// A menu entry and, when asked for, the entries under it.
struct MenuLayout
{
    int id = 0;
    QVariantMap properties;
    QList<MenuLayout> children;
};

struct MenuItemProperties
{
    int id = 0;
    QVariantMap properties;
};
using MenuItemPropertiesList = QList<MenuItemProperties>;

struct MenuItemRemovals
{
    int id = 0;
    QStringList names;
};
using MenuItemRemovalsList = QList<MenuItemRemovals>;

struct MenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using MenuEventList = QList<MenuEvent>;

Q_DECLARE_METATYPE(TrayPixmap)
Q_DECLARE_METATYPE(TrayToolTip)
Q_DECLARE_METATYPE(MenuLayout)
Q_DECLARE_METATYPE(MenuItemProperties)
Q_DECLARE_METATYPE(MenuItemRemovals)
Q_DECLARE_METATYPE(MenuEvent)

QDBusArgument &operator<<(QDBusArgument &out, const TrayPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &in, TrayPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &out, const TrayToolTip &tip);
const QDBusArgument &operator>>(const QDBusArgument &in, TrayToolTip &tip);
QDBusArgument &operator<<(QDBusArgument &out, const MenuLayout &item);
const QDBusArgument &operator>>(const QDBusArgument &in, MenuLayout &item);
QDBusArgument &operator<<(QDBusArgument &out, const MenuItemProperties &item);
const QDBusArgument &operator>>(const QDBusArgument &in, MenuItemProperties &item);
QDBusArgument &operator<<(QDBusArgument &out, const MenuItemRemovals &item);
const QDBusArgument &operator>>(const QDBusArgument &in, MenuItemRemovals &item);
QDBusArgument &operator<<(QDBusArgument &out, const MenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &in, MenuEvent &event);

// Registers every shape above with Qt DBus; safe to call more than once.
void registerTrayTypes();
