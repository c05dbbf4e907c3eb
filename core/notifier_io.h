#pragma once

#include "notifier.h"

class MethodChannel;

// The notifier that talks to the native side over the push channel.
class _IoNotifier final : public Notifier
{
    Q_OBJECT
public:
    explicit _IoNotifier(MethodChannel &channel, QObject *parent = nullptr);

    QCoro::Task<void> requestPermission() override;
    void show(std::optional<QString> body, std::optional<QString> conversationId, std::optional<QString> title) override;
    void badge(int count) override;

private:
    MethodChannel &channel;
};
