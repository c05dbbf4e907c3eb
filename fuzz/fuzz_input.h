// Shared by the record targets: the input as JSON records, and a reader run where only a
// FormatError may come out of it (anything else escapes and stops the fuzzer).
#pragma once

#include "errors.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringView>
#include <cstdlib>

namespace fuzzinput {

// The document's object, or each object of a document that is a list; the first one stands in
// for a whole answer as well.
inline QList<QJsonObject> objectsOf(const unsigned char *data, unsigned long size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    QList<QJsonObject> out;
    if (doc.isObject())
        out << doc.object();
    for (const QJsonValue &v : doc.array())
        if (v.isObject())
            out << v.toObject();
    return out;
}

// A text read with the tolerant text reader: broken UTF-16 must have been mended.
inline void mustBeClean(const QString &text)
{
    if (!QStringView(text).isValidUtf16())
        std::abort();
}

template<typename Read>
void tolerant(Read read)
{
    try {
        read();
    } catch (const FormatError &) {
    }
}

} // namespace fuzzinput
