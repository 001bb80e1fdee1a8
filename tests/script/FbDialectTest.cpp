// The Firebird script dialect: statement kinds and bodies (read from the
// statement list, which records without a database), client-side commands
// parsed into values, and each client-side command carried out on databases
// the tests create.
#include "db/FbQuery.h"
#include "script/firebird/FbScript.h"
#include "script/firebird/FbScriptProcessor.h"
#include "support/FbTestDatabase.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace recodex;
using recodex::testing::TestDatabase;

// PrintTo is declared inside the Qt namespace so that gtest finds it by argument-dependent lookup
// for QString and prints a failing value as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using recodex::testing::column;

// One statement as the Classification tests compare it. The defaulted == compares kind, text and
// omit flag together, so a statement with the right text but a wrong kind or omit flag still
// fails.
struct Recorded {
    int kind;
    QString sql;
    // Defaults to false, so expected rows only spell it out for the statements the list marks as
    // omitted (the SET TERM lines).
    bool omit = false;
    bool operator==(const Recorded&) const = default;
};

// Lets gtest print expected and actual vectors of Recorded when a comparison fails, showing kind,
// omit flag and text on one line each.
std::ostream& operator<<(std::ostream& os, const Recorded& r)
{
    return os << "{" << r.kind << " omit " << r.omit << " '" << r.sql.toStdString() << "'}";
}

// Builds a script on an unconnected TFbConnection, hands it the text and returns, in order, each
// statement the script's list produced: its kind, its text and its omit flag.
std::vector<Recorded> listStatements(const QString& text)
{
    TFbConnection connection; // never connected: listing runs nothing
    TFbScript script(&connection);
    // The text is handed over as lines, split on '\n'; the script's list decides where statements
    // begin and end across those lines.
    script.SetSQL(text.split(u'\n'));
    std::vector<Recorded> out;
    TDataStatements& list = script.Statements();
    for (qsizetype i = 0; i < list.Count(); ++i)
        out.push_back({.kind = list[i].StatementType(),
                       .sql = list[i].SQL().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                       .omit = list[i].Omit()});
    return out;
}

// --- Classification ---------------------------------------------------------

struct KindCase {
    // Used as the generated test name and by PrintTo.
    const char* name;
    // Raw script text, converted from UTF-8 before listing.
    const char* script;
    // Every statement the list should hold, in order; the count is checked too, because whole
    // vectors are compared.
    std::vector<Recorded> expected;
};

// Makes gtest show the row's name instead of dumping the struct's bytes.
void PrintTo(const KindCase& row, std::ostream* os) { *os << row.name; }

class Classification : public ::testing::TestWithParam<KindCase> {};

TEST_P(Classification, KindsAndStatementBounds)
{
    // Comparing the whole vector checks count, order, bounds, kind and omit flag of every
    // statement in a single expectation.
    EXPECT_EQ(listStatements(QString::fromUtf8(GetParam().script)), GetParam().expected);
}

// Kind expected for a CREATE, ALTER or RECREATE of a procedure, trigger, function or package: the
// DDL kind combined with BlockFlag. EXECUTE BLOCK carries BlockFlag alone, and a procedure listed
// after SET TERM carries plain StmtDDL.
constexpr int kBody = StmtDDL | BlockFlag;

