// The script executor on databases the tests create: the error event and its
// four actions, BeforeExecute/AfterExecute, affected rows, AutoCommit, runs
// from files and streams (and their byte-order marks), BreakExec, the
// statement list, macros, and bodies that run as one statement.
#include "common/Error.h"
#include "db/FbError.h"
#include "db/FbQuery.h"
#include "script/firebird/FbScript.h"
#include "script/firebird/FbScriptProcessor.h"
#include "support/FbTestDatabase.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace recodex;
using recodex::testing::TestDatabase;

// Declared in the namespace that QString lives in so that gtest finds this PrintTo when it prints
// a QString. Failure messages then show the text in quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using recodex::testing::column;

// Each test gets a new database with table T(ID, S), a connection that is not yet connected, and a
// script bound to that connection. Tests read rows back through the same connection, which sees
// work the run has not committed, or through a second connection, which sees only committed rows.
class FbScriptFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        RECODEX_REQUIRE_DATABASE(database_);
        database_.execute({QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(20))")});
        // ISO8859_1 can hold é and the pair Ã©, so column S returns the exact characters the
        // file-encoding and parameter tests compare.
        connection_ = database_.connection(QStringLiteral("ISO8859_1"), false);
        script_ = std::make_unique<TFbScript>(connection_.get());
    }
    // The default error display is set on TDataScript itself, not on one script. The ErrorActions
    // tests install a lambda that captures one of their locals. Without this reset, that lambda
    // would outlive its test and be called by later tests.
    void TearDown() override { TDataScript::SetDefaultErrorDisplay(nullptr); }
    // Connects on demand, because a test may read before any run has opened the connection.
    // `where` is spliced between the table and ORDER BY, and it is empty by default.
    QStringList ids(const QString& where = QString())
    {
        if (!connection_->Connected())
            connection_->Connect();
        return column(*connection_, QStringLiteral("SELECT ID FROM T %1 ORDER BY ID").arg(where));
    }
    // A fresh connection does not share the script's transaction, so rows that the script inserted
    // without committing are absent here.
    QStringList committedIds()
    {
        auto other = database_.connection();
        other->Connect();
        return column(*other, QStringLiteral("SELECT ID FROM T ORDER BY ID"));
    }

    TestDatabase database_;
    // The script holds this connection by raw pointer. Members are destroyed in reverse order, so
    // script_ goes before the connection it uses.
    std::unique_ptr<TFbConnection> connection_;
    std::unique_ptr<TFbScript> script_;
};

// --- Error actions ----------------------------------------------------------

// Three inserts; the second breaks the primary key.
const QStringList kSecondFails{QStringLiteral("INSERT INTO T VALUES (1, 'a');"),
                               QStringLiteral("  INSERT INTO T VALUES (1, 'dup');  "),
                               QStringLiteral("INSERT INTO T VALUES (3, 'c');")};

// One row of the error-action table. Every row runs kSecondFails, whose second statement fails on
// the key.
struct ActionCase {
    const char* name;
    bool handler;        // OnError installed
    TErrorAction action; // what it answers
    bool display;        // the application has an error display
    // Whether Execute lets an Error out to the caller.
    bool propagates;
    QStringList ids;
    // How often AfterExecute fired. A count of 3 means it also fired for the failing statement; 1
    // means the run left before reaching it.
    int afterCalls;
    int displayed;
};

// Lets gtest show the row's name instead of its bytes.
void PrintTo(const ActionCase& row, std::ostream* os) { *os << row.name; }

