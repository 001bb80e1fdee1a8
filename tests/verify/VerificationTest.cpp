// The verification on real conversions: a faithful one (the conversion's own
// step 3 on a copy) shows no difference; a changed value, a missing or added
// row, a missing or switched-off trigger, a generator and the other objects
// are each reported exactly. Tables whose order the engines cannot share
// are matched through temporary files with the same result, and the route
// from Firebird 2.5 (dialect 1) and to Firebird 5.0 verifies as well.
#include "verify/Verification.h"

#include "common/CodePage.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "pipeline/Utf8Conversion.h"
#include "verify/TableCompare.h"

#include "VerifyFixtures.h"
#include "support/FirebirdReleases.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace recodex {

// Lives in namespace recodex, beside TDifference, so gtest finds it by argument-dependent lookup.
// A failed vector comparison then prints each difference's six fields separated by " | ".
void PrintTo(const TDifference& d, std::ostream* os)
{
    *os << "{" << DifferenceKindText(d.Kind).toStdString() << " | " << d.Table.toStdString() << " | "
        << d.Key.toStdString() << " | " << d.Column.toStdString() << " | " << d.Original.toStdString() << " | "
        << d.Converted.toStdString() << "}";
}

// Compares the same six fields PrintTo shows, so EXPECT_EQ on vectors of differences compiles.
// Vectors compare element by element, so the expected differences must be listed in the order the
// report gives them.
bool operator==(const TDifference& a, const TDifference& b)
{
    return a.Kind == b.Kind && a.Table == b.Table && a.Key == b.Key && a.Column == b.Column &&
           a.Original == b.Original && a.Converted == b.Converted;
}

namespace {

using namespace recodex::testing;
using K = TDifferenceKind;

// Step 3 as the conversion runs it, on the database at `path`.
QString ConvertToUtf8(const QString& path, const QString& charset, const QString& library = kInstalledClientLibrary)
{
    // Applies the profile and runs the conversion's field conversion through two queries on that
    // connection. An empty result means success. Any std::exception becomes its message, so the
    // suite setup can store the failure instead of throwing.
    try {
        TFbConnection db_old;
        Profile(path, charset, false, library).ApplyTo(db_old);
        TFbQuery getfields(db_old), genquery(db_old);
        // The field query text comes from Utf8FieldsQueryLines. The callback passed below ignores
        // every string it is given.
        getfields.SQL() = Utf8FieldsQueryLines();
        ConvertFieldsToUtf8(db_old, getfields, genquery, [](const QString&) {});
        return QString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// Opens `path` as UTF8 with the profile's third argument true and runs each statement with
// ExecuteDirect. An exception from any statement propagates to the calling test, so a broken
// change shows as an error rather than as a verification result.
void Execute(const QString& path, const QStringList& statements, const QString& library = kInstalledClientLibrary)
{
    TFbConnection db;
    Profile(path, QStringLiteral("UTF8"), true, library).ApplyTo(db);
    db.Connect();
    for (const QString& statement : statements)
        db.ExecuteDirect(statement);
    db.Disconnect();
}

// Returns the tool's exit code. It returns -1 when the process fails to finish within 120,000 ms
// (two minutes), which also covers a failed start, and -1 when it does not exit normally.
int RunTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(120000))
        return -1;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

// Schema and data for the suite. The expected counts come from here: rows are 3 in P, 4 in K and 4
// in NP, so 11. Columns are P's 14, K's 3, NP's 2 and the view's 2, so 21. Indexes are two primary
// keys, K's foreign key, IX_P_NAME and IX_P_D, so 5. K's codes 'é', 'e', 'Z' and 'z' differ by
// case and accent. NP has no key and two identical rows.
const QString kSchema = QStringLiteral(R"(
CREATE DOMAIN D_NAME AS VARCHAR(30);
CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY, NAME D_NAME, PRICE NUMERIC(18,4), QTY BIGINT, D DATE,
  TS TIMESTAMP, TM TIME, F DOUBLE PRECISION, MEMO BLOB SUB_TYPE TEXT, BIN BLOB SUB_TYPE 0, FIXED CHAR(5),
  RAW VARCHAR(10) CHARACTER SET NONE, UID VARCHAR(4) CHARACTER SET OCTETS, W VARCHAR(10) CHARACTER SET WIN1252);
CREATE TABLE K (CODE VARCHAR(10) NOT NULL PRIMARY KEY, P_ID INTEGER REFERENCES P (ID), V INTEGER CHECK (V > 0));
CREATE TABLE NP (A VARCHAR(10), B INTEGER);
CREATE INDEX IX_P_NAME ON P (NAME);
CREATE DESCENDING INDEX IX_P_D ON P (D);
CREATE GENERATOR G1;
SET GENERATOR G1 TO 42;
CREATE VIEW PV (VID, VNAME) AS SELECT ID, NAME FROM P;
SET TERM ^;
CREATE TRIGGER P_BI FOR P BEFORE INSERT AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G1, 1); END^
CREATE PROCEDURE DOUBLE_IT (X INTEGER) RETURNS (Y INTEGER) AS BEGIN Y = X * 2; SUSPEND; END^
SET TERM ;^
INSERT INTO P VALUES (1, 'Zoë Ærø', 1234.5678, 9000000000, '2020-01-02', '2020-01-02 03:04:05.0006',
  '23:59:59.9999', 1.5e-300, 'Crème brûlée', x'00FF10', 'ab', x'E9E8', x'00FF0102', '5 €');
INSERT INTO P VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO P VALUES (3, 'plain', -0.0001, -1, '1858-11-17', '9999-12-31 23:59:59.9999', '00:00:00', -0.0,
  '', x'', '', '', x'', '');
INSERT INTO K VALUES ('é', 1, 5);
INSERT INTO K VALUES ('e', 1, 6);
INSERT INTO K VALUES ('Z', 3, 7);
INSERT INTO K VALUES ('z', NULL, 8);
INSERT INTO NP VALUES ('a', 1);
INSERT INTO NP VALUES ('a', 1);
INSERT INTO NP VALUES ('ß', 2);
INSERT INTO NP VALUES (NULL, 3);
COMMIT;
)");

