// The benchmarks' database; see BenchDatabase.h.
#include "BenchDatabase.h"

#include "db/FbConnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace recodex::bench {

// An empty RECODEX_BENCH_FBCLIENT is treated like an unset one, because qEnvironmentVariable
// returns an empty string in both cases, so either way the fixed library path is used.
QString clientLibrary()
{
    const QString path = qEnvironmentVariable("RECODEX_BENCH_FBCLIENT");
    return path.isEmpty() ? QStringLiteral("/usr/lib/x86_64-linux-gnu/libfbclient.so.2") : path;
}

// This only sets the connection's fields and options and does not connect; createBenchDatabase and
// createShopDatabase rely on it having been called first, since they create whatever database the
// connection names.
void configure(TFbConnection& db, const QString& path, const QString& charset)
{
    db.SetDatabase(path);
    db.SetUsername(QStringLiteral("SYSDBA"));
    db.SetPassword(QStringLiteral("masterkey"));
    db.SetOption(QStringLiteral("ClientLibrary"), clientLibrary());
    db.SetOption(QStringLiteral("Charset"), charset);
    // The comparison is exact and case-sensitive: "UTF8" gives UseUnicode True, while "utf8" or
    // "UTF-8" give False even though the charset option itself is passed on unchanged.
    db.SetOption(QStringLiteral("UseUnicode"),
                 charset == QStringLiteral("UTF8") ? QStringLiteral("True") : QStringLiteral("False"));
}

// The rows are generated inside the engine by one EXECUTE BLOCK, so no row data crosses the client
// connection; IDs run from 0 to rows - 1 (rows = 3 gives 0, 1, 2), and rows of zero or less leaves
// BENCH empty.
void createBenchDatabase(TFbConnection& db, int rows, const QString& charset, bool primaryKey)
{
    // Set before CreateDatabase, so the option is already in place when the new database is
    // created and filled.
    db.SetOption(QStringLiteral("ForcedWrites"), QStringLiteral("False"));
    db.CreateDatabase(QStringLiteral("USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET ") + charset);
    // %1 becomes " PRIMARY KEY" right after NOT NULL when primaryKey is set, and nothing
    // otherwise.
    db.ExecuteDirect(QStringLiteral("CREATE TABLE BENCH (ID INTEGER NOT NULL%1, QTY BIGINT, PRICE NUMERIC(18,4), "
                                    "CREATED DATE, STAMP TIMESTAMP, NAME VARCHAR(60), NOTE VARCHAR(200))")
                         .arg(primaryKey ? QStringLiteral(" PRIMARY KEY") : QString()));
    // NOTE is NULL when MOD(I, 10) = 0, so for IDs 0, 10, 20 and so on; otherwise it ends in
    // MOD(I, 60) copies of 'é', so I = 61 gets one.
    db.ExecuteDirect(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                    "INSERT INTO BENCH VALUES (:I, :I * 7919, :I * 1.2345 + 0.0001, DATEADD(MOD(:I, "
                                    "20000) DAY TO DATE '1990-01-01'), "
                                    "DATEADD(:I SECOND TO TIMESTAMP '2000-01-01 00:00:00'), 'Crème brûlée n° ' || :I, "
                                    "CASE WHEN MOD(:I, 10) = 0 THEN NULL ELSE 'Größe, façade, señor, Ærø — ' || "
                                    "RPAD('', MOD(:I, 60), 'é') END); "
                                    "I = I + 1; END END")
                         .arg(rows));
    // The connection is closed once the database is filled, so a caller that wants to read the
    // rows must connect again.
    db.Disconnect();
}

