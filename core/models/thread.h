#pragma once

#include "conversation.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// Pure functions on the thread answer ("conversation" with "messages" and "notes", "session",
// "tail"), shared by ApiClient, the benchmarks and the fuzz targets.
namespace chat {

// Milliseconds since the epoch of an ISO-8601 time as `json::_date` reads it, without the
// conversion to local time; none when it does not parse.
std::optional<qint64> epochMsOf(const QJsonValue &value);

// The newest parsable "createdAt" of the cached messages in UTC, as
// YYYY-MM-DDTHH:MM:SS.mmm[uuu]Z; none when nothing in the cache gives one.
std::optional<QString> _newestMessageAt(const std::optional<QJsonObject> &cached);

// The fresh answer with its messages replaced by the cached and fresh ones merged by id (the
// fresh copy wins) and sorted by time.
QJsonObject _mergeThread(const QJsonObject &cached, const QJsonObject &fresh);

// Reads a thread answer. Throws FormatError when "conversation" or a record in it has a wrong type.
ConversationDetail _detailFrom(const QJsonObject &answer);

} // namespace chat
