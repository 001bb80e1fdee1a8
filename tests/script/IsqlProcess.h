// Firebird's isql as the reference the script engine is compared with: run
// as a child process on databases the tests create.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace recodex::testing {

struct IsqlRun {
    int exitCode = -1;
    QString out, err;
};

inline IsqlRun isql(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    IsqlRun r;
    if (!process.waitForFinished(120000))
        return r;
    r.exitCode = process.exitCode();
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

} // namespace recodex::testing
