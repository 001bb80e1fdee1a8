// Benchmark of the script executor against Firebird's isql on a data script
// in the dump's layout (an empty line, DELETE FROM, one INSERT per row with
// accented text, numbers and dates), with runs of same-shape INSERTs through
// one prepared statement (the default) and without, and gbak -c restoring
// the same rows from a backup of isql's result, as the floor.
//
//   exec_bench [ROWS]                  the comparison (default 500,000 rows)
//   exec_bench --ours DATABASE SCRIPT [--no-fast-insert]
//                                      one run of TFbScript.ExecuteFile, as a
//                                      child, so its peak memory is its own
//
// One template database (UTF8, forced writes OFF) is copied twice, so both
// runs write to identical files with the same forced-writes setting. The
// script is written once as UTF-8 without a mark for isql and once with a
// mark for the script engine (which reads a file without one as ANSI). Each
// side runs as its own process, timed from start to exit (attach, run,
// commit). Goals: ours / isql <= 0.8 without the fast path, <= 0.35 with it;
// exit status 3 when one is missed (bench/support/BenchGoals.h).
// Peak memory: VmHWM that the child reads
// of itself, and getrusage(RUSAGE_CHILDREN).ru_maxrss after isql (run first,
// so the figure is isql's alone).
#include "common/Error.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "script/firebird/FbScript.h"

#include "BenchGoals.h"
#include "PeakMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

using namespace recodex;

