// The benchmarks' database: one table BENCH (ID, QTY BIGINT, PRICE
// NUMERIC(18,4), CREATED DATE, STAMP TIMESTAMP, NAME VARCHAR(60), NOTE
// VARCHAR(200) with accented text and a NULL every tenth row) filled by the
// engine itself, so that the dump, the data steps, the reader and the
// verification are measured on the same rows; a shop of customers and their
// orders, for the whole conversion; and the connection the benchmarks open as
// SYSDBA through the installed client library.
#pragma once

#include <QString>

namespace recodex {
class TFbConnection;
}

namespace recodex::bench {

// The client library: RECODEX_BENCH_FBCLIENT, else Debian's libfbclient.
QString clientLibrary();

// SYSDBA on the database through the client library, in the character set
// given (UTF8 makes the connection Unicode).
void configure(TFbConnection& db, const QString& path, const QString& charset = QStringLiteral("ISO8859_1"));

// Creates the database the connection is configured for (forced writes off,
// default character set as named) with BENCH of `rows` rows; the primary key
// on ID is optional.
void createBenchDatabase(TFbConnection& db, int rows, const QString& charset = QStringLiteral("ISO8859_1"),
                         bool primaryKey = false);

// Creates the database the connection is configured for (character set
// ISO8859_1, forced writes off while it fills) with CUSTOMERS (ID primary
// key, FIRST_NAME, LAST_NAME, CITY, STREET and a multi-line NOTE, accented
// letters throughout, every tenth note NULL) and ORDERS (ID primary key,
// CUSTOMER_ID with a foreign key to CUSTOMERS, ORDERED DATE, AMOUNT
// NUMERIC(12,2), REMARK), and one secondary index, on CUSTOMERS.LAST_NAME.
void createShopDatabase(TFbConnection& db, int customers, int orders);

// Seconds that isql-fb takes to run the script on the database through a
// connection in the character set given, its output discarded; throws
// std::runtime_error when isql fails.
double timeIsql(const QString& database, const QString& charset, const QString& scriptPath);

// The program on the PATH; empty, saying so on standard error, when missing.
QString findTool(const QString& name);

// Writes the bytes to a new file; false when it cannot.
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace recodex::bench
