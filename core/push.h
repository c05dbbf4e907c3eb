#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <optional>

class ApiClient;
class CallService;
class MethodChannel;

// Push registration of one signed-in session: the device's alert and VoIP tokens, incoming-call
// pushes and the actions taken on the system call screen, all over the push channel.
class Push : public QObject
{
    Q_OBJECT
public:
    Push(ApiClient *api, CallService *calls, MethodChannel &channel, QObject *parent = nullptr);
    Push(ApiClient *api, CallService *calls, QObject *parent = nullptr);
    ~Push() override;

    QCoro::Task<void> start();
    // Unregisters both tokens and takes the handler off the channel.
    QCoro::Task<void> stop();

    QCoro::Task<QVariant> _handle(QString method, QVariant argument);
    QCoro::Task<void> _register(std::optional<QString> token, QString kind);
    QCoro::Task<void> _callAction(QString action);

    std::optional<QString> alertToken;
    std::optional<QString> voipToken;

signals:
    // The native side asks to show a conversation (a notification was tapped).
    void openConversation(QString conversationId);

private:
    static QCoro::Task<QVariant> dispatchTo(QPointer<Push> target, QString method, QVariant argument);
    void removeHandler();

    QPointer<ApiClient> api;
    QPointer<CallService> calls;
    MethodChannel &channel;
};
