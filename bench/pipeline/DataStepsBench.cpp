// Benchmark of steps 2 (backup data to text) and 5 (restore data) as the
// window runs them, through TConverter with "remove null" ticked.
//
//   data_steps_bench [ROWS]                          the comparison (default 500,000 rows)
//   data_steps_bench --step N PROGRAM_DIR DATABASE   one step, as a child, so that its
//                                                    peak memory is its own
//
// Generates the table of bench/db (integers, NUMERIC(18,4), dates, timestamps,
// accented VARCHARs, every tenth note NULL) in a database of ROWS rows and in
// one of a tenth of them, forced writes off, each in its own folder (where
// quorra.sql goes), and a program directory whose settings.ini and fb/ name
// the installed client. Then, in the same run:
//   - step 2 on each database, in a child (time and VmHWM);
//   - step 3 on each, so that the columns take the script's text as UTF8, as
//     in the conversion (not timed);
//   - an identical copy of the large database, into which isql-fb -i runs the
//     same script (its byte-order mark removed, which isql does not skip),
//     timed from start to exit; then step 5 on the large database in a child,
//     timed the same way. Goal: step 5 / isql <= 0.7.
//   - step 5 on the small database, for its peak memory;
//   - the check step 5 makes of the large script before it changes anything
//     (valid text, the end marker, the row counts), alone, in this process:
//     its share of step 5's time.
// Memory goal: every step below 100 MB, and the large database's peak within
// 16 MB of the small one's (flat in the database's size). Exit status 3 when
// a goal is missed, 1 when a restore lost rows (bench/support/BenchGoals.h).
#include "dump/DumpEndMarker.h"
#include "dump/FbDump.h"
#include "pipeline/Converter.h"

#include "BenchDatabase.h"
#include "BenchGoals.h"
#include "PeakMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace recodex;

namespace {

void configure(TFbConnection& db, const QString& path, const QString& charset) { bench::configure(db, path, charset); }

void generate(const QString& path, int rows)
{
    TFbConnection db;
    bench::configure(db, path);
    bench::createBenchDatabase(db, rows);
}

int rowCount(const QString& path)
{
    TFbConnection db;
    configure(db, path, QStringLiteral("UTF8"));
    db.Connect();
    TFbQuery query(db);
    query.SQL() << QStringLiteral("SELECT COUNT(*) FROM BENCH");
    query.Open();
    const int count = query.Fields(0).AsInteger();
    query.Close();
    db.Disconnect();
    return count;
}

// What the window shows goes nowhere; errors go to standard error.
class QuietView : public IConverterView {
public:
    void appendLog(const QString&) override {}
    void setStepProgress(int) override {}
    void setRestoreProgress(int) override {}
    void setBusyCursor(CursorScope, bool) override {}
    void showMessage(const QString& text) override { failed(text); }
    void showError(const QString& text) override { failed(text); }
    void processPendingEvents() override { QCoreApplication::processEvents(); }
    bool removeNullTicked() const override { return true; }

    bool ok = true;

private:
    void failed(const QString& text)
    {
        ok = false;
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    }
};

int runStep(int step, const QString& programDir, const QString& database)
{
    QuietView view;
    TConverter converter(view, programDir);
    if (!converter.FormCreate())
        return 1;
    converter.databasePicked(database);
    QElapsedTimer timer;
    timer.start();
    if (converter.click(static_cast<Step>(step)) != StepOutcome::Done || !view.ok)
        return 1;
    std::printf("%lld %lld\n", static_cast<long long>(timer.elapsed()), static_cast<long long>(bench::peakRssKb()));
    return 0;
}

struct ChildRun {
    qint64 ms = -1;      // start to exit
    qint64 innerMs = -1; // the step alone
    qint64 peakKb = -1;
};

ChildRun stepInChild(int step, const QString& programDir, const QString& database)
{
    ChildRun run;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--step"), QString::number(step), programDir, database});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "step %d failed\n", step);
        return run;
    }
    run.ms = timer.elapsed();
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    run.innerMs = figures.value(0).toLongLong();
    run.peakKb = figures.value(1).toLongLong();
    return run;
}

bool makeProgramDir(const QString& dir)
{
    QDir().mkpath(dir + QStringLiteral("fb"));
    if (!QFile::link(bench::clientLibrary(), dir + QStringLiteral("fb/libfbclient.so")))
        return false;
    TFbConnection main;
    configure(main, dir + QStringLiteral("fb/main.fdb"), QStringLiteral("UTF8"));
    main.CreateDatabase(QStringLiteral("USER 'SYSDBA' DEFAULT CHARACTER SET UTF8"));
    main.Disconnect();
    QFile settings(dir + QStringLiteral("settings.ini"));
    if (!settings.open(QIODevice::WriteOnly))
        return false;
    settings.write("[DB]\r\nusername=SYSDBA\r\npassword=masterkey\r\nlibrary=" + bench::clientLibrary().toUtf8() +
                   "\r\nCharset=ISO8859_1\r\n");
    return true;
}

// The script without its byte-order mark, which isql would send as text.
bool copyWithoutMark(const QString& from, const QString& to)
{
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    if (in.read(3) != QByteArrayLiteral("\xEF\xBB\xBF"))
        in.seek(0);
    while (!in.atEnd())
        if (out.write(in.read(1 << 20)) < 0)
            return false;
    return true;
}

