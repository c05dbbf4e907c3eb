#pragma once

#include <QString>
#include <stdexcept>

// The service refused the session (status 401 on an endpoint that checks for it).
class SessionExpired : public std::exception
{
public:
    const char *what() const noexcept override { return "session expired"; }
};

// The service refused a request, or an answer lacked what the app needs.
// `message` is shown to the user unchanged.
class ApiException : public std::exception
{
public:
    explicit ApiException(QString message, int status = 0)
        : message(std::move(message)), status(status), utf8(this->message.toUtf8()) {}
    const char *what() const noexcept override { return utf8.constData(); }

    QString message;
    // The HTTP status of the refusal; 0 when the refusal did not come from a status.
    int status = 0;

private:
    QByteArray utf8;
};

// An answer whose shape is wrong where the app cannot fall back (a list key holding a number,
// a staff object that cannot be read). Not shown to users as is.
class FormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The request never got an answer: no connection, refused, reset, aborted by a time limit.
class NetworkError : public std::runtime_error
{
public:
    explicit NetworkError(const QString &reason) : std::runtime_error(reason.toStdString()) {}
};
