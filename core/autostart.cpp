/*
 * Turns starting at log-in on and off by writing or deleting one desktop entry, and reads that
 * file back to tell the present state. Nothing is cached, so isEnabled() also sees what the
 * desktop's settings changed in the file. setEnabled(true) replaces the whole entry, which drops
 * an off switch the desktop had put there. execValue() prepares the program path for the Exec
 * line.
 */
#include "autostart.h"

#include "desktop_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

Autostart::Autostart(QString p) : program(std::move(p)) {}

QString Autostart::folder()
{
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = QDir::isAbsolutePath(configured) ? configured : QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/autostart"));
}

QString Autostart::entryPath() const { return folder() + QLatin1Char('/') + desktop::appId() + QStringLiteral(".desktop"); }

bool Autostart::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    bool inMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Each group header decides anew, so a Hidden key in a later group does not switch the
            // entry off.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // The desktop's settings switch an entry off without removing it.
        if ((key == QLatin1String("Hidden") && value == QLatin1String("true"))
            || (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")))
            return false;
    }
    return true;
}

bool Autostart::setEnabled(bool on)
{
    const QString path = entryPath();
    // Switching off succeeds when there is no entry to remove.
    if (!on)
        return !QFileInfo::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(folder()))
        return false;
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves the earlier entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=TolVan\n"
        << "Comment=Answer your customers' WhatsApp messages, bookings and calls\n"
        << "Exec=" << execValue(program) << '\n'
        << "Icon=" << desktop::appId() << '\n'
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
    // The stream buffers its text, which must reach the file before commit() or the entry would be
    // saved without it.
    out.flush();
    return file.commit();
}

QString Autostart::execValue(const QString &path)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty path is quoted as well, so it stays an argument, "", where nothing would be left
    // otherwise.
    bool quote = path.isEmpty();
    for (const QChar c : path)
        quote = quote || reserved.contains(c);
    QString arg;
    if (quote) {
        arg = QStringLiteral("\"");
        for (const QChar c : path) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                arg += QLatin1Char('\\');
            arg += c;
        }
        arg += QLatin1Char('"');
    } else {
        arg = path;
    }
    // A lone % would be read as a field code.
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The value is a desktop-file string: its own backslashes and line breaks are escaped once more.
    QString value;
    // This pass must follow the quoting, because it also doubles the backslashes added there. The
    // path /opt/a$b first becomes "/opt/a\$b" and then "/opt/a\\$b", quotes included.
    for (const QChar c : arg) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else
            value += c;
    }
    return value;
}
