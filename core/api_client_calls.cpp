/*
 * Sends call actions and device registrations to the service and turns refusals into exceptions.
 * Answering, rejecting and terminating differ only in the body they build; _callAction posts it
 * and judges the status for all three. Device registration makes its own request and status check,
 * and unregistering does not look at the status.
 */
#include "api_client.h"

QCoro::Task<void> ApiClient::_callAction(QString callId, json::Fields body)
{
    const Answer answer = co_await _send("POST", QStringLiteral("/api/calls/") + enc(callId), body);
    // Tested before the general check, since 401 is also at least 400 and would otherwise surface
    // as a plain ApiException.
    if (answer.status == 401)
        throw SessionExpired();
    if (answer.status >= 400)
        throw ApiException(errorText(answer.body, QStringLiteral("That call could not be answered")));
}

QCoro::Task<void> ApiClient::answerCall(QString callId, QString sdp)
{
    // Unlike reject and terminate, answering also carries the caller-supplied sdp text next to the
    // action.
    json::Fields body;
    body.append({QStringLiteral("action"), QStringLiteral("answer")});
    body.append({QStringLiteral("sdp"), sdp});
    co_await _callAction(callId, body);
}

QCoro::Task<void> ApiClient::rejectCall(QString callId)
{
    json::Fields body;
    body.append({QStringLiteral("action"), QStringLiteral("reject")});
    co_await _callAction(callId, body);
}

QCoro::Task<void> ApiClient::terminateCall(QString callId)
{
    json::Fields body;
    body.append({QStringLiteral("action"), QStringLiteral("terminate")});
    co_await _callAction(callId, body);
}

QCoro::Task<void> ApiClient::registerDevice(QString kind, QString token)
{
    json::Fields body;
    body.append({QStringLiteral("token"), token});
    body.append({QStringLiteral("platform"), QStringLiteral("IOS")});
    body.append({QStringLiteral("kind"), kind});
    const Answer answer = co_await _send("POST", QStringLiteral("/api/notifications/devices"), body);
    if (answer.status == 401)
        throw SessionExpired();
    if (answer.status >= 400)
        throw ApiException(QStringLiteral("This device could not be registered for notifications"));
}

// An error status still completes normally here; only an exception thrown by the request itself
// reaches the caller.
QCoro::Task<void> ApiClient::unregisterDevice(QString token)
{
    // The token goes into the query encoded: a "&" or "#" in it must not cut the address short.
    co_await _send("DELETE", QStringLiteral("/api/notifications/devices?token=") + enc(token));
}
