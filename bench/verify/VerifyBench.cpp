// Speed and memory of `recodex verify` against isql.
//
// Generates the bench table (500,000 rows of integers, NUMERIC(18,4), dates,
// timestamps and VARCHARs with accented text, as bench/db generates it, here
// with a primary key) in an ISO8859_1 database, and the same rows written
// through a UTF8 connection into a UTF8 database (what steps 2 and 5 make of
// them), and in the same run times:
//   - isql-fb reading the whole table of both databases to /dev/null
//     (the original through ISO8859_1, the converted one through UTF8);
//   - the verification of the original against the converted database.
// Each is run three times and the best time counts; the goal is a ratio of
// at most 3 (exit status 3 when missed, bench/support/BenchGoals.h). Then
// the verification runs in child processes on databases of a fifth of the
// rows and of all of them, and their peak memory is compared: memory must
// stay flat in the database's size (printed, not held to a figure). The same for a table without
// a primary key (matched on all columns).
//
// Run:  cmake --build build --target verify_bench
//       build/bin/verify_bench [rows]
// The client library is the installed one unless RECODEX_BENCH_FBCLIENT names
// another; isql-fb must be on PATH. Text is widened through code page 1252
// (RECODEX_ANSI_CODEPAGE is set to it when unset).
#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "verify/Verification.h"

#include "BenchDatabase.h"
#include "BenchGoals.h"
#include "PeakMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace recodex;

namespace {

TDatabaseProfile profile(const QString& path, const QString& charset, bool unicode)
{
    TDatabaseProfile p;
    p.Database = path;
    p.Username = QStringLiteral("SYSDBA");
    p.ClientLibrary = bench::clientLibrary();
    p.Charset = charset;
    p.UseUnicode = unicode;
    return p;
}

// The bench table in an ISO8859_1 database read as the conversion reads it,
// or in a UTF8 one written through UTF8: the same text either way.
void generate(const QString& path, int rows, bool primaryKey, bool utf8)
{
    TFbConnection db;
    const QString charset = utf8 ? QStringLiteral("UTF8") : QStringLiteral("ISO8859_1");
    profile(path, charset, utf8).ApplyTo(db);
    bench::createBenchDatabase(db, rows, charset, primaryKey);
}

TVerifyReport verify(const QString& original, const QString& converted)
{
    TVerifyRequest request;
    request.Original = profile(original, QStringLiteral("ISO8859_1"), false);
    request.Converted = profile(converted, QStringLiteral("UTF8"), true);
    return RunVerification(request);
}

// The child: one verification, then its peak memory in kB on standard output.
int childVerify(const QString& original, const QString& converted)
{
    const TVerifyReport report = verify(original, converted);
    std::printf("%lld %lld %lld\n", static_cast<long long>(bench::peakRssKb()),
                static_cast<long long>(report.RowsCompared()), static_cast<long long>(report.DifferenceCount));
    return report.Failure.isEmpty() ? 0 : 1;
}

struct ChildRun {
    qint64 peakKb = -1, rows = -1, differences = -1;
};

ChildRun peakOfChild(const QString& original, const QString& converted)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), original, converted});
    ChildRun run;
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return run;
    const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' '));
    run.peakKb = figures.value(0).toLongLong();
    run.rows = figures.value(1).toLongLong();
    run.differences = figures.value(2).trimmed().toLongLong();
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("RECODEX_ANSI_CODEPAGE"))
        qputenv("RECODEX_ANSI_CODEPAGE", "1252");
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--child"))
        return childVerify(args.at(2), args.at(3));

    const int rows = args.size() > 1 ? std::max(10, args.at(1).toInt()) : 500000;
    QTemporaryDir dir;
    const QString scriptPath = dir.filePath(QStringLiteral("select.sql"));
    if (!bench::writeFile(scriptPath, "SELECT * FROM BENCH;\n"))
        return 1;
    bench::BenchGoals goals;
    try {
        const auto build = [&](const QString& name, int count, bool key) {
            const QString original = dir.filePath(name + QStringLiteral(".fdb"));
            const QString converted = dir.filePath(name + QStringLiteral("-utf8.fdb"));
            QElapsedTimer timer;
            timer.start();
            generate(original, count, key, false);
            generate(converted, count, key, true);
            std::printf("%s: %d rows generated twice in %.1f s\n", name.toLatin1().constData(), count,
                        static_cast<double>(timer.elapsed()) / 1000);
            return std::pair{original, converted};
        };
        const auto [original, converted] = build(QStringLiteral("keyed"), rows, true);

        double isqlBest = std::numeric_limits<double>::max(), verifyBest = isqlBest;
        TVerifyReport report;
        for (int round = 0; round < 3; ++round) {
            isqlBest = std::min(isqlBest, bench::timeIsql(original, QStringLiteral("ISO8859_1"), scriptPath) +
                                              bench::timeIsql(converted, QStringLiteral("UTF8"), scriptPath));
            QElapsedTimer timer;
            timer.start();
            report = verify(original, converted);
            verifyBest = std::min(verifyBest, static_cast<double>(timer.nsecsElapsed()) / 1e9);
        }
        if (!report.Failure.isEmpty())
            throw std::runtime_error(report.Failure.toStdString());
        std::printf("isql-fb, both databases to /dev/null : %.3f s\n", isqlBest);
        constexpr double kGoal = 3.0;
        std::printf("verify                              : %.3f s  (%s)  ratio %.2f (goal <= %.2f)%s\n", verifyBest,
                    report.SummaryLine().toUtf8().constData(), verifyBest / isqlBest, kGoal,
                    goals.mark(verifyBest / isqlBest <= kGoal));

        // Peak memory against the database's size, each in a process of its own.
        const int small = std::max(10, rows / 5);
        const auto [smallOriginal, smallConverted] = build(QStringLiteral("keyed-small"), small, true);
        const auto [looseOriginal, looseConverted] = build(QStringLiteral("loose"), rows, false);
        const auto [looseSmallOriginal, looseSmallConverted] = build(QStringLiteral("loose-small"), small, false);
        const struct {
            const char* what;
            QString a, b, c, d;
        } pairs[] = {
            {"primary key", smallOriginal, smallConverted, original, converted},
            {"no key     ", looseSmallOriginal, looseSmallConverted, looseOriginal, looseConverted},
        };
        for (const auto& pair : pairs) {
            const ChildRun few = peakOfChild(pair.a, pair.b);
            const ChildRun many = peakOfChild(pair.c, pair.d);
            std::printf("peak memory, %s: %lld kB for %lld rows, %lld kB for %lld rows (%lld differences)  "
                        "growth %.2f\n",
                        pair.what, static_cast<long long>(few.peakKb), static_cast<long long>(few.rows),
                        static_cast<long long>(many.peakKb), static_cast<long long>(many.rows),
                        static_cast<long long>(many.differences),
                        few.peakKb > 0 ? static_cast<double>(many.peakKb) / static_cast<double>(few.peakKb) : 0.0);
        }
        QElapsedTimer timer;
        timer.start();
        const TVerifyReport loose = verify(looseOriginal, looseConverted);
        const double looseSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        std::printf("verify, no key                      : %.3f s  (%s)  ratio %.2f\n", looseSeconds,
                    loose.SummaryLine().toUtf8().constData(), looseSeconds / isqlBest);
        std::printf("goal: peak memory flat in the rows (growth near 1.00)\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return goals.exitCode();
}
