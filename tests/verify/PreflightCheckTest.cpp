// The pre-flight check on databases built for each finding: the finding's
// severity, object and figure exactly, the counts and example keys of stored
// text that will not come through, and the limits just inside and just past
// the engine's. The databases' default character set is ISO8859_1, so their
// NONE text is read as WIN1252 unless a case names another set.
#include "verify/PreflightCheck.h"

#include "VerifyFixtures.h"
#include "support/FirebirdReleases.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

namespace recodex {
namespace {

using namespace recodex::testing;

// One row of the parameterised finding test: the script to build, the finding to look for by title
// and object, and what that finding must show. Check builds the database from ddl and the settings
// fields. ReportsTheFindingWithItsFigure then compares the first matching finding. The defaults
// suit a structural finding on an 8 KB, dialect 3 database with no row count or examples.
struct FindingCase {
    const char* name;
    // Appended as it stands to the CREATE DATABASE line, so every statement carries its own
    // terminator and newline.
    QString ddl; // after CREATE DATABASE
    // Ignored when figure is empty, since the test then only checks that the finding is absent.
    TSeverity severity;
    QString title;
    // Passed to Find, where an empty object matches the first finding of the title whatever its
    // object.
    QString object; // exact; empty: any
    // An empty figure turns the row into a check that no finding with this title, and this object
    // if one is given, exists at all. Count and examples are then not compared.
    QString figure; // exact; empty: the finding must be absent
    // Rows counted by the stored-text findings; structural findings leave it at 0, which the
    // default matches.
    qint64 count = 0;
    QStringList examples = {};
    // Same defaults as Check's parameters, so a row that sets neither builds the same database as
    // a plain Check call.
    int pageSize = 8192;
    int dialect = 3;
    // Empty leaves NONE text to the check's default reading, shown by the cases as WIN1252. A
    // named set such as UTF8 or WIN1252 overrides it, and an unknown name such as BOGUS is itself
    // an error finding.
    QString noneCharset = QString(); // the settings key NoneCharset
    // The cases show what it changes. A CHAR column's take-back error disappears with it. A text
    // BLOB still stays in its set, and is then reported as a warning rather than a note.
    bool allText = false;            // the settings key AllText
};

// Lets gtest print a failing parameter by its name, instead of a byte dump of a struct full of
// QStrings.
void PrintTo(const FindingCase& c, std::ostream* os) { *os << c.name; }

// Fixture whose temporary directory holds the UTF8 fb folder database and every source database
// and script a test builds. All of them are removed with dir_ when the test ends.
class PreflightFixture : public ::testing::Test {
protected:
    // Runs before each test. It skips the test when no installed Firebird is found, then builds
    // main.fdb so every request has an fb folder database to point at.
    void SetUp() override
    {
        const QString missing = InstalledFirebirdMissing();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        // Every path below lies in dir_, so an unusable temporary directory must stop the test
        // before any database is built.
        ASSERT_TRUE(dir_.isValid());
        fbMain_ = dir_.filePath(QStringLiteral("main.fdb"));
        // The fb folder database is UTF8 on 8 KB pages. The source databases differ from it in
        // character set and, in some cases, in page size and dialect.
        const QString failure = RunIsqlScript(InstalledIsql(), dir_.filePath(QStringLiteral("main.sql")),
                                              CreateDatabaseLine(fbMain_, 8192, QStringLiteral("UTF8")));
        // A failing script reports isql's text as the assertion message.
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }

    // Builds the database of a script and checks it.
    TCheckReport Check(const QString& ddl, int pageSize = 8192, int dialect = 3, const QString& noneCharset = QString(),
                       bool allText = false)
    {
        // The pre-increment numbers the files legacy1.fdb, legacy2.fdb and so on. A test that
        // calls Check more than once, as the NONE text loop does, thus builds a fresh database
        // each time.
        const QString path = dir_.filePath(QStringLiteral("legacy%1.fdb").arg(++databases_));
        // The script is written beside its database as legacy<N>.fdb.sql. Its first line creates
        // the database with ISO8859_1 as default set, so columns declared without a set are
        // ISO8859_1, as the objects in the cases show.
        const QString failure = RunIsqlScript(InstalledIsql(), path + QStringLiteral(".sql"),
                                              CreateDatabaseLine(path, pageSize, QStringLiteral("ISO8859_1"), dialect) +
                                                  ddl);
        // A script that fails to build its database fails the test here and returns an empty
        // report. Later Find calls then see no findings rather than a report on a half-built
        // database.
        if (!failure.isEmpty()) {
            ADD_FAILURE() << failure.toStdString();
            return {};
        }
        // The charset given here is the one the database was just created with.
        TCheckRequest request = Request(path, QStringLiteral("ISO8859_1"));
        // The case's settings are applied on top of the shared request, so an empty NoneCharset
        // and a false AllText leave the check at its defaults.
        request.Source.NoneCharset = noneCharset;
        request.AllText = allText;
        // The check runs against a finished, closed database; isql has exited by the time
        // RunIsqlScript returns an empty failure.
        return RunPreflightCheck(request);
    }

    // Builds the request every test starts from: the source profile, the fb folder profile on
    // main.fdb, the program directory with a trailing slash, and fixed tool paths. Tests then
    // change single fields, such as the client library or a tool path, to point the check at
    // another release or at a missing file.
    TCheckRequest Request(const QString& path, const QString& charset) const
    {
        TCheckRequest request;
        request.Source = Profile(path, charset, false);
        request.Source.DeclaredCharsets = true;
        request.FbFolder = Profile(fbMain_, QStringLiteral("UTF8"), true);
        request.ProgramDir = dir_.path() + QLatin1Char('/');
        request.BackupTool = QStringLiteral("/usr/bin/gbak");
        request.FixTool = QStringLiteral("/usr/bin/gfix");
        request.FbBackupTool = QStringLiteral("/usr/bin/gbak");
        return request;
    }