void printRun(const char* what, const ChildRun& run)
{
    std::printf("%-22s: %8lld ms  (the step %lld ms)  peak RSS %7lld kB\n", what, static_cast<long long>(run.ms),
                static_cast<long long>(run.innerMs), static_cast<long long>(run.peakKb));
}

int compare(int rows)
{
    const QString isql = bench::findTool(QStringLiteral("isql-fb"));
    if (isql.isEmpty())
        return 2;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const QString programDir = dir.filePath(QStringLiteral("program/"));
    if (!makeProgramDir(programDir)) {
        std::fprintf(stderr, "cannot lay out %s\n", programDir.toUtf8().constData());
        return 2;
    }
    QDir().mkpath(dir.filePath(QStringLiteral("large")));
    QDir().mkpath(dir.filePath(QStringLiteral("small")));
    const QString large = dir.filePath(QStringLiteral("large/db.fdb"));
    const QString small = dir.filePath(QStringLiteral("small/db.fdb"));
    QElapsedTimer timer;
    timer.start();
    generate(large, rows);
    generate(small, rows / 10);
    std::printf("generated %d and %d rows in %.1f s\n", rows, rows / 10, double(timer.elapsed()) / 1000);

    const ChildRun backupSmall = stepInChild(2, programDir, small);
    const ChildRun backupLarge = stepInChild(2, programDir, large);
    if (backupSmall.ms < 0 || backupLarge.ms < 0)
        return 1;
    if (stepInChild(3, programDir, small).ms < 0 || stepInChild(3, programDir, large).ms < 0)
        return 1;
    const QString script = dir.filePath(QStringLiteral("large/quorra.sql"));
    const QString plain = dir.filePath(QStringLiteral("plain.sql"));
    const QString copy = dir.filePath(QStringLiteral("isql.fdb"));
    if (!copyWithoutMark(script, plain) || !QFile::copy(large, copy))
        return 2;

    QProcess isqlRun;
    isqlRun.setStandardOutputFile(QProcess::nullDevice());
    timer.restart();
    isqlRun.start(isql, {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-user"),
                         QStringLiteral("SYSDBA"), QStringLiteral("-i"), plain, copy});
    // The script ends without COMMIT; isql commits at the end of its input.
    if (!isqlRun.waitForFinished(-1) || isqlRun.exitCode() != 0) {
        std::fprintf(stderr, "isql failed: %s\n", isqlRun.readAllStandardError().constData());
        return 1;
    }
    const qint64 isqlMs = timer.elapsed();
    const ChildRun restoreLarge = stepInChild(5, programDir, large);
    const ChildRun restoreSmall = stepInChild(5, programDir, small);
    if (restoreLarge.ms < 0 || restoreSmall.ms < 0)
        return 1;

    // The check reads the script through a dump on the database; it runs
    // nothing, so the connection is never opened.
    TFbConnection checkConnection;
    configure(checkConnection, large, QStringLiteral("UTF8"));
    TFbDump checkDump(&checkConnection);
    timer.restart();
    const TDataScriptSummary checked = CheckDataScript(checkDump, script, true);
    const qint64 checkMs = timer.elapsed();

    std::printf("script %.1f MB\n", double(QFile(script).size()) / 1e6);
    printRun("step 2, small", backupSmall);
    printRun("step 2, large", backupLarge);
    printRun("step 5, small", restoreSmall);
    printRun("step 5, large", restoreLarge);
    std::printf("%-22s: %8lld ms\n", "isql-fb -i, large", static_cast<long long>(isqlMs));
    const double ratio = double(restoreLarge.ms) / double(std::max<qint64>(1, isqlMs));
    bench::BenchGoals goals;
    std::printf("ratio step 5 / isql   : %.3f (goal <= 0.7)%s\n", ratio, goals.mark(ratio <= 0.7));
    std::printf("%-22s: %8lld ms, %.3f of step 5 (%lld statements)\n", "check before step 5",
                static_cast<long long>(checkMs), double(checkMs) / double(std::max<qint64>(1, restoreLarge.innerMs)),
                static_cast<long long>(checked.marker.statements));
    const qint64 highest = std::max({backupSmall.peakKb, backupLarge.peakKb, restoreSmall.peakKb, restoreLarge.peakKb});
    const qint64 growth = std::max(backupLarge.peakKb - backupSmall.peakKb, restoreLarge.peakKb - restoreSmall.peakKb);
    std::printf("peak RSS              : highest %lld kB (goal below 102400)%s; large minus small at most %+lld kB "
                "(goal within 16384)%s\n",
                static_cast<long long>(highest), goals.mark(highest < 102400), static_cast<long long>(growth),
                goals.mark(growth <= 16384));
    const int ours = rowCount(large), theirs = rowCount(copy);
    std::printf("rows after the restores: step 5 %d, isql %d\n", ours, theirs);
    if (ours != rows || theirs != rows)
        return 1;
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
        if (args.size() == 5 && args.at(1) == QStringLiteral("--step"))
            return runStep(args.at(2).toInt(), args.at(3), args.at(4));
        const int rows = args.size() > 1 ? args.at(1).toInt() : 500000;
        return compare(rows > 0 ? rows : 500000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "data_steps_bench: %s\n", e.what());
        return 1;
    }
}
