// Scripts in the styles DBAs write for isql, run by Firebird's isql into one
// database and by the script run of `recodex exec` into another: the exit
// status, what is printed on standard output, the metadata isql extracts and
// the table contents must be the same.
#include "db/FbConnection.h"
#include "script/ScriptFile.h"
#include "script/firebird/FbScriptRun.h"
#include "support/FbTestDatabase.h"
#include "IsqlReference.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace recodex;
using recodex::testing::isql;
using recodex::testing::IsqlReference;
using recodex::testing::IsqlRun;
using recodex::testing::TestDatabase;

namespace {

struct ScriptCase {
    const char* name;
    // The script run first, then the files it names, by path relative to it.
    std::vector<std::pair<const char*, const char*>> files;
    // Read from both databases afterwards.
    const char* contentQueries;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class IsqlScripts : public IsqlReference, public ::testing::WithParamInterface<ScriptCase> {};

void writeFiles(const QString& folder, const ScriptCase& c)
{
    for (const auto& [name, text] : c.files) {
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(text);
    }
}

TEST_P(IsqlScripts, LeaveTheSameDatabaseOutputAndStatusAsIsql)
{
    const ScriptCase& c = GetParam();
    writeFiles(byIsql.folder(), c);
    writeFiles(byScript.folder(), c);
    const QString main = QString::fromUtf8(c.files.front().first);

    const IsqlRun reference = isql(program, QStringList{QStringLiteral("-q")} + login() +
                                                QStringList{QStringLiteral("-i"),
                                                            byIsql.folder() + QLatin1Char('/') + main, byIsql.path()});

    QByteArray output;
    QStringList failures;
    bool ok = false;
    {
        auto connection = byScript.connection(QStringLiteral("UTF8"), true);
        const auto file = TScriptFile::Open(byScript.folder() + QLatin1Char('/') + main, QStringLiteral("UTF-8"));
        TFbScriptRunOptions options;
        options.output = [&output](QByteArrayView utf8) { output += utf8; };
        options.baseDirectory = byScript.folder();
        options.encoding = QStringLiteral("UTF-8");
        ok = runFbScript(*connection, file->Device(), options, [&failures](const TStatementFailure& f) {
            failures << f.statement + QStringLiteral(": ") + f.message;
        });
    }
    EXPECT_EQ(ok ? 0 : 1, reference.exitCode) << "isql said:\n"
                                              << reference.err.toStdString() << "\nwe said:\n"
                                              << failures.join(u'\n').toStdString();
    EXPECT_EQ(QString::fromUtf8(output).toStdString(), reference.out.toStdString());

    EXPECT_EQ(extract(byScript), extract(byIsql));
    EXPECT_EQ(content(byScript, c.contentQueries), content(byIsql, c.contentQueries));
}

INSTANTIATE_TEST_SUITE_P(
    ScriptEngine, IsqlScripts,
    ::testing::Values(
        // Definitions and data mixed without a COMMIT: every definition is
        // committed as isql's AUTODDL does, RECREATE included.
        ScriptCase{"definitions_and_data_without_commit",
                   {{"main.sql", R"SQL(recreate table customer (id integer not null primary key, name varchar(40));
insert into customer values (1, 'Zoë');
create index ix_customer_name on customer (name);
alter table customer add city varchar(30) default 'Paris';
insert into customer (id, name) values (2, 'Ærø');
update customer set city = 'Oslo' where id = 2;
comment on table customer is 'people who buy';
create sequence gen_customer;
alter sequence gen_customer restart with 10;
set statistics index ix_customer_name;
grant select on customer to public;
recreate view v_customer as select id, name from customer;
insert into customer values (3, 'Øre', null);
)SQL"}},
                   "select * from customer order by id;\nselect * from v_customer order by id;\n"
                   "select gen_id(gen_customer, 0) from rdb$database;\n"},
        // Every object kind recreated, the bodies under SET TERM.
        ScriptCase{"recreate_of_every_kind",
                   {{"main.sql", R"SQL(RECREATE EXCEPTION E_NEGATIVE 'negative amount';
RECREATE TABLE LEDGER (ID INTEGER NOT NULL, AMOUNT NUMERIC(15,2));
RECREATE GLOBAL TEMPORARY TABLE SCRATCH (ID INTEGER) ON COMMIT DELETE ROWS;
RECREATE SEQUENCE SEQ_LEDGER;
SET TERM ^ ;
RECREATE PROCEDURE ADD_ENTRY (AMOUNT NUMERIC(15,2)) AS
BEGIN
  IF (AMOUNT < 0) THEN EXCEPTION E_NEGATIVE;
  INSERT INTO LEDGER VALUES (NEXT VALUE FOR SEQ_LEDGER, :AMOUNT);
END^
RECREATE FUNCTION TWICE (X INTEGER) RETURNS INTEGER AS
BEGIN
  RETURN X * 2;
END^
RECREATE TRIGGER LEDGER_BI FOR LEDGER BEFORE INSERT AS
BEGIN
  NEW.AMOUNT = COALESCE(NEW.AMOUNT, 0);
END^
RECREATE PACKAGE TOOLS AS
BEGIN
  FUNCTION HALF (X INTEGER) RETURNS INTEGER;
END^
RECREATE PACKAGE BODY TOOLS AS
BEGIN
  FUNCTION HALF (X INTEGER) RETURNS INTEGER AS
  BEGIN
    RETURN X / 2;
  END
END^
SET TERM ; ^
EXECUTE PROCEDURE ADD_ENTRY(12.5);
EXECUTE PROCEDURE ADD_ENTRY(-1);
INSERT INTO LEDGER VALUES (TWICE(50), TOOLS.HALF(7));
RECREATE TABLE LEDGER2 (ID INTEGER);
INSERT INTO LEDGER2 VALUES (1);
)SQL"}},
                   "SELECT * FROM LEDGER ORDER BY ID;\nSELECT * FROM LEDGER2;\n"},
        // AUTODDL OFF: definitions wait for the COMMIT and go with a ROLLBACK.
        ScriptCase{"autoddl_off_with_commit_and_rollback",
                   {{"main.sql", R"SQL(SET AUTODDL OFF;
CREATE TABLE KEPT (ID INTEGER);
COMMIT;
INSERT INTO KEPT VALUES (1);
CREATE TABLE DROPPED (ID INTEGER);
ROLLBACK;
INSERT INTO KEPT VALUES (2);
COMMIT;
SET AUTODDL ON;
CREATE TABLE LATER (ID INTEGER);
INSERT INTO LATER VALUES (3);
ROLLBACK;
)SQL"}},
                   "SELECT * FROM KEPT;\nSELECT * FROM LATER;\n"
                   "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'DROPPED';\n"},
        // INPUT files nested two deep, each named relative to the file that
        // names it; a missing one is an error and the run goes on.
        ScriptCase{"nested_input",
                   {{"main.sql", "create table t (id integer, src varchar(10));\n"
                                 "input 'parts/first.sql';\n"
                                 "input parts/missing.sql;\n"
                                 "insert into t values (4, 'main');\n"},
                    {"parts/first.sql", "insert into t values (1, 'first');\nIN second.sql;\n"
                                        "insert into t values (3, 'first');\n"},
                    {"parts/second.sql", "insert into t values (2, 'second');\n"}},
                   "select * from t order by id;\n"},
        // An INPUT file that changes a table between two INSERTs of one
        // shape: the second must not run through a statement prepared for
        // the table as it was.
        ScriptCase{"input_file_changes_the_table_between_inserts",
                   {{"main.sql", "create table t (a integer);\ninsert into t (a) values (1);\ncommit;\n"
                                 "input alter.sql;\ninsert into t (a) values (2);\n"},
                    {"alter.sql", "alter table t add c integer default 7 not null;\n"}},
                   "select * from t order by a;\n"},
        // SET BAIL: the first error ends the run and what was not committed
        // is rolled back.
        ScriptCase{"bail_stops_at_the_first_error",
                   {{"main.sql", "create table t (id integer primary key);\ninsert into t values (1);\ncommit;\n"
                                 "set bail on;\ninsert into t values (2);\ninsert into t values (1);\n"
                                 "insert into t values (3);\n"}},
                   "select * from t order by id;\n"},
        // Without it every statement is tried and the others are committed.
        ScriptCase{"errors_without_bail_go_on",
                   {{"main.sql", "create table t (id integer primary key);\ninsert into t values (1);\n"
                                 "insert into t values (1);\ninsert into t values (2);\n"
                                 "select * from no_such_table;\ninsert into t values (3);\n"}},
                   "select * from t order by id;\n"},
        // SET PLANONLY prepares and runs nothing, runs of INSERTs included.
        ScriptCase{"planonly_runs_nothing",
                   {{"main.sql", "create table t (id integer);\ninsert into t values (1);\nset planonly on;\n"
                                 "insert into t values (2);\ninsert into t values (3);\n"
                                 "create table u (id integer);\nset planonly off;\ninsert into t values (4);\n"}},
                   "select * from t order by id;\n"
                   "select count(*) from rdb$relations where rdb$relation_name = 'U';\n"},
        ScriptCase{"quit_rolls_back",
                   {{"main.sql", "create table t (id integer);\ninsert into t values (1);\nquit;\n"
                                 "insert into t values (2);\n"}},
                   "select count(*) from t;\n"},
        ScriptCase{"exit_commits_even_from_an_input_file",
                   {{"main.sql", "create table t (id integer);\ninsert into t values (1);\ninput inner.sql;\n"
                                 "insert into t values (3);\n"},
                    {"inner.sql", "insert into t values (2);\nexit;\ninsert into t values (4);\n"}},
                   "select * from t order by id;\n"},
        // A script cut short: isql refuses the statement that has no
        // terminator ("Expected end of statement, encountered EOF"), exits
        // 1 and commits what ran before it, SET BAIL or not.
        ScriptCase{"last_statement_without_terminator_is_not_run",
                   {{"main.sql", "create table t (id integer);\ninsert into t values (1);\ncommit;\n"
                                 "insert into t values (2);\ndelete from t"}},
                   "select * from t order by id;\n"},
        ScriptCase{"bail_keeps_what_ran_before_the_fragment",
                   {{"main.sql", "set bail on;\ncreate table t (id integer);\ninsert into t values (1);\n"
                                 "delete from t"}},
                   "select * from t order by id;\n"},
        ScriptCase{"unclosed_string_swallows_the_rest",
                   {{"main.sql", "create table t (id integer, s varchar(20));\ninsert into t values (1, 'a');\n"
                                 "insert into t values (2, 'b);\ndelete from t;\n"}},
                   "select * from t order by id;\n"},
        ScriptCase{"quit_without_terminator_is_not_carried_out",
                   {{"main.sql", "create table t (id integer);\ninsert into t values (1);\nquit"}},
                   "select * from t order by id;\n"},
        ScriptCase{"comment_after_the_last_statement_is_harmless",
                   {{"main.sql", "create table t (id integer);\ninsert into t values (1);\n-- the end\n/* really"}},
                   "select * from t order by id;\n"},
        // Results printed in isql's layouts, with the settings that shape
        // them; the display-only settings change nothing.
        ScriptCase{"selects_in_both_layouts",
                   {{"main.sql", R"SQL(set echo off;
set stats off;
set plan off;
set warnings on;
set width note 12;
create table item (id smallint, qty integer, total bigint, price numeric(9,2), big numeric(18,4),
  name varchar(20), code char(4), note varchar(30), made date, at_time time, stamp timestamp, ok boolean,
  ratio double precision, memo blob sub_type text);
insert into item values (1, -2, 1234567890123, 12.5, -12345678901234.5678, 'Crème brûlée', 'AB', 'a note',
  '2024-02-29', '23:59:59.9999', '2024-02-29 01:02:03.4567', true, 0.1, 'first line');
insert into item (id, name) values (2, null);
select * from item order by id;
set list on;
select id, name, code, price, ratio, memo from item order by id;
select id from item where id < 0;
set list off;
set heading off;
select id, name from item order by id;
set heading on;
set count on;
select id, made from item order by id;
update item set qty = 7 where id = 2;
insert into item (id, name) values (3, 'counted');
insert into item (id, name) values (4, 'counted too');
set count off;
set maxrows 1;
select id from item order by id;
set maxrows 0;
set blob off;
select id, note from item where memo is null;
)SQL"}},
                   "select id, qty from item order by id;\n"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