class ErrorActions : public FbScriptFixture, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ErrorActions, DecideWhetherTheRunGoesOn)
{
    const ActionCase& c = GetParam();
    int displayed = 0;
    // The display only counts its calls. The table shows that eaException reaches the display when
    // one is set, and escapes Execute when none is set.
    if (c.display)
        TDataScript::SetDefaultErrorDisplay([&displayed](const Error&) { ++displayed; });
    QStringList seen;
    if (c.handler) {
        // eaException is what the handler receives before it answers. The text it is given is
        // trimmed and loses its semicolon, as the check at the end shows.
        script_->OnError = [&](TDataScript& sender, const Error& e, const QString& sql, TErrorAction& action) {
            EXPECT_EQ(&sender, script_.get());
            EXPECT_EQ(action, eaException);
            EXPECT_FALSE(e.message().isEmpty());
            seen << sql;
            action = c.action;
        };
    }
    int after = 0;
    script_->AfterExecute = [&after](TDataScript&, const QString&) { ++after; };
    script_->SetSQL(kSecondFails);
    bool raised = false;
    try {
        script_->Execute();
    } catch (const Error&) {
        raised = true;
    }
    EXPECT_EQ(raised, c.propagates);
    EXPECT_EQ(ids(), c.ids);
    EXPECT_EQ(after, c.afterCalls);
    EXPECT_EQ(displayed, c.displayed);
    if (c.handler) {
        EXPECT_EQ(seen, QStringList{"INSERT INTO T VALUES (1, 'dup')"});
    }
}