// The original and its faithful conversion, built once for the suite.
class VerificationTest : public ::testing::Test {
protected:
    // Builds the original once with isql, copies it and converts the copy with the WIN1252
    // charset. Each failure is kept in setupFailure_ instead of asserted, so every test's SetUp
    // reports it. ChangeTest inherits this static function, so gtest runs the build again for that
    // suite.
    static void SetUpTestSuite()
    {
        setupFailure_ = InstalledFirebirdMissing();
        if (!setupFailure_.isEmpty())
            return;
        dir_ = new QTemporaryDir;
        original_ = dir_->filePath(QStringLiteral("original.fdb"));
        converted_ = dir_->filePath(QStringLiteral("converted.fdb"));
        setupFailure_ = RunIsqlScript(InstalledIsql(), original_ + QStringLiteral(".sql"),
                                      CreateDatabaseLine(original_) + kSchema);
        if (setupFailure_.isEmpty() && !QFile::copy(original_, converted_))
            setupFailure_ = QStringLiteral("cannot copy the original");
        if (setupFailure_.isEmpty())
            setupFailure_ = ConvertToUtf8(converted_, QStringLiteral("WIN1252"));
    }
    // Deleting the QTemporaryDir removes the original, the conversion and every changed copy. When
    // Firebird was missing, dir_ is still null and the delete does nothing.
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    // Skips before checking setupFailure_, so a missing installation reads as a skip, not as a
    // fixture failure.
    void SetUp() override
    {
        const QString missing = InstalledFirebirdMissing();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(setupFailure_.isEmpty()) << "no fixture: " << setupFailure_.toStdString();
    }