// Rows worth noting: "ROLLBACK TO a" without the word SAVEPOINT lists as a plain rollback. A
// double-quoted "COMMIT" or "RECREATE" is StmtOther. A bare ";" after a comment yields
// StmtCommentOnly. Semicolons inside bodies, CASE...END, 'END;' literals and q-literals do not
// split a statement. Short isql forms such as "in", "stat" and "?" are isql commands, while SET
// TIME ZONE, SET STATISTICS INDEX, SET ROLE and SET LI are not. SET TERM lines are omitted and
// keep their trailing space.
INSTANTIATE_TEST_SUITE_P(
    FbDialect, Classification,
    ::testing::Values(
        KindCase{"transaction_control",
                 "COMMIT;\ncommit work;\nCOMMIT RETAIN;\nROLLBACK;\nRollback Retain;\nSET TRANSACTION READ WRITE;",
                 {{.kind = StmtCommit, .sql = "COMMIT"},
                  {.kind = StmtCommit, .sql = "commit work"},
                  {.kind = StmtCommitRetain, .sql = "COMMIT RETAIN"},
                  {.kind = StmtRollback, .sql = "ROLLBACK"},
                  {.kind = StmtRollbackRetain, .sql = "Rollback Retain"},
                  {.kind = StmtSetTransaction, .sql = "SET TRANSACTION READ WRITE"}}},
        KindCase{"savepoints",
                 "SAVEPOINT a;\nRELEASE SAVEPOINT a;\nROLLBACK TO SAVEPOINT a;\nROLLBACK TO a;",
                 {{.kind = StmtSavepoint, .sql = "SAVEPOINT a"},
                  {.kind = StmtReleaseSavepoint, .sql = "RELEASE SAVEPOINT a"},
                  {.kind = StmtRollbackToSavepoint, .sql = "ROLLBACK TO SAVEPOINT a"},
                  {.kind = StmtRollback, .sql = "ROLLBACK TO a"}}},
        KindCase{"connection_commands",
                 "CONNECT 'a.fdb' USER 'u';\nRECONNECT;\nSET NAMES UTF8;\nSET SQL DIALECT 1;\nSET AUTODDL OFF;",
                 {{.kind = StmtConnect, .sql = "CONNECT 'a.fdb' USER 'u'"},
                  {.kind = StmtReconnect, .sql = "RECONNECT"},
                  {.kind = StmtSetOption, .sql = "SET NAMES UTF8"},
                  {.kind = StmtSetOption, .sql = "SET SQL DIALECT 1"},
                  {.kind = StmtSetOption, .sql = "SET AUTODDL OFF"}}},
        KindCase{"databases_and_batches",
                 "CREATE DATABASE 'a.fdb';\ncreate schema 'b.fdb';\nDROP DATABASE;\nBATCH START;\nBATCH EXECUTE;",
                 {{.kind = StmtCreateDatabase, .sql = "CREATE DATABASE 'a.fdb'"},
                  {.kind = StmtCreateDatabase, .sql = "create schema 'b.fdb'"},
                  {.kind = StmtDropDatabase, .sql = "DROP DATABASE"},
                  {.kind = StmtBatchStart, .sql = "BATCH START"},
                  {.kind = StmtBatchExecute, .sql = "BATCH EXECUTE"}}},
        KindCase{"ddl_and_other",
                 "CREATE TABLE T (A INT);\nDECLARE EXTERNAL FUNCTION F;\nSET GENERATOR G TO 5;\nGRANT ALL ON T TO "
                 "PUBLIC;\nREVOKE ALL ON T FROM PUBLIC;\nDROP TABLE T;\nINSERT INTO T VALUES (1);\n\"COMMIT\";\n"
                 "-- only a comment\n;",
                 {{.kind = StmtDDL, .sql = "CREATE TABLE T (A INT)"},
                  {.kind = StmtDDL, .sql = "DECLARE EXTERNAL FUNCTION F"},
                  {.kind = StmtDDL, .sql = "SET GENERATOR G TO 5"},
                  {.kind = StmtDDL, .sql = "GRANT ALL ON T TO PUBLIC"},
                  {.kind = StmtDDL, .sql = "REVOKE ALL ON T FROM PUBLIC"},
                  {.kind = StmtDDL, .sql = "DROP TABLE T"},
                  {.kind = StmtOther, .sql = "INSERT INTO T VALUES (1)"},
                  {.kind = StmtOther, .sql = "\"COMMIT\""},
                  {.kind = StmtCommentOnly, .sql = "-- only a comment\n"}}},
        KindCase{"bodies_without_delimiter_change",
                 "CREATE PROCEDURE P AS DECLARE VARIABLE X INT; BEGIN X = 1; END;\n"
                 "create or alter trigger TR for T before insert as begin new.A = 1; end;\n"
                 "ALTER PROCEDURE P AS BEGIN IF (1 = 1) THEN BEGIN EXIT; END END;\n"
                 "CREATE FUNCTION F RETURNS INT AS BEGIN RETURN 1; END;\n"
                 "SELECT 1 FROM RDB$DATABASE;",
                 {{.kind = kBody, .sql = "CREATE PROCEDURE P AS DECLARE VARIABLE X INT; BEGIN X = 1; END"},
                  {.kind = kBody, .sql = "create or alter trigger TR for T before insert as begin new.A = 1; end"},
                  {.kind = kBody, .sql = "ALTER PROCEDURE P AS BEGIN IF (1 = 1) THEN BEGIN EXIT; END END"},
                  {.kind = kBody, .sql = "CREATE FUNCTION F RETURNS INT AS BEGIN RETURN 1; END"},
                  {.kind = StmtOther, .sql = "SELECT 1 FROM RDB$DATABASE"}}},
        KindCase{"case_inside_a_body_does_not_end_it",
                 "EXECUTE BLOCK AS DECLARE X INT; BEGIN X = CASE WHEN 1 = 1 THEN 2 ELSE 3 END; X = X + 1; END;\n"
                 "INSERT INTO T VALUES ('END;');",
                 {{.kind = BlockFlag,
                   .sql = "EXECUTE BLOCK AS DECLARE X INT; BEGIN X = CASE WHEN 1 = 1 THEN 2 ELSE 3 END; "
                          "X = X + 1; END"},
                  {.kind = StmtOther, .sql = "INSERT INTO T VALUES ('END;')"}}},
        KindCase{"q_literal_keeps_the_statement_whole",
                 "INSERT INTO T VALUES (q'{it's; ok}', q'(;)', q'[;]', q'<;>', q'!;!');\nCOMMIT;",
                 {{.kind = StmtOther, .sql = "INSERT INTO T VALUES (q'{it's; ok}', q'(;)', q'[;]', q'<;>', q'!;!')"},
                  {.kind = StmtCommit, .sql = "COMMIT"}}},
        KindCase{"recreate_keeps_bodies_whole_like_create_or_alter",
                 "RECREATE PROCEDURE P AS BEGIN EXIT; END;\nrecreate trigger TR for T before insert as begin "
                 "new.A = 1; end;\nRECREATE FUNCTION F RETURNS INT AS BEGIN RETURN 1; END;\n"
                 "RECREATE PACKAGE PK AS BEGIN FUNCTION F RETURNS INT; END;\n"
                 "CREATE PACKAGE BODY PK AS BEGIN FUNCTION F RETURNS INT AS BEGIN RETURN 1; END END;\n"
                 "RECREATE TABLE T (A INT);\n\"RECREATE\" TABLE X;",
                 {{.kind = kBody, .sql = "RECREATE PROCEDURE P AS BEGIN EXIT; END"},
                  {.kind = kBody, .sql = "recreate trigger TR for T before insert as begin new.A = 1; end"},
                  {.kind = kBody, .sql = "RECREATE FUNCTION F RETURNS INT AS BEGIN RETURN 1; END"},
                  {.kind = kBody, .sql = "RECREATE PACKAGE PK AS BEGIN FUNCTION F RETURNS INT; END"},
                  {.kind = kBody,
                   .sql = "CREATE PACKAGE BODY PK AS BEGIN FUNCTION F RETURNS INT AS BEGIN RETURN 1; END END"},
                  {.kind = StmtDDL, .sql = "RECREATE TABLE T (A INT)"},
                  {.kind = StmtOther, .sql = "\"RECREATE\" TABLE X"}}},
        KindCase{"isql_commands_never_reach_the_server",
                 "SET LIST ON;\nset bail;\nSET BLOB ALL;\nset stat on;\nSET KEEP_TRAN ON;\nSET WIDTH NAME 10;\n"
                 "SHOW TABLES;\nINPUT 'x.sql';\nin y.sql;\nOUT;\nHELP;\n?;\nSHELL ls;\nQUIT;\nexit;\n"
                 "SET TIME ON;\nSET TIME ZONE 'UTC';\nSET STATISTICS INDEX I;\nSET ROLE R;\nSET LI ON;\n"
                 "SELECT 1 FROM RDB$DATABASE;",
                 {{.kind = StmtIsqlCommand, .sql = "SET LIST ON"},
                  {.kind = StmtIsqlCommand, .sql = "set bail"},
                  {.kind = StmtIsqlCommand, .sql = "SET BLOB ALL"},
                  {.kind = StmtIsqlCommand, .sql = "set stat on"},
                  {.kind = StmtIsqlCommand, .sql = "SET KEEP_TRAN ON"},
                  {.kind = StmtIsqlCommand, .sql = "SET WIDTH NAME 10"},
                  {.kind = StmtIsqlCommand, .sql = "SHOW TABLES"},
                  {.kind = StmtIsqlCommand, .sql = "INPUT 'x.sql'"},
                  {.kind = StmtIsqlCommand, .sql = "in y.sql"},
                  {.kind = StmtIsqlCommand, .sql = "OUT"},
                  {.kind = StmtIsqlCommand, .sql = "HELP"},
                  {.kind = StmtIsqlCommand, .sql = "?"},
                  {.kind = StmtIsqlCommand, .sql = "SHELL ls"},
                  {.kind = StmtIsqlCommand, .sql = "QUIT"},
                  {.kind = StmtIsqlCommand, .sql = "exit"},
                  {.kind = StmtIsqlCommand, .sql = "SET TIME ON"},
                  {.kind = StmtOther, .sql = "SET TIME ZONE 'UTC'"},
                  {.kind = StmtOther, .sql = "SET STATISTICS INDEX I"},
                  {.kind = StmtOther, .sql = "SET ROLE R"},
                  {.kind = StmtOther, .sql = "SET LI ON"},
                  {.kind = StmtOther, .sql = "SELECT 1 FROM RDB$DATABASE"}}},
        KindCase{"set_term_then_bodies_end_at_the_new_delimiter",
                 "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN EXIT; END^\nSELECT 1 FROM RDB$DATABASE^\nSET TERM ; ^\n"
                 "COMMIT;",
                 {{.kind = StmtSetTerminator, .sql = "SET TERM ^ ", .omit = true},
                  {.kind = StmtDDL, .sql = "CREATE PROCEDURE P AS BEGIN EXIT; END"},
                  {.kind = StmtOther, .sql = "SELECT 1 FROM RDB$DATABASE"},
                  {.kind = StmtSetTerminator, .sql = "SET TERM ; ", .omit = true},
                  {.kind = StmtCommit, .sql = "COMMIT"}}}),
    [](const auto& row) { return std::string(row.param.name); });