// CUSTOMERS is filled before ORDERS because each order's CUSTOMER_ID must already exist under the
// REFERENCES constraint.
void createShopDatabase(TFbConnection& db, int customers, int orders)
{
    db.SetOption(QStringLiteral("ForcedWrites"), QStringLiteral("False"));
    db.CreateDatabase(QStringLiteral("USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET ISO8859_1"));
    // Customer IDs run from 0 to customers - 1, which are exactly the values the ORDERS block
    // picks from.
    db.ExecuteDirect(QStringLiteral(
        "CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, FIRST_NAME VARCHAR(40), LAST_NAME VARCHAR(60), "
        "CITY VARCHAR(40), STREET VARCHAR(80), NOTE VARCHAR(400))"));
    db.ExecuteDirect(QStringLiteral(
        "CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER_ID INTEGER NOT NULL REFERENCES CUSTOMERS (ID), "
        "ORDERED DATE, AMOUNT NUMERIC(12,2), REMARK VARCHAR(200))"));
    // Names and cities cycle at different lengths, so that the index on
    // LAST_NAME holds many distinct keys and the rows differ in length.
    db.ExecuteDirect(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
            "INSERT INTO CUSTOMERS VALUES (:I, "
            "DECODE(MOD(:I, 7), 0, 'José', 1, 'Zoë', 2, 'François', 3, 'Jürgen', 4, 'Åsa', 5, 'Inês', 'Søren'), "
            "DECODE(MOD(:I, 11), 0, 'Müller', 1, 'Gómez', 2, 'Dubé', 3, 'Øster', 4, 'Núñez', 5, 'Lefèvre', "
            "6, 'Çelik', 7, 'Björk', 8, 'Ñandú', 9, 'Hæg', 'Løkke') || ' ' || MOD(:I * 7919, 100003), "
            "DECODE(MOD(:I, 5), 0, 'Köln', 1, 'Málaga', 2, 'Besançon', 3, 'Århus', 'Zürich'), "
            "'Rue de l''Église ' || MOD(:I, 997) || ', côté cour', "
            "CASE WHEN MOD(:I, 10) = 0 THEN NULL ELSE 'Kunde seit ' || (1990 + MOD(:I, 30)) || ASCII_CHAR(13) || "
            "ASCII_CHAR(10) "
            "|| 'Grüße, façade, señor - ' || RPAD('', MOD(:I, 40), 'é') || ASCII_CHAR(10) || 'Dernière ligne.' END); "
            "I = I + 1; END END")
            .arg(customers));
    // CUSTOMER_ID is MOD(I * 7, %2), which stays in 0 to customers - 1; with 10 customers, order 3
    // gets 21 mod 10 = 1. AMOUNT is MOD(I * 104729, 1000000) / 100.0, at most 9999.99, so it fits
    // NUMERIC(12,2); order 1 gets 1047.29. REMARK is NULL every third order.
    db.ExecuteDirect(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
            "INSERT INTO ORDERS VALUES (:I, MOD(:I * 7, %2), DATEADD(MOD(:I, 9000) DAY TO DATE '2000-01-01'), "
            "MOD(:I * 104729, 1000000) / 100.0, "
            "CASE WHEN MOD(:I, 3) = 0 THEN NULL ELSE 'Livraison à domicile, reçu n° ' || :I END); "
            "I = I + 1; END END")
            .arg(orders)
            .arg(std::max(1, customers)));
    // The index is created only after both tables are filled, so the inserts above never have to
    // maintain it.
    db.ExecuteDirect(QStringLiteral("CREATE INDEX CUSTOMERS_LAST_NAME ON CUSTOMERS (LAST_NAME)"));
    db.Disconnect();
}

// The script reaches isql-fb on its standard input.
double timeIsql(const QString& database, const QString& charset, const QString& scriptPath)
{
    QProcess isql;
    isql.setProgram(QStringLiteral("isql-fb"));
    isql.setArguments({QStringLiteral("-q"), QStringLiteral("-ch"), charset, database});
    isql.setStandardInputFile(scriptPath);
    isql.setStandardOutputFile(QProcess::nullDevice());
    isql.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    // The timer starts before the process starts, so the figure includes isql-fb's start-up and
    // connect as well as the query.
    timer.start();
    isql.start();
    // A wait of -1 has no timeout; a run that cannot finish, or that exits nonzero, throws instead
    // of returning a time.
    if (!isql.waitForFinished(-1) || isql.exitCode() != 0)
        throw std::runtime_error("isql-fb failed (exit " + std::to_string(isql.exitCode()) + ")");
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

QString findTool(const QString& name)
{
    // With no search paths given, findExecutable looks through the PATH; the caller decides what
    // an empty result means.
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        std::fprintf(stderr, "%s not found\n", name.toUtf8().constData());
    return path;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // WriteOnly truncates an existing file; a short write also gives false, and the file is closed
    // when QFile goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace recodex::bench
