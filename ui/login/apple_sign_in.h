#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <stdexcept>

// What the platform's Sign in with Apple hands back; the app uses only the identity token.
struct AppleCredential
{
    QString identityToken; // empty when the platform gave none
};

// The user cancelled, or the platform refused the authorisation: not worth a message.
class AppleAuthorizationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The platform's Sign in with Apple service.
class AppleSignIn
{
public:
    virtual ~AppleSignIn() = default;
    virtual QCoro::Task<AppleCredential> authorize(QStringList scopes) = 0;
    // Whether this platform can sign in with Apple at all; the screen offers it only then.
    virtual bool available() const { return true; }

    // The service the sign-in screen uses (the desktop one unless another was installed).
    static AppleSignIn *current();
    static void install(AppleSignIn *service);
};

// A desktop has no Sign in with Apple service: every request fails, and not as a cancellation.
class DesktopAppleSignIn final : public AppleSignIn
{
public:
    QCoro::Task<AppleCredential> authorize(QStringList scopes) override;
    bool available() const override { return false; }
};