// --- Client-side commands as values ------------------------------------------

TEST(FbClientCommand, ConnectKeepsUserPasswordRoleAndIgnoresOtherKeys)
{
    // The kind passed in picks the grammar. In this row the double-quoted user loses its quotes,
    // the doubled '' inside the password becomes one apostrophe, the CACHE key and its value are
    // dropped, and the unquoted role keeps its case.
    const auto cmd = parseFbClientCommand(QStringLiteral(
                                              "CONNECT '/db/a.fdb' user \"Ann\" PASSWORD 'it''s' CACHE '300' ROLE r1"),
                                          StmtConnect);
    const auto* connect = std::get_if<fbcmd::Connect>(&cmd);
    // The streamed message is only built when the assertion fails, and then shows the parser's own
    // reason.
    ASSERT_NE(connect, nullptr) << std::get<fbcmd::Invalid>(cmd).message.toStdString();
    EXPECT_EQ(connect->database, "/db/a.fdb");
    EXPECT_EQ(connect->user, "Ann");
    EXPECT_EQ(connect->password, "it's");
    EXPECT_EQ(connect->role, "r1");
}

TEST(FbClientCommand, CreateDatabaseKeepsTheClausesAfterTheName)
{
    // The database name is double-quoted here, and a block comment sits between it and the
    // remaining clauses.
    const auto cmd = parseFbClientCommand(QStringLiteral(
                                              "CREATE DATABASE \"x.fdb\" /* note */ USER 'SYSDBA'\r\n  PAGE_SIZE 8192"),
                                          StmtCreateDatabase);
    const auto* create = std::get_if<fbcmd::CreateDatabase>(&cmd);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->database, "x.fdb");
    // Everything after the name and the comment is kept verbatim, including the "\r\n" and the two
    // leading spaces of the second line.
    EXPECT_EQ(create->parameters, "USER 'SYSDBA'\r\n  PAGE_SIZE 8192");
}

