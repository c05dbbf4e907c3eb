/*
 * Takes file uploads into the media table and serves them back by id. An upload's Content-Type
 * yields the boundary, the boundary cuts the body into parts, and the first part whose field is
 * "file" becomes a row. The answer is a URL that the GET route resolves. Both handlers hold a
 * plain pointer to the service, so it must outlive its routes, and they expect the media table to
 * exist already.
 */
#include "service.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>

namespace {

struct FilePart
{
    QString fieldName;
    QString fileName;
    QByteArray contentType;
    QByteArray bytes;
};

// The parameter name is matched in lower case, but the value is cut from the untouched text, since
// a boundary is case-sensitive: boundary="aB1" gives aB1. An empty result means there was none,
// which the upload route answers with 400.
QByteArray boundaryOf(const QByteArray &contentType)
{
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("boundary="))
            return p.mid(9).replace('"', "");
    }
    return {};
}

QString paramOf(const QByteArray &disposition, const QByteArray &name)
{
    const QRegularExpression re(QStringLiteral("%1=\"([^\"]*)\"").arg(QString::fromLatin1(name)));
    const auto m = re.match(QString::fromUtf8(disposition));
    return m.hasMatch() ? m.captured(1) : QString();
}

// At the top of each round pos stands on a delimiter. A part cut short, without the blank line
// after its headers or a delimiter after its data, ends the walk and is not returned; the parts
// before it are.
QList<FilePart> parseMultipart(const QByteArray &body, const QByteArray &boundary)
{
    QList<FilePart> parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes straight after the delimiter mark the end of the whole body.
        if (body.mid(pos, 2) == "--")
            break;
        pos = body.indexOf("\r\n", pos);
        if (pos < 0)
            break;
        pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            break;
        FilePart part;
        for (const QByteArray &line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const qsizetype colon = l.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.fieldName = paramOf(value, "name");
                part.fileName = paramOf(value, "filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype dataStart = headerEnd + 4;
        // The line break before a delimiter belongs to the delimiter, so searching for both
        // together keeps it out of the file's bytes; next + 2 then steps over it to the dashes.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0)
            break;
        part.bytes = body.mid(dataStart, next - dataStart);
        parts.append(part);
        pos = next + 2;
    }
    return parts;
}

} // namespace

void registerMediaRoutes(TolvanService &service)
{
    TolvanService *s = &service;

    s->route("POST", QStringLiteral("/api/media/upload"), [s](const ServiceRequest &r, const auto &) {
        if (!s->caller(r))
            return ServiceResponse::error(401, QStringLiteral("Sign in again"));
        const QByteArray boundary = boundaryOf(r.header("content-type"));
        if (boundary.isEmpty())
            return ServiceResponse::error(400, QStringLiteral("Send the file as multipart form data"));
        for (const FilePart &part : parseMultipart(r.body, boundary)) {
            if (part.fieldName != QLatin1String("file"))
                continue;
            if (part.bytes.isEmpty())
                return ServiceResponse::error(400, QStringLiteral("The file is empty"));
            const QString id = QUuid::createUuid().toString(QUuid::Id128);
            QString name = part.fileName;
            // Leaves one plain path segment for the URL: "my photo.jpg" becomes my_photo.jpg.
            name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
            if (name.isEmpty())
                name = QStringLiteral("file");
            QSqlQuery q(s->db);
            q.prepare(QStringLiteral("INSERT INTO media(id, name, mime, bytes) VALUES(?, ?, ?, ?)"));
            q.addBindValue(id);
            q.addBindValue(name);
            q.addBindValue(QString::fromLatin1(part.contentType.isEmpty() ? "application/octet-stream" : part.contentType));
            q.addBindValue(part.bytes);
            q.exec();
            return ServiceResponse::json(QJsonObject{{QStringLiteral("url"), QStringLiteral("/media/%1/%2").arg(id, name)}});
        }
        return ServiceResponse::error(400, QStringLiteral("No file part named \"file\""));
    });

    // Only the id picks the row; the name in the URL is not compared.
    s->route("GET", QStringLiteral("/media/:id/:name"), [s](const ServiceRequest &, const TolvanService::Captures &c) {
        QSqlQuery q(s->db);
        q.prepare(QStringLiteral("SELECT mime, bytes FROM media WHERE id = ?"));
        q.addBindValue(c.at(0));
        if (!q.exec() || !q.next())
            return ServiceResponse::error(404, QStringLiteral("Not found"));
        return ServiceResponse{200, q.value(1).toByteArray(), q.value(0).toString().toLatin1()};
    });
}
