// Firebird's isql as the reference the script engine is compared with: run
// as a child process, and a fixture of two new UTF8 databases, one that isql
// fills and one that the script engine fills, with what isql reads back from
// each (the metadata it extracts, the rows of some queries).
#pragma once

#include "support/FbTestDatabase.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace recodex::testing {

struct IsqlRun {
    int exitCode = -1;
    QString out, err;
};

inline IsqlRun isql(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    IsqlRun r;
    if (!process.waitForFinished(120000))
        return r;
    r.exitCode = process.exitCode();
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

class IsqlReference : public ::testing::Test {
protected:
    void SetUp() override
    {
        RECODEX_REQUIRE_DATABASE(byIsql);
        RECODEX_REQUIRE_DATABASE(byScript);
        program = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
        ASSERT_FALSE(program.isEmpty()) << "isql-fb not found";
    }

    // SYSDBA through a UTF8 connection, as both sides connect.
    static QStringList login()
    {
        return {QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-user"), QStringLiteral("SYSDBA")};
    }
    // isql -x, the database's own path hidden.
    std::string extract(const TestDatabase& db) const
    {
        IsqlRun r = isql(program, QStringList{QStringLiteral("-x")} + login() + QStringList{db.path()});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out.replace(db.path(), QStringLiteral("<database>")).toStdString();
    }
    // What isql prints for the queries.
    std::string content(const TestDatabase& db, const QByteArray& queries) const
    {
        IsqlRun r = isql(program, QStringList{QStringLiteral("-q")} + login() + QStringList{db.path()}, queries);
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        return r.out.toStdString();
    }

    TestDatabase byIsql{QStringLiteral("UTF8"), QStringLiteral("isql")};
    TestDatabase byScript{QStringLiteral("UTF8"), QStringLiteral("script")};
    QString program;
};

} // namespace recodex::testing