TEST(FbClientCommand, IsqlCommandsAsValues)
{
    // The option name is matched without regard to case. The remaining words are kept raw, so
    // "\"Name\"" still has its quotes.
    const auto set = std::get<fbcmd::IsqlSet>(parseFbClientCommand("set width \"Name\" 10", StmtIsqlCommand));
    EXPECT_EQ(set.option, fbcmd::IsqlOption::Width);
    EXPECT_EQ(set.words, (QStringList{"\"Name\"", "10"}));
    // BLOBDISPLAY maps to the same BlobDisplay option as SET BLOB, and ROWCOUNT maps to MaxRows.
    EXPECT_EQ(std::get<fbcmd::IsqlSet>(parseFbClientCommand("SET BLOBDISPLAY ALL", StmtIsqlCommand)).option,
              fbcmd::IsqlOption::BlobDisplay);
    EXPECT_EQ(std::get<fbcmd::IsqlSet>(parseFbClientCommand("SET ROWCOUNT 5", StmtIsqlCommand)).option,
              fbcmd::IsqlOption::MaxRows);
    // A quoted file name loses its quotes and may contain spaces. An unquoted one such as
    // "../b.sql", given after the short form "in", is taken as written.
    EXPECT_EQ(std::get<fbcmd::Input>(parseFbClientCommand("INPUT 'my dir/a.sql'", StmtIsqlCommand)).file,
              "my dir/a.sql");
    EXPECT_EQ(std::get<fbcmd::Input>(parseFbClientCommand("in ../b.sql", StmtIsqlCommand)).file, "../b.sql");
    // OUTPUT with no file yields an empty file name.
    EXPECT_EQ(std::get<fbcmd::Output>(parseFbClientCommand("OUTPUT", StmtIsqlCommand)).file, "");
    EXPECT_EQ(std::get<fbcmd::Output>(parseFbClientCommand("out \"r.txt\"", StmtIsqlCommand)).file, "r.txt");
    // QUIT yields Exit without commit and EXIT yields Exit with commit; both are written the same
    // way apart from that flag.
    EXPECT_FALSE(std::get<fbcmd::Exit>(parseFbClientCommand("QUIT", StmtIsqlCommand)).commit);
    EXPECT_TRUE(std::get<fbcmd::Exit>(parseFbClientCommand("exit", StmtIsqlCommand)).commit);
    // SHELL is refused rather than run, and the refusal names the command in upper case even
    // though it was typed in lower case.
    EXPECT_EQ(std::get<fbcmd::Refused>(parseFbClientCommand("shell rm -rf x", StmtIsqlCommand)).command, "SHELL");
    // SHOW yields a value that only displays and carries no fields.
    EXPECT_TRUE(std::holds_alternative<fbcmd::DisplayOnly>(parseFbClientCommand("SHOW TABLE T", StmtIsqlCommand)));
}

TEST(FbClientCommand, OptionsAndSavepointNames)
{
    // The dialect is parsed to an int, the charset is kept as written, and AUTODDL accepts "on"
    // and "OFF" in any case.
    EXPECT_EQ(std::get<fbcmd::SetDialect>(parseFbClientCommand("set sql dialect 1", StmtSetOption)).dialect, 1);
    EXPECT_EQ(std::get<fbcmd::SetNames>(parseFbClientCommand("SET NAMES WIN1252", StmtSetOption)).charset, "WIN1252");
    EXPECT_TRUE(std::get<fbcmd::SetAutoDDL>(parseFbClientCommand("SET AUTODDL on", StmtSetOption)).on);
    EXPECT_FALSE(std::get<fbcmd::SetAutoDDL>(parseFbClientCommand("SET AUTODDL OFF", StmtSetOption)).on);
    EXPECT_EQ(std::get<fbcmd::RollbackToSavepoint>(
                  parseFbClientCommand("ROLLBACK TO SAVEPOINT \"Sp 1\"", StmtRollbackToSavepoint))
                  .name,
              "\"Sp 1\"")
        << "a quoted name keeps its quotes, so the server does not fold its case";
    // A doubled quote inside a quoted name stays doubled, so the whole name reaches the server
    // unchanged.
    EXPECT_EQ(std::get<fbcmd::Savepoint>(parseFbClientCommand("SAVEPOINT \"a\"\"b\"", StmtSavepoint)).name,
              "\"a\"\"b\"");
    // An unquoted savepoint name is kept as written.
    EXPECT_EQ(
        std::get<fbcmd::ReleaseSavepoint>(parseFbClientCommand("RELEASE SAVEPOINT s1", StmtReleaseSavepoint)).name,
        "s1");
    // A kind that has no client-side command yields std::monostate rather than Invalid.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(parseFbClientCommand("INSERT INTO T VALUES (1)", StmtOther)));
}

// One rejected command: the statement text, the kind given to the parser, and the message prefix
// expected before the statement is appended.
struct InvalidCase {
    const char* name;
    const char* sql;
    int kind;
    const char* message;
};

void PrintTo(const InvalidCase& row, std::ostream* os) { *os << row.name; }

class InvalidLexem : public ::testing::TestWithParam<InvalidCase> {};