    // A copy of the faithful conversion, changed by `statements`.
    static QString ChangedCopy(const QStringList& statements)
    {
        // The counter is static and only grows, so each call gets a fresh file, even across the
        // suite's rebuild. EXPECT is used because ASSERT cannot sit in a function returning a
        // value.
        const QString path = dir_->filePath(QStringLiteral("changed%1.fdb").arg(++copies_));
        EXPECT_TRUE(QFile::copy(converted_, path));
        Execute(path, statements);
        return path;
    }

    // Reads the original as WIN1252 and the converted database as UTF8 with the profile flag true.
    // ignoreNul sets IgnoreRemovedNul.
    static TVerifyReport Verify(const QString& converted, bool ignoreNul = false)
    {
        TVerifyRequest request;
        request.Original = Profile(original_, QStringLiteral("WIN1252"), false);
        request.Converted = Profile(converted, QStringLiteral("UTF8"), true);
        request.IgnoreRemovedNul = ignoreNul;
        return RunVerification(request);
    }

    // Shared by every test of the suite and of ChangeTest. Tests only read original_ and
    // converted_; changes always go to copies.
    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString original_, converted_, setupFailure_;
    static inline int copies_ = 0;
};

TEST_F(VerificationTest, FaithfulConversionHasNoDifference)
{
    const TVerifyReport report = Verify(converted_);
    EXPECT_TRUE(report.Failure.isEmpty()) << report.Failure.toStdString();
    EXPECT_EQ(report.Differences, std::vector<TDifference>{});
    EXPECT_TRUE(report.Passed());
    // 3 tables and 11 rows, as counted from kSchema.
    EXPECT_EQ(report.SummaryLine(), QStringLiteral("verified: 3 tables, 11 rows, 0 differences"));
    QStringList tables;
    // Formats each table as "name original/converted matched-on". The two-argument arg fills %4
    // and %5, adding " (files)" only for a table that was not streamed. None is expected here.
    for (const TTableResult& table : report.Tables)
        tables << QStringLiteral("%1 %2/%3 %4%5")
                      .arg(table.Name)
                      .arg(table.OriginalRows)
                      .arg(table.ConvertedRows)
                      .arg(table.MatchedOn, table.Streamed ? QString() : QStringLiteral(" (files)"));
    // NP has no primary key, so its rows are matched on all columns. K and P are matched on their
    // keys.
    EXPECT_EQ(tables, (QStringList{"K 4/4 primary key (CODE)", "NP 4/4 all columns", "P 3/3 primary key (ID)"}));
    QStringList objects;
    for (const TObjectCount& count : report.Objects)
        objects << QStringLiteral("%1 %2/%3").arg(count.Kind).arg(count.Original).arg(count.Converted);
    // The list must follow the kinds in this order, because QStringList equality is positional.
    EXPECT_EQ(objects, (QStringList{"columns 21/21", "constraints 6/6", "indexes 5/5", "triggers 1/1", "procedures 1/1",
                                    "views 1/1", "generators 1/1"}));
}

