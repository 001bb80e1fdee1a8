// A program directory with a real legacy database to rebuild, for the tests of
// steps 1 and 4: fb/ as the build lays it out (or as scripts/use-firebird.sh
// lays it out for another release), settings.ini naming the tools, stand-in
// tools (shell scripts) that record how they were called and then run the
// real tool or fail on purpose, and readings of files and rows to compare
// before and after a step.
#pragma once

#include "common/Error.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "pipeline/Converter.h"
#include "support/ProgramDirFixture.h"
#include "support/RecordingView.h"
#include "support/FbTestDatabase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>

namespace recodex::testing {

inline const char* kInstalledGbak = "/usr/bin/gbak";
inline const char* kInstalledGfix = "/usr/bin/gfix";

// Text that the legacy columns hold, as it reads through the ANSI code page
// 1252 (the tests set RECODEX_ANSI_CODEPAGE) and through UTF8 after the
// conversion.
inline const QStringList kNames = {"Jürgen Müller", "José García", "Hélène Lefèvre", "plain"};

struct FileState {
    bool exists = false;
    ino_t inode = 0;
    QByteArray bytes;

    static FileState of(const QString& path)
    {
        FileState state;
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return state;
        state.exists = true;
        state.inode = st.st_ino;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            state.bytes = file.readAll();
        return state;
    }
};

// One application object for the whole test program, as the program has
// one: the waits for the tools run its event loop, and it sets the locale
// through which the client passes non-ASCII file names.
inline QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "rebuild_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Every row of a table, each value as text ("<null>" for NULL), in the order
// given.
inline QStringList rowsOf(TFbConnection& db, const QString& table, const QString& orderBy)
{
    return queryRows(db, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, orderBy));
}

class RebuildFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef Q_OS_WIN
        GTEST_SKIP() << "the stand-in tools are POSIX shell scripts";
