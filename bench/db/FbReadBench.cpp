// Reading speed of the connection layer against isql.
//
// Generates a table of 500,000 rows (integers, NUMERIC(18,4), dates, VARCHARs
// with accented text) in a temporary database, then in the same run times:
//   - isql-fb selecting the whole table with its output sent to /dev/null;
//   - TFbQuery reading every field of every row with AsString;
//   - TFbQuery reading every field with the typed accessors the dump uses.
// Each is run three times and the best time counts. It prints the times and
// the ratios to isql's time (goal: at most 0.6) and exits with 3 when one
// misses it (bench/support/BenchGoals.h).
//
// Run:  cmake --build build --target recodex_db_bench
//       build/bin/recodex_db_bench [rows]
// The client library is the installed one unless RECODEX_BENCH_FBCLIENT names
// another; isql-fb must be on PATH. The legacy connection widens text through
// code page 1252 (RECODEX_ANSI_CODEPAGE is set to it when unset).
#include "db/FbQuery.h"

#include "BenchDatabase.h"
#include "BenchGoals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace recodex;

namespace {

void configure(TFbConnection& db, const QString& path)
{
    bench::configure(db, path);
    db.SetOption(QStringLiteral("EnableMemos"), QStringLiteral("True"));
}

void generate(const QString& path, int rows)
{
    TFbConnection db;
    configure(db, path);
    bench::createBenchDatabase(db, rows);
}

// Reads every field; returns seconds, and a checksum so no work is skipped.
double timeQuery(const QString& path, bool typed, qint64& checksum, int& rows)
{
    QElapsedTimer timer;
    timer.start();
    TFbConnection db;
    configure(db, path);
    db.Connect();
    TFbQuery query(db);
    query.SetQueryRecCount(true);
    query.SQL() << QStringLiteral("SELECT * FROM BENCH");
    query.Open();
    const int count = query.FieldCount();
    std::vector<TFbField*> fields;
    for (int i = 0; i < count; ++i)
        fields.push_back(&query.Fields(i));
    checksum = 0;
    rows = 0;
    for (; !query.Eof(); query.Next()) {
        ++rows;
        for (TFbField* field : fields) {
            if (field->IsNull())
                continue;
            if (!typed) {
                checksum += field->AsString().size();
                continue;
            }
            switch (field->DataType()) {
            case ftInteger: checksum += field->AsInteger(); break;
            case ftLargeint: checksum += field->AsLargeInt(); break;
            case ftFloat: checksum += static_cast<qint64>(field->AsFloat()); break;
            case ftDate:
            case ftDateTime: checksum += field->AsSQLTimeStamp().Day; break;
            default: checksum += field->AsString().size();
            }
        }
    }
    query.Close();
    db.Disconnect();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("RECODEX_ANSI_CODEPAGE"))
        qputenv("RECODEX_ANSI_CODEPAGE", "1252");
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 500000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.fdb"));
    const QString scriptPath = dir.filePath(QStringLiteral("select.sql"));
    if (!bench::writeFile(scriptPath, "SELECT * FROM BENCH;\n"))
        return 1;
    bench::BenchGoals goals;
    try {
        QElapsedTimer timer;
        timer.start();
        generate(path, rows);
        std::printf("generated %d rows in %.2f s\n", rows, static_cast<double>(timer.elapsed()) / 1000);

        // The file is opened in-process, and the embedded engine holds it
        // exclusively while attached: each run attaches and detaches by itself.
        double isqlBest = std::numeric_limits<double>::max();
        double textBest = isqlBest, typedBest = isqlBest;
        qint64 textSum = 0, typedSum = 0;
        int textRows = 0, typedRows = 0;
        for (int round = 0; round < 3; ++round) {
            const double isql = bench::timeIsql(path, QStringLiteral("ISO8859_1"), scriptPath);
            isqlBest = std::min(isqlBest, isql);
            textBest = std::min(textBest, timeQuery(path, false, textSum, textRows));
            typedBest = std::min(typedBest, timeQuery(path, true, typedSum, typedRows));
        }
        std::printf("isql-fb to /dev/null : %.3f s\n", isqlBest);
        constexpr double kGoal = 0.6;
        std::printf("TFbQuery, AsString   : %.3f s  (%d rows, checksum %lld)  ratio %.2f (goal <= %.2f)%s\n", textBest,
                    textRows, static_cast<long long>(textSum), textBest / isqlBest, kGoal,
                    goals.mark(textBest / isqlBest <= kGoal));
        std::printf("TFbQuery, typed      : %.3f s  (%d rows, checksum %lld)  ratio %.2f (goal <= %.2f)%s\n", typedBest,
                    typedRows, static_cast<long long>(typedSum), typedBest / isqlBest, kGoal,
                    goals.mark(typedBest / isqlBest <= kGoal));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return goals.exitCode();
}
