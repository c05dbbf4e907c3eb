#pragma once

#include "models/conversation.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The inbox's own rules, kept free of any window so they can be tested on their own.
namespace inbox {

enum class Sort { Recent, Waiting };

// The tile's time stamp: the time on the same day, the weekday within the last six whole days,
// day and month before that.
QString stamp(const std::optional<QDateTime> &time, const QDateTime &now);

// "Good morning" before 12, "Good afternoon" until 17, "Good evening" after.
QString greeting(int hour);
// The greeting with the first word of the staff member's name, when there is one.
QString greetingFor(int hour, const QString &staffName);

// Counters: the tile pill stops at "99+", the bottom bar at "99".
QString unreadPill(int count);
QString bottomBarCount(int count);

bool passesFilter(const Conversation &c, const QString &filter);
// `query` as typed (not trimmed): name, phone or preview contains it.
bool matchesQuery(const Conversation &c, const QString &query);
// "Waiting longest first": unread before read; among unread the older first, among read the
// newer first; a missing time makes two rows equal.
bool waitingBefore(const Conversation &a, const Conversation &b);

// Every decimal digit of the text, in order.
QString digits(const QString &text);
// The first conversation whose number has the same digits as `phone`.
std::optional<Conversation> threadFor(const QList<Conversation> &conversations, const QString &phone);

} // namespace inbox