// One change applied to a copy of the faithful conversion, and the exact differences it must
// produce, in report order.
struct ChangeCase {
    const char* name;
    QStringList statements;
    std::vector<TDifference> expected;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangeTest : public VerificationTest, public ::testing::WithParamInterface<ChangeCase> {};

// DifferenceCount must equal the number listed. Every change here is small enough for all of its
// differences to be listed.
TEST_P(ChangeTest, ReportsEachDifferenceExactly)
{
    const ChangeCase& c = GetParam();
    const TVerifyReport report = Verify(ChangedCopy(c.statements));
    EXPECT_EQ(report.Differences, c.expected);
    EXPECT_EQ(report.DifferenceCount, static_cast<qint64>(c.expected.size()));
    EXPECT_FALSE(report.Passed());
}

// Key text has the form "ID=1". A keyless NP row has an empty key and shows its whole row instead.
// Changing 'é' to 'E' yields an extra 'E' before the missing 'é', since U+0045 sorts below U+00E9
// by code point. Dropping NP reports its two columns before the table itself, with the table shown
// as "4 rows" against "absent". Object changes name the property: active, value or source.
INSTANTIATE_TEST_SUITE_P(
    Changes, ChangeTest,
    ::testing::Values(
        ChangeCase{"ChangedValue",
                   {"UPDATE P SET NAME = 'Zoe' WHERE ID = 1"},
                   {{K::ValueChanged, "P", "ID=1", "NAME", "'Zoë Ærø'", "'Zoe'"}}},
        ChangeCase{"ValueBecameNull",
                   {"UPDATE P SET PRICE = NULL WHERE ID = 3"},
                   {{K::ValueChanged, "P", "ID=3", "PRICE", "-0.0001", "NULL"}}},
        ChangeCase{"ChangedTextBlob",
                   {"UPDATE P SET MEMO = 'Creme brulee' WHERE ID = 1"},
                   {{K::ValueChanged, "P", "ID=1", "MEMO", "'Crème brûlée'", "'Creme brulee'"}}},
        ChangeCase{"ChangedBinaryBlob",
                   {"UPDATE P SET BIN = x'00FF11' WHERE ID = 1"},
                   {{K::ValueChanged, "P", "ID=1", "BIN", "x'00FF10'", "x'00FF11'"}}},
        ChangeCase{"ChangedNoneText",
                   {"UPDATE P SET RAW = 'ee' WHERE ID = 1"},
                   {{K::ValueChanged, "P", "ID=1", "RAW", "'éè'", "'ee'"}}},
        ChangeCase{"ChangedTimestamp",
                   {"UPDATE P SET TS = '2020-01-02 03:04:05.0007' WHERE ID = 1"},
                   {{K::ValueChanged, "P", "ID=1", "TS", "2020-01-02 03:04:05.0006", "2020-01-02 03:04:05.0007"}}},
        ChangeCase{"MissingRow",
                   {"DELETE FROM K WHERE CODE = 'z'"},
                   {{K::RowMissing, "K", "CODE='z'", "", "CODE='z', P_ID=NULL, V=8", ""}}},
        ChangeCase{"AddedRow",
                   {"INSERT INTO K VALUES ('y', NULL, 9)"},
                   {{K::RowExtra, "K", "CODE='y'", "", "", "CODE='y', P_ID=NULL, V=9"}}},
        ChangeCase{"ChangedKey",
                   {"UPDATE K SET CODE = 'E' WHERE CODE = 'é'"},
                   {{K::RowExtra, "K", "CODE='E'", "", "", "CODE='E', P_ID=1, V=5"},
                    {K::RowMissing, "K", "CODE='é'", "", "CODE='é', P_ID=1, V=5", ""}}},
        ChangeCase{"OneOfTwoDuplicatesMissing",
                   {"DELETE FROM NP WHERE B = 1 ROWS 1"},
                   {{K::RowMissing, "NP", "", "", "A='a', B=1", ""}}},
        ChangeCase{"MissingTrigger",
                   {"DROP TRIGGER P_BI"},
                   {{K::ObjectMissing, "trigger P_BI", "", "", "present", "absent"}}},
        ChangeCase{"InactiveTrigger",
                   {"ALTER TRIGGER P_BI INACTIVE"},
                   {{K::ObjectChanged, "trigger P_BI", "", "active", "'yes'", "'no'"}}},
        ChangeCase{"GeneratorValue",
                   {"SET GENERATOR G1 TO 43"},
                   {{K::ObjectChanged, "generator G1", "", "value", "42", "43"}}},
        ChangeCase{"MissingIndex",
                   {"DROP INDEX IX_P_D"},
                   {{K::ObjectMissing, "index IX_P_D", "", "", "present", "absent"}}},
        ChangeCase{"ChangedProcedure",
                   {"ALTER PROCEDURE DOUBLE_IT (X INTEGER) RETURNS (Y INTEGER) AS BEGIN Y = X * 3; SUSPEND; END"},
                   {{K::ObjectChanged, "procedure DOUBLE_IT", "", "source", "'BEGIN Y = X * 2; SUSPEND; END'",
                     "'BEGIN Y = X * 3; SUSPEND; END'"}}},
        ChangeCase{"MissingTable",
                   {"DROP TABLE NP"},
                   {{K::ObjectMissing, "column NP.A", "", "", "present", "absent"},
                    {K::ObjectMissing, "column NP.B", "", "", "present", "absent"},
                    {K::TableMissing, "NP", "", "", "4 rows", "absent"}}}),
    [](const ::testing::TestParamInfo<ChangeCase>& row) { return std::string(row.param.name); });

// Stores 'a', NUL, 'b' via x'610062'. After the conversion an UPDATE to 'ab' plays the removal of
// the NUL. Without IgnoreRemovedNul this is one ValueChanged, with the NUL shown as {U+0000}. With
// the flag the run passes.
TEST_F(VerificationTest, RemovedNulsAreNoDifferenceWhenTheConversionRemovedThem)
{
    const QString original = dir_->filePath(QStringLiteral("nul.fdb"));
    const QString failure = RunIsqlScript(InstalledIsql(), original + QStringLiteral(".sql"),
                                          CreateDatabaseLine(original) +
                                              QStringLiteral(
                                                  "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, "
                                                  "S VARCHAR(10));\nINSERT INTO T VALUES (1, x'610062');\n"));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const QString converted = dir_->filePath(QStringLiteral("nul-converted.fdb"));
    ASSERT_TRUE(QFile::copy(original, converted));
    // The original is declared ISO8859_1, so the conversion reads it with that charset.
    ASSERT_EQ(ConvertToUtf8(converted, QStringLiteral("ISO8859_1")), QString());
    Execute(converted, {"UPDATE T SET S = 'ab'"});
    TVerifyRequest request;
    request.Original = Profile(original, QStringLiteral("ISO8859_1"), false);
    request.Converted = Profile(converted, QStringLiteral("UTF8"), true);
    EXPECT_EQ(RunVerification(request).Differences,
              (std::vector<TDifference>{{K::ValueChanged, "T", "ID=1", "S", "'a{U+0000}b'", "'ab'"}}));
    request.IgnoreRemovedNul = true;
    EXPECT_TRUE(RunVerification(request).Passed());
}

// Cyrillic text converted twice over ("милан" read as the bytes of UTF-8
// widened through code page 1252: "Ð¼Ð¸Ð»Ð°Ð½") never verifies, whatever the
// settings' Charset and the ANSI code page say: the original is read as its
// columns declare their text.
TEST_F(VerificationTest, DoubleEncodingNeverVerifiesWhateverTheSettings)
{
    // The database's default set is WIN1251 and the value is inserted as WIN1251 bytes, the ones
    // the test expects read back as 'милан'.
    const QString original = dir_->filePath(QStringLiteral("cyrillic.fdb"));
    const QString failure = RunIsqlScript(InstalledIsql(), original + QStringLiteral(".sql"),
                                          CreateDatabaseLine(original, 8192, QStringLiteral("WIN1251")) +
                                              QStringLiteral(
                                                  "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(10));\n"
                                                  "INSERT INTO T VALUES (1, _WIN1251 x'ECE8EBE0ED');\n"));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const QString converted = dir_->filePath(QStringLiteral("cyrillic-converted.fdb"));
    ASSERT_TRUE(QFile::copy(original, converted));
    ASSERT_EQ(ConvertToUtf8(converted, QStringLiteral("WIN1251")), QString());
    // The UTF-8 bytes of "милан" decoded through code page 1252 give the twice-converted text
    // written into each changed copy.
    const QString doubled = AnsiCodec::forCodePage(1252).decode(QStringLiteral("милан").toUtf8());
    // For each Charset setting, the faithful conversion must pass, and a fresh copy holding the
    // doubled text must give exactly one ValueChanged. Each iteration copies from the untouched
    // conversion, so earlier updates never carry over.
    for (const QString& charset : {QStringLiteral("UTF8"), QStringLiteral("WIN1251"), QStringLiteral("NONE")}) {
        TVerifyRequest request;
        request.Original = Profile(original, charset, false);
        request.Converted = Profile(converted, QStringLiteral("UTF8"), true);
        EXPECT_TRUE(RunVerification(request).Passed()) << charset.toStdString();
        const QString path = dir_->filePath(QStringLiteral("doubled-%1.fdb").arg(charset));
        ASSERT_TRUE(QFile::copy(converted, path));
        Execute(path, {QStringLiteral("UPDATE T SET S = '%1'").arg(doubled)});
        request.Converted.Database = path;
        EXPECT_EQ(RunVerification(request).Differences,
                  (std::vector<TDifference>{{K::ValueChanged, "T", "ID=1", "S", "'милан'", "'" + doubled + "'"}}))
            << charset.toStdString();
    }
}

// Keys whose order the engines cannot share, and tie groups past the bound,
// are matched through temporary files: same differences, no order needed.
class UnorderedTableTest : public ::testing::Test {
protected:
    // S keys a NONE column on x'81', 'a', 'b' and x'E9'. D has no key and three identical ('x', 1)
    // rows, a tie group of three. The converted file is a plain copy, so it starts identical.
    void SetUp() override
    {
        const QString missing = InstalledFirebirdMissing();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(dir_.isValid());
        original_ = dir_.filePath(QStringLiteral("original.fdb"));
        converted_ = dir_.filePath(QStringLiteral("converted.fdb"));
        // NONE text read as WIN1252: 0x81 is U+0081 to code page 1252 as
        // the client reads it, but U+0000 to the engine's WIN1252, so the
        // orders part there. The copy stands for a faithful conversion.
        const QString failure = RunIsqlScript(
            InstalledIsql(), original_ + QStringLiteral(".sql"),
            CreateDatabaseLine(original_) +
                QStringLiteral("CREATE TABLE S (CODE VARCHAR(5) CHARACTER SET NONE NOT NULL PRIMARY KEY, V INTEGER);\n"
                               "INSERT INTO S VALUES (x'81', 1);\nINSERT INTO S VALUES ('a', 2);\n"
                               "INSERT INTO S VALUES ('b', 3);\nINSERT INTO S VALUES (x'E9', 4);\n"
                               "CREATE TABLE D (A VARCHAR(5), B INTEGER);\n"
                               "INSERT INTO D VALUES ('x', 1);\nINSERT INTO D VALUES ('x', 1);\n"
                               "INSERT INTO D VALUES ('x', 1);\nINSERT INTO D VALUES ('y', 2);\n"));
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        ASSERT_TRUE(QFile::copy(original_, converted_));
    }

