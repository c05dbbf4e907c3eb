/*
 * Signs a staff member in by password, by a code sent to them or by a provider's identity token.
 * Each way posts its fields without credentials and hands the answer to _completeSignIn, which
 * checks it, sets token and staff, announces them and then stores them. requestOtp only asks for a
 * code to be sent and changes no session state; signInWithOtp later exchanges that code for a
 * session.
 */
#include "api_client.h"

#include "json.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApi)

QCoro::Task<void> ApiClient::signIn(QString identifier, QString password)
{
    const json::Fields body{
        {QStringLiteral("email"), identifier},
        {QStringLiteral("password"), password},
    };
    // Auth::None keeps a token or workspace left from an earlier session out of the sign-in
    // request.
    Answer answer = co_await _send("POST", QStringLiteral("/api/auth/admin-login"), body, Auth::None);
    co_await _completeSignIn(std::move(answer), false, QStringLiteral("Could not sign in"));
}

QCoro::Task<void> ApiClient::requestOtp(QString identifier, bool byWhatsApp)
{
    const json::Fields body{
        {QStringLiteral("identifier"), identifier},
        {QStringLiteral("channel"), byWhatsApp ? QStringLiteral("whatsapp") : QStringLiteral("email")},
    };
    const Answer answer = co_await _send("POST", QStringLiteral("/api/auth/staff-otp"), body, Auth::None);
    if (answer.status >= 400)
        throw ApiException(errorText(answer.body, QStringLiteral("The code could not be sent")));
}

QCoro::Task<void> ApiClient::signInWithOtp(QString identifier, QString code)
{
    const json::Fields body{
        {QStringLiteral("identifier"), identifier},
        {QStringLiteral("otp"), code},
    };
    Answer answer = co_await _send("POST", QStringLiteral("/api/auth/staff-verify-otp"), body, Auth::None);
    co_await _completeSignIn(std::move(answer), true, QStringLiteral("That code is not valid"));
}

QCoro::Task<void> ApiClient::signInWithProvider(QString idToken)
{
    const json::Fields body{
        {QStringLiteral("provider"), QStringLiteral("apple")},
        {QStringLiteral("idToken"), idToken},
    };
    Answer answer = co_await _send("POST", QStringLiteral("/api/auth/provider-login"), body, Auth::None);
    co_await _completeSignIn(std::move(answer), false, QStringLiteral("Could not sign in"));
}

QCoro::Task<void> ApiClient::_completeSignIn(Answer answer, bool lenient, QString fallback)
{
    // The body is read before the status is judged, because a refusal carries its message there.
    // In strict mode an error page that is not JSON therefore ends in FormatError, not in the
    // fallback text; lenient mode leaves such a body to json::_decode.
    QJsonObject object;
    if (lenient) {
        object = json::_decode(answer.body);
    } else {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
        if (error.error != QJsonParseError::NoError)
            throw FormatError("sign-in answer is not JSON: " + error.errorString().toStdString());
        if (!doc.isObject())
            throw FormatError("sign-in answer is not a JSON object");
        object = doc.object();
    }
    // Only 200 counts as signed in; even a 201 with a token throws.
    if (answer.status != 200) {
        const QJsonValue error = object.value(QLatin1String("error"));
        throw ApiException(error.isNull() || error.isUndefined() ? fallback : json::textOf(error));
    }
    const QJsonValue tokenValue = object.value(QLatin1String("token"));
    if (tokenValue.isNull() || tokenValue.isUndefined())
        throw ApiException(QStringLiteral("The server did not return a session"));
    if (!tokenValue.isString())
        throw FormatError("\"token\" is not a text");
    const QJsonValue staffValue = object.value(QLatin1String("staff"));
    if (!staffValue.isObject())
        throw FormatError("\"staff\" is not an object");
    // Read everything before assigning anything: a failed sign-in leaves no token behind.
    const Staff newStaff = Staff::fromJson(staffValue.toObject());
    const QString newToken = tokenValue.toString();

    token = newToken;
    staff = newStaff;
    // Announced before the token is written, so listeners need not wait for the secret store.
    emit credentialsChanged();
    QPointer self(this);
    const bool kept = co_await secrets->write(tokenKey, newToken);
    // The object may be gone after the wait, and _cacheStaff below needs its preferences.
    if (!self)
        co_return;
    // A failed write does not undo the sign-in: the session goes on in memory, and the staff
    // record is still stored.
    if (!kept)
        qCInfo(lcApi) << "no secure store: this session will not be kept after the app closes";
    _cacheStaff(staffValue.toObject());
}
