#pragma once

class InboxApp;
class Preferences;
class QQuickWindow;
class QQmlEngine;
class QString;

// What the app and the interface tests do before loading the frame: the style, the fonts, the
// theme following the root's appearance, the image cache, and the root behind `App`.
// An empty cache directory means the app's cache location.
void prepareInterface(QQmlEngine &engine, InboxApp &root, const QString &imageCacheDir);

// The frame's address inside the module.
extern const char *const mainQmlUrl;

// Gives the window the size it had last time and keeps the size it is given from now on.
void rememberWindowSize(QQuickWindow &window, Preferences &preferences);
