// The built program copied into a test's own program directory, and run there
// as a process: the program directory is always the folder of the running
// program, so each test needs its own copy to own settings.ini and fb/.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace recodex::testing {

struct ProcessRun {
    int exitCode = -1; // -1: did not finish in time; -2: crashed
    QByteArray out, err;
};

// The built recodex, or "" when the build is not there.
inline QString builtProgram()
{
    const QByteArray binaryDir = qgetenv("RECODEX_BINARY_DIR");
    const QString built = QString::fromLocal8Bit(binaryDir) + QStringLiteral("/bin/recodex");
    return binaryDir.isEmpty() || !QFile::exists(built) ? QString() : built;
}

// Runs `executable` in `workingDir` with the given environment additions.
inline ProcessRun runProgram(const QString& executable, const QString& workingDir, const QStringList& arguments,
                             const std::vector<std::pair<QString, QString>>& environment)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDir);
    process.start(executable, arguments);
    ProcessRun r;
    if (!process.waitForFinished(120000))
        return r;
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

} // namespace recodex::testing
