#pragma once

#include "app_setup.h"
#include "inbox_app.h"
#include "service_fixture.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The whole frame offscreen: the stand-in service on loopback, the application root on it, and
// Main.qml loaded as the app loads it.
struct UiFixture
{
    explicit UiFixture(ServiceOptions options = {}, QString build = QStringLiteral("100"));
    ~UiFixture();

    // Loads the frame and starts the root.
    QQuickWindow *open();
    // Another start of the app on the same stores (the next launch).
    void restart();

    QQuickItem *find(const QString &objectName) const;
    // Every visible item named `objectName`, in the order the visual tree draws them.
    QList<QQuickItem *> findAll(const QString &objectName) const;
    // The top-level screen now shown ("splash", "upgrade", "login", "shell", ...).
    QString screenName() const;
    void click(QQuickItem *item);
    void typeInto(QQuickItem *input, const QString &text);
    // Types into whatever has the focus, one key at a time (ASCII).
    void typeText(const QString &text);
    // Loads the frame at `size`, waits for the sign-in screen and signs in through the root as the
    // sign-in screen would; false when a step did not come.
    bool signIn(QSize size, const QString &who = QStringLiteral("agent@tolvan.demo"));

    ServiceFixture f;
    InboxApp::Environment env;
    QTemporaryDir imageCache;
    std::unique_ptr<InboxApp> root;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
};