    // Returns the first finding in report order whose title matches and, when object is non-empty,
    // whose object matches exactly. It returns nullptr when none does. The pointer refers into
    // report's Findings, so it stays valid only while that report lives; in every test here the
    // report is a local kept to the end.
    static const TCheckFinding* Find(const TCheckReport& report, const QString& title, const QString& object)
    {
        for (const TCheckFinding& finding : report.Findings)
            if (finding.Title == title && (object.isEmpty() || finding.Object == object))
                return &finding;
        return nullptr;
    }

    // Owns every file a test creates; nothing is written outside it.
    QTemporaryDir dir_;
    QString fbMain_;
    // Used only by Check to name its databases; it starts at 0 for each test, since gtest builds a
    // new fixture per test.
    int databases_ = 0;
};

// Each FindingCase row of the three suites below runs as its own test on a fresh fixture.
class FindingTest : public PreflightFixture, public ::testing::WithParamInterface<FindingCase> {};

TEST_P(FindingTest, ReportsTheFindingWithItsFigure)
{
    const FindingCase& c = GetParam();
    // Each row builds its own database, so rows share nothing but main.fdb's fixture setup.
    const TCheckReport report = Check(c.ddl, c.pageSize, c.dialect, c.noneCharset, c.allText);
    const TCheckFinding* finding = Find(report, c.title, c.object);
    // An empty figure means the finding must be absent.
    if (c.figure.isEmpty()) {
        // gtest evaluates the streamed message only when the expectation fails, that is only when
        // finding is non-null, so the dereference happens only to print the unexpected figure.
        EXPECT_EQ(finding, nullptr) << finding->Figure.toStdString();
        return;
    }
    // The lambda is called in place and lists every finding as title: object / figure, so a
    // missing finding shows what the check did report. gtest builds the message only when the
    // assertion fails.
    ASSERT_NE(finding, nullptr) << "findings: " << [&] {
        QStringList all;
        for (const TCheckFinding& f : report.Findings)
            all << f.Title + QStringLiteral(": ") + f.Object + QStringLiteral(" / ") + f.Figure;
        return all.join(QStringLiteral("\n")).toStdString();
    }();
    EXPECT_EQ(finding->Severity, c.severity);
    EXPECT_EQ(finding->Figure, c.figure);
    // Structural rows leave count at 0 and examples empty, so these two lines also require the
    // structural findings to carry neither.
    EXPECT_EQ(finding->Count, c.count);
    // Examples hold row keys as the check prints them, such as ID=2, or RDB$DB_KEY for a table
    // without a primary key, in the order the check reports them.
    EXPECT_EQ(finding->Examples, c.examples);
    // Every reported finding must carry advice, whatever its severity.
    EXPECT_FALSE(finding->Advice.isEmpty());
    // The whole report must block exactly when this finding is an error. So a row's database must
    // raise no other error, and a warning or note row whose script also triggers an error
    // elsewhere fails here.
    EXPECT_EQ(report.Blocking(), c.severity == TSeverity::Error);
}

// The first arg fills %1, the length of NAME behind the single-column index IX_T_NAME. The second
// fills both %2 markers, the lengths of A and B behind the compound index IX_T_AB. Holding one
// side at 10 keeps the other index far from its limit, so each row tests one key only.
const QString kKeyTable = QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(%1), "
                                         "A VARCHAR(%2), B VARCHAR(%2));\n"
                                         "CREATE INDEX IX_T_NAME ON T (NAME);\nCREATE INDEX IX_T_AB ON T (A, B);\n");

// At 4 bytes a character, 254 characters on 4 KB pages make 1,016 bytes against 1,015, and the 600
// characters of U's primary key make 2,400 against 2,039. For the compound index, 204 characters
// twice make 2 x 204 x 5 = 2,040, equal to the limit and so not reported. VARCHAR(8191) needs
// 32,764 bytes, within 32,765, while 9,000 characters would need 36,000. The row's 20,000
// characters grow fourfold, so 20,016 bytes become 80,016. Each generated test is named after its
// row, so names must be unique and valid test names.
INSTANTIATE_TEST_SUITE_P(
    Structure, FindingTest,
    ::testing::Values(
        // 4 bytes a character: 510 characters need 2,040 bytes, 509 fit the 2,039 of 8 KB pages.
        FindingCase{.name = "SingleColumnKeyOverflows",
                    .ddl = kKeyTable.arg(510).arg(10),
                    .severity = TSeverity::Error,
                    .title = "Index key too long for UTF8",
                    .object = "index IX_T_NAME of T (NAME)",
                    .figure = "as UTF8 its key takes up to 2,040 bytes; pages of 8,192 bytes allow 2,039"},
        FindingCase{.name = "SingleColumnKeyFits",
                    .ddl = kKeyTable.arg(509).arg(10),
                    .severity = TSeverity::Error,
                    .title = "Index key too long for UTF8",
                    .object = "",
                    .figure = ""},
        FindingCase{.name = "SingleColumnKeyOnSmallPages",
                    .ddl = kKeyTable.arg(254).arg(10),
                    .severity = TSeverity::Error,
                    .title = "Index key too long for UTF8",
                    .object = "index IX_T_NAME of T (NAME)",
                    .figure = "as UTF8 its key takes up to 1,016 bytes; pages of 4,096 bytes allow 1,015",
                    .pageSize = 4096},
        // Compound keys pack each segment in runs of 4 bytes plus one: 205 characters
        // twice make 2 x 205 x 5 = 2,050.
        FindingCase{.name = "CompoundKeyOverflows",
                    .ddl = kKeyTable.arg(10).arg(205),
                    .severity = TSeverity::Error,
                    .title = "Compound index key too long for UTF8",
                    .object = "index IX_T_AB of T (A, B)",
                    .figure = "as UTF8 its key takes up to 2,050 bytes; pages of 8,192 bytes allow 2,040"},
        FindingCase{.name = "CompoundKeyFits",
                    .ddl = kKeyTable.arg(10).arg(204),
                    .severity = TSeverity::Error,
                    .title = "Compound index key too long for UTF8",
                    .object = "",
                    .figure = ""},
        FindingCase{.name = "UniqueKeyOfPrimaryKeyColumn",
                    .ddl = "CREATE TABLE U (CODE VARCHAR(600) NOT NULL PRIMARY KEY);\n",
                    .severity = TSeverity::Error,
                    .title = "Index key too long for UTF8",
                    .object = "",
                    .figure = "as UTF8 its key takes up to 2,400 bytes; pages of 8,192 bytes allow 2,039"},
        FindingCase{.name = "VarcharTooLongForUtf8",
                    .ddl = "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOTE VARCHAR(9000));\n"
                           "INSERT INTO T VALUES (1, 'short');\n",
                    .severity = TSeverity::Error,
                    .title = "Column too long for UTF8",
                    .object = "column T.NOTE VARCHAR(9000) CHARACTER SET ISO8859_1",
                    .figure = "9,000 characters; as UTF8 a column holds at most 8,191 (32,765 bytes)"},
        FindingCase{.name = "VarcharAtTheUtf8Limit",
                    .ddl = "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOTE VARCHAR(8191));\n",
                    .severity = TSeverity::Error,
                    .title = "Column too long for UTF8",
                    .object = "",
                    .figure = ""},
        FindingCase{.name = "RowOfVarcharsTooLong",
                    .ddl = "CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(5000), B VARCHAR(5000), "
                           "C VARCHAR(5000), D VARCHAR(5000));\n",
                    .severity = TSeverity::Error,
                    .title = "Row too long for UTF8",
                    .object = "table W",
                    .figure = "a row takes 20,016 bytes now and 80,016 as UTF8; the engine allows 65,535"},
        // The rebuilds carry arrays and the data script keeps them by updating
        // rows in place, which needs a primary key.
        FindingCase{.name = "ArrayColumnOfKeyedTable",
                    .ddl = "CREATE TABLE A (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER[3]);\n",
                    .severity = TSeverity::Note,
                    .title = "ARRAY column",
                    .object = "column A.V",
                    .figure = "0 rows hold an array"},
        FindingCase{.name = "ArrayColumnWithoutPrimaryKey",
                    .ddl = "CREATE TABLE A (ID INTEGER, V INTEGER[3]);\n",
                    .severity = TSeverity::Error,
                    .title = "ARRAY column without a primary key",
                    .object = "column A.V",
                    .figure = "0 rows hold an array"},
        // Step 3 sends its ALTER DOMAIN statements in dialect 1: no error on ODS 12 either.
        FindingCase{.name = "DialectOneOnOds12",
                    .ddl = "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, D DATE);\n",
                    .severity = TSeverity::Warning,
                    .title = "Dialect 1 database",
                    .object = "",
                    .figure = "SQL dialect 1",
                    .dialect = 1},
        FindingCase{.name = "TablesWithoutPrimaryKey",
                    .ddl = "CREATE TABLE B (X INTEGER);\nCREATE TABLE A (X INTEGER);\n"
                           "CREATE TABLE K (X INTEGER NOT NULL PRIMARY KEY);\n",
                    .severity = TSeverity::Note,
                    .title = "Tables without a primary key",
                    .object = "A, B",
                    .figure = "2 tables"},
        FindingCase{.name = "ProcedureOverConvertedColumn",
                    .ddl = "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));\nSET TERM ^;\n"
                           "CREATE PROCEDURE NAME_OF (AID INTEGER) RETURNS (ANAME VARCHAR(20)) AS BEGIN "
                           "SELECT NAME FROM T WHERE ID = :AID INTO :ANAME; SUSPEND; END^\nSET TERM ;^\n",
                    .severity = TSeverity::Warning,
                    .title = "Procedures that use converted columns",
                    .object = "NAME_OF",
                    .figure = "1 procedure over 1 converted column: T.NAME"}),
    [](const ::testing::TestParamInfo<FindingCase>& row) { return std::string(row.param.name); });

// Stored text that will not come through, counted, with example keys. Each
// column is read in its own character set, so only the text itself, the code
// page of NONE text and the way back into a column left as it is can fail.
INSTANTIATE_TEST_SUITE_P(
    StoredText, FindingTest,
    ::testing::Values(
        FindingCase{.name = "NoneBytesUndefinedInItsCodePage",
                    .ddl = "CREATE TABLE N (ID INTEGER NOT NULL PRIMARY KEY, RAW VARCHAR(10) CHARACTER SET NONE);\n"
                           "INSERT INTO N VALUES (1, x'41E9');\nINSERT INTO N VALUES (2, x'8D');\n"
                           "INSERT INTO N VALUES (3, x'419D');\nINSERT INTO N VALUES (4, NULL);\n",
                    .severity = TSeverity::Warning,
                    .title = "Bytes undefined in the character set they are read in",
                    .object = "column N.RAW VARCHAR(10) CHARACTER SET NONE",
                    .figure = "2 rows hold bytes that WIN1252 does not define (0x8D, 0x9D)",
                    .count = 2,
                    .examples = {"ID=2", "ID=3"}},
        FindingCase{.name = "Utf8BytesInLatin1Column",
                    .ddl =
                        "CREATE TABLE L (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) CHARACTER SET ISO8859_1);\n"
                        "INSERT INTO L VALUES (1, x'5A6FC3AB');\nINSERT INTO L VALUES (2, 'Zoë');\n"
                        "INSERT INTO L VALUES (3, x'C3');\nINSERT INTO L VALUES (4, 'plain');\n"
                        "INSERT INTO L VALUES (5, x'E282AC');\n",
                    .severity = TSeverity::Warning,
                    .title = "UTF-8 text in an 8-bit column",
                    .object = "column L.NAME VARCHAR(20) CHARACTER SET ISO8859_1",
                    .figure = "2 rows hold UTF-8 byte sequences (such as C3 A9 for \"é\")",
                    .count = 2,
                    .examples = {"ID=1", "ID=5"}},
        // NONE text that is UTF-8 throughout was written as UTF-8: read as
        // WIN1252 it would be encoded twice, so the check refuses until the
        // settings say which it is.
        FindingCase{
            .name = "NoneTextUtf8Throughout",
            .ddl = "CREATE TABLE N (ID INTEGER NOT NULL PRIMARY KEY, RAW VARCHAR(10) CHARACTER SET NONE);\n"
                   "INSERT INTO N VALUES (1, x'C3A9');\nINSERT INTO N VALUES (2, 'plain');\n"
                   "INSERT INTO N VALUES (3, x'D0B6D183D0BA');\n",
            .severity = TSeverity::Error,
            .title = "UTF-8 text in an 8-bit column",
            .object = "column N.RAW VARCHAR(10) CHARACTER SET NONE",
            .figure = "2 rows hold UTF-8 byte sequences (such as C3 A9 for \"é\"), and no other text above ASCII",
            .count = 2,
            .examples = {"ID=1", "ID=3"}},
        FindingCase{.name = "NoneTextUtf8ReadAsNamed",
                    .ddl = "CREATE TABLE N (ID INTEGER NOT NULL PRIMARY KEY, RAW VARCHAR(10) CHARACTER SET NONE);\n"
                           "INSERT INTO N VALUES (1, x'C3A9');\n",
                    .severity = TSeverity::Warning,
                    .title = "UTF-8 text in an 8-bit column",
                    .object = "",
                    .figure = "1 row holds UTF-8 byte sequences (such as C3 A9 for \"é\")",
                    .count = 1,
                    .examples = {"ID=1"},
                    .noneCharset = "WIN1252"},
        FindingCase{.name = "NoneTextNotUtf8ReadAsUtf8",
                    .ddl = "CREATE TABLE N (ID INTEGER NOT NULL PRIMARY KEY, RAW VARCHAR(10) CHARACTER SET NONE);\n"
                           "INSERT INTO N VALUES (1, x'C3A9');\nINSERT INTO N VALUES (2, x'636166E9');\n",
                    .severity = TSeverity::Error,
                    .title = "Bytes undefined in the character set they are read in",
                    .object = "",
                    .figure = "1 row holds bytes that UTF8 does not define",
                    .count = 1,
                    .examples = {"ID=2"},
                    .noneCharset = "UTF8"},
        FindingCase{.name = "NoneCharsetUnknown",
                    .ddl = "CREATE TABLE T (ID INTEGER);\n",
                    .severity = TSeverity::Error,
                    .title = "NONE text cannot be read",
                    .object = "settings key NoneCharset",
                    .figure = "unknown character set BOGUS (settings key NoneCharset)",
                    .noneCharset = "BOGUS"},
        FindingCase{.name = "CharsetWithoutCodePage",
                    .ddl = "CREATE TABLE T (ID INTEGER, C VARCHAR(5) CHARACTER SET CYRL);\n",
                    .severity = TSeverity::Error,
                    .title = "Text in a character set Recodex cannot read",
                    .object = "T.C (VARCHAR(5) CHARACTER SET CYRL)",
                    .figure = "1 column"},
        // WIN1252 leaves 0x81 undefined: it comes through as U+0081.
        FindingCase{.name = "BytesUndefinedInDeclaredCharset",
                    .ddl = "CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(10) CHARACTER SET WIN1252);\n"
                           "INSERT INTO W VALUES (1, x'4181');\nINSERT INTO W VALUES (2, 'ok');\n",
                    .severity = TSeverity::Warning,
                    .title = "Bytes undefined in the character set they are read in",
                    .object = "column W.TXT VARCHAR(10) CHARACTER SET WIN1252",
                    .figure = "1 row holds bytes that WIN1252 does not define (0x81)",
                    .count = 1,
                    .examples = {"ID=1"}},
        // Left as it is, a CHAR column takes its text back through the
        // engine's table, which has nothing for U+0081; converted, it need not.
        FindingCase{.name = "CharColumnCannotTakeItsTextBack",
                    .ddl = "CREATE TABLE C (ID INTEGER NOT NULL PRIMARY KEY, FIX CHAR(3) CHARACTER SET WIN1252);\n"
                           "INSERT INTO C VALUES (1, x'81');\nINSERT INTO C VALUES (2, 'abc');\n",
                    .severity = TSeverity::Error,
                    .title = "Text the column's own character set cannot take back",
                    .object = "column C.FIX CHAR(3) CHARACTER SET WIN1252",
                    .figure = "1 row holds characters that WIN1252 has not",
                    .count = 1,
                    .examples = {"ID=1"}},
        FindingCase{.name = "CharColumnConvertedWithAllText",
                    .ddl = "CREATE TABLE C (ID INTEGER NOT NULL PRIMARY KEY, FIX CHAR(3) CHARACTER SET WIN1252);\n"
                           "INSERT INTO C VALUES (1, x'81');\n",
                    .severity = TSeverity::Error,
                    .title = "Text the column's own character set cannot take back",
                    .object = "",
                    .figure = "",
                    .allText = true},
        // A NONE CHAR column stays NONE and gets its own bytes back.
        FindingCase{
            .name = "NoneCharStaysWithItsBytes",
            .ddl = "CREATE TABLE C (ID INTEGER NOT NULL PRIMARY KEY, FIX CHAR(3) CHARACTER SET NONE, "
                   "NOTE BLOB SUB_TYPE TEXT CHARACTER SET NONE);\n"
                   "INSERT INTO C VALUES (1, x'E9E9E9', x'E9');\n",
            .severity = TSeverity::Note,
            .title = "Text that stays in character set NONE",
            .object = "C.FIX CHAR(3) CHARACTER SET NONE, C.NOTE BLOB SUB_TYPE 1 CHARACTER SET NONE",
            .figure = "2 columns stay; step 5 writes into them the bytes they hold now, unchanged (text that reads as "
                      "WIN1252)"},
        FindingCase{.name = "CharAndBlobStayInTheirSet",
                    .ddl = "CREATE TABLE C (ID INTEGER NOT NULL PRIMARY KEY, FIX CHAR(3) CHARACTER SET WIN1251, "
                           "NOTE BLOB SUB_TYPE TEXT CHARACTER SET WIN1251, NAME VARCHAR(5) CHARACTER SET WIN1251);\n",
                    .severity = TSeverity::Note,
                    .title = "Text that stays in character set WIN1251",
                    .object = "C.FIX CHAR(3) CHARACTER SET WIN1251, C.NOTE BLOB SUB_TYPE 1 CHARACTER SET WIN1251",
                    .figure = "2 columns stay; step 5 writes into them their text, written back in WIN1251"},
        // From ODS 12 on the engine changes no BLOB's character set.
        FindingCase{.name = "BlobStaysEvenWithAllText",
                    .ddl = "CREATE TABLE C (ID INTEGER NOT NULL PRIMARY KEY, FIX CHAR(3) CHARACTER SET WIN1251, "
                           "NOTE BLOB SUB_TYPE TEXT CHARACTER SET WIN1251);\n",
                    .severity = TSeverity::Warning,
                    .title = "Text that stays in character set WIN1251",
                    .object = "C.NOTE BLOB SUB_TYPE 1 CHARACTER SET WIN1251",
                    .figure = "1 column stays; step 5 writes into them their text, written back in WIN1251",
                    .allText = true},
        FindingCase{.name = "NulCharacters",
                    .ddl = "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(10));\n"
                           "INSERT INTO T VALUES (1, x'610062');\n",
                    .severity = TSeverity::Warning,
                    .title = "Text with NUL characters",
                    .object = "column T.TXT VARCHAR(10) CHARACTER SET ISO8859_1",
                    .figure = "1 row holds U+0000",
                    .count = 1,
                    .examples = {"ID=1"}},
        FindingCase{.name = "ExampleKeysOfTableWithoutKey",
                    .ddl = "CREATE TABLE N (RAW VARCHAR(10) CHARACTER SET NONE);\nINSERT INTO N VALUES (x'8D');\n",
                    .severity = TSeverity::Warning,
                    .title = "Bytes undefined in the character set they are read in",
                    .object = "",
                    .figure = "1 row holds bytes that WIN1252 does not define (0x8D)",
                    .count = 1,
                    .examples = {"RDB$DB_KEY=x'8000000001000000'"}}),
    [](const ::testing::TestParamInfo<FindingCase>& row) { return std::string(row.param.name); });

// What step 3 will do besides declaring UTF8, foretold by the rules it follows.
INSTANTIATE_TEST_SUITE_P(
    StepThree, FindingTest,
    ::testing::Values(
        // From ODS 12 on ALTER DOMAIN cannot carry a named collation.
        FindingCase{
            .name = "NamedCollationOnOds12",
            .ddl = "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(15) COLLATE DE_DE, B VARCHAR(5));\n",
            .severity = TSeverity::Warning,
            .title = "Columns left in their character set",
            .object = "T.A (ISO8859_1 COLLATE DE_DE): its collation DE_DE would be lost",
            .figure = "1 column"},
        // A column's own COLLATE keeps its domain, and a foreign key the
        // domain's partner.
        FindingCase{.name = "KeyPartnerOfAKeptDomain",
                    .ddl = "CREATE DOMAIN D_CODE AS VARCHAR(10);\n"
                           "CREATE TABLE K (CODE D_CODE NOT NULL PRIMARY KEY);\n"
                           "CREATE TABLE Y (ID INTEGER NOT NULL PRIMARY KEY, Z D_CODE COLLATE DE_DE);\n"
                           "CREATE TABLE Q (ID INTEGER NOT NULL PRIMARY KEY, PID VARCHAR(10) REFERENCES K (CODE), "
                           "FREE VARCHAR(10));\n",
                    .severity = TSeverity::Warning,
                    .title = "Columns left in their character set",
                    .object = "",
                    .figure = "3 columns"},
        FindingCase{.name = "TextArrayCopied",
                    .ddl = "CREATE TABLE J (ID INTEGER NOT NULL PRIMARY KEY, L VARCHAR(15) [1:5]);\n",
                    .severity = TSeverity::Note,
                    .title = "Text ARRAY columns copied into UTF8 columns",
                    .object = "J.L",
                    .figure = "1 column"},
        FindingCase{.name = "TextArrayAViewReads",
                    .ddl = "CREATE TABLE J (ID INTEGER NOT NULL PRIMARY KEY, L VARCHAR(15) [1:5]);\n"
                           "CREATE VIEW V (ID, L) AS SELECT ID, L FROM J;\n",
                    .severity = TSeverity::Warning,
                    .title = "Columns left in their character set",
                    .object = "J.L (ISO8859_1): V uses it",
                    .figure = "1 column"},
        FindingCase{.name = "NoneColumnWaitsForTheRebuild",
                    .ddl = "CREATE TABLE N (ID INTEGER NOT NULL PRIMARY KEY, RAW VARCHAR(10) CHARACTER SET NONE);\n",
                    .severity = TSeverity::Note,
                    .title = "NONE columns made UTF8 after the rebuild",
                    .object = "N.RAW",
                    .figure = "1 column"}),
    [](const ::testing::TestParamInfo<FindingCase>& row) { return std::string(row.param.name); });

// What only an old release leaves: the check reads a 2.5 database the way
// step 3 will treat it. Named collations map to UTF8 ones; a trigger whose
// column became computed no longer compiles (on a table with an ARRAY column
// that blocks, since step 5 keeps arrays by updating rows); a CHECK
// constraint whose source was stripped cannot be set aside for step 5.
TEST_F(PreflightFixture, ReadsWhatOnlyAnOldReleaseLeavesAsTheConversionWillMeetIt)
{
    // A 2.5 isql builds this database, in that release's own format, so the check meets structures
    // the installed release does not create.
    const FirebirdRelease legacy = firebird25();
    RECODEX_REQUIRE_RELEASE(legacy);
    const QString path = dir_.filePath(QStringLiteral("old25.fdb"));
    // Two tables get a BEFORE UPDATE trigger that assigns NEW.STAMP. The triggers' dependency rows
    // are then deleted, so the following DROP STAMP goes through while the triggers still name
    // STAMP. STAMP is re-added as COMPUTED BY, which leaves both triggers assigning a read-only
    // column. Last, the trigger source behind the CHECK constraint S_N is set to NULL.
    const QString failure = RunIsqlScript(
        legacy.isql, path + QStringLiteral(".sql"),
        CreateDatabaseLine(path, 8192, QStringLiteral("ISO8859_1")) +
            QStringLiteral(
                "CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(15) COLLATE DE_DE, "
                "P VARCHAR(10) COLLATE ES_ES_CI_AI);\n"
                "CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(20), STAMP VARCHAR(20));\n"
                "CREATE TABLE JOB (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(20), STAMP VARCHAR(20), "
                "L VARCHAR(15) [1:5]);\n"
                "CREATE TABLE S (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER, CONSTRAINT S_N CHECK (N > 0));\n"
                "SET TERM ^;\n"
                "CREATE TRIGGER NOTES_BU FOR NOTES BEFORE UPDATE AS BEGIN NEW.STAMP = 'x'; END^\n"
                "CREATE TRIGGER JOB_BU FOR JOB BEFORE UPDATE AS BEGIN NEW.STAMP = 'x'; END^\n"
                "SET TERM ;^\nCOMMIT;\n"
                "DELETE FROM RDB$DEPENDENCIES WHERE RDB$DEPENDENT_NAME IN ('NOTES_BU', 'JOB_BU');\nCOMMIT;\n"
                "ALTER TABLE NOTES DROP STAMP;\nALTER TABLE JOB DROP STAMP;\nCOMMIT;\n"
                "ALTER TABLE NOTES ADD STAMP COMPUTED BY (TXT);\nALTER TABLE JOB ADD STAMP COMPUTED BY (TXT);\n"
                "COMMIT;\n"
                "UPDATE RDB$TRIGGERS SET RDB$TRIGGER_SOURCE = NULL WHERE RDB$TRIGGER_NAME IN "
                "(SELECT RDB$TRIGGER_NAME FROM RDB$CHECK_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'S_N');\nCOMMIT;\n"));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    TCheckRequest request = Request(path, QStringLiteral("ISO8859_1"));
    // Points the check at the 2.5 client library, so it reads the database through the release
    // that built it.
    request.Source.ClientLibrary = legacy.clientLibrary;
    const TCheckReport report = RunPreflightCheck(request);

    const TCheckFinding* mapped = Find(report, QStringLiteral("Named collations mapped to UTF8 collations"), QString());
    ASSERT_NE(mapped, nullptr);
    // Both named collations of W map to UNICODE_ collations.
    EXPECT_EQ(mapped->Object, QStringLiteral("W.A (DE_DE to UNICODE_DE_DE), W.P (ES_ES_CI_AI to UNICODE_ES_ES_CI_AI)"));
    // The figure lists the CREATE COLLATION terms step 3 will use: the locale, and for ES_ES_CI_AI
    // also case and accent insensitivity.
    EXPECT_EQ(mapped->Figure, QStringLiteral("2 columns; step 3 creates UNICODE_DE_DE (FOR UTF8 FROM UNICODE "
                                             "'LOCALE=de_DE'), UNICODE_ES_ES_CI_AI (FOR UTF8 FROM UNICODE CASE "
                                             "INSENSITIVE ACCENT INSENSITIVE 'LOCALE=es_ES')"));
    // Both tables hold the same broken trigger. Only JOB holds an ARRAY column, L, and step 5
    // keeps arrays by updating rows, so only there does the refused update block.
    const TCheckFinding* arrays = Find(report, QStringLiteral("Triggers that do not compile"),
                                       QStringLiteral("table JOB (triggers JOB_BU)"));
    ASSERT_NE(arrays, nullptr);
    EXPECT_EQ(arrays->Severity, TSeverity::Error);
    // The figure carries the engine's own message for the update it refused.
    EXPECT_EQ(arrays->Figure, QStringLiteral("the engine refuses to update (its ARRAY columns are kept by updates) its "
                                             "rows: attempted update of read-only column"));
    const TCheckFinding* notes = Find(report, QStringLiteral("Triggers that do not compile"),
                                      QStringLiteral("table NOTES (triggers NOTES_BU)"));
    ASSERT_NE(notes, nullptr);
    // NOTES has no ARRAY column, so the same broken trigger only warns.
    EXPECT_EQ(notes->Severity, TSeverity::Warning);
    const TCheckFinding* check = Find(report, QStringLiteral("CHECK constraints without a source"), QString());
    ASSERT_NE(check, nullptr);
    // The object names the constraint and then its table.
    EXPECT_EQ(check->Object, QStringLiteral("S_N of S"));
    // The JOB trigger is the sole error: the collation mapping, the NOTES trigger and the CHECK
    // without a source must not block.
    EXPECT_EQ(report.Count(TSeverity::Error), 1);
}

// NONE text is shown as step 2 will read it, so that a wrong code page shows
// before anything is converted; the text of every declared set needs no
// setting at all.
TEST_F(PreflightFixture, NoneTextIsShownAsItWillReadAndDeclaredSetsNeedNoSetting)
{
    // The same bytes go into CY, marked _WIN1251, and into the NONE column N. The declared columns
    // CY, PL and U are each read in their own set, and none of them raises anything in either
    // pass.
    const QString ddl = QStringLiteral(
        "CREATE TABLE M (ID INTEGER NOT NULL PRIMARY KEY, CY VARCHAR(10) CHARACTER SET WIN1251, "
        "PL VARCHAR(10) CHARACTER SET WIN1250, U VARCHAR(10) CHARACTER SET UTF8, N VARCHAR(10) CHARACTER SET NONE);\n"
        "INSERT INTO M VALUES (1, _WIN1251 x'C6F3EA', _WIN1250 x'B3F3BF6B6F', _UTF8 x'E282AC', x'C6F3EA');\n");
    // The first pass leaves NoneCharset empty and the second names WIN1251. Only N's example and
    // figure should differ between them.
    for (const QString& none : {QString(), QStringLiteral("WIN1251")}) {
        const TCheckReport report = Check(ddl, 8192, 3, none);
        // Neither reading of N gives an error or a warning; what N holds is only shown.
        EXPECT_EQ(report.Count(TSeverity::Error), 0) << none.toStdString();
        EXPECT_EQ(report.Count(TSeverity::Warning), 0) << none.toStdString();
        const TCheckFinding* finding = Find(report, QStringLiteral("Text of character set NONE"), QString());
        ASSERT_NE(finding, nullptr);
        EXPECT_EQ(finding->Object, QStringLiteral("M.N"));
        // The example shows the text as step 2 will read it. With WIN1251 named, N reads the way
        // CY, declared WIN1251 over the same bytes, does.
        EXPECT_EQ(finding->Examples, QStringList{none.isEmpty() ? QStringLiteral("M.N '\u00C6\u00F3\u00EA'")
                                                                : QStringLiteral("M.N 'Жук'")});
        // The figure names where the code page came from: the Windows form of the database's
        // default set, or the settings key.
        EXPECT_EQ(finding->Figure,
                  none.isEmpty() ? QStringLiteral("1 row holds text above ASCII, read as WIN1252 (the Windows form of "
                                                  "the database's default character set ISO8859_1)")
                                 : QStringLiteral("1 row holds text above ASCII, read as WIN1251 (named by the "
                                                  "settings key NoneCharset)"));
    }
}

TEST_F(PreflightFixture, CleanDatabaseHasNothingThatBlocksOrWarns)
{
    // An indexed VARCHAR(40), at most 160 bytes as UTF8 and far under the key limit, a text BLOB,
    // and a row of NULLs in both.
    const TCheckReport report = Check(
        "CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), MEMO BLOB SUB_TYPE TEXT);\n"
        "CREATE INDEX IX_P_NAME ON P (NAME);\n"
        "INSERT INTO P VALUES (1, 'Zoë Ærø', 'Crème brûlée');\nINSERT INTO P VALUES (2, NULL, NULL);\n");
    EXPECT_EQ(report.Count(TSeverity::Error), 0);
    EXPECT_EQ(report.Count(TSeverity::Warning), 0);
    // Rows counts both inserted rows, the row of NULLs included; Tables counts P alone.
    EXPECT_EQ(report.Facts.Rows, 2);
    EXPECT_EQ(report.Facts.Tables, 1);
    // The installed release built both this source and main.fdb, so OdsMajor and FbOdsMajor agree
    // at 12.
    EXPECT_EQ(report.Facts.OdsMajor, 12);
    EXPECT_EQ(report.Facts.Dialect, 3);
    EXPECT_EQ(report.Facts.PageSize, 8192);
    EXPECT_EQ(report.Facts.FbOdsMajor, 12);
    EXPECT_TRUE(report.Facts.Release.contains(QLatin1String("Firebird"))) << report.Facts.Release.toStdString();
    // Free disk space is reported even when nothing else is.
    EXPECT_NE(Find(report, QStringLiteral("Free disk space"), QString()), nullptr);
    // The text BLOB stays ISO8859_1, as the conversion makes only VARCHAR columns UTF8.
    EXPECT_NE(Find(report, QStringLiteral("Text that stays in character set ISO8859_1"),
                   QStringLiteral("P.MEMO BLOB SUB_TYPE 1 CHARACTER SET ISO8859_1")),
              nullptr);
    // The time auto takes, estimated from this check's read of the rows.
    const TCheckFinding* time = Find(report, QStringLiteral("Time estimate"),
                                     QStringLiteral("recodex convert --steps auto"));
    ASSERT_NE(time, nullptr);
    // Only the shape of the figure is checked: whole seconds, a whole factor, and the read time to
    // one decimal. The numbers themselves depend on the machine.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^about \\d+ s: \\d+ times the \\d+\\.\\d s this check took to read the rows"))
                    .match(time->Figure)
                    .hasMatch())
        << time->Figure.toStdString();
    // The summary gives all three counts and says that nothing blocks.
    EXPECT_EQ(report.SummaryLine(), QStringLiteral("0 errors, 0 warnings, 3 notes: nothing blocks the conversion"));
}