// The full message is the prefix, then " in statement:", a CRLF, then the statement exactly as
// given. Positions count from 1 at the statement's first character.
TEST_P(InvalidLexem, ExactMessageWithOneBasedPosition)
{
    const QString sql = QString::fromUtf8(GetParam().sql);
    const auto cmd = parseFbClientCommand(sql, GetParam().kind);
    const auto* invalid = std::get_if<fbcmd::Invalid>(&cmd);
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(invalid->message, QString::fromUtf8(GetParam().message) + QStringLiteral(" in statement:\r\n") + sql);
}

INSTANTIATE_TEST_SUITE_P(FbDialect, InvalidLexem,
                         ::testing::Values(InvalidCase{"dialect_not_a_number", "SET SQL DIALECT x", StmtSetOption,
                                                       "Invalid lexem \"x\" at position 17"},
                                           InvalidCase{"dialect_after_a_comment", "/* c */ SET SQL DIALECT 'three'",
                                                       StmtSetOption, "Invalid lexem \"'three'\" at position 25"},
                                           InvalidCase{"savepoint_name_as_literal", "SAVEPOINT 'a'", StmtSavepoint,
                                                       "Invalid lexem \"'a'\" at position 11"},
                                           InvalidCase{"connect_key_not_a_name", "CONNECT 'a.fdb' 'USER' 'x'",
                                                       StmtConnect, "Invalid lexem \"'USER'\" at position 17"},
                                           InvalidCase{"connect_key_without_value", "CONNECT 'a.fdb' USER", StmtConnect,
                                                       "Invalid lexem \"\" at position 21"},
                                           InvalidCase{"connect_without_name", "CONNECT ;", StmtConnect,
                                                       "Invalid lexem \";\" at position 9"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FbClientCommand, QLiteralsAreOneValue)
{
    // Both lower- and upper-case q prefixes are accepted. The delimiters {} and !! enclose a value
    // that may hold an apostrophe or a semicolon without ending it.
    const auto cmd = parseFbClientCommand(QStringLiteral("CONNECT q'{/db/it's.fdb}' PASSWORD Q'!se;cret!'"),
                                          StmtConnect);
    const auto* connect = std::get_if<fbcmd::Connect>(&cmd);
    ASSERT_NE(connect, nullptr) << std::get<fbcmd::Invalid>(cmd).message.toStdString();
    EXPECT_EQ(connect->database, "/db/it's.fdb");
    EXPECT_EQ(connect->password, "se;cret");
    // Masking replaces a q-literal password with '***' as well, and leaves the clauses around it
    // untouched.
    EXPECT_EQ(maskFbPasswords(QStringLiteral("CONNECT 'a.fdb' PASSWORD q'{it's}' ROLE R")),
              "CONNECT 'a.fdb' PASSWORD '***' ROLE R");
}

TEST(FbClientCommand, PasswordsNeverAppearInMessages)
{
    // Position 41 is one past the end of the unmasked statement: the 40 characters include the
    // 10-character 'se''cret'. So the position counts in the original text, while the statement
    // shown in the message is the masked one.
    const auto cmd = parseFbClientCommand(QStringLiteral("CONNECT 'a.fdb' password 'se''cret' ROLE"), StmtConnect);
    EXPECT_EQ(std::get<fbcmd::Invalid>(cmd).message,
              "Invalid lexem \"\" at position 41 in statement:\r\nCONNECT 'a.fdb' password '***' ROLE");
    // A double-quoted password is also replaced, and the mask is always written with single
    // quotes.
    EXPECT_EQ(maskFbPasswords(QStringLiteral("CREATE DATABASE 'x' USER 'u' PASSWORD \"pw\" PAGE_SIZE 4096")),
              "CREATE DATABASE 'x' USER 'u' PASSWORD '***' PAGE_SIZE 4096");
    // PASSWORD inside a string literal is not a keyword, so that text is left as it is.
    EXPECT_EQ(maskFbPasswords(QStringLiteral("INSERT INTO T VALUES ('PASSWORD', 'x')")),
              "INSERT INTO T VALUES ('PASSWORD', 'x')");
}

TEST(FbClientCommand, ServerPartOfADatabaseName)
{
    // One database name and whether fbNameHasServer is expected to find a server part in it.
    struct Row {
        const char* name;
        bool server;
    };
    // A single letter before the colon ("C:a") counts as a drive, not a host. "host:", a leading
    // "\\\\" and a trailing "@host" each mark a server. A bracketed IPv6 address counts as a
    // server only when a ":" path follows it, and a bare alias has no server.
    const Row rows[] = {
        {.name = "/var/db/a.fdb", .server = false},
        {.name = "C:\\db\\a.fdb", .server = false},
        {.name = "C:a", .server = false},
        {.name = "host:/var/db/a.fdb", .server = true},
        {.name = "host:C:\\db", .server = true},
        {.name = "\\\\server\\db\\a.fdb", .server = true},
        {.name = "a.fdb@host", .server = true},
        {.name = "[::1]", .server = false},
        {.name = "[::1]:/db/a.fdb", .server = true},
        {.name = "alias", .server = false},
    };
    // Streaming the name identifies which row failed.
    for (const Row& row : rows)
        EXPECT_EQ(fbNameHasServer(QString::fromUtf8(row.name)), row.server) << row.name;
}

// --- Client-side commands on the engine -------------------------------------

class FbCommands : public ::testing::Test {
protected:
    // Table T is created through the helper before the fixture's connection is fetched. That
    // connection is not connected here: some tests call Connect themselves, and others let the
    // script connect when it runs.
    void SetUp() override
    {
        RECODEX_REQUIRE_DATABASE(database_);
        database_.execute({QStringLiteral("CREATE TABLE T (ID INTEGER)")});
        connection_ = database_.connection();
        script_ = std::make_unique<TFbScript>(connection_.get());
        // Each error is recorded as "sql: message" and the action is set to eaContinue, so the run
        // goes on. Tests then check errors_ for being empty or for its exact entries.
        script_->OnError = [this](TDataScript&, const Error& e, const QString& sql, TErrorAction& action) {
            errors_ << sql + QStringLiteral(": ") + e.message();
            action = eaContinue;
        };
    }
    // Each call replaces the script's text and executes it on the same connection, so any
    // transaction left open by an earlier call carries over into the next.
    void run(const QString& text)
    {
        script_->SetSQL(text.split(u'\n'));
        script_->Execute();
    }
    // What another attachment sees: committed rows only.
    QStringList committedIds()
    {
        // Opens a fresh attachment on every call instead of reusing one.
        auto other = database_.connection();
        other->Connect();
        return column(*other, QStringLiteral("SELECT ID FROM T ORDER BY ID"));
    }

    // The members are destroyed in reverse order, so script_, which holds a raw pointer to
    // connection_, is destroyed before the connection it points to.
    TestDatabase database_;
    std::unique_ptr<TFbConnection> connection_;
    std::unique_ptr<TFbScript> script_;
    QStringList errors_;
};

TEST_F(FbCommands, CommitAndRollbackActOnTheScriptTransactionWithoutTheServer)
{
    // Trace: 1 is committed by COMMIT WORK, 2 is rolled back, 3 is committed by COMMIT RETAIN, and
    // 4 is undone by ROLLBACK RETAIN. That leaves 1 and 3.
    run(QStringLiteral("INSERT INTO T VALUES (1);\nCOMMIT WORK;\nINSERT INTO T VALUES (2);\nROLLBACK;\n"
                       "INSERT INTO T VALUES (3);\nCOMMIT RETAIN;\nINSERT INTO T VALUES (4);\nROLLBACK RETAIN;"));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    EXPECT_EQ(committedIds(), (QStringList{"1", "3"}));
    // The retaining forms leave the transaction open.
    EXPECT_TRUE(connection_->InTransaction());
}

TEST_F(FbCommands, CommitOnAnInactiveTransactionStartsAndCommitsIt)
{
    // Connecting without running a statement leaves no transaction active, which is the state this
    // test starts from.
    connection_->Connect();
    ASSERT_FALSE(connection_->InTransaction());
    // Neither statement leaves a transaction behind.
    run(QStringLiteral("COMMIT;\nROLLBACK;"));
    EXPECT_FALSE(connection_->InTransaction());
}

TEST_F(FbCommands, SavepointsAndRollbackToWithoutTheWordSavepoint)
{
    // Trace: 2 is undone by the rollback to s1, while 1 and 3 survive. Releasing s2 removes
    // nothing.
    run(QStringLiteral("INSERT INTO T VALUES (1);\nSAVEPOINT s1;\nINSERT INTO T VALUES (2);\n"
                       "ROLLBACK TO SAVEPOINT s1;\nINSERT INTO T VALUES (3);\nSAVEPOINT s2;\nRELEASE SAVEPOINT s2;\n"
                       "COMMIT;"));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    EXPECT_EQ(committedIds(), (QStringList{"1", "3"}));

    // "ROLLBACK TO name" is a plain ROLLBACK: everything since the commit goes.
    run(QStringLiteral(
        "INSERT INTO T VALUES (4);\nSAVEPOINT s1;\nINSERT INTO T VALUES (5);\nROLLBACK TO s1;\nCOMMIT;"));
    // 4 and 5 are both gone, so the committed set stays 1 and 3 instead of growing to 1, 3 and 4.
    EXPECT_EQ(committedIds(), (QStringList{"1", "3"}));
}

// Quoted savepoint names reach the server with their quotes: "a" and "A" are
// two savepoints, and "Sp 1" is a name at all.
TEST_F(FbCommands, QuotedSavepointNamesKeepTheirCase)
{
    // Rolling back to "a" undoes 2 and 3, which both came after it, so only 1 is committed. If "a"
    // and "A" were folded into one name, the rollback would act on a different savepoint.
    run(QStringLiteral("INSERT INTO T VALUES (1);\nSAVEPOINT \"a\";\nINSERT INTO T VALUES (2);\nSAVEPOINT \"A\";\n"
                       "INSERT INTO T VALUES (3);\nSAVEPOINT \"Sp 1\";\nRELEASE SAVEPOINT \"Sp 1\";\n"
                       "ROLLBACK TO SAVEPOINT \"a\";\nCOMMIT;"));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    EXPECT_EQ(committedIds(), QStringList{"1"});
}

TEST_F(FbCommands, SetTransactionHoldsTheTransactionAgainstAutoCommit)
{
    // With auto-commit on, 1 is committed on its own. SET TRANSACTION opens a transaction that
    // auto-commit leaves alone, so ROLLBACK removes 2.
    script_->SetAutoCommit(true);
    run(QStringLiteral("INSERT INTO T VALUES (1);\nSET TRANSACTION;\nINSERT INTO T VALUES (2);\nROLLBACK;"));
    EXPECT_EQ(committedIds(), (QStringList{"1"}));
}

TEST_F(FbCommands, ConnectSetsNameUserPasswordRoleAndClearsWhatIsAbsent)
{
    // A second database with its own charset and name, used as the first CONNECT target.
    TestDatabase second(QStringLiteral("ISO8859_1"), QStringLiteral("second"));
    RECODEX_REQUIRE_DATABASE(second);
    // A role set beforehand shows that CONNECT overwrites it with the one in the statement.
    connection_->SetOption(QStringLiteral("Role"), QStringLiteral("OLDROLE"));
    run(QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD 'masterkey' ROLE 'RDB$ADMIN';").arg(second.path()));
    EXPECT_TRUE(connection_->Connected());
    EXPECT_EQ(connection_->Database(), second.path());
    EXPECT_EQ(connection_->Username(), "SYSDBA");
    EXPECT_EQ(connection_->Password(), "masterkey");
    EXPECT_EQ(connection_->Option(QStringLiteral("Role")), "RDB$ADMIN");

    // A CONNECT that names only the database clears user, password and role to empty. The CREATE
    // TABLE that follows lands in database_, which the catalog count on the same connection
    // confirms.
    run(QStringLiteral("CONNECT '%1';\nCREATE TABLE ONLY_HERE (A INT);").arg(database_.path()));
    EXPECT_TRUE(connection_->Connected());
    EXPECT_EQ(connection_->Database(), database_.path());
    EXPECT_EQ(connection_->Username(), "");
    EXPECT_EQ(connection_->Password(), "");
    EXPECT_EQ(connection_->Option(QStringLiteral("Role")), "");
    EXPECT_EQ(column(*connection_, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                                                  "'ONLY_HERE'")),
              QStringList{"1"});
}

TEST_F(FbCommands, SetNamesAndDialectReconnectOnlyWhenConnected)
{
    // With pre-connect off, SET NAMES only stores the Charset option and does not connect.
    script_->SetNoPreconnect(true);
    run(QStringLiteral("SET NAMES WIN1252;"));
    EXPECT_FALSE(connection_->Connected());
    script_->SetNoPreconnect(false);
    EXPECT_EQ(connection_->Option(QStringLiteral("Charset")), "WIN1252");

    // The SELECT connects first, so SET NAMES and SET SQL DIALECT then act on a live attachment.
    // The MON$ query reads the charset of that current attachment.
    run(QStringLiteral("SELECT 1 FROM RDB$DATABASE;\nSET NAMES UTF8;\nSET SQL DIALECT 1;"));
    EXPECT_TRUE(connection_->Connected());
    EXPECT_EQ(connection_->Option(QStringLiteral("SQLDialect")), "1");
    EXPECT_EQ(column(*connection_, QStringLiteral("SELECT TRIM(C.RDB$CHARACTER_SET_NAME) FROM MON$ATTACHMENTS A "
                                                  "JOIN RDB$CHARACTER_SETS C ON C.RDB$CHARACTER_SET_ID = "
                                                  "A.MON$CHARACTER_SET_ID WHERE A.MON$ATTACHMENT_ID = "
                                                  "CURRENT_CONNECTION")),
              QStringList{"UTF8"});
}

TEST_F(FbCommands, InvalidLexemEndsTheRunWithoutTheErrorEvent)
{
    // The second statement cannot be parsed, so the run stops there.
    script_->SetSQL({QStringLiteral("INSERT INTO T VALUES (1);"), QStringLiteral("SET SQL DIALECT three;"),
                     QStringLiteral("INSERT INTO T VALUES (2);")});
    try {
        script_->Execute();
        FAIL() << "no error";
    } catch (const Error& e) {
        // "three" starts after the 16 characters of "SET SQL DIALECT ", hence position 17.
        EXPECT_EQ(e.message(), "Invalid lexem \"three\" at position 17 in statement:\r\nSET SQL DIALECT three");
    }
    // The parse failure is thrown out of Execute and never passes through OnError.
    EXPECT_TRUE(errors_.isEmpty());
    // The run stopped there: the third statement never ran.
    EXPECT_EQ(column(*connection_, QStringLiteral("SELECT COUNT(*) FROM T")), QStringList{"1"});
}

TEST_F(FbCommands, SetAutoDDLTakesEffectAtOnceAndForTheNextProcessor)
{
    // The command updates both the stored specific option and the live processor's property.
    run(QStringLiteral("SET AUTODDL OFF;"));
    EXPECT_EQ(script_->SpecificOption(QStringLiteral("Firebird.AutoDDL")), "False");
    EXPECT_EQ(script_->Processor()->GetProp(PropAutoDDL), QVariant(false));

    // Assign copies the script's settings, and CheckProcessor builds the new script's processor,
    // which takes AutoDDL off from the copied option.
    TFbScript next(connection_.get());
    next.Assign(*script_);
    next.CheckProcessor();
    EXPECT_EQ(next.Processor()->GetProp(PropAutoDDL), QVariant(false));
}

TEST_F(FbCommands, AutoDDLCommitsDefinitionsAndLeavesDataOpen)
{
    // AutoDDL is on by default here: U and V become visible to another attachment at once, while
    // T's rows do not.
    run(QStringLiteral("INSERT INTO T VALUES (1);\nCREATE TABLE U (A INT);\nINSERT INTO T VALUES (2);\n"
                       "CREATE VIEW V AS SELECT ID FROM T;"));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    auto other = database_.connection();
    other->Connect();
    EXPECT_EQ(column(*other, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
                                            "RDB$RELATION_NAME IN ('U', 'V') ORDER BY 1")),
              (QStringList{"U", "V"}));
    // Both inserts are still uncommitted, so the other attachment counts 0.
    EXPECT_EQ(column(*other, QStringLiteral("SELECT COUNT(*) FROM T")), QStringList{"0"});
    // The data statements stayed in the script's own transaction.
    connection_->Commit();
    EXPECT_EQ(committedIds(), (QStringList{"1", "2"}));
}

TEST_F(FbCommands, AutoDDLWithAutoCommitGivesTheCommandItsTransactionBack)
{
    // Trace: U is created and committed, its row 1 is committed by auto-commit, CREATE TABLE BAD
    // fails once through OnError, and the run continues and commits 2.
    script_->SetAutoCommit(true);
    run(QStringLiteral("CREATE TABLE U (A INT);\nINSERT INTO U VALUES (1);\nCREATE TABLE BAD (A UNKNOWN_TYPE);\n"
                       "INSERT INTO T VALUES (2);"));
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].startsWith(QStringLiteral("CREATE TABLE BAD"))) << errors_[0].toStdString();
    // After the failed definition, no command transaction is left set and the processor's DDL
    // transaction is inactive.
    EXPECT_EQ(script_->CommandTransaction(), nullptr);
    auto* processor = dynamic_cast<TCustomFbScriptProcessor*>(script_->Processor());
    ASSERT_NE(processor, nullptr);
    EXPECT_FALSE(processor->DDLTransaction()->Active());
    EXPECT_EQ(committedIds(), QStringList{"2"});
    auto other = database_.connection();
    other->Connect();
    EXPECT_EQ(column(*other, QStringLiteral("SELECT A FROM U")), QStringList{"1"});
}

