/*
 * Hands out the installed sign-in service, which is not owned here, or a shared desktop one when
 * none is installed.
 */
#include "login/apple_sign_in.h"

static AppleSignIn *installed = nullptr;

AppleSignIn *AppleSignIn::current()
{
    static DesktopAppleSignIn desktop;
    return installed ? installed : &desktop;
}

void AppleSignIn::install(AppleSignIn *service) { installed = service; }

QCoro::Task<AppleCredential> DesktopAppleSignIn::authorize(QStringList)
{
    // The co_return below makes this a coroutine, so the exception surfaces when the task is
    // awaited.
    throw std::runtime_error("Sign in with Apple is not available on this desktop");
    co_return {};
}