    // Both sides are read with declared charsets and NONE text as WIN1252. The plan's readings are
    // forced to match, and GroupLimit defaults to 10000.
    TTableOutcome Compare(const QString& table, int groupLimit = 10000)
    {
        TFbConnection original, converted;
        for (auto [path, db] : {std::pair{original_, &original}, std::pair{converted_, &converted}}) {
            TDatabaseProfile profile = Profile(path, QStringLiteral("NONE"), false);
            profile.DeclaredCharsets = true;
            profile.NoneCharset = QStringLiteral("WIN1252");
            profile.ApplyTo(*db);
        }
        original.Connect();
        converted.Connect();
        const TCatalog before = TCatalog::Read(original);
        const TCatalog after = TCatalog::Read(converted);
        TTablePlan plan = PlanTable(*before.FindRelation(table), *after.FindRelation(table));
        plan.OriginalReading.NoneCharset = QStringLiteral("WIN1252");
        // The converted side is a byte copy of the original, not a UTF8 conversion, so it is read
        // exactly as the original is.
        plan.ConvertedReading = plan.OriginalReading;
        plan.GroupLimit = groupLimit;
        return CompareTable(original, converted, plan);
    }

    QTemporaryDir dir_;
    QString original_, converted_;
};

TEST_F(UnorderedTableTest, KeysTheEnginesOrderApartAreMatchedThroughFiles)
{
    // x'81' orders differently for client and engine, so S cannot stream. The note must mention
    // order, and the identical copy still shows no difference.
    TTableOutcome outcome = Compare(QStringLiteral("S"));
    EXPECT_FALSE(outcome.Result.Streamed);
    EXPECT_TRUE(outcome.Result.Note.contains(QLatin1String("order"))) << outcome.Result.Note.toStdString();
    EXPECT_EQ(outcome.Result.OriginalRows, 4);
    EXPECT_EQ(outcome.Result.ConvertedRows, 4);
    EXPECT_EQ(outcome.Listed, std::vector<TDifference>{});

    // Deleting 'a' and changing 'b' must come back as one missing row and one changed value,
    // listed in key order, even through files.
    Execute(converted_, {"UPDATE S SET V = 5 WHERE CODE = 'b'", "DELETE FROM S WHERE CODE = 'a'"});
    outcome = Compare(QStringLiteral("S"));
    EXPECT_FALSE(outcome.Result.Streamed);
    EXPECT_EQ(outcome.Listed, (std::vector<TDifference>{{K::RowMissing, "S", "CODE='a'", "", "CODE='a', V=2", ""},
                                                        {K::ValueChanged, "S", "CODE='b'", "V", "3", "5"}}));
}

TEST_F(UnorderedTableTest, TieGroupPastItsBoundIsMatchedThroughFiles)
{
    // With a limit of 2, the three tied 'x' rows exceed the bound and go through files. With the
    // default limit the same table streams.
    TTableOutcome outcome = Compare(QStringLiteral("D"), 2);
    EXPECT_FALSE(outcome.Result.Streamed);
    EXPECT_EQ(outcome.Listed, std::vector<TDifference>{});
    EXPECT_TRUE(Compare(QStringLiteral("D")).Result.Streamed);

    // One 'x' row deleted and ('z', 3) added. Both limits must report the same two differences;
    // only Streamed differs, false for 2 and true for 10000.
    Execute(converted_, {"DELETE FROM D WHERE A = 'x' ROWS 1", "INSERT INTO D VALUES ('z', 3)"});
    for (int limit : {2, 10000}) {
        outcome = Compare(QStringLiteral("D"), limit);
        EXPECT_EQ(outcome.Result.Streamed, limit > 2);
        EXPECT_EQ(outcome.Result.Differences, 2);
        EXPECT_EQ(outcome.Listed, (std::vector<TDifference>{{K::RowMissing, "D", "", "", "A='x', B=1", ""},
                                                            {K::RowExtra, "D", "", "", "", "A='z', B=3"}}));
    }
}

// Whole routes across releases: a legacy 2.5 database in dialect 1, read by
// its own engine, against the same data written through UTF8 into a dialect 1
// database of the installed release (what steps 2 and 5 do); and a 3.0
// database against its conversion restored by 5.0 and read by 5.0's client.
TEST(ReleaseRoutes, LegacyDialectOneToInstalledRelease)
{
    // The 2.5 release supplies its own isql and client library. The original is created with
    // 4096-byte pages, WIN1252 and dialect 1; the converted database uses the installed isql with
    // UTF8 and dialect 1.
    const FirebirdRelease legacy = firebird25();
    RECODEX_REQUIRE_RELEASE(legacy);
    const QString missing = InstalledFirebirdMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    // In dialect 1 a DATE holds a time of day, so the 04:05:06 is stored. D + 1 below then moves
    // it to 2001-02-04 04:05:06.
    const QString schema = QStringLiteral(
        "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), D DATE, AMOUNT NUMERIC(15,2));\n"
        "CREATE GENERATOR GT;\nSET GENERATOR GT TO 7;\n"
        "INSERT INTO T VALUES (1, 'Crème € Ærø', '2001-02-03 04:05:06', 12.34);\n"
        "INSERT INTO T VALUES (2, NULL, NULL, NULL);\n");
    const QString original = dir.filePath(QStringLiteral("legacy.fdb"));
    QString failure = RunIsqlScript(legacy.isql, original + QStringLiteral(".sql"),
                                    CreateDatabaseLine(original, 4096, QStringLiteral("WIN1252"), 1) + schema);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const QString converted = dir.filePath(QStringLiteral("converted.fdb"));
    failure = RunIsqlScript(InstalledIsql(), converted + QStringLiteral(".sql"),
                            CreateDatabaseLine(converted, 4096, QStringLiteral("UTF8"), 1) + schema);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    TVerifyRequest request;
    // The original is read through the 2.5 client library, the converted one through the installed
    // library.
    request.Original = Profile(original, QStringLiteral("WIN1252"), false, legacy.clientLibrary);
    request.Converted = Profile(converted, QStringLiteral("UTF8"), true);
    TVerifyReport report = RunVerification(request);
    EXPECT_TRUE(report.Failure.isEmpty()) << report.Failure.toStdString();
    EXPECT_EQ(report.Differences, std::vector<TDifference>{});
    EXPECT_EQ(report.SummaryLine(), QStringLiteral("verified: 1 table, 2 rows, 0 differences"));
    // OriginalOds is expected to be 11 for a database created by the 2.5 isql.
    EXPECT_EQ(report.OriginalOds, 11);

    Execute(converted, {"UPDATE T SET NAME = 'Creme' WHERE ID = 1", "UPDATE T SET D = D + 1 WHERE ID = 1"});
    report = RunVerification(request);
    EXPECT_EQ(report.Differences,
              (std::vector<TDifference>{{K::ValueChanged, "T", "ID=1", "NAME", "'Crème € Ærø'", "'Creme'"},
                                        {K::ValueChanged, "T", "ID=1", "D", "2001-02-03 04:05:06",
                                         "2001-02-04 04:05:06"}}));
}

TEST(ReleaseRoutes, InstalledReleaseToFirebird50)
{
    // Backs up with the gbak found on PATH and restores with 5.0's gbak as SYSDBA. The converted
    // database is then converted by the 5.0 client library, and the run expects ConvertedOds 13.
    const FirebirdRelease five = firebird50();
    RECODEX_REQUIRE_RELEASE(five);
    const QString missing = InstalledFirebirdMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("original.fdb"));
    const QString failure = RunIsqlScript(InstalledIsql(), original + QStringLiteral(".sql"),
                                          CreateDatabaseLine(original) + kSchema);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const QString backup = dir.filePath(QStringLiteral("original.fbk"));
    const QString converted = dir.filePath(QStringLiteral("converted.fdb"));
    ASSERT_EQ(RunTool(QStringLiteral("gbak"), {"-b", original, backup}), 0);
    ASSERT_EQ(RunTool(five.gbak, {"-c", "-user", "SYSDBA", backup, converted}), 0);
    ASSERT_EQ(ConvertToUtf8(converted, QStringLiteral("WIN1252"), five.clientLibrary), QString());