TEST_F(PreflightFixture, MissingDatabaseFbFolderAndToolsAreErrors)
{
    // Three things are missing at once: the source database, the fb folder database (the fb
    // directory is never created) and the fb folder's backup tool.
    TCheckRequest request = Request(dir_.filePath(QStringLiteral("absent.fdb")), QStringLiteral("ISO8859_1"));
    request.FbFolder.Database = dir_.filePath(QStringLiteral("fb/main.fdb"));
    request.FbBackupTool = dir_.filePath(QStringLiteral("fb/gbak"));
    const TCheckReport report = RunPreflightCheck(request);
    QStringList titles;
    for (const TCheckFinding& finding : report.Findings)
        titles << SeverityName(finding.Severity) + QLatin1Char(' ') + finding.Title;
    // The findings must come in this order, fb folder first, then the tool, then the database,
    // each an error.
    EXPECT_EQ(titles,
              (QStringList{"error The fb folder cannot be used", "error Tool not found", "error Database not found"}));
    EXPECT_TRUE(report.Blocking());
}

TEST_F(PreflightFixture, FbFolderOlderThanTheDatabaseBlocks)
{
    // A 5.0 release builds the source, which gets an ODS newer than the one the installed release
    // creates.
    const FirebirdRelease five = firebird50();
    RECODEX_REQUIRE_RELEASE(five);
    const QString path = dir_.filePath(QStringLiteral("five.fdb"));
    const QString failure = RunIsqlScript(five.isql, path + QStringLiteral(".sql"),
                                          CreateDatabaseLine(path) + QStringLiteral("CREATE TABLE T (ID INTEGER);\n"));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    TCheckRequest request = Request(path, QStringLiteral("ISO8859_1"));
    // The 5.0 client library reads the source, since the installed release is older than the
    // database.
    request.Source.ClientLibrary = five.clientLibrary;
    const TCheckReport report = RunPreflightCheck(request);
    const TCheckFinding* finding = Find(report, QStringLiteral("The fb folder holds an older release"), QString());
    ASSERT_NE(finding, nullptr);
    // The figure sets the ODS that the fb folder's release creates, 12.0, against the database's
    // own, 13.1.
    EXPECT_EQ(finding->Figure, QStringLiteral("it creates ODS 12.0; the database has ODS 13.1"));
    // The source's ODS is still read and reported even though the fb folder cannot take it.
    EXPECT_EQ(report.Facts.OdsMajor, 13);
}

