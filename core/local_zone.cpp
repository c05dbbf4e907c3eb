#include "local_zone.h"

#include <QFileInfo>
#include <QTimeZone>
#include <QtGlobal>
#include <ctime>

void pinLocalTimeZone()
{
    // A zone the user chose stays as it is.
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    // The system zone by its name, so that Qt and ICU read the same zone the C library does.
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty() || id.contains("..") || !QFileInfo::exists(QStringLiteral("/usr/share/zoneinfo/") + QString::fromLatin1(id)))
        return;
    qputenv("TZ", id);
    tzset();
}