TEST_F(FbCommands, WithoutAutoDDLDefinitionsWaitForTheCommit)
{
    // Turning AutoDDL off through the specific option keeps definitions in the script's
    // transaction until it commits.
    script_->SetSpecificOption(QStringLiteral("Firebird.AutoDDL"), QStringLiteral("False"));
    run(QStringLiteral("CREATE TABLE U (A INT);"));
    auto other = database_.connection();
    other->Connect();
    const QString count = QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'U'");
    EXPECT_EQ(column(*other, count), QStringList{"0"});
    connection_->Commit();
    other->Disconnect();
    // The other attachment reconnects before checking again after the commit.
    other->Connect();
    EXPECT_EQ(column(*other, count), QStringList{"1"});
}

TEST_F(FbCommands, BatchCollectsStatementsAndRunsThemAtExecute)
{
    script_->SetAutoCommit(true);
    QStringList after;
    // The hook records each statement that runs on its own. Collected statements never reach it,
    // because they run together at BATCH EXECUTE.
    script_->AfterExecute = [&after](TDataScript&, const QString& sql) { after << sql; };
    run(QStringLiteral("BATCH START;\nINSERT INTO T VALUES (1);\nINSERT INTO T VALUES (2);\nBATCH EXECUTE;\n"
                       "INSERT INTO T VALUES (3);"));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    // All three rows are committed: 1 and 2 through the batch, and 3 singly.
    EXPECT_EQ(committedIds(), (QStringList{"1", "2", "3"}));
    // Collected statements are not run one by one.
    EXPECT_EQ(after, QStringList{"INSERT INTO T VALUES (3)"});
    auto* processor = dynamic_cast<TCustomFbScriptProcessor*>(script_->Processor());
    ASSERT_NE(processor, nullptr);
    // BATCH EXECUTE leaves the processor out of batch mode.
    EXPECT_FALSE(processor->InBatch());
}

