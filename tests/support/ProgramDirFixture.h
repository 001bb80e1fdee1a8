// A program directory `cur` in a temporary folder, for start-up tests: the
// fb sub-directory with a link to the installed client library and a freshly
// created main.fdb, and the bytes of settings.ini. Shared by the pipeline and
// the window tests.
#pragma once

#include "pipeline/ConverterView.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

// Readable GoogleTest output for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << '"' << bytes.toStdString() << '"'; }

namespace recodex::testing {

inline const char* kInstalledClient = "/usr/lib/x86_64-linux-gnu/libfbclient.so.2";

class ProgramDirFixture {
public:
    QString cur() const { return dir_.path() + QLatin1Char('/'); }
    QString fbPath(const QString& name) const { return cur() + QStringLiteral("fb/") + name; }
    QString settingsPath() const { return cur() + QStringLiteral("settings.ini"); }

    // Empty when the installed Firebird can serve the tests, else why not.
    static QString engineMissing()
    {
#ifdef Q_OS_WIN
        // Under Wine the Linux client library's path exists (drive Z:), but no
        // Windows program can load it.
        return QStringLiteral("no Firebird for Windows here: the cases that need an engine run on Linux");
#else
        if (!QFile::exists(QString::fromLatin1(kInstalledClient)))
            return QStringLiteral("no installed client library at %1").arg(QString::fromLatin1(kInstalledClient));
        return {};
#endif
    }
    static bool clientLibraryInstalled() { return engineMissing().isEmpty(); }

    // Empty on success, otherwise why the fixture could not be built.
    QString addClientLibrary() const
    {
        QDir().mkpath(cur() + QStringLiteral("fb"));
        if (!QFile::exists(QString::fromLatin1(kInstalledClient)))
            return QStringLiteral("no installed client library at %1").arg(QString::fromLatin1(kInstalledClient));
        if (!QFile::link(QString::fromLatin1(kInstalledClient), fbPath(QStringLiteral("libfbclient.so"))))
            return QStringLiteral("cannot link the client library");
        return {};
    }

    // Creates an empty database with isql-fb. Empty on success.
    static QString createDatabase(const QString& path, const QString& charset = QStringLiteral("UTF8"))
    {
        const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
        if (isql.isEmpty())
            return QStringLiteral("isql-fb not found");
        QProcess process;
        process.start(isql, {QStringLiteral("-q")});
        process.write(QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' DEFAULT CHARACTER SET %2;\n")
                          .arg(path, charset)
                          .toUtf8());
        process.closeWriteChannel();
        if (!process.waitForFinished(60000) || process.exitCode() != 0 || !QFile::exists(path))
            return QStringLiteral("isql-fb could not create %1: %2")
                .arg(path, QString::fromUtf8(process.readAllStandardError()));
        return {};
    }

    QString addMainDatabase() const
    {
        QDir().mkpath(cur() + QStringLiteral("fb"));
        return createDatabase(fbPath(QStringLiteral("main.fdb")));
    }

    QByteArray settingsBytes() const
    {
        QFile file(settingsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    void writeSettings(const QByteArray& bytes) const
    {
        QFile file(settingsPath());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }

    QTemporaryDir& dir() { return dir_; }

private:
    QTemporaryDir dir_;
};

// Restores the process's current directory, which a picked file changes.
class CurrentDirGuard {
public:
    CurrentDirGuard() : saved_(QDir::currentPath()) {}
    ~CurrentDirGuard() { QDir::setCurrent(saved_); }
    CurrentDirGuard(const CurrentDirGuard&) = delete;
    CurrentDirGuard& operator=(const CurrentDirGuard&) = delete;

private:
    QString saved_;
};

inline QString separatorLine() { return QString(46, QLatin1Char('-')); }

} // namespace recodex::testing
