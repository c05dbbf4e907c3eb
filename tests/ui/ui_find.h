#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>

// Finds an object by name under `root`, through object children, visual children and the
// content of popups (which hang in the window's overlay, not under their owner).
inline QObject *findUnder(QObject *root, const QString &name)
{
    QList<QObject *> pending{root};
    QSet<QObject *> seen;
    while (!pending.isEmpty()) {
        QObject *o = pending.takeFirst();
        if (!o || seen.contains(o))
            continue;
        seen.insert(o);
        if (o != root && o->objectName() == name)
            return o;
        pending.append(o->children());
        if (auto *item = qobject_cast<QQuickItem *>(o)) {
            for (QQuickItem *child : item->childItems())
                pending.append(child);
        }
        if (o->inherits("QQuickPopup"))
            pending.append(o->property("contentItem").value<QQuickItem *>());
    }
    return nullptr;
}

inline QQuickItem *itemUnder(QObject *root, const QString &name)
{
    return qobject_cast<QQuickItem *>(findUnder(root, name));
}
