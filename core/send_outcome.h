#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// What became of one send, for the composer to show.
struct SendOutcome
{
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(bool ok READ ok)
public:
    enum Kind {
        Sent,    // the service took it (also when only the refresh after it failed)
        Queued,  // kept in the outbox; it goes at the next flush
        Failed,  // not sent; `text` says why
        Busy,    // another send or a flush is running; nothing was sent
        Skipped, // nothing to send: no open conversation, or an empty text
    };
    Q_ENUM(Kind)

    Kind kind = Skipped;
    QString text;

    bool ok() const { return kind == Sent || kind == Queued; }
    bool operator==(const SendOutcome &) const = default;
};

Q_DECLARE_METATYPE(SendOutcome)
