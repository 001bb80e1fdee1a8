/*
 * Creates throwaway Firebird databases and connections to them for tests, and turns query results
 * into text lists for comparison. configureConnection gives every connection the same SYSDBA login
 * and client library. Instead of throwing, TestDatabase records in ok_, reason_ and clientMissing_
 * why creation failed. connection() and execute() use the path it created.
 */
#include "support/FbTestDatabase.h"

#include "db/FbQuery.h"

#include <QFileInfo>

namespace recodex::testing {

QString clientLibraryPath()
{
    // RECODEX_TEST_FBCLIENT wins; when it is empty, other systems fall back to the fixed x86-64
    // Linux path, while on Windows it stays empty.
    QString path = qEnvironmentVariable("RECODEX_TEST_FBCLIENT");
#ifndef Q_OS_WIN
    // Windows has no installed default here (under Wine the Linux path would
    // exist, on drive Z:, and no Windows program can load it).
    if (path.isEmpty())
        path = QStringLiteral("/usr/lib/x86_64-linux-gnu/libfbclient.so.2");
#endif
    // A path whose file does not exist counts as no library, so tests skip rather than fail when
    // loading it.
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

void configureConnection(TFbConnection& connection, const QString& database, const QString& charset, bool useUnicode)
{
    connection.SetDatabase(database);
    connection.SetUsername(QStringLiteral("SYSDBA"));
    connection.SetPassword(QStringLiteral("masterkey"));
    connection.SetOption(QStringLiteral("ClientLibrary"), clientLibraryPath());
    connection.SetOption(QStringLiteral("Charset"), charset);
    connection.SetOption(QStringLiteral("UseUnicode"), useUnicode ? QStringLiteral("True") : QStringLiteral("False"));
    connection.SetOption(QStringLiteral("EnableMemos"), QStringLiteral("True"));
}

TestDatabase::TestDatabase(const QString& defaultCharset, const QString& name)
{
    if (!dir_.isValid()) {
        reason_ = QStringLiteral("no temporary folder");
        return;
    }
    // Only this check sets clientMissing_, and every later failure leaves it false, so
    // RECODEX_REQUIRE_DATABASE fails the test instead of skipping it.
    if (clientLibraryPath().isEmpty()) {
        reason_ = QStringLiteral("no Firebird client library installed");
        clientMissing_ = true;
        return;
    }
    path_ = dir_.filePath(name + QStringLiteral(".fdb"));
    try {
        TFbConnection connection;
        // The connection uses character set NONE without Unicode mode, while the database's own
        // default comes from defaultCharset.
        configureConnection(connection, path_, QStringLiteral("NONE"), false);
        // Asynchronous writes: a test database dies with its folder, and
        // waiting for the disk on every commit would make the tests crawl.
        connection.SetOption(QStringLiteral("ForcedWrites"), QStringLiteral("False"));
        connection.CreateDatabase(QStringLiteral("USER 'SYSDBA' PASSWORD 'masterkey'\nDEFAULT CHARACTER SET ") +
                                  defaultCharset);
        connection.Disconnect();
        ok_ = true;
    } catch (const std::exception& e) {
        // Any exception during creation becomes the reason, and ok_ stays false.
        reason_ = QString::fromUtf8(e.what());
    }
}

std::unique_ptr<TFbConnection> TestDatabase::connection(const QString& charset, bool useUnicode) const
{
    auto connection = std::make_unique<TFbConnection>();
    configureConnection(*connection, path_, charset, useUnicode);
    return connection;
}

void TestDatabase::execute(const QStringList& statements, const QString& charset, bool useUnicode) const
{
    auto db = connection(charset, useUnicode);
    db->Connect();
    for (const QString& statement : statements)
        db->ExecuteDirect(statement);
    db->Disconnect();
}

QStringList column(TFbConnection& db, const QString& sql)
{
    TFbQuery query(db);
    query.SQL() << sql;
    query.Open();
    QStringList values;
    for (; !query.Eof(); query.Next())
        values << query.Fields(0).AsString();
    query.Close();
    return values;
}

QStringList queryRows(TFbConnection& db, const QString& sql)
{
    TFbQuery query(db);
    query.SQL() << sql;
    QStringList out;
    for (query.Open(); !query.Eof(); query.Next()) {
        QStringList values;
        for (int i = 0; i < query.FieldCount(); ++i)
            values << (query.Fields(i).IsNull() ? QStringLiteral("<null>") : query.Fields(i).AsString());
        out << values.join(QLatin1Char('|'));
    }
    query.Close();
    return out;
}

} // namespace recodex::testing
