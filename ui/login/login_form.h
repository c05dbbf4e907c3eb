/*
 * Declares the sign-in form as a QML type whose properties all share one change signal. QML writes
 * the field texts and calls the invokable methods; the private coroutines do the requests and
 * report back through the error, info and busy properties. A code sign-in has two steps, divided
 * by codeSent: request the code, then verify it. signedIn tells the listener that the form's work
 * is done.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <functional>

class ApiClient;

// The state and flows of the sign-in screen; the QML only lays them out.
class LoginForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(Method method READ method NOTIFY changed)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY changed)
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool obscure READ obscure WRITE setObscure NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString identifierError READ identifierError NOTIFY changed)
    Q_PROPERTY(QString info READ info NOTIFY changed)
    Q_PROPERTY(bool looksLikePhone READ looksLikePhone NOTIFY changed)
    Q_PROPERTY(bool identifierLooksValid READ identifierLooksValid NOTIFY changed)
    Q_PROPERTY(QString normalizedIdentifier READ normalizedIdentifier NOTIFY changed)
    Q_PROPERTY(QString mainLabel READ mainLabel NOTIFY changed)
    Q_PROPERTY(bool appleAvailable READ appleAvailable NOTIFY changed)
public:
    // The order matters to selectMethod, which takes index 0 as Password.
    enum Method { Password, Code };
    Q_ENUM(Method)

    static inline const QString phoneExample = QStringLiteral("91234567");

    explicit LoginForm(QObject *parent = nullptr);

    // Which ApiClient to use; by default the application root's.
    void setApi(ApiClient *api);

    // These three checks are static and work on any text; the properties of similar name apply
    // them to the current identifier on each read, so nothing is cached.
    static bool _looksLikePhone(const QString &identifier);
    static bool _identifierLooksValid(const QString &identifier);
    static QString _normalizedIdentifier(const QString &identifier);

    QString identifier() const { return identifierText; }
    void setIdentifier(const QString &text);
    QString password() const { return passwordText; }
    void setPassword(const QString &text);
    QString code() const { return codeText; }
    void setCode(const QString &text);
    Method method() const { return currentMethod; }
    bool remember() const { return rememberValue; }
    void setRemember(bool on);
    bool codeSent() const { return sent; }
    bool busy() const { return isBusy; }
    bool obscure() const { return obscured; }
    void setObscure(bool on);
    QString error() const { return errorText; }
    QString identifierError() const { return identifierErrorText; }
    bool appleAvailable() const;
    QString info() const { return infoText; }
    bool looksLikePhone() const { return _looksLikePhone(identifierText); }
    bool identifierLooksValid() const { return _identifierLooksValid(identifierText); }
    QString normalizedIdentifier() const { return _normalizedIdentifier(identifierText); }
    // "Sign in", "Send me a code" or "Verify code".
    QString mainLabel() const;

    // The main button, or submitting a field.
    Q_INVOKABLE void submit();
    // For the identifier field: signs in or requests a code, but never verifies one.
    Q_INVOKABLE void submitIdentifier();
    Q_INVOKABLE void _signInWithPassword();
    Q_INVOKABLE void _sendCode();
    Q_INVOKABLE void _signInWithCode();
    Q_INVOKABLE void _apple();
    Q_INVOKABLE void _forgotPassword();
    Q_INVOKABLE void selectMethod(int index);
    Q_INVOKABLE void useDifferentAddress();
    // Sets or clears identifierError only; it does not block a request, which checks the
    // identifier itself.
    Q_INVOKABLE void _validateIdentifier();

signals:
    // Sent for any property, so one emission makes QML read every bound property again.
    void changed();
    // A new session is stored: the root takes over.
    void signedIn();
    // Keyboard focus leaves the fields while a request runs.
    void dropFocus();

private:
    using Action = QCoro::Task<void> (LoginForm::*)();
    // Starts one action unless a request is already running, in which case the call is dropped.
    void _run(Action action);
    // Wraps an action: awaits it, maps its exceptions to error text and clears busy.
    QCoro::Task<void> runTask(Action action);
    QCoro::Task<void> passwordAction();
    QCoro::Task<void> sendCodeAction();
    QCoro::Task<void> verifyAction();
    QCoro::Task<void> appleTask();
    ApiClient *client() const;

    // Not owned; null means that the app root's client is used.
    QPointer<ApiClient> api;
    QString identifierText;
    QString passwordText;
    QString codeText;
    Method currentMethod = Password;
    bool rememberValue = true;
    // True once a code request succeeded; changing the method or the address resets it.
    bool sent = false;
    // Guards against a second request while one runs; after a successful Apple sign-in it stays
    // true.
    bool isBusy = false;
    bool obscured = true;
    QString errorText;
    // Separate from errorText, because it belongs to the identifier field and follows its text,
    // while errorText reports a request as a whole.
    QString identifierErrorText;
    QString infoText;
};