#endif
        application();
        ASSERT_TRUE(program.dir().isValid());
        for (const char* tool : {kInstalledGbak, kInstalledGfix})
            if (!QFileInfo(QString::fromLatin1(tool)).isExecutable())
                GTEST_SKIP() << tool << " is not installed";
        // The tools are installed, so the client library and fb/main.fdb
        // must be had: a failure here is a fault, not a reason to skip.
        const QString clientFailure = program.addClientLibrary();
        ASSERT_TRUE(clientFailure.isEmpty()) << clientFailure.toStdString();
        QDir().mkpath(program.cur() + "fb");
        ASSERT_TRUE(QFile::link(QString::fromLatin1(kInstalledGbak), program.fbPath("gbak")));
        const QString mainFailure = program.addMainDatabase();
        ASSERT_TRUE(mainFailure.isEmpty()) << mainFailure.toStdString();
        dataDir = program.cur() + "data dir/";
        toolsDir = program.cur() + "tools/";
        QDir().mkpath(dataDir);
        QDir().mkpath(toolsDir);
        callsLog = program.cur() + "calls.log";
        envLog = program.cur() + "env.log";
        database = dataDir + "Bäckerei shop.fdb";
        backupFile = program.cur() + "tmp.fbk";
        createLegacyDatabase(database);
    }

    // An empty ISO8859_1 database at `path`, and the statements run in it.
    // Made at an ASCII path and renamed: the client takes a file name in a
    // CREATE DATABASE statement in the connection's character set.
    void createDatabase(const QString& path, const QStringList& statements, int dialect = 3)
    {
        const QString made = program.cur() + "made.fdb";
        TFbConnection db;
        configureConnection(db, made, QStringLiteral("ISO8859_1"), false);
        db.SetOption(QStringLiteral("ForcedWrites"), QStringLiteral("False"));
        db.SetOption(QStringLiteral("SQLDialect"), QString::number(dialect));
        db.CreateDatabase(QStringLiteral("USER 'SYSDBA' PASSWORD 'masterkey'\nDEFAULT CHARACTER SET ISO8859_1"));
        for (const QString& statement : statements)
            db.ExecuteDirect(statement);
        db.Disconnect();
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(made, path));
    }

    // A table of accented names with a key.
    void createLegacyDatabase(const QString& path)
    {
        QStringList statements{"CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))"};
        for (int i = 0; i < kNames.size(); ++i)
            statements << QStringLiteral("INSERT INTO CUSTOMERS VALUES (%1, '%2')").arg(i).arg(kNames[i]);
        createDatabase(path, statements);
    }

    // The names as they read through the installed client (ISO8859_1) or,
    // with `library`, through another client as UTF8.
    static QStringList names(const QString& path, const QString& library = QString())
    {
        TFbConnection db;
        if (library.isEmpty()) {
            configureConnection(db, path, QStringLiteral("ISO8859_1"), false);
        } else {
            configureConnection(db, path, QStringLiteral("UTF8"), true);
            db.SetOption(QStringLiteral("ClientLibrary"), library);
        }
        db.Connect();
        QStringList values = column(db, QStringLiteral("SELECT NAME FROM CUSTOMERS ORDER BY ID"));
        db.Disconnect();
        return values;
    }

    static TOdsVersion odsOf(const QString& path, const QString& library)
    {
        TFbConnection db;
        configureConnection(db, path, QStringLiteral("NONE"), false);
        db.SetOption(QStringLiteral("ClientLibrary"), library);
        db.Connect();
        const TOdsVersion ods = db.OdsVersion();
        db.Disconnect();
        return ods;
    }

    // A shell script in the tools folder; `body` runs after it has recorded
    // its name, arguments and the credentials it got from the environment.
    QString tool(const QString& name, const QString& body)
    {
        const QString path = toolsDir + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "printf '%s\\n' \"%1 $*\" >> '%2'\n"
                                  "printf '%s|%s\\n' \"$ISC_USER\" \"$ISC_PASSWORD\" >> '%3'\n")
                       .arg(name, callsLog, envLog)
                       .toUtf8() +
                   body.toUtf8() + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // A stand-in that records and then runs the real tool.
    QString recorder(const QString& name, const QString& real)
    {
        return tool(name, QStringLiteral("exec '%1' \"$@\"").arg(real));
    }

    void writeSettings(const QString& gfix, const QString& gbak, const QString& password = "masterkey",
                       const QString& username = "SYSDBA",
                       const QString& library = QString::fromLatin1(kInstalledClient),
                       const QString& charset = "ISO8859_1")
    {
        QByteArray bytes = "\xEF\xBB\xBF[DB]\r\n";
        for (const auto& [key, value] : {std::pair<QString, QString>{"username", username},
                                         {"password", password},
                                         {"library", library},
                                         {"Charset", charset},
                                         {"gbak", gbak},
                                         {"gfix", gfix}})
            bytes += (key + "=" + value).toUtf8() + "\r\n";
        program.writeSettings(bytes);
    }

    // Start-up as the window runs it, with the database picked.
    TConverter& start()
    {
        started = std::make_unique<TConverter>(view, program.cur());
        EXPECT_TRUE(started->FormCreate()) << view.errors.join('\n').toStdString();
        started->databasePicked(database);
        view.log.clear();
        return *started;
    }

    QStringList linesOf(const QString& path) const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    QStringList calls() const { return linesOf(callsLog); }

    // Call lines as the recording stand-ins write them.
    QString validateCall(const QString& gfix = "gfix") const { return gfix + " -v -full " + database; }
    QString mendCall(const QString& gfix = "gfix") const { return gfix + " -mend " + database; }
    QString backupCall(const QString& gbak = "gbak") const { return gbak + " -g -b -v " + database + " " + backupFile; }
    QString restoreCall(const QString& gbak = "gbak") const { return gbak + " -c -v " + backupFile + " " + database; }

    QStringList keptOriginals() const
    {
        return QDir(dataDir).entryList({QFileInfo(database).fileName() + ".original*"}, QDir::Files | QDir::System);
    }

    ProgramDirFixture program;
    CurrentDirGuard currentDir;
    RecordingView view;
    std::unique_ptr<TConverter> started;
    QString dataDir, toolsDir, callsLog, envLog, database, backupFile;
};

} // namespace recodex::testing