    TVerifyRequest request;
    request.Original = Profile(original, QStringLiteral("WIN1252"), false);
    request.Converted = Profile(converted, QStringLiteral("UTF8"), true, five.clientLibrary);
    const TVerifyReport report = RunVerification(request);
    EXPECT_TRUE(report.Failure.isEmpty()) << report.Failure.toStdString();
    EXPECT_EQ(report.Differences, std::vector<TDifference>{});
    EXPECT_EQ(report.ConvertedOds, 13);
    EXPECT_EQ(report.SummaryLine(), QStringLiteral("verified: 3 tables, 11 rows, 0 differences"));
}

// Neither database exists. The run must not pass, and its Failure must begin with "The original
// database " followed by the original's path, so the original is the one reported.
TEST(VerificationFailure, UnreadableDatabaseEndsTheRunWithItsReason)
{
    QTemporaryDir dir;
    TVerifyRequest request;
    request.Original = Profile(dir.filePath(QStringLiteral("absent.fdb")), QStringLiteral("ISO8859_1"), false);
    request.Converted = Profile(dir.filePath(QStringLiteral("absent2.fdb")), QStringLiteral("UTF8"), true);
    const TVerifyReport report = RunVerification(request);
    EXPECT_FALSE(report.Passed());
    EXPECT_TRUE(report.Failure.startsWith(QStringLiteral("The original database ") + request.Original.Database))
        << report.Failure.toStdString();
}

} // namespace
} // namespace recodex
