#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class TolvanService;
class FarEnd;

// The customers' side of WhatsApp calls: each ringing call has an offer, made by a real WebRTC
// peer playing a tone (or given by a test), and ends through "answer", "reject", "terminate",
// the customer hanging up, or nobody answering.
class CallDesk : public QObject
{
    Q_OBJECT
public:
    enum class Status { Offering, Ringing, Answered, Rejected, Terminated, Ended, Missed };
    Q_ENUM(Status)

    struct Call
    {
        QString id;
        QString workspace;
        QString customerName;
        QString from;
        QString offer;
        QString answerSdp;
        Status status = Status::Ringing;
        std::shared_ptr<FarEnd> peer;
        // The far end's packet counts when its media stopped.
        qint64 sent = 0;
        qint64 received = 0;
    };

    explicit CallDesk(TolvanService *service);
    ~CallDesk() override;

    // A customer calls: a far-end peer makes the offer; the "call" event goes out once it is ready.
    QString ring(const QString &customerName, const QString &from, const QString &workspace = QStringLiteral("desert-rose"));
    // A ringing call with a given offer and no media behind it.
    QString addCall(const QString &offer, const QString &customerName, const QString &from,
                    const QString &workspace = QStringLiteral("desert-rose"));
    // The customer hangs up (ringing or in the call).
    void customerHangsUp(const QString &callId);

    std::optional<Call> call(const QString &callId) const;
    // Packets the far end of a call sent and received so far.
    qint64 packetsSent(const QString &callId) const;
    qint64 packetsReceived(const QString &callId) const;
    // Whether the far end of a call reached "connected".
    bool peerConnected(const QString &callId) const;

    // How many calls have their far-end media still running (tests check the teardown).
    int runningPeers() const;

    // The GStreamer source of the customer's voice.
    QString toneSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440");
    // A call nobody answers ends on the customer's side after this long.
    int missedAfterMs = 60000;

signals:
    // A realtime event for the staff of `workspace`.
    void event(const QString &type, const QJsonObject &data, const QString &workspace);
    // A ringing call's offer is ready (or its peer failed: `ok` false).
    void offered(const QString &callId, bool ok);

private:
    friend void registerCallRoutes(TolvanService &service);
    void announce(const QString &callId);
    void answered(const QString &callId);
    void finish(const QString &callId, Status status, bool tellStaff);

    TolvanService *service;
    QHash<QString, Call> calls;
};
