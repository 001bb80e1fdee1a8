// The benchmarks' database; see BenchDatabase.h.
#include "BenchDatabase.h"

#include "db/FbConnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace recodex::bench {

QString clientLibrary()
{
    const QString path = qEnvironmentVariable("RECODEX_BENCH_FBCLIENT");
    return path.isEmpty() ? QStringLiteral("/usr/lib/x86_64-linux-gnu/libfbclient.so.2") : path;
}

void configure(TFbConnection& db, const QString& path, const QString& charset)
{
    db.SetDatabase(path);
    db.SetUsername(QStringLiteral("SYSDBA"));
    db.SetPassword(QStringLiteral("masterkey"));
    db.SetOption(QStringLiteral("ClientLibrary"), clientLibrary());
    db.SetOption(QStringLiteral("Charset"), charset);
    db.SetOption(QStringLiteral("UseUnicode"),
                 charset == QStringLiteral("UTF8") ? QStringLiteral("True") : QStringLiteral("False"));
}

void createBenchDatabase(TFbConnection& db, int rows, const QString& charset, bool primaryKey)
{
    db.SetOption(QStringLiteral("ForcedWrites"), QStringLiteral("False"));
    db.CreateDatabase(QStringLiteral("USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET ") + charset);
    db.ExecuteDirect(QStringLiteral("CREATE TABLE BENCH (ID INTEGER NOT NULL%1, QTY BIGINT, PRICE NUMERIC(18,4), "
                                    "CREATED DATE, STAMP TIMESTAMP, NAME VARCHAR(60), NOTE VARCHAR(200))")
                         .arg(primaryKey ? QStringLiteral(" PRIMARY KEY") : QString()));
    db.ExecuteDirect(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
        "INSERT INTO BENCH VALUES (:I, :I * 7919, :I * 1.2345 + 0.0001, DATEADD(MOD(:I, 20000) DAY TO DATE '1990-01-01'), "
        "DATEADD(:I SECOND TO TIMESTAMP '2000-01-01 00:00:00'), 'Crème brûlée n° ' || :I, "
        "CASE WHEN MOD(:I, 10) = 0 THEN NULL ELSE 'Größe, façade, señor, Ærø — ' || RPAD('', MOD(:I, 60), 'é') END); "
        "I = I + 1; END END").arg(rows));
    db.Disconnect();
}

double timeIsql(const QString& database, const QString& charset, const QString& scriptPath)
{
    QProcess isql;
    isql.setProgram(QStringLiteral("isql-fb"));
    isql.setArguments({QStringLiteral("-q"), QStringLiteral("-ch"), charset, database});
    isql.setStandardInputFile(scriptPath);
    isql.setStandardOutputFile(QProcess::nullDevice());
    isql.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    isql.start();
    if (!isql.waitForFinished(-1) || isql.exitCode() != 0)
        throw std::runtime_error("isql-fb failed (exit " + std::to_string(isql.exitCode()) + ")");
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

QString findTool(const QString& name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        std::fprintf(stderr, "%s not found\n", name.toUtf8().constData());
    return path;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace recodex::bench