// A Firebird 2.5 database in dialect 1, read through 2.5's own engine as the
// settings would name it, beside the installed release's fb folder.
TEST_F(PreflightFixture, ReadsALegacyDialectOneDatabaseThroughItsOwnRelease)
{
    const FirebirdRelease legacy = firebird25();
    RECODEX_REQUIRE_RELEASE(legacy);
    const QString path = dir_.filePath(QStringLiteral("legacy25.fdb"));
    // 4 KB pages, WIN1252 as default set, dialect 1. In dialect 1 DATE holds date and time, so the
    // inserted timestamp is accepted.
    const QString failure = RunIsqlScript(
        legacy.isql, path + QStringLiteral(".sql"),
        CreateDatabaseLine(path, 4096, QStringLiteral("WIN1252"), 1) +
            QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(300), D DATE);\n"
                           "CREATE INDEX IX_T_NAME ON T (NAME);\n"
                           "INSERT INTO T VALUES (1, 'Crème', '2001-02-03 04:05:06');\n"));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // The charset given matches the database's WIN1252 default.
    TCheckRequest request = Request(path, QStringLiteral("WIN1252"));
    request.Source.ClientLibrary = legacy.clientLibrary;
    const TCheckReport report = RunPreflightCheck(request);
    EXPECT_EQ(report.Facts.OdsMajor, 11);
    EXPECT_EQ(report.Facts.Dialect, 1);
    // Release is read from the 2.5 engine, not from the installed one.
    EXPECT_TRUE(report.Facts.Release.contains(QLatin1String("2.5"))) << report.Facts.Release.toStdString();
    const TCheckFinding* dialect = Find(report, QStringLiteral("Dialect 1 database"), QString());
    ASSERT_NE(dialect, nullptr);
    // Dialect 1 warns; it does not block.
    EXPECT_EQ(dialect->Severity, TSeverity::Warning);
    EXPECT_EQ(dialect->Figure, QStringLiteral("SQL dialect 1"));
    const TCheckFinding* key = Find(report, QStringLiteral("Index key too long for UTF8"), QString());
    ASSERT_NE(key, nullptr);
    // 300 characters at 4 bytes each make 1,200 bytes, past the 1,015 that 4 KB pages allow.
    EXPECT_EQ(key->Figure, QStringLiteral("as UTF8 its key takes up to 1,200 bytes; pages of 4,096 bytes allow 1,015"));
    // The index key is the only error in this database.
    EXPECT_EQ(report.Count(TSeverity::Error), 1);
}

} // namespace
} // namespace recodex