TEST_F(FbCommands, CreateAndDropDatabaseWithParameters)
{
    // The new database is placed in the same directory as the test database.
    const QString path = QFileInfo(database_.path()).absolutePath() + QStringLiteral("/created.fdb");
    connection_->SetOption(QStringLiteral("ForcedWrites"), QStringLiteral("False"));
    // The CREATE DATABASE spans two lines. After it the connection points at the new file, so
    // CREATE TABLE X lands there, and the page size and charset clauses are checked against the
    // new database.
    run(QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD 'masterkey'\n PAGE_SIZE 8192 DEFAULT CHARACTER SET "
                       "UTF8;\nCREATE TABLE X (A VARCHAR(5));")
            .arg(path));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(connection_->Database(), path);
    EXPECT_EQ(column(*connection_, QStringLiteral("SELECT MON$PAGE_SIZE FROM MON$DATABASE")), QStringList{"8192"});
    EXPECT_EQ(column(*connection_, QStringLiteral("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE")),
              QStringList{"UTF8"});
    EXPECT_EQ(column(*connection_, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'X'")),
              QStringList{"1"});

    // DROP DATABASE disconnects and deletes the file the connection was using.
    run(QStringLiteral("DROP DATABASE;"));
    EXPECT_FALSE(connection_->Connected());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(FbCommands, DropDatabaseNeedsAnOpenConnection)
{
    script_->SetSQL({QStringLiteral("DROP DATABASE;")});
    // With pre-connect off, the connection is still closed when DROP DATABASE runs.
    script_->SetNoPreconnect(true);
    try {
        script_->Execute();
        FAIL() << "no error";
    } catch (const Error& e) {
        // The failure is thrown out of Execute with this message.
        EXPECT_EQ(e.message(), "Operation is not allowed when the connection is closed");
    }
    // The test database's file is left in place.
    EXPECT_TRUE(QFileInfo::exists(database_.path()));
}

} // namespace
