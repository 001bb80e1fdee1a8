// Benchmark of keeping the untouched original in step 1: the copy of the
// database (a clone where the file system offers one, otherwise the kernel's
// copy), synced and read back against the file byte for byte, measured
// against two references in the same run on the same database:
//   - `cp --reflink=auto`, the plain copy a user would make by hand;
//   - `gbak -b`, the backup every step 1 makes anyway.
//
//   keep_original_bench [ROWS]   (default 1,000,000 rows of bench/db)
//
// Goal: keeping the original costs at most as much as the backup
// (copy / gbak -b <= 1), so step 1 takes at most twice as long as before;
// exit status 3 when it costs more (bench/support/BenchGoals.h).
#include "pipeline/DatabaseFiles.h"

#include "BenchDatabase.h"
#include "BenchGoals.h"
#include "db/FbConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace recodex;

namespace {

double runTimed(const QString& program, const QStringList& arguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        std::exit(1);
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const QString gbak = bench::findTool(QStringLiteral("gbak"));
    if (gbak.isEmpty())
        return 1;
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("bench.fdb"));
    {
        TFbConnection db;
        bench::configure(db, database);
        bench::createBenchDatabase(db, rows);
        db.Disconnect();
    }
    const double megabytes = double(QFileInfo(database).size()) / (1 << 20);

    const double cp = runTimed(QStringLiteral("cp"), {QStringLiteral("--reflink=auto"), database, database + ".cp"});
    QElapsedTimer timer;
    timer.start();
    const KeptFile kept = keepOriginal(database);
    const double keep = double(timer.nsecsElapsed()) / 1e9;
    const double backup = runTimed(gbak, {QStringLiteral("-g"), QStringLiteral("-b"), QStringLiteral("-user"),
                                          QStringLiteral("SYSDBA"), database, dir.filePath(QStringLiteral("tmp.fbk"))});

    std::printf("database: %d rows, %.1f MB\n", rows, megabytes);
    std::printf("keep the original (%s, synced, compared): %.2f s\n", qPrintable(CloneKindText(kept.kind)), keep);
    std::printf("cp --reflink=auto:                         %.2f s  (keep / cp = %.2f)\n", cp, keep / cp);
    bench::BenchGoals goals;
    std::printf("gbak -b:                                   %.2f s  (keep / gbak -b = %.2f, goal <= 1)%s\n", backup,
                keep / backup, goals.mark(keep / backup <= 1.0));
    return goals.exitCode();
}
