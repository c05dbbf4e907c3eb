/*
 * Runs the sign-in screen: checks and normalises the identifier, then signs in by password, by
 * one-time code or through Apple. Password and code requests go through _run, which sets the busy
 * state, and runTask, which awaits the chosen action, turns exceptions into error text and clears
 * busy. Apple sign-in has its own pair of methods because it ends differently. An action may
 * outlive the form, so the coroutines check a QPointer after awaiting before they touch members or
 * emit.
 */
#include "login/login_form.h"

#include "api_client.h"
#include "app_bridge.h"
#include "login/apple_sign_in.h"
#include "errors.h"
#include "inbox_app.h"
#include "person_text.h"
#include "task.h"

#include <QRegularExpression>

namespace {
const QString somethingWrong = QStringLiteral("Something went wrong. Try again.");

// Counts ASCII digits only; digits of other scripts count as none, in line with _looksLikePhone.
int digitCount(const QString &text)
{
    int n = 0;
    for (const QChar c : text)
        n += (c >= u'0' && c <= u'9') ? 1 : 0;
    return n;
}

QString digitsOf(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            out.append(c);
    return out;
}
} // namespace

LoginForm::LoginForm(QObject *parent) : QObject(parent) {}

void LoginForm::setApi(ApiClient *a) { api = a; }

// A client given to setApi wins. The QPointer turns null when that client is destroyed, and the
// app root's client is used again. The result can be null, which the actions turn into an
// exception.
ApiClient *LoginForm::client() const
{
    if (api)
        return api;
    InboxApp *root = AppBridge::currentRoot();
    return root ? root->api() : nullptr;
}

bool LoginForm::_looksLikePhone(const QString &identifier)
{
    // Only ASCII digits count as phone digits; "\s" matches any white space.
    static const QRegularExpression phone(QStringLiteral("^[0-9\\s()-]{6,}$"));
    // A leading plus is enough to be treated as a phone number, whatever follows; the digit count
    // in _identifierLooksValid rejects the bad ones.
    const QString t = identifier.trimmed();
    return t.startsWith(QLatin1Char('+')) || phone.match(t).hasMatch();
}

bool LoginForm::_identifierLooksValid(const QString &identifier)
{
    // Needs text on both sides of a single @, no white space, and at least two characters after a
    // dot in the domain.
    static const QRegularExpression email(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]{2,}$"));
    const QString t = identifier.trimmed();
    if (t.isEmpty())
        return false;
    // The international prefix is not part of the number, so "00" does not count as two digits.
    if (_looksLikePhone(t))
        return digitCount(personText::withPlusPrefix(t)) >= 8;
    return email.match(t).hasMatch();
}

QString LoginForm::_normalizedIdentifier(const QString &identifier)
{
    const QString t = identifier.trimmed();
    if (t.isEmpty() || !_looksLikePhone(t))
        return t;
    const QString prefixed = personText::withPlusPrefix(t);
    const QString digits = digitsOf(prefixed);
    // A number with a plus must leave before the eight-digit rule, or one with its own country
    // code could get +968 in front.
    if (prefixed.startsWith(QLatin1Char('+')))
        return QLatin1Char('+') + digits;
    // Eight bare digits are taken as a local number: 9123 4567 becomes +96891234567. Any other
    // length only gains the plus, so 96891234567 becomes +96891234567.
    if (digits.size() == 8)
        return QStringLiteral("+968") + digits;
    return QLatin1Char('+') + digits;
}

bool LoginForm::appleAvailable() const { return AppleSignIn::current()->available(); }

void LoginForm::setIdentifier(const QString &text)
{
    if (text == identifierText)
        return;
    identifierText = text;
    // While the message shows, it follows the text, so it goes as soon as the text is valid.
    if (!identifierErrorText.isEmpty())
        _validateIdentifier();
    emit changed();
}

void LoginForm::setPassword(const QString &text)
{
    if (text == passwordText)
        return;
    passwordText = text;
    emit changed();
}

void LoginForm::setCode(const QString &text)
{
    if (text == codeText)
        return;
    codeText = text;
    emit changed();
    // The sixth character submits the code without a button press. Spaces around a pasted code do
    // not count, and while a request runs _run drops the call.
    if (currentMethod == Code && sent && codeText.trimmed().size() == 6)
        _signInWithCode();
}

void LoginForm::setRemember(bool on)
{
    if (on == rememberValue)
        return;
    rememberValue = on;
    emit changed();
}

void LoginForm::setObscure(bool on)
{
    if (on == obscured)
        return;
    obscured = on;
    emit changed();
}

QString LoginForm::mainLabel() const
{
    if (currentMethod == Password)
        return QStringLiteral("Sign in");
    return sent ? QStringLiteral("Verify code") : QStringLiteral("Send me a code");
}

// Must branch the same way as mainLabel, so that the button does what it says.
void LoginForm::submit()
{
    if (currentMethod == Password)
        _signInWithPassword();
    else if (!sent)
        _sendCode();
    else
        _signInWithCode();
}

// In code mode this requests a code even if one was already sent, where submit() would verify it.
void LoginForm::submitIdentifier()
{
    if (currentMethod == Password)
        _signInWithPassword();
    else
        _sendCode();
}

// Blank text clears the message instead of raising one. The signal goes out only when the message
// changes.
void LoginForm::_validateIdentifier()
{
    const QString t = identifierText.trimmed();
    QString message;
    if (!t.isEmpty() && !_identifierLooksValid(t)) {
        message = _looksLikePhone(t) ? QStringLiteral("Enter a valid phone number (e.g. ") + phoneExample + QLatin1Char(')')
                                     : QStringLiteral("That does not look like an email address");
    }
    if (message == identifierErrorText)
        return;
    identifierErrorText = message;
    emit changed();
}

