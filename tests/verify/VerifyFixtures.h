// Databases for the check and verification tests: created by a release's
// isql from a script (written in code page 1252, as isql reads bytes above
// 127 only from a file), and connection profiles the way the conversion
// makes them. A test that cannot build its fixture skips with the reason.
#pragma once

#include "common/CodePage.h"
#include "support/ProgramDirFixture.h"
#include "pipeline/DatabaseProfile.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace recodex::testing {

inline const QString kInstalledClientLibrary = QStringLiteral("/usr/lib/x86_64-linux-gnu/libfbclient.so.2");

inline QString InstalledIsql() { return QStandardPaths::findExecutable(QStringLiteral("isql-fb")); }

// Why the installed release cannot serve the tests; empty when it can.
inline QString InstalledFirebirdMissing()
{
    if (const QString missing = ProgramDirFixture::engineMissing(); !missing.isEmpty())
        return missing;
    if (InstalledIsql().isEmpty())
        return QStringLiteral("isql-fb is not installed");
    if (!QFile::exists(kInstalledClientLibrary))
        return QStringLiteral("no client library at ") + kInstalledClientLibrary;
    return QString();
}

// Runs `script` (UTF-8 text, written out in code page 1252) through `isql`;
// empty on success, otherwise what went wrong.
inline QString RunIsqlScript(const QString& isql, const QString& scriptPath, const QString& script,
                             const QString& connectionCharset = QStringLiteral("WIN1252"))
{
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(AnsiCodec::forCodePage(1252).encode(script)) < 0)
        return QStringLiteral("cannot write ") + scriptPath;
    file.close();
    QProcess process;
    process.start(isql,
                  {QStringLiteral("-q"), QStringLiteral("-ch"), connectionCharset, QStringLiteral("-i"), scriptPath});
    if (!process.waitForFinished(120000))
        return QStringLiteral("isql did not finish");
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    // isql's dialect 1 notice is a warning, not a failure.
    const bool onlyWarnings = errors.trimmed().isEmpty() || errors.startsWith(QLatin1String("SQL warning"));
    if (process.exitCode() != 0 || !onlyWarnings)
        return QStringLiteral("isql failed: ") + errors;
    return QString();
}

// "CREATE DATABASE ..." for a script that builds `path`.
inline QString CreateDatabaseLine(const QString& path, int pageSize = 8192,
                                  const QString& charset = QStringLiteral("ISO8859_1"), int dialect = 3)
{
    return QStringLiteral("SET SQL DIALECT %1;\nCREATE DATABASE '%2' USER 'SYSDBA' PASSWORD 'masterkey' "
                          "PAGE_SIZE %3 DEFAULT CHARACTER SET %4;\n")
        .arg(QString::number(dialect), path, QString::number(pageSize), charset);
}

inline TDatabaseProfile Profile(const QString& database, const QString& charset, bool unicode,
                                const QString& library = kInstalledClientLibrary)
{
    TDatabaseProfile profile;
    profile.Database = database;
    profile.Username = QStringLiteral("SYSDBA");
    profile.Password = QStringLiteral("masterkey");
    profile.ClientLibrary = library;
    profile.Charset = charset;
    profile.UseUnicode = unicode;
    return profile;
}

} // namespace recodex::testing
