#pragma once

#include "attachments.h"

#include <QCoro/QCoroTask>
#include <QString>

class ChatStore;

// What became of one send, as the composer shows it.
struct SendReport
{
    enum Kind { Sent, Queued, Failed, Busy, Skipped };
    Kind kind = Skipped;
    QString text;
    bool ok() const { return kind == Sent || kind == Queued; }
};

// The composer's only way into the chat store's sends.
namespace chatsends {
QCoro::Task<SendReport> text(ChatStore *store, QString text);
QCoro::Task<SendReport> file(ChatStore *store, PickedFile file, QString type);
QCoro::Task<SendReport> location(ChatStore *store, double latitude, double longitude);
} // namespace chatsends
