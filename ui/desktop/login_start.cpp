#include "desktop/login_start.h"

#include "autostart.h"
#include "kit/toaster.h"

#include <QCoreApplication>

LoginStart *LoginStart::create(QQmlEngine *engine, QJSEngine *)
{
    return new LoginStart(engine);
}

bool LoginStart::enabled() const { return Autostart(QCoreApplication::applicationFilePath()).isEnabled(); }

void LoginStart::setEnabled(bool on)
{
    if (!Autostart(QCoreApplication::applicationFilePath()).setEnabled(on))
        notify(failure, Tones::Danger);
    // Either way the switch shows what is on disk now.
    emit changed();
}
