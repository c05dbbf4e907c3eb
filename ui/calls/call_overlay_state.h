#pragma once

#include "call_service.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <chrono>

// What the call screen shows of the call service, and what its buttons and keys do. It holds no
// state of the call itself; a one-second tick moves the clock of an active call.
class CallOverlayState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CallService *calls READ getCalls WRITE setCalls NOTIFY changed)
    Q_PROPERTY(bool shown READ isShown NOTIFY changed)
    Q_PROPERTY(QString stage READ stage NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString from READ from NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool muted READ isMuted NOTIFY changed)
    Q_PROPERTY(bool speakerOn READ isSpeakerOn NOTIFY changed)
    Q_PROPERTY(bool endable READ isEndable NOTIFY changed)
public:
    static constexpr int tickMs = 1000;

    explicit CallOverlayState(QObject *parent = nullptr);

    CallService *getCalls() const { return calls; }
    void setCalls(CallService *calls);

    bool isShown() const;
    // "idle", "ringing", "connecting", "active" or "ending".
    QString stage() const;
    QString name() const;
    QString from() const;
    QString statusText() const;
    bool isMuted() const { return calls && calls->isMuted(); }
    bool isSpeakerOn() const { return calls && calls->isSpeakerOn(); }
    // Whether "End" still has something to end.
    bool isEndable() const;

    // Whole minutes (at least two digits), a colon and two digits of seconds: "00:09", "75:03".
    static QString clock(std::chrono::milliseconds elapsed);

    // Each one acts only in the state it belongs to, decided when it runs.
    Q_INVOKABLE void answer();
    Q_INVOKABLE void decline();
    Q_INVOKABLE void end();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleSpeaker();

signals:
    void changed();

private:
    CallService::CallState state() const { return calls ? calls->getState() : CallService::CallState::Idle; }

    QPointer<CallService> calls;
    QTimer tick;
};
