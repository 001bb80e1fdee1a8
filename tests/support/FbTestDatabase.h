// Real Firebird databases for tests: created in a temporary folder through
// the embedded engine (a plain path opens in-process, no server needed), and
// connections configured the way the program configures db_old and db_final.
// A test skips, saying so, only on a machine without the client library; a
// database that cannot be created there is a failure. Nothing is mocked.
#pragma once

#include "db/FbConnection.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace recodex::testing {

// The installed client library, or "" when this machine has none
// (RECODEX_TEST_FBCLIENT overrides the default path).
QString clientLibraryPath();

// Points a connection at a database file as SYSDBA through the installed
// client with the given connection character set and text mode.
void configureConnection(TFbConnection& connection, const QString& database, const QString& charset, bool useUnicode);

// The first column of every row a query returns, as text.
QStringList column(TFbConnection& db, const QString& sql);

// Every row a query returns, its values as text ("<null>" for NULL) joined
// with "|".
QStringList queryRows(TFbConnection& db, const QString& sql);

// A new database file in its own temporary folder, removed with the object.
class TestDatabase {
public:
    // Creates <temp>/<name>.fdb with the default character set given;
    // ok() is false (and reason() says why) when that was not possible.
    explicit TestDatabase(const QString& defaultCharset = QStringLiteral("ISO8859_1"),
                          const QString& name = QStringLiteral("test"));

    bool ok() const noexcept { return ok_; }
    // Not ok because this machine has no Firebird client library at all.
    bool clientMissing() const noexcept { return clientMissing_; }
    const QString& reason() const noexcept { return reason_; }
    const QString& path() const noexcept { return path_; }
    QString folder() const { return dir_.path(); }

    // A new connection to this database (not yet connected).
    std::unique_ptr<TFbConnection> connection(const QString& charset = QStringLiteral("ISO8859_1"),
                                              bool useUnicode = false) const;
    // Runs statements through a fresh connection, each committed.
    void execute(const QStringList& statements, const QString& charset = QStringLiteral("ISO8859_1"),
                 bool useUnicode = false) const;

private:
    QTemporaryDir dir_;
    QString path_;
    QString reason_;
    bool ok_ = false;
    bool clientMissing_ = false;
};

} // namespace recodex::testing

// Skips the running test on a machine without the client library; fails it
// when the database could not be created otherwise.
#define RECODEX_REQUIRE_DATABASE(db)                                                                 \
    do {                                                                                             \
        if (!(db).ok()) {                                                                            \
            if ((db).clientMissing())                                                                \
                GTEST_SKIP() << "no Firebird test database: " << (db).reason().toStdString();        \
            FAIL() << "the Firebird test database was not created: " << (db).reason().toStdString(); \
        }                                                                                            \
    } while (false)
