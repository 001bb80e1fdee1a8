// Benchmark of the dump's BackupToFile against gbak -b, and of its memory.
//
//   dump_bench [ROWS]                    the comparison (default 500,000 rows)
//   dump_bench --backup DATABASE FILE [legacy]
//                                        one BackupToFile, as a child, so its
//                                        peak memory is its own
//
// Generates the table of bench/db (integers, NUMERIC(18,4), dates, timestamps,
// accented VARCHARs, every tenth note NULL) in a database of ROWS rows and in
// one of a tenth of them, forced writes off. Then, in the same run and three
// times each (best time counts), times from start to exit:
//   - gbak -b of the large database to a backup file;
//   - a child process running BackupToFile of it as step 2 reads db_old:
//     every column in its own character set (DeclaredCharsets), the script
//     in code page 1252;
//   - the same through an ISO8859_1 connection widened by the ANSI code page
//     (how step 2 read before it read each column in its own set).
// Goal: ours / gbak <= 2. Memory: VmHWM of the child backing up the small and
// the large database; goal: the difference stays within 16 MB. The ratio of
// the two readings is printed too. Exit status 3 when a goal is missed
// (bench/support/BenchGoals.h).
//
// The client library is the installed one; gbak must be on PATH.
#include "db/FbConnection.h"
#include "dump/FbDump.h"

#include "BenchDatabase.h"
#include "BenchGoals.h"
#include "PeakMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace recodex;

namespace {

// The dump reads the legacy side: ISO8859_1 through a non-Unicode connection.
void generate(const QString& path, int rows)
{
    TFbConnection db;
    bench::configure(db, path);
    bench::createBenchDatabase(db, rows);
}

int runBackup(const QString& database, const QString& file, bool legacy)
{
    QElapsedTimer timer;
    timer.start();
    TFbConnection db;
    bench::configure(db, database);
    if (!legacy)
        db.SetOption(QStringLiteral("DeclaredCharsets"), QStringLiteral("True"));
    TFbDump dump(&db);
    dump.Options().SetQuoteNames(true);
    dump.BackupToFile(file);
    db.Disconnect();
    std::printf("%lld %lld\n", static_cast<long long>(timer.elapsed()), static_cast<long long>(bench::peakRssKb()));
    return 0;
}

struct ChildRun {
    qint64 ms = -1;      // start to exit
    qint64 innerMs = -1; // inside the child
    qint64 peakKb = -1;
};

ChildRun backupInChild(const QString& database, const QString& file, bool legacy = false)
{
    ChildRun run;
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    QStringList arguments{QStringLiteral("--backup"), database, file};
    if (legacy)
        arguments << QStringLiteral("legacy");
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "backup failed: %s\n", child.readAllStandardError().constData());
        return run;
    }
    run.ms = timer.elapsed();
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    run.innerMs = figures.value(0).toLongLong();
    run.peakKb = figures.value(1).toLongLong();
    return run;
}

qint64 gbakBackup(const QString& gbak, const QString& database, const QString& file)
{
    QFile::remove(file);
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(gbak, {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), database, file});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "gbak failed: %s\n", child.readAllStandardError().constData());
        return -1;
    }
    return timer.elapsed();
}

int compare(int rows)
{
    const QString gbak = bench::findTool(QStringLiteral("gbak"));
    if (gbak.isEmpty())
        return 2;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const QString large = dir.filePath(QStringLiteral("large.fdb"));
    const QString small = dir.filePath(QStringLiteral("small.fdb"));
    QElapsedTimer timer;
    timer.start();
    generate(large, rows);
    generate(small, rows / 10);
    std::printf("generated %d and %d rows in %.1f s\n", rows, rows / 10, double(timer.elapsed()) / 1000);

    const QString script = dir.filePath(QStringLiteral("quorra.sql"));
    const QString fbk = dir.filePath(QStringLiteral("tmp.fbk"));
    qint64 gbakBest = std::numeric_limits<qint64>::max(), oursBest = gbakBest, legacyBest = gbakBest;
    ChildRun largeRun;
    for (int round = 0; round < 3; ++round) {
        const qint64 g = gbakBackup(gbak, large, fbk);
        const ChildRun ours = backupInChild(large, script);
        const ChildRun legacy = backupInChild(large, dir.filePath(QStringLiteral("legacy.sql")), true);
        if (g < 0 || ours.ms < 0 || legacy.ms < 0)
            return 1;
        gbakBest = std::min(gbakBest, g);
        legacyBest = std::min(legacyBest, legacy.ms);
        if (ours.ms < oursBest) {
            oursBest = ours.ms;
            largeRun = ours;
        }
    }
    const ChildRun smallRun = backupInChild(small, dir.filePath(QStringLiteral("small.sql")));
    if (smallRun.ms < 0)
        return 1;

    std::printf("gbak -b            : %7lld ms  (backup file %.1f MB)\n", static_cast<long long>(gbakBest),
                double(QFile(fbk).size()) / 1e6);
    std::printf("BackupToFile       : %7lld ms  (inside the child %lld ms; script %.1f MB)\n",
                static_cast<long long>(oursBest), static_cast<long long>(largeRun.innerMs),
                double(QFile(script).size()) / 1e6);
    const double ratio = double(oursBest) / double(std::max<qint64>(1, gbakBest));
    bench::BenchGoals goals;
    std::printf("ratio ours/gbak    : %.2f (goal <= 2)%s\n", ratio, goals.mark(ratio <= 2));
    std::printf("ISO8859_1 reading  : %7lld ms; each column in its own set / ISO8859_1: %.2f\n",
                static_cast<long long>(legacyBest), double(oursBest) / double(std::max<qint64>(1, legacyBest)));
    const qint64 growth = largeRun.peakKb - smallRun.peakKb;
    std::printf("peak RSS           : %lld kB for %d rows, %lld kB for %d rows: %+lld kB (goal within 16384)%s\n",
                static_cast<long long>(smallRun.peakKb), rows / 10, static_cast<long long>(largeRun.peakKb), rows,
                static_cast<long long>(growth), goals.mark(std::abs(growth) <= 16384));
    return goals.exitCode();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("RECODEX_ANSI_CODEPAGE"))
        qputenv("RECODEX_ANSI_CODEPAGE", "1252");
    try {
        const QStringList args = QCoreApplication::arguments();
        if ((args.size() == 4 || args.size() == 5) && args.at(1) == QStringLiteral("--backup"))
            return runBackup(args.at(2), args.at(3), args.size() == 5);
        const int rows = args.size() > 1 ? args.at(1).toInt() : 500000;
        return compare(rows > 0 ? rows : 500000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dump_bench: %s\n", e.what());
        return 1;
    }
}
