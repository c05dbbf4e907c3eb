#pragma once

#include <QString>

// How the desktop knows this app: one reverse-DNS id names the launcher entry, the icon, the
// window's app id and the name the app holds on the session bus.
namespace desktop {
QString appId();
// The bus path of the app's own object, made from the id as the freedesktop rules ask.
QString objectPath();
} // namespace desktop