// Reading the rows: eaContinue runs statement 3 and reaches AfterExecute 3 times. eaAbort stops
// after the failing statement's AfterExecute, with nothing thrown. eaFail throws before that
// AfterExecute. eaException is shown and the run goes on when a display exists; otherwise it
// throws. With no handler, eaException is the answer.
INSTANTIATE_TEST_SUITE_P(
    FbScript, ErrorActions,
    ::testing::Values(ActionCase{"continue_runs_the_rest", true, eaContinue, false, false, {"1", "3"}, 3, 0},
                      ActionCase{"abort_stops_quietly", true, eaAbort, false, false, {"1"}, 2, 0},
                      ActionCase{"fail_propagates", true, eaFail, true, true, {"1"}, 1, 0},
                      ActionCase{"exception_shows_and_goes_on", true, eaException, true, false, {"1", "3"}, 3, 1},
                      ActionCase{"exception_without_display_propagates", true, eaException, false, true, {"1"}, 1, 0},
                      ActionCase{"no_handler_shows_and_goes_on", false, eaException, true, false, {"1", "3"}, 3, 1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FbScriptFixture, ErrorOffsetPointsAtTheFailingStatement)
{
    qint64 offset = -1;
    script_->OnError = [&](TDataScript& sender, const Error&, const QString&, TErrorAction& action) {
        offset = sender.ErrorOffset();
        action = eaContinue;
    };
    script_->SetSQL(kSecondFails);
    // The offset is read inside the handler, while the failing statement is current. The first
    // line is 30 characters, so the expected value is 30 + 2 + 2 = 34.
    script_->Execute();
    // Line 2 starts after "...;\r\n"; its statement after the two blanks.
    EXPECT_EQ(offset, kSecondFails[0].size() + 2 + 2);
}

TEST_F(FbScriptFixture, BeforeExecuteRewritesOrOmits)
{
    // Omitting wins over the rewrite on the same call, so statement 2 is skipped even though its
    // 'x' is replaced. An omitted statement gets no AfterExecute, and the next checks show that
    // the rewritten text is both sent and reported.
    script_->BeforeExecute = [](TDataScript&, QString& sql, bool& omit) {
        if (sql.contains(QStringLiteral("(2")))
            omit = true;
        sql.replace(QStringLiteral("'x'"), QStringLiteral("'rewritten'"));
    };
    QStringList after;
    script_->AfterExecute = [&after](TDataScript&, const QString& sql) { after << sql; };
    script_->SetSQL(
        {QStringLiteral("INSERT INTO T VALUES (1, 'x');"), QStringLiteral("INSERT INTO T VALUES (2, 'x');")});
    script_->Execute();
    EXPECT_EQ(ids(), QStringList{"1"});
    EXPECT_EQ(column(*connection_, QStringLiteral("SELECT S FROM T")), QStringList{"rewritten"});
    EXPECT_EQ(after, QStringList{"INSERT INTO T VALUES (1, 'rewritten')"});
}

TEST_F(FbScriptFixture, AbortFromAHandlerAlwaysPropagates)
{
    script_->OnError = [](TDataScript&, const Error&, const QString&, TErrorAction& action) {
        action = eaContinue;
        // The handler sets eaContinue before it throws. The check below shows that the Abort still
        // escapes Execute and statement 3 never runs.
        throw Abort();
    };
    script_->SetSQL(kSecondFails);
    EXPECT_THROW(script_->Execute(), Abort);
    EXPECT_EQ(ids(), QStringList{"1"});
}

// --- Rows, transactions -----------------------------------------------------

TEST_F(FbScriptFixture, RowsAffectedSumsTheRun)
{
    // Summing over the run: 1 + 1 + 2 (the UPDATE touches both rows) + 0 (SELECT) + 1 = 5.
    script_->SetSQL({QStringLiteral("INSERT INTO T VALUES (1, 'a');"), QStringLiteral("INSERT INTO T VALUES (2, 'a');"),
                     QStringLiteral("UPDATE T SET S = 'b';"), QStringLiteral("SELECT * FROM T;"),
                     QStringLiteral("DELETE FROM T WHERE ID = 2;")});
    script_->Execute();
    EXPECT_EQ(script_->RowsAffected(), 5);
    script_->SetSQL({QStringLiteral("DELETE FROM T;")});
    script_->Execute();
    // The count starts over for each run: the DELETE removes the single remaining row, giving 1,
    // not 6.
    EXPECT_EQ(script_->RowsAffected(), 1);
}

TEST_F(FbScriptFixture, AutoCommitCommitsEachStatementAndOffLeavesTheRunOpen)
{
    // AutoCommit is off until SetAutoCommit(true), so this insert leaves the transaction open and
    // invisible to other connections.
    script_->SetSQL({QStringLiteral("INSERT INTO T VALUES (1, 'a');")});
    script_->Execute();
    EXPECT_TRUE(connection_->InTransaction());
    EXPECT_EQ(committedIds(), QStringList{});

    script_->SetAutoCommit(true);
    script_->SetSQL({QStringLiteral("INSERT INTO T VALUES (2, 'a');")});
    script_->Execute();
    // The statement ran in the open transaction, which was started by a
    // statement of the first run and is committed now.
    EXPECT_EQ(committedIds(), (QStringList{"1", "2"}));
    // After the committing run no transaction is left open on the script's connection.
    EXPECT_FALSE(connection_->InTransaction());
}

// --- Files and streams -------------------------------------------------------

TEST_F(FbScriptFixture, FileEncodingFollowsTheByteOrderMark)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // é is written here as its two UTF-8 bytes. Each case shows how the reader decodes them: one é
    // with a UTF-8 mark, the two characters Ã© without a mark, and one é again from UTF-16.
    const QByteArray body = "INSERT INTO T VALUES (1, '\xC3\xA9');\n";
    struct FileCase {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    // The UTF-16 length is body.size() * 2 - 2 because the two UTF-8 bytes of é become one 16-bit
    // unit. The 32-byte body becomes 31 units, which is 62 bytes.
    const std::vector<FileCase> cases{
        {"utf8_with_mark", QByteArray("\xEF\xBB\xBF") + body, QStringLiteral("\u00E9")},
        {"no_mark_is_ansi", body, QStringLiteral("\u00C3\u00A9")},
        {"utf16le_with_mark",
         QByteArray("\xFF\xFE") +
             QByteArray(reinterpret_cast<const char*>(QString::fromUtf8(body).utf16()), body.size() * 2 - 2),
         QStringLiteral("\u00E9")},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".sql"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        // Empties T on the same connection before each case, so the single-row check below sees
        // just this file's insert.
        script_->SetSQL({QStringLiteral("DELETE FROM T;")});
        script_->Execute();
        script_->ExecuteFile(path);
        EXPECT_EQ(column(*connection_, QStringLiteral("SELECT S FROM T")), QStringList{c.expected});
    }
}

TEST_F(FbScriptFixture, StreamIsLetGoAlsoOnErrorAndNeverClosed)
{
    // The second line is rejected, and TearDown left no display and there is no handler, so the
    // error leaves ExecuteStream.
    QByteArray text = "INSERT INTO T VALUES (1, 'a');\nSET SQL DIALECT x;\n";
    QBuffer buffer(&text);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_THROW(script_->ExecuteStream(&buffer), Error);
    // The stream is detached even though the run threw. The script does not close a device it was
    // handed, so the buffer stays open.
    EXPECT_EQ(script_->Stream(), nullptr);
    EXPECT_TRUE(buffer.isOpen());
    // The SQL lines run again once the stream is gone.
    script_->SetSQL({QStringLiteral("INSERT INTO T VALUES (2, 'b');")});
    script_->Execute();
    EXPECT_EQ(ids(), (QStringList{"1", "2"}));
}

TEST_F(FbScriptFixture, MissingFileIsAnError)
{
    EXPECT_THROW(script_->ExecuteFile(QStringLiteral("/nonexistent/script.sql")), Error);
}

// --- Stepping, breaking, listing ---------------------------------------------

TEST_F(FbScriptFixture, BreakExecBetweenStepsRestartsAtTheFirstStatement)
{
    // Continuing lets the repeated insert of ID 1 fail without ending the stepping.
    int errors = 0;
    script_->OnError = [&errors](TDataScript&, const Error&, const QString&, TErrorAction& action) {
        ++errors;
        action = eaContinue;
    };
    script_->SetSQL(
        {QStringLiteral("INSERT INTO T VALUES (1, 'a');"), QStringLiteral("INSERT INTO T VALUES (2, 'b');")});
    connection_->Connect();
    // ExecuteNext runs one statement and returns true while there was one to run. StartPos moves
    // past the statement that ran.
    EXPECT_TRUE(script_->ExecuteNext());
    EXPECT_GT(script_->StartPos(), 0);
    script_->BreakExec();
    EXPECT_EQ(script_->StartPos(), 0);
    // The first statement runs again (and fails on the key), then the second.
    EXPECT_TRUE(script_->ExecuteNext());
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(script_->ExecuteNext());
    EXPECT_FALSE(script_->ExecuteNext());
    EXPECT_EQ(ids(), (QStringList{"1", "2"}));
}

TEST_F(FbScriptFixture, BreakExecFromAnEventStopsTheRun)
{
    // BreakExec called during AfterExecute of statement 2 keeps statement 3 from running, with no
    // error.
    script_->AfterExecute = [](TDataScript& sender, const QString& sql) {
        if (sql.contains(QStringLiteral("(2")))
            sender.BreakExec();
    };
    script_->SetSQL({QStringLiteral("INSERT INTO T VALUES (1, 'a');"), QStringLiteral("INSERT INTO T VALUES (2, 'b');"),
                     QStringLiteral("INSERT INTO T VALUES (3, 'c');")});
    script_->Execute();
    EXPECT_EQ(ids(), (QStringList{"1", "2"}));
}

// A failure after which no statement can succeed ends the run at once,
// whatever the error event answers: here the script's attachment is killed
// by another one, as a shutdown or a lost server does. Going on would
// reattach and run the rest in a new transaction.
TEST_F(FbScriptFixture, LostConnectionEndsTheRunAtOnce)
{
    // Counts the failures, so the test can show that the run ends after the first one instead of
    // continuing through every statement left.
    int errors = 0;
    script_->OnError = [&errors](TDataScript&, const Error&, const QString&, TErrorAction& action) {
        ++errors;
        action = eaContinue;
    };
    auto killer = database_.connection();
    killer->Connect();
    // Fires after the second insert. It removes every attachment but the killer's own from the
    // monitoring table, which kills the script's attachment while rows 1 and 2 are still
    // uncommitted.
    script_->AfterExecute = [&killer](TDataScript&, const QString& sql) {
        if (sql.contains(QStringLiteral("(2,"))) {
            killer->ExecuteDirect(
                QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
        }
    };
    QStringList lines;
    for (int id = 1; id <= 5; ++id)
        lines << QStringLiteral("INSERT INTO T VALUES (%1, 'x');").arg(id);
    script_->SetSQL(lines);
    try {
        script_->Execute();
        FAIL() << "the run went on after the connection was lost";
    } catch (const EFbError& e) {
        EXPECT_TRUE(e.EndsWork()) << e.message().toStdString();
    }
    EXPECT_EQ(errors, 1) << "one failure, not one for every statement left";
    // Rows 1 and 2 went down with the killed attachment's transaction, so an empty table shows
    // that statements 3 to 5 did not run on a new attachment either.
    EXPECT_EQ(ids(), QStringList{}) << "nothing ran after the loss, on a new attachment or otherwise";
}

TEST_F(FbScriptFixture, StatementsAreListedWithoutRunningAndThenRun)
{
    script_->SetSQL({QStringLiteral("INSERT INTO T VALUES (1, 'a');"), QStringLiteral("COMMIT;"),
                     QStringLiteral("INSERT INTO T VALUES (2, 'b');")});
    // Parsing into the list does not connect, as the next check confirms.
    TDataStatements& list = script_->Statements();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_FALSE(connection_->Connected());
    EXPECT_EQ(list[1].StatementType(), StmtCommit);
    EXPECT_EQ(list[2].SQL(), "INSERT INTO T VALUES (2, 'b')");
    script_->Execute();
    // The COMMIT in the middle committed row 1; row 2 is still pending on the script's connection.
    EXPECT_EQ(committedIds(), QStringList{"1"});
    EXPECT_EQ(ids(), (QStringList{"1", "2"}));
}

TEST_F(FbScriptFixture, EmptyScriptRunsNothing)
{
    // Blank lines and comment-only lines produce no statement, so AfterExecute is never called.
    script_->SetSQL({QStringLiteral("  "), QStringLiteral("-- nothing")});
    int after = 0;
    script_->AfterExecute = [&after](TDataScript&, const QString&) { ++after; };
    EXPECT_NO_THROW(script_->Execute());
    EXPECT_EQ(after, 0);
}

TEST(FbScriptWithoutConnection, ConnectionIsNotDefined)
{
    TFbScript script;
    script.SetSQL({QStringLiteral("SELECT 1 FROM RDB$DATABASE;")});
    // The unary + turns each captureless lambda into a plain function pointer, so both share one
    // type in the list. The same message is expected whether the check is called directly or
    // through Execute.
    for (auto run : {+[](TFbScript& s) { s.CheckProcessor(); }, +[](TFbScript& s) { s.Execute(); }}) {
        try {
            run(script);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "Connection is not defined");
        }
    }
}

// --- Optimisation buffer --------------------------------------------------------

// Records the texts that reach the command instead of sending them.
class RecordingFbScript : public TFbScript {
public:
    using TFbScript::TFbScript;
    QStringList sent;

protected:
    // Returns 1 for each text sent, so RowsAffected counts joined texts, not statements.
    int ExecuteCommand(const QString& sql, TParams*) override
    {
        sent << sql;
        return 1;
    }
};

TEST(FbScriptOptimization, JoinsStatementsAndFlushesAtTheLimitAndTheEnd)
{
    TFbConnection connection; // never used: the recording script sends nothing
    RecordingFbScript script(&connection);
    script.SetNoPreconnect(true);
    script.SetUseOptimization(true);
    QStringList after;
    script.AfterExecute = [&after](TDataScript&, const QString& sql) { after << sql; };
    // 23 + 65500 + 2 = 65525 characters. That fits alone under 65,535, but not after the two
    // buffered inserts and their separators, so the buffer is flushed before it. It is then sent
    // on its own at the end.
    const QString longInsert = QStringLiteral("INSERT INTO T VALUES ('%1')").arg(QString(65500, u'x'));
    script.SetSQL({QStringLiteral("INSERT INTO T VALUES (1);"), QStringLiteral("INSERT INTO T VALUES (2);"),
                   QStringLiteral("COMMIT;"), longInsert + u';'});
    // COMMIT would need the connection; the event leaves it out.
    script.BeforeExecute = [](TDataScript&, QString& sql, bool& omit) { omit = sql == u"COMMIT"; };
    // Joined statements are separated by ";\r\n", and the last one keeps no semicolon.
    script.Execute();
    // The long statement does not fit the 65,535 characters of a joined text.
    EXPECT_EQ(script.sent, (QStringList{"INSERT INTO T VALUES (1);\r\nINSERT INTO T VALUES (2)", longInsert}));
    // AfterExecute fires once per statement that ran (the two joined inserts and the long one);
    // the omitted COMMIT is not counted.
    EXPECT_EQ(after.size(), 3);
    // Two texts were sent and each reported 1, so the result is 2.
    EXPECT_EQ(script.RowsAffected(), 2);

    // Outside Execute, statements run one by one.
    script.sent.clear();
    // Stepping after the run starts again at the first statement and sends ins1, ins2 and the long
    // insert separately, which gives 3 texts.
    while (script.ExecuteNext()) {}
    EXPECT_EQ(script.sent.size(), 3);
}

// --- Macros -------------------------------------------------------------------

TEST_F(FbScriptFixture, MacrosExpandOutsideLiteralsOnly)
{
    script_->SetSQL({QStringLiteral("INSERT INTO &TBL VALUES (1, '&TBL'); -- &TBL"),
                     QStringLiteral("INSERT INTO T VALUES (2, 'R&D');")});
    // Only the &TBL outside quotes counts: the quoted '&TBL', the one after -- and the & in 'R&D'
    // do not.
    ASSERT_EQ(script_->Macros().Count(), 1);
    // Lookup is case-blind: "tbl" finds TBL.
    script_->MacroByName(QStringLiteral("tbl")).SetValue(QStringLiteral("T"));
    script_->Execute();
    EXPECT_EQ(column(*connection_, QStringLiteral("SELECT S FROM T ORDER BY ID")), (QStringList{"&TBL", "R&D"}));
    // FindMacro returns null for an unknown name, while MacroByName throws for it.
    EXPECT_EQ(script_->FindMacro(QStringLiteral("NONE")), nullptr);
    try {
        script_->MacroByName(QStringLiteral("NONE"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Macro NONE not found");
    }
}

TEST_F(FbScriptFixture, UnassignedMacroLeavesTheTextAsWritten)
{
    QStringList failed;
    script_->OnError = [&failed](TDataScript&, const Error&, const QString& sql, TErrorAction& action) {
        failed << sql;
        action = eaContinue;
    };
    // Without a value the macro text reaches the engine unchanged, which rejects it. The handler
    // sees the trimmed text with &TBL still in it.
    script_->SetSQL({QStringLiteral("INSERT INTO &TBL VALUES (1, 'a');")});
    script_->Execute();
    EXPECT_EQ(failed, QStringList{"INSERT INTO &TBL VALUES (1, 'a')"});
}

// --- Bodies on the engine ------------------------------------------------------

TEST_F(FbScriptFixture, BodiesRunAsOneStatementWithoutSetTerm)
{
    QStringList errors;
    script_->OnError = [&errors](TDataScript&, const Error& e, const QString&, TErrorAction& action) {
        errors << e.message();
        action = eaContinue;
    };
    // Each body keeps its inner semicolons and runs as one statement without SET TERM. ADD_ROW(1)
    // gives K = 1 + 100 = 101 with S 'proc', which the trigger leaves alone. The block's insert of
    // 7 has a NULL S, which the trigger fills with 'trigger'. Sorting by ID gives 7, then 101.
    script_->SetSQL(QStringLiteral("CREATE PROCEDURE ADD_ROW (N INTEGER) AS\n"
                                   "  DECLARE VARIABLE K INTEGER;\n"
                                   "BEGIN\n"
                                   "  K = CASE WHEN N > 10 THEN N ELSE N + 100 END;\n"
                                   "  INSERT INTO T VALUES (:K, 'proc');\n"
                                   "END;\n"
                                   "CREATE OR ALTER TRIGGER T_BI FOR T BEFORE INSERT AS\n"
                                   "BEGIN\n"
                                   "  IF (NEW.S IS NULL) THEN BEGIN NEW.S = 'trigger'; END\n"
                                   "END;\n"
                                   "EXECUTE PROCEDURE ADD_ROW(1);\n"
                                   "EXECUTE BLOCK AS\n"
                                   "BEGIN\n"
                                   "  INSERT INTO T (ID) VALUES (7);\n"
                                   "END;\n")
                        .split(u'\n'));
    script_->Execute();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(column(*connection_, QStringLiteral("SELECT ID || ' ' || S FROM T ORDER BY ID")),
              (QStringList{"7 trigger", "101 proc"}));
}

// --- Parameters -----------------------------------------------------------------

TEST_F(FbScriptFixture, DumpLinesWithColonsInLiteralsRunUnchangedWhileScanning)
{
    // Scanning is on unless switched off.
    ASSERT_TRUE(script_->ScanParams());
    QStringList errors;
    script_->OnError = [&errors](TDataScript&, const Error& e, const QString&, TErrorAction& action) {
        errors << e.message();
        action = eaContinue;
    };
    // A module's own ":R" is not a parameter either.
    script_->SetSQL({QStringLiteral("INSERT INTO T (ID, S) VALUES (1, '12:30:00 :x');"),
                     QStringLiteral("INSERT INTO T (ID, S) VALUES (2, 'q:''a'' -- :y /*');"),
                     QStringLiteral("CREATE PROCEDURE P RETURNS (R INTEGER) AS BEGIN"),
                     QStringLiteral("  SELECT MAX(ID) FROM T INTO :R; SUSPEND; END;"),
                     QStringLiteral("INSERT INTO T (ID, S) SELECT R + 1, ':R' FROM P;")});
    script_->Execute();
    EXPECT_EQ(errors, QStringList{});
    EXPECT_EQ(column(*connection_, QStringLiteral("SELECT S FROM T ORDER BY ID")),
              (QStringList{"12:30:00 :x", "q:'a' -- :y /*", ":R"}));
}

TEST_F(FbScriptFixture, ScanParamsDecidesWhetherAReferenceIsBoundOrSentAsWritten)
{
    QStringList errors;
    script_->OnError = [&errors](TDataScript&, const Error& e, const QString&, TErrorAction& action) {
        errors << e.message();
        action = eaContinue;
    };
    script_->SetSQL({QStringLiteral("INSERT INTO T (ID, S) VALUES (1, :s);")});
    // The scanned :s becomes a parameter named S, which can be found through Params() and binds as
    // NULL when no value is set.
    script_->Execute(); // scanned: bound, and nothing set means NULL
    EXPECT_EQ(errors, QStringList{});
    EXPECT_EQ(column(*connection_, QStringLiteral("SELECT COALESCE(S, 'null') FROM T")), QStringList{"null"});
    ASSERT_NE(script_->Params(), nullptr);
    EXPECT_NE(script_->Params()->FindParam(QStringLiteral("S")), nullptr);

    script_->SetScanParams(false);
    script_->SetSQL({QStringLiteral("INSERT INTO T (ID, S) VALUES (2, :s);")});
    // With scanning off, ":s" is sent as written, the engine rejects it, and row 2 is never
    // inserted.
    script_->Execute(); // as written: the engine has no named parameters
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(ids(), QStringList{"1"});
}

TEST_F(FbScriptFixture, RecordedStatementValuesAreBoundWhenTheListRuns)
{
    script_->SetSQL({QStringLiteral("INSERT INTO T (ID, S) VALUES (:id, :s);"),
                     QStringLiteral("INSERT INTO T (ID, S) VALUES (:id, :s || :s);"),
                     QStringLiteral("INSERT INTO T (ID, S) VALUES (3, 'no values asked');")});
    TDataStatements& list = script_->Statements();
    ASSERT_EQ(list.Count(), 3);
    // The repeated :s counts once, so two parameters remain.
    ASSERT_EQ(list[1].Params().Count(), 2);
    list[0].Params().ParamByName(QStringLiteral("id")).SetValue(1);
    list[0].Params().ParamByName(QStringLiteral("s")).SetValue(QStringLiteral("één"));
    // Names match without regard to case, so ID and S find :id and :s.
    list[1].Params().ParamByName(QStringLiteral("ID")).SetValue(2);
    list[1].Params().ParamByName(QStringLiteral("S")).SetValue(QStringLiteral("ab"));
    // Each statement binds its own values: :s || :s with "ab" gives "abab". The third statement
    // has no parameters and runs as written.
    script_->Execute();
    EXPECT_EQ(column(*connection_, QStringLiteral("SELECT ID || ' ' || S FROM T ORDER BY ID")),
              (QStringList{"1 één", "2 abab", "3 no values asked"}));
}

} // namespace