namespace {

using recodex::bench::peakRssKb;

const QString kClient = QStringLiteral("/usr/lib/x86_64-linux-gnu/libfbclient.so.2");

void configure(TFbConnection& db, const QString& path)
{
    db.SetDatabase(path);
    db.SetUsername(QStringLiteral("SYSDBA"));
    db.SetPassword(QStringLiteral("masterkey"));
    db.SetOption(QStringLiteral("ClientLibrary"), kClient);
    db.SetOption(QStringLiteral("Charset"), QStringLiteral("UTF8"));
    db.SetOption(QStringLiteral("UseUnicode"), QStringLiteral("True"));
}

// The dump's layout for one table of `rows` rows, CR LF line ends.
void writeScripts(const QString& plainPath, const QString& markedPath, int rows)
{
    static const char* const words[] = {"Café",     "crème",  "brûlée",      "Zoë",    "naïve", "Ångström", "façade",
                                        "O''Brien", "Müller", "smörgåsbord", "piñata", "Ærø",   "Œuvre"};
    QFile plain(plainPath), marked(markedPath);
    if (!plain.open(QIODevice::WriteOnly) || !marked.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("cannot write the scripts"));
    marked.write("\xEF\xBB\xBF");
    std::mt19937 rng(20240501);
    std::string chunk = "\r\nDELETE FROM \"ITEMS\";\r\n";
    char numbers[160];
    for (int r = 1; r <= rows; ++r) {
        chunk += "INSERT INTO \"ITEMS\" VALUES (";
        chunk += std::to_string(r);
        chunk += ", '";
        const int n = 1 + int(rng() % 6);
        for (int w = 0; w < n; ++w) {
            if (w)
                chunk += ' ';
            chunk += words[rng() % (sizeof words / sizeof words[0])];
        }
        const unsigned price = rng() % 1000000;
        std::snprintf(numbers, sizeof numbers, "', %u.%02u, '20%02u-%02u-%02u', ", price / 100, price % 100,
                      10 + unsigned(rng() % 15), 1 + unsigned(rng() % 12), 1 + unsigned(rng() % 28));
        chunk += numbers;
        chunk += rng() % 4 == 0 ? std::string("NULL") : std::to_string(rng() % 100000);
        chunk += ");\r\n";
        if (chunk.size() > (1 << 20) || r == rows) {
            plain.write(chunk.data(), qint64(chunk.size()));
            marked.write(chunk.data(), qint64(chunk.size()));
            chunk.clear();
        }
    }
}

int runOurs(const QString& database, const QString& script, bool fastInsert)
{
    TFbConnection db;
    configure(db, database);
    TFbScript run(&db);
    run.SetFastInsert(fastInsert);
    int errors = 0;
    run.OnError = [&errors](TDataScript&, const Error& e, const QString&, TErrorAction& action) {
        if (errors++ < 3)
            std::fprintf(stderr, "error: %s\n", e.what());
        action = eaContinue;
    };
    QElapsedTimer timer;
    timer.start();
    run.ExecuteFile(script);
    db.Commit();
    const qint64 ms = timer.elapsed();
    db.Disconnect();
    std::printf("%lld %lld %d %d\n", static_cast<long long>(ms), static_cast<long long>(peakRssKb()),
                run.RowsAffected(), errors);
    return errors == 0 ? 0 : 1;
}

int rowCount(const QString& database)
{
    TFbConnection db;
    configure(db, database);
    db.Connect();
    TFbQuery query(db);
    query.SQL() << QStringLiteral("SELECT COUNT(*) FROM \"ITEMS\"");
    query.Open();
    return query.Fields(0).AsInteger();
}

int compare(int rows)
{
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty()) {
        std::fprintf(stderr, "isql-fb not found\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const QString templ = dir.filePath(QStringLiteral("template.fdb"));
    {
        TFbConnection db;
        configure(db, templ);
        db.SetOption(QStringLiteral("ForcedWrites"), QStringLiteral("False"));
        db.CreateDatabase(QStringLiteral("USER 'SYSDBA' PASSWORD 'masterkey' DEFAULT CHARACTER SET UTF8"));
        db.ExecuteDirect(QStringLiteral("CREATE TABLE \"ITEMS\" (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(80), "
                                        "PRICE NUMERIC(12,2), CREATED DATE, QTY INTEGER)"));
        db.Disconnect();
    }
    const QString oursDb = dir.filePath(QStringLiteral("ours.fdb"));
    const QString slowDb = dir.filePath(QStringLiteral("slow.fdb"));
    const QString isqlDb = dir.filePath(QStringLiteral("isql.fdb"));
    if (!QFile::copy(templ, oursDb) || !QFile::copy(templ, slowDb) || !QFile::copy(templ, isqlDb))
        return 2;
    const QString plain = dir.filePath(QStringLiteral("data.sql"));
    const QString marked = dir.filePath(QStringLiteral("data_marked.sql"));
    writeScripts(plain, marked, rows);
    std::printf("script: %d INSERT statements, %.1f MB; both databases UTF8, forced writes OFF\n", rows,
                double(QFile(plain).size()) / 1e6);

    // isql first, so that RUSAGE_CHILDREN holds its peak alone.
    QElapsedTimer timer;
    QProcess isqlRun;
    isqlRun.setStandardOutputFile(QProcess::nullDevice());
    timer.start();
    isqlRun.start(isql, {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-user"),
                         QStringLiteral("SYSDBA"), QStringLiteral("-i"), plain, isqlDb});
    // The script ends without COMMIT; isql commits at the end of its input.
    if (!isqlRun.waitForFinished(-1) || isqlRun.exitCode() != 0) {
        std::fprintf(stderr, "isql failed: %s\n", isqlRun.readAllStandardError().constData());
        return 1;
    }
    const qint64 isqlMs = timer.elapsed();
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const long isqlRssKb = usage.ru_maxrss;

    struct Ours {
        qint64 ms = 0;
        long long innerMs = 0, rssKb = 0;
        QByteArray rowsAffected;
        int rows = 0;
    };
    const auto runChild = [&](const QString& database, bool fast, Ours& out) {
        QProcess child;
        QStringList args{QStringLiteral("--ours"), database, marked};
        if (!fast)
            args << QStringLiteral("--no-fast-insert");
        timer.restart();
        child.start(QCoreApplication::applicationFilePath(), args);
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::fprintf(stderr, "our run failed: %s\n", child.readAllStandardError().constData());
            return false;
        }
        out.ms = timer.elapsed();
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        out.innerMs = figures.value(0).toLongLong();
        out.rssKb = figures.value(1).toLongLong();
        out.rowsAffected = figures.value(2);
        out.rows = rowCount(database);
        return true;
    };
    Ours fast, slow;
    if (!runChild(oursDb, true, fast) || !runChild(slowDb, false, slow))
        return 1;

    // gbak -c of the same rows: a backup of isql's result, restored and timed.
    const QString gbak = QStandardPaths::findExecutable(QStringLiteral("gbak"));
    qint64 gbakMs = -1;
    if (!gbak.isEmpty()) {
        const QString backup = dir.filePath(QStringLiteral("items.fbk"));
        QProcess backupRun;
        backupRun.start(gbak,
                        {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), isqlDb, backup});
        if (backupRun.waitForFinished(-1) && backupRun.exitCode() == 0) {
            QProcess restoreRun;
            timer.restart();
            restoreRun.start(gbak, {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), backup,
                                    dir.filePath(QStringLiteral("gbak.fdb"))});
            if (restoreRun.waitForFinished(-1) && restoreRun.exitCode() == 0)
                gbakMs = timer.elapsed();
        }
    }

    const int isqlRows = rowCount(isqlDb);
    std::printf("isql-fb -i          : %8lld ms  peak RSS %7ld kB  rows %d\n", static_cast<long long>(isqlMs),
                isqlRssKb, isqlRows);
    const auto line = [&](const char* name, const Ours& ours) {
        std::printf("%s: %8lld ms  peak RSS %7lld kB  rows %d  (inside the run %lld ms, rows affected %s)\n", name,
                    static_cast<long long>(ours.ms), ours.rssKb, ours.rows, ours.innerMs,
                    ours.rowsAffected.constData());
    };
    line("TFbScript fast insert", fast);
    line("TFbScript per text   ", slow);
    if (gbakMs >= 0)
        std::printf("gbak -c             : %8lld ms\n", static_cast<long long>(gbakMs));
    else
        std::printf("gbak -c             : not measured (gbak missing or failed)\n");
    const double isqlBase = double(std::max<qint64>(1, isqlMs));
    const double fastRatio = double(fast.ms) / isqlBase;
    const double slowRatio = double(slow.ms) / isqlBase;
    bench::BenchGoals goals;
    std::printf("ratio fast/isql: %.3f (goal <= 0.35)%s\n", fastRatio, goals.mark(fastRatio <= 0.35));
    std::printf("ratio per text/isql: %.3f (goal <= 0.8)%s\n", slowRatio, goals.mark(slowRatio <= 0.8));
    if (gbakMs >= 0)
        std::printf("ratio gbak -c/isql: %.3f; fast path / gbak -c: %.2f\n", double(gbakMs) / isqlBase,
                    double(fast.ms) / double(std::max<qint64>(1, gbakMs)));
    if (fast.rows != rows || slow.rows != rows || isqlRows != rows)
        return 1;
    return goals.exitCode();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    try {
        const QStringList args = QCoreApplication::arguments();
        if (args.size() >= 4 && args.at(1) == QStringLiteral("--ours"))
            return runOurs(args.at(2), args.at(3), !args.contains(QStringLiteral("--no-fast-insert")));
        const int rows = args.size() > 1 ? args.at(1).toInt() : 500000;
        return compare(rows > 0 ? rows : 500000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exec_bench: %s\n", e.what());
        return 1;
    }
}
