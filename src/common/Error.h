// Exceptions of the whole system. Every failure is an exception that carries the
// text the user sees (log line, error box); layers add their own subclasses
// (database errors carry status texts and codes, the script engine positions).
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace recodex {

class Error : public std::exception {
public:
    explicit Error(QString message);

    const QString& message() const noexcept { return message_; }
    // UTF-8 of message(), for std::exception users such as GoogleTest.
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A database error: what a database, or the layer over it, reported. The
// connection layer's EFbError is one; layers that know no particular
// database (the generic script engine) raise this base form.
class EDatabaseError : public Error {
public:
    using Error::Error;
};

// The silent abort: raised when a handler chooses to stop without a message.
// Every layer lets it pass untouched and no error box shows it.
class Abort : public Error {
public:
    Abort();
};

} // namespace recodex
