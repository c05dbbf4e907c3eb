#pragma once

#include "call_service.h"
#include "webrtc/gst_ring_tone.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QWindow>

class MethodChannel;

// Makes a ringing call noticed on a desktop where the window may be behind others: the window
// comes forward and is marked urgent, a notification with "Answer" and "Decline" is shown, and
// the ring tone plays. All of it stops the moment the call leaves ringing.
class CallAlert : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CallService *calls READ getCalls WRITE setCalls NOTIFY changed)
    Q_PROPERTY(QWindow *window READ getWindow WRITE setWindow NOTIFY changed)
    Q_PROPERTY(bool alerting READ isAlerting NOTIFY changed)
public:
    // The channel of the application root, or the app's push channel without one.
    explicit CallAlert(QObject *parent = nullptr);
    CallAlert(MethodChannel &channel, webrtc::GstAudioSettings audio, QObject *parent = nullptr);
    ~CallAlert() override;

    CallService *getCalls() const { return calls; }
    void setCalls(CallService *calls);
    QWindow *getWindow() const { return window; }
    void setWindow(QWindow *window);
    bool isAlerting() const { return !alertedCall.isEmpty(); }
    bool tonePlaying() const { return tone.playing(); }

signals:
    void changed();

private:
    void follow();
    void begin();
    void finish();

    MethodChannel &channel;
    webrtc::GstRingTone tone;
    QPointer<CallService> calls;
    QPointer<QWindow> window;
    // The call that rings now; empty while nothing rings.
    QString alertedCall;
};