void LoginForm::_run(Action action)
{
    if (isBusy)
        return;
    emit dropFocus();
    // Busy must be set before runTask is called: a QCoro task starts running at once, and an
    // action that returns without suspending clears busy before the call comes back.
    isBusy = true;
    errorText.clear();
    infoText.clear();
    emit changed();
    fireAndForget(runTask(action), "sign-in request");
}

QCoro::Task<void> LoginForm::runTask(Action action)
{
    // The form can be destroyed while the action is suspended; the pointer is then null and no
    // member may be touched.
    QPointer self(this);
    QString failure;
    try {
        co_await (this->*action)();
    } catch (const ApiException &e) {
        // The client's own message is shown as it is; other exceptions get the general text.
        failure = e.message;
    } catch (...) {
        failure = somethingWrong;
    }
    if (!self)
        co_return;
    // An error that the action set itself, such as a missing password, stays because failure is
    // then empty.
    if (!failure.isEmpty())
        errorText = failure;
    isBusy = false;
    emit changed();
}

void LoginForm::_signInWithPassword() { _run(&LoginForm::passwordAction); }

QCoro::Task<void> LoginForm::passwordAction()
{
    if (!identifierLooksValid()) {
        // An early return counts as a normal end: runTask clears busy and the reason shows beside
        // the field.
        _validateIdentifier();
        co_return;
    }
    // Spaces count as content: a password is never trimmed.
    if (passwordText.isEmpty()) {
        errorText = QStringLiteral("Enter your password");
        co_return;
    }
    QPointer self(this);
    ApiClient *a = client();
    if (!a)
        throw std::runtime_error("no service client");
    // Read before the await, so the choice made at the time of the request counts even if the box
    // is changed meanwhile.
    const bool keep = rememberValue;
    co_await a->signIn(normalizedIdentifier(), passwordText);
    // forgetOnClose is awaited before signedIn goes out, and if it throws, the user sees an error
    // instead.
    if (!keep && a)
        co_await a->forgetOnClose();
    if (self)
        emit signedIn();
}

void LoginForm::_sendCode() { _run(&LoginForm::sendCodeAction); }

QCoro::Task<void> LoginForm::sendCodeAction()
{
    if (!identifierLooksValid()) {
        _validateIdentifier();
        co_return;
    }
    QPointer self(this);
    ApiClient *a = client();
    if (!a)
        throw std::runtime_error("no service client");
    // Kept from before the await, so the message below fits the identifier the request was made
    // for.
    const bool phone = looksLikePhone();
    co_await a->requestOtp(normalizedIdentifier(), phone);
    if (!self)
        co_return;
    // Reached only when the request succeeded; a failed one leaves the code step as it was.
    sent = true;
    infoText = phone ? QStringLiteral("Code sent over WhatsApp. It lasts five minutes.")
                     : QStringLiteral("If that account exists, a code is on its way. It lasts five minutes.");
    emit changed();
}

void LoginForm::_signInWithCode() { _run(&LoginForm::verifyAction); }

QCoro::Task<void> LoginForm::verifyAction()
{
    QPointer self(this);
    ApiClient *a = client();
    if (!a)
        throw std::runtime_error("no service client");
    const bool keep = rememberValue;
    co_await a->signInWithOtp(normalizedIdentifier(), codeText.trimmed());
    if (!keep && a)
        co_await a->forgetOnClose();
    if (self)
        emit signedIn();
}

// Does not use _run, because runTask would clear busy after a success and would give a
// cancellation an error text.
void LoginForm::_apple()
{
    if (isBusy)
        return;
    isBusy = true;
    errorText.clear();
    emit changed();
    fireAndForget(appleTask(), "apple sign-in");
}

QCoro::Task<void> LoginForm::appleTask()
{
    QPointer self(this);
    bool quiet = false;
    QString failure;
    try {
        const QStringList scopes(QString::fromLatin1("email"));
        const AppleCredential credential = co_await AppleSignIn::current()->authorize(scopes);
        // An empty token is raised as an ApiException so that the handler below shows this text.
        if (credential.identityToken.isEmpty())
            throw ApiException(QStringLiteral("Apple did not return a usable sign-in"));
        ApiClient *a = client();
        if (!a)
            throw std::runtime_error("no service client");
        // An Apple sign-in is always remembered.
        co_await a->signInWithProvider(credential.identityToken);
        if (self)
            emit signedIn(); // busy stays on: the screen is about to be replaced
        co_return;
    } catch (const AppleAuthorizationError &) {
        // A cancelled or refused authorisation ends the busy state without a message.
        quiet = true;
    } catch (const ApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = QStringLiteral("Apple sign-in did not work");
    }
    if (!self)
        co_return;
    isBusy = false;
    if (!quiet)
        errorText = failure;
    emit changed();
}

// Moves to the code method at its first step and keeps the identifier already typed.
void LoginForm::_forgotPassword()
{
    currentMethod = Code;
    sent = false;
    errorText.clear();
    infoText = QStringLiteral("Sign in with a one-time code instead, then set a new password from your profile.");
    emit changed();
}

void LoginForm::selectMethod(int index)
{
    // Index 0 is the password; any other index means the code method.
    currentMethod = index == 0 ? Password : Code;
    sent = false;
    errorText.clear();
    infoText.clear();
    emit changed();
}

void LoginForm::useDifferentAddress()
{
    // Ignored during a request, since a running one may itself change the code step and the info
    // line.
    if (isBusy)
        return;
    sent = false;
    codeText.clear();
    infoText.clear();
    emit changed();
}
