// Step 3 "convert fields to utf8": the statement texts it builds, and whole
// runs on real Firebird databases created here (isql-fb, embedded access).
#include "common/CodePage.h"
#include "db/FbConnection.h"
#include "db/FbError.h"
#include "db/FbQuery.h"
#include "pipeline/CollationMap.h"
#include "pipeline/DomainDdl.h"
#include "pipeline/PendingUtf8File.h"
#include "pipeline/Utf8Conversion.h"
#include "sql/Identifier.h"
#include "support/FbArrays.h"
#include "support/FirebirdReleases.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <tuple>

// Readable GoogleTest output for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using namespace recodex;

const QString kClientLibrary = QStringLiteral("/usr/lib/x86_64-linux-gnu/libfbclient.so.2");
const QString kSeparator(46, QLatin1Char('-'));

// --- statement texts ---------------------------------------------------------

struct UpdateCase {
    const char* name;
    QString fieldid;
    int size;
    QString sizeText;
    QStringList expected;
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

class DomainUpdateLinesTest : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(DomainUpdateLinesTest, BuildsTheSixLines)
{
    const UpdateCase& c = GetParam();
    EXPECT_EQ(DomainUpdateLines(c.fieldid, c.size, c.sizeText), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DomainUpdateLinesTest,
    ::testing::Values(
        UpdateCase{"forty_characters",
                   "RDB$12",
                   40,
                   "40",
                   {"update RDB$FIELDS set", "RDB$CHARACTER_SET_ID = 4,", "RDB$COLLATION_ID = 0,",
                    "RDB$FIELD_LENGTH = 160,", "RDB$CHARACTER_LENGTH = 40", "where RDB$FIELD_NAME = 'RDB$12'"}},
        UpdateCase{"apostrophe_in_name",
                   "O'NEIL",
                   5,
                   "5",
                   {"update RDB$FIELDS set", "RDB$CHARACTER_SET_ID = 4,", "RDB$COLLATION_ID = 0,",
                    "RDB$FIELD_LENGTH = 20,", "RDB$CHARACTER_LENGTH = 5", "where RDB$FIELD_NAME = 'O''NEIL'"}},
        UpdateCase{"injection_attempt",
                   "X' or 1=1 --",
                   1,
                   "1",
                   {"update RDB$FIELDS set", "RDB$CHARACTER_SET_ID = 4,", "RDB$COLLATION_ID = 0,",
                    "RDB$FIELD_LENGTH = 4,", "RDB$CHARACTER_LENGTH = 1", "where RDB$FIELD_NAME = 'X'' or 1=1 --'"}},
        // The engine rejects the incomplete fifth line, which stops the step.
        UpdateCase{"null_length",
                   "D_NULL",
                   0,
                   "",
                   {"update RDB$FIELDS set", "RDB$CHARACTER_SET_ID = 4,", "RDB$COLLATION_ID = 0,",
                    "RDB$FIELD_LENGTH = 0,", "RDB$CHARACTER_LENGTH = ", "where RDB$FIELD_NAME = 'D_NULL'"}}),
    [](const ::testing::TestParamInfo<UpdateCase>& row) { return std::string(row.param.name); });

TKeyConstraint Key(const QString& name, TKeyKind kind, const QString& relation, const QString& index,
                   const QStringList& columns, const QStringList& domains, const QString& referenced = QString())
{
    TKeyConstraint key;
    key.Name = name;
    key.Kind = kind;
    key.Relation = relation;
    key.IndexName = index;
    key.Columns = columns;
    key.ColumnDomains = domains;
    key.ReferencedConstraint = referenced;
    return key;
}

TEST(DomainDdlTest, SetsAsideKeysOfConvertedDomainsAndTheForeignKeysThatDependOnThem)
{
    const std::vector<TKeyConstraint> all{
        Key("PK_P", TKeyKind::PrimaryKey, "P", "RDB$PRIMARY1", {"ID"}, {"RDB$1"}),
        Key("PK_INT", TKeyKind::PrimaryKey, "R", "RDB$PRIMARY2", {"N"}, {"RDB$9"}),
        Key("UQ_MIX", TKeyKind::Unique, "R", "RDB$3", {"N", "CODE"}, {"RDB$9", "D_CODE"}),
        // References a converted key from an integer column of its own.
        Key("FK_BY_KEY", TKeyKind::ForeignKey, "S", "RDB$FOREIGN4", {"PID"}, {"RDB$20"}, "PK_P"),
        // A converted column of its own, referencing a key that stays.
        Key("FK_BY_COLUMN", TKeyKind::ForeignKey, "S", "RDB$FOREIGN5", {"TAG"}, {"D_CODE"}, "PK_INT"),
        Key("FK_UNRELATED", TKeyKind::ForeignKey, "S", "RDB$FOREIGN6", {"RID"}, {"RDB$21"}, "PK_INT"),
    };
    QStringList names;
    for (const TKeyConstraint& key : KeyConstraintsToSetAside(all, {"RDB$1", "D_CODE"}))
        names << key.Name;
    EXPECT_EQ(names, (QStringList{"FK_BY_COLUMN", "FK_BY_KEY", "PK_P", "UQ_MIX"}));
    EXPECT_TRUE(KeyConstraintsToSetAside(all, {"D_OTHER"}).empty());
}

TEST(DomainDdlTest, DeclaresKeysAgainWithNamesIndexesDirectionsAndRules)
{
    TKeyConstraint pk = Key("INTEG_2", TKeyKind::PrimaryKey, "P", "RDB$PRIMARY1", {"ID"}, {"RDB$1"});
    TKeyConstraint uq = Key("UQ \"odd\"", TKeyKind::Unique, "my table", "ix \"odd\"", {"A", "b c"}, {});
    uq.Descending = true;
    TKeyConstraint fk = Key("INTEG_5", TKeyKind::ForeignKey, "Q", "RDB$FOREIGN3", {"PID"}, {"RDB$2"}, "INTEG_2");
    fk.UpdateRule = TRefRule::Cascade;
    TKeyConstraint fkRules = fk;
    fkRules.UpdateRule = TRefRule::NoAction;
    fkRules.DeleteRule = TRefRule::SetNull;

    EXPECT_EQ(AddConstraintStatement(pk, nullptr),
              "ALTER TABLE \"P\" ADD CONSTRAINT \"INTEG_2\" PRIMARY KEY (\"ID\") USING INDEX \"RDB$PRIMARY1\"");
    EXPECT_EQ(AddConstraintStatement(uq, nullptr),
              "ALTER TABLE \"my table\" ADD CONSTRAINT \"UQ \"\"odd\"\"\" UNIQUE (\"A\", \"b c\") "
              "USING DESCENDING INDEX \"ix \"\"odd\"\"\"");
    EXPECT_EQ(AddConstraintStatement(fk, &pk),
              "ALTER TABLE \"Q\" ADD CONSTRAINT \"INTEG_5\" FOREIGN KEY (\"PID\") REFERENCES \"P\" (\"ID\") "
              "ON UPDATE CASCADE USING INDEX \"RDB$FOREIGN3\"");
    EXPECT_EQ(AddConstraintStatement(fkRules, &pk),
              "ALTER TABLE \"Q\" ADD CONSTRAINT \"INTEG_5\" FOREIGN KEY (\"PID\") REFERENCES \"P\" (\"ID\") "
              "ON UPDATE NO ACTION ON DELETE SET NULL USING INDEX \"RDB$FOREIGN3\"");
    EXPECT_THROW(AddConstraintStatement(fk, nullptr), Error);
    EXPECT_EQ(DropConstraintStatement(uq), "ALTER TABLE \"my table\" DROP CONSTRAINT \"UQ \"\"odd\"\"\"");

    EXPECT_EQ(ParseRefRule("SET DEFAULT"), TRefRule::SetDefault);
    EXPECT_EQ(ParseRefRule(""), TRefRule::Restrict);
    EXPECT_THROW(ParseRefRule("CASCADE; DROP TABLE P"), Error);
}

// A database of SQL dialect 1 reads a double quote as the start of a string,
// and the engine refuses delimited names in its data-definition statements:
// they name objects bare, and a name that cannot be bare stops the step.
TEST(DomainDdlTest, DialectOneNamesObjectsBare)
{
    TKeyConstraint pk = Key("INTEG_2", TKeyKind::PrimaryKey, "P", "RDB$PRIMARY1", {"ID"}, {"RDB$1"});
    TKeyConstraint fk = Key("INTEG_5", TKeyKind::ForeignKey, "Q", "RDB$FOREIGN3", {"PID", "N_2"}, {"RDB$2"}, "INTEG_2");
    fk.UpdateRule = TRefRule::Cascade;
    EXPECT_EQ(AddConstraintStatement(fk, &pk, 1),
              "ALTER TABLE Q ADD CONSTRAINT INTEG_5 FOREIGN KEY (PID, N_2) REFERENCES P (ID) ON UPDATE CASCADE "
              "USING INDEX RDB$FOREIGN3");
    EXPECT_EQ(DropConstraintStatement(fk, 1), "ALTER TABLE Q DROP CONSTRAINT INTEG_5");
    EXPECT_EQ(AlterDomainStatement("RDB$12", "40", "WIN1252", 1),
              "ALTER DOMAIN RDB$12 TYPE VARCHAR(40) CHARACTER SET WIN1252");
    EXPECT_EQ(SetTriggerActiveStatement("T_BU", false, 1), "ALTER TRIGGER T_BU INACTIVE");
    for (const QString& name : {QStringLiteral("lower"), QStringLiteral("WITH SPACE"), QStringLiteral("Q\"X"),
                                QStringLiteral("1ST"), QStringLiteral("_X"), QString()}) {
        EXPECT_THROW(StatementName(name, 1), Error) << name.toStdString();
        EXPECT_NO_THROW(StatementName(name, 3));
    }
    TKeyConstraint odd = Key("UQ \"odd\"", TKeyKind::Unique, "P", "IX", {"A"}, {});
    EXPECT_THROW(AddConstraintStatement(odd, nullptr, 1), Error);
}

// The intermediate declaration of a NONE domain up to ODS 11, in the ANSI code
// page's character set of its own width; and the collation a named one maps to.
TEST(DomainDdlTest, CatalogRowInAnotherCharacterSet)
{
    EXPECT_EQ(DomainCharsetUpdateLines("RAW", 10, "10", 53, 1),
              (QStringList{"update RDB$FIELDS set", "RDB$CHARACTER_SET_ID = 53,", "RDB$COLLATION_ID = 0,",
                           "RDB$FIELD_LENGTH = 10,", "RDB$CHARACTER_LENGTH = 10", "where RDB$FIELD_NAME = 'RAW'"}));
    EXPECT_EQ(DomainCharsetUpdateLines("RAW", 10, "10", 5, 2).value(3), "RDB$FIELD_LENGTH = 20,");
    EXPECT_EQ(DomainUpdateLines("NAME", 15, "15", 126).value(2), "RDB$COLLATION_ID = 126,");
    EXPECT_EQ(ColumnCollationUpdateStatement("O'T", "A", 126),
              "update RDB$RELATION_FIELDS set RDB$COLLATION_ID = 126 where RDB$RELATION_NAME = 'O''T' "
              "and RDB$FIELD_NAME = 'A'");
}

// CHECK constraints come back from the source the catalog keeps, in the
// user's own spelling; text that is not one CHECK clause is refused.
TEST(DomainDdlTest, CheckConstraintsAreDeclaredAgainFromTheirSource)
{
    EXPECT_EQ(AddCheckConstraintStatement("SALES", "INTEG_5", "  check (not (status = 'shipped'))\n"),
              "ALTER TABLE \"SALES\" ADD CONSTRAINT \"INTEG_5\" check (not (status = 'shipped'))");
    EXPECT_EQ(AddCheckConstraintStatement("SALES", "INTEG_5", "CHECK(N > 0) /* positive */", 1),
              "ALTER TABLE SALES ADD CONSTRAINT INTEG_5 CHECK(N > 0) /* positive */");
    for (const char* source : {"", "n > 0", "checker (n > 0)", "CHECK n > 0", "DROP TABLE SALES"})
        EXPECT_THROW(AddCheckConstraintStatement("SALES", "INTEG_5", QString::fromUtf8(source)), Error) << source;
}

TEST(DomainDdlTest, ArrayColumnStatements)
{
    EXPECT_EQ(AddUtf8ArrayColumnStatement("JOB", "RDX$UTF8_1", 15, {{1, 5}}, QString()),
              "ALTER TABLE \"JOB\" ADD \"RDX$UTF8_1\" VARCHAR(15) [1:5] CHARACTER SET UTF8");
    EXPECT_EQ(AddUtf8ArrayColumnStatement("GRID %1", "C", 4, {{1, 2}, {0, 1}}, "UNICODE_DE_DE", 3),
              "ALTER TABLE \"GRID %1\" ADD \"C\" VARCHAR(4) [1:2, 0:1] CHARACTER SET UTF8 COLLATE UNICODE_DE_DE");
    EXPECT_EQ(RenameColumnStatement("JOB", "RDX$UTF8_1", "LANGUAGE_REQ", 1),
              "ALTER TABLE JOB ALTER COLUMN RDX$UTF8_1 TO LANGUAGE_REQ");
    EXPECT_EQ(ColumnPositionStatement("JOB", "LANGUAGE_REQ", 3),
              "ALTER TABLE \"JOB\" ALTER COLUMN \"LANGUAGE_REQ\" POSITION 3");
    EXPECT_EQ(DropColumnStatement("JOB", "LANGUAGE_REQ", 1), "ALTER TABLE JOB DROP LANGUAGE_REQ");
}

struct CollationCase {
    const char* name;
    TLegacyCollation source;
    QString target;    // empty: UTF8's default
    QString statement; // empty: nothing to create
};

void PrintTo(const CollationCase& c, std::ostream* os) { *os << c.name; }

class CollationMapTest : public ::testing::TestWithParam<CollationCase> {};

TEST_P(CollationMapTest, MapsToTheNearestUtf8Collation)
{
    const CollationCase& c = GetParam();
    const TUtf8Collation target = Utf8CollationFor(c.source);
    EXPECT_EQ(target.Name, c.target);
    EXPECT_EQ(target.BuiltIn || target.IsDefault() ? QString() : CreateUtf8CollationStatement(target, target.Name),
              c.statement);
}

INSTANTIATE_TEST_SUITE_P(
    Collations, CollationMapTest,
    ::testing::Values(
        CollationCase{"binary_default", {"ISO8859_1", 0, 1, "", "ISO8859_1"}, "", ""},
        CollationCase{"language",
                      {"DE_DE", 6, 1, "", "ISO8859_1"},
                      "UNICODE_DE_DE",
                      "CREATE COLLATION UNICODE_DE_DE FOR UTF8 FROM UNICODE 'LOCALE=de_DE'"},
        CollationCase{"case_and_accent_insensitive",
                      {"WIN_PTBR", 6, 7, "", "WIN1252"},
                      "UNICODE_PT_BR_CI_AI",
                      "CREATE COLLATION UNICODE_PT_BR_CI_AI FOR UTF8 FROM UNICODE CASE INSENSITIVE ACCENT "
                      "INSENSITIVE 'LOCALE=pt_BR'"},
        CollationCase{"case_insensitive",
                      {"WIN_CZ", 7, 3, "", "WIN1250"},
                      "UNICODE_CS_CZ_CI",
                      "CREATE COLLATION UNICODE_CS_CZ_CI FOR UTF8 FROM UNICODE CASE INSENSITIVE 'LOCALE=cs_CZ'"},
        // The engine has no accent insensitivity without case insensitivity.
        CollationCase{"accent_insensitive_only",
                      {"MY_AI", 126, 5, "FR_FR", "ISO8859_1"},
                      "UNICODE_FR_FR_CI_AI",
                      "CREATE COLLATION UNICODE_FR_FR_CI_AI FOR UTF8 FROM UNICODE CASE INSENSITIVE ACCENT "
                      "INSENSITIVE 'LOCALE=fr_FR'"},
        CollationCase{"user_from_language",
                      {"DE_DE_CI", 126, 3, "DE_DE", "ISO8859_1"},
                      "UNICODE_DE_DE_CI",
                      "CREATE COLLATION UNICODE_DE_DE_CI FOR UTF8 FROM UNICODE CASE INSENSITIVE 'LOCALE=de_DE'"},
        CollationCase{"user_from_binary", {"LATIN_CI", 125, 3, "ISO8859_1", "ISO8859_1"}, "UNICODE_CI", ""},
        CollationCase{"user_from_binary_plain", {"LATIN_PAD", 125, 1, "WIN1252", "WIN1252"}, "", ""},
        CollationCase{"no_language", {"PXW_INTL", 1, 1, "", "WIN1252"}, "UNICODE", ""},
        CollationCase{"unicode_of_a_legacy_set", {"GBK_UNICODE", 1, 1, "", "GBK"}, "UNICODE", ""},
        CollationCase{"norwegian_is_bokmal",
                      {"NO_NO", 9, 1, "", "ISO8859_1"},
                      "UNICODE_NB_NO",
                      "CREATE COLLATION UNICODE_NB_NO FOR UTF8 FROM UNICODE 'LOCALE=nb_NO'"},
        CollationCase{"cyrillic",
                      {"PXW_CYRL", 1, 1, "", "WIN1251"},
                      "UNICODE_RU_RU",
                      "CREATE COLLATION UNICODE_RU_RU FOR UTF8 FROM UNICODE 'LOCALE=ru_RU'"}),
    [](const ::testing::TestParamInfo<CollationCase>& row) { return std::string(row.param.name); });

// --- whole runs on real databases ------------------------------------------------

// The release a database is made and converted with: the installed 3.0
// (ODS 12, ALTER DOMAIN) or 2.5 (ODS 11.2, the catalog rows).
struct Engine {
    QString isql = QStringLiteral("isql-fb");
    QString gbak = QStringLiteral("gbak");
    QString library = kClientLibrary;
};

// Runs an isql script whose text is sent in the ANSI code page 1252. The
// script goes through a file: isql drops bytes above 127 read from a pipe.
QString RunIsql(const QString& scriptPath, const QString& script, const Engine& engine = {})
{
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(AnsiCodec::forCodePage(1252).encode(script)) < 0)
        return QStringLiteral("cannot write ") + scriptPath;
    file.close();
    QProcess isql;
    isql.start(engine.isql, {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("WIN1252"),
                             QStringLiteral("-i"), scriptPath});
    if (!isql.waitForFinished(120000))
        return QStringLiteral("isql did not finish");
    const QString errors = QString::fromLocal8Bit(isql.readAllStandardError());
    if (isql.exitCode() != 0 || !errors.isEmpty())
        return QStringLiteral("isql-fb failed: ") + errors;
    return QString();
}

int RunTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(120000))
        return -1;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

// Firebird 2.5 checks the password of SYSDBA (masterkey); 3.0 ignores it.
void Configure(TFbConnection& db, const QString& path, const QString& charset, bool unicode,
               const QString& library = kClientLibrary)
{
    db.SetDatabase(path);
    db.SetUsername(QStringLiteral("SYSDBA"));
    db.SetPassword(QStringLiteral("masterkey"));
    db.SetOption(QStringLiteral("ClientLibrary"), library);
    db.SetOption(QStringLiteral("Charset"), charset);
    if (unicode)
        db.SetOption(QStringLiteral("UseUnicode"), QStringLiteral("true"));
}

// Every row of a query as its columns joined by "|", read through UTF8.
QStringList ReadRows(const QString& path, const QString& sql, const QString& library = kClientLibrary)
{
    TFbConnection db;
    Configure(db, path, QStringLiteral("UTF8"), true, library);
    TFbQuery query(db);
    query.SQL() << sql;
    query.ExecSQL();
    QStringList rows;
    for (; !query.Eof(); query.Next()) {
        QStringList values;
        for (int i = 0; i < query.FieldCount(); ++i)
            values << (query.Fields(i).IsNull() ? QStringLiteral("<null>") : query.Fields(i).AsString());
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// The key constraints of the user's tables as the catalog describes them.
const QString kConstraintList = QStringLiteral(
    "select rc.RDB$CONSTRAINT_NAME, rc.RDB$CONSTRAINT_TYPE, rc.RDB$RELATION_NAME, rc.RDB$INDEX_NAME, "
    "i.RDB$INDEX_TYPE, i.RDB$UNIQUE_FLAG, coalesce(i.RDB$INDEX_INACTIVE, 0), "
    "(select list(trim(s.RDB$FIELD_NAME)) from RDB$INDEX_SEGMENTS s where s.RDB$INDEX_NAME = i.RDB$INDEX_NAME), "
    "ref.RDB$CONST_NAME_UQ, ref.RDB$UPDATE_RULE, ref.RDB$DELETE_RULE "
    "from RDB$RELATION_CONSTRAINTS rc join RDB$INDICES i on i.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
    "left join RDB$REF_CONSTRAINTS ref on ref.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME "
    "where rc.RDB$RELATION_NAME not starting with 'RDB$' and rc.RDB$RELATION_NAME not starting with 'SEC$' "
    "order by 1");

// What Firebird 3's own tables add to every run: they pass the step's query,
// and their domains are system domains that stay as they are.
const QStringList kSystemRowLines{
    "SEC$USERS SEC$FIRST_NAME",      "skipped system domain SEC$NAME_PART",
    "SEC$USERS SEC$LAST_NAME",       "skipped system domain SEC$NAME_PART",
    "SEC$USERS SEC$MIDDLE_NAME",     "skipped system domain SEC$NAME_PART",
    "SEC$USER_ATTRIBUTES SEC$KEY",   "skipped system domain SEC$KEY",
    "SEC$USER_ATTRIBUTES SEC$VALUE", "skipped system domain SEC$VALUE",
};

// db_old, getfields and genquery as the pipeline object holds them, with a
// log that records the step's lines and the connection's events.
class Utf8StepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(kClientLibrary))
            GTEST_SKIP() << "no Firebird client library at " << kClientLibrary.toStdString();
        // With the client library, the set-up installed the tools as well.
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("isql-fb")).isEmpty() ||
                     QStandardPaths::findExecutable(QStringLiteral("gbak")).isEmpty())
            << "isql-fb or gbak is not installed";
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("legacy.fdb"));
        UseEngine(Engine{});
        db_old.AfterConnect = [this](TFbConnection&) { log_ << QStringLiteral("<connected>"); };
        db_old.AfterDisconnect = [this](TFbConnection&) { log_ << QStringLiteral("<disconnected>"); };
        db_old.OnError = [this](TFbConnection&, const EFbError& e, bool&) {
            log_ << QStringLiteral("<error> ") + e.message();
        };
        getfields.SQL() = Utf8FieldsQueryLines();
        genquery.SetQueryRecCount(true);
    }

    void UseEngine(const Engine& engine)
    {
        engine_ = engine;
        Configure(db_old, path_, QStringLiteral("ISO8859_1"), false, engine_.library);
    }

    void CreateDatabase(const QString& ddl, int dialect = 3)
    {
        const QString script = QStringLiteral("SET SQL DIALECT %1;\nCREATE DATABASE '%2' USER 'SYSDBA' "
                                              "PASSWORD 'masterkey' PAGE_SIZE 8192 DEFAULT CHARACTER SET ISO8859_1;\n")
                                   .arg(dialect)
                                   .arg(path_) +
                               ddl;
        const QString failure = RunIsql(dir_.filePath(QStringLiteral("schema.sql")), script, engine_);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }

    // A database as Firebird 2.5 leaves it (its isql runs the script, which
    // may write the catalog as only ODS 11 allows), carried to the engine of
    // the test by a backup with 2.5's gbak and a restore with the engine's.
    void CreateWithFirebird25(const QString& ddl, int dialect = 3)
    {
        const recodex::testing::FirebirdRelease legacy = recodex::testing::firebird25();
        RECODEX_REQUIRE_RELEASE(legacy);
        const Engine engine = engine_;
        const bool carried = engine.library != legacy.clientLibrary;
        const QString made = carried ? dir_.filePath(QStringLiteral("made25.fdb")) : path_;
        const QString script = QStringLiteral("SET SQL DIALECT %1;\nCREATE DATABASE '%2' USER 'SYSDBA' "
                                              "PASSWORD 'masterkey' PAGE_SIZE 8192 DEFAULT CHARACTER SET ISO8859_1;\n")
                                   .arg(dialect)
                                   .arg(made) +
                               ddl;
        const Engine legacyEngine{legacy.isql, legacy.gbak, legacy.clientLibrary};
        const QString failure = RunIsql(dir_.filePath(QStringLiteral("schema25.sql")), script, legacyEngine);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        if (!carried)
            return;
        const QString backup = dir_.filePath(QStringLiteral("made25.fbk"));
        ASSERT_EQ(RunTool(legacy.gbak, {"-user", "SYSDBA", "-password", "masterkey", "-b", made, backup}), 0);
        ASSERT_EQ(Gbak({"-c", backup, path_}), 0);
    }

    // The rebuild of step 4 with the engine's own gbak, then what finishes
    // the NONE domains after it; the lines it logs.
    QStringList RebuildAndFinish()
    {
        const QString backup = dir_.filePath(QStringLiteral("rebuild.fbk"));
        QFile::remove(backup);
        if (Gbak({"-b", path_, backup}) != 0 || Gbak({"-rep", backup, path_}) != 0)
            return {QStringLiteral("<rebuild failed>")};
        QStringList lines;
        TFbConnection db;
        Configure(db, path_, QStringLiteral("UTF8"), true, engine_.library);
        db.OnError = [&lines](TFbConnection&, const EFbError& e, bool&) {
            lines << QStringLiteral("<error> ") + e.message();
        };
        FinishPendingUtf8(db, [&lines](const QString& line) { lines << line; });
        return lines;
    }

    // The engine's gbak as SYSDBA; its exit code.
    int Gbak(const QStringList& arguments) const
    {
        return RunTool(engine_.gbak, QStringList{"-user", "SYSDBA", "-password", "masterkey"} + arguments);
    }

    void Run()
    {
        log_.clear();
        ConvertFieldsToUtf8(db_old, getfields, genquery, [this](const QString& line) { log_ << line; });
    }

    QStringList Rows(const QString& sql) const { return ReadRows(path_, sql, engine_.library); }

    // Character set, character length, byte length and collation of the domain of a column.
    QStringList ColumnType(const QString& table, const QString& column) const
    {
        return Rows(QStringLiteral("select f.RDB$CHARACTER_SET_ID, f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH, "
                                   "coalesce(f.RDB$COLLATION_ID, 0) from RDB$RELATION_FIELDS rf join RDB$FIELDS f "
                                   "on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = '%1' "
                                   "and rf.RDB$FIELD_NAME = '%2'")
                        .arg(table, column));
    }

    // Names of the key constraints, by kind, for the expected log lines.
    QString KeyName(const QString& relation, const QString& kind) const
    {
        const QStringList rows = Rows(QStringLiteral("select RDB$CONSTRAINT_NAME from RDB$RELATION_CONSTRAINTS "
                                                     "where RDB$RELATION_NAME = '%1' and RDB$CONSTRAINT_TYPE = '%2'")
                                          .arg(relation, kind));
        return rows.value(0);
    }

    QTemporaryDir dir_;
    QString path_;
    Engine engine_;
    QStringList log_;
    TFbConnection db_old;
    TFbQuery getfields{db_old};
    TFbQuery genquery{db_old};
};

// ISO8859_1, WIN1252 and NONE columns with accented text; a user domain
// shared by two columns; a VARCHAR primary key referenced by a cascading
// foreign key; a unique key on a descending index (%1, %2: its names, which
// in dialect 3 are awkward); a plain index; a computed column; a view, a
// procedure and a trigger over converted columns; and
// CHAR, BLOB, UTF8, binary (OCTETS) and view columns that must stay as they are.
const QString kFullSchema = QStringLiteral(R"(
CREATE DOMAIN D_NAME AS VARCHAR(20) CHARACTER SET WIN1252;
CREATE TABLE P (ID VARCHAR(10) NOT NULL PRIMARY KEY, NAME D_NAME, LABEL COMPUTED BY (UPPER(NAME)));
CREATE INDEX IX_P_NAME ON P (NAME);
CREATE TABLE Q (QID INTEGER NOT NULL PRIMARY KEY, PID VARCHAR(10) REFERENCES P (ID) ON UPDATE CASCADE,
  ALIAS D_NAME, RAW VARCHAR(10) CHARACTER SET NONE, FIXED CHAR(5), MEMO BLOB SUB_TYPE TEXT,
  U8 VARCHAR(5) CHARACTER SET UTF8, UID VARCHAR(16) CHARACTER SET OCTETS,
  CONSTRAINT %1 UNIQUE (RAW) USING DESCENDING INDEX %2);
CREATE VIEW V (VID, VNAME) AS SELECT ID, NAME FROM P;
SET TERM ^;
CREATE PROCEDURE NAME_OF (AID VARCHAR(10)) RETURNS (ANAME D_NAME) AS
BEGIN
  SELECT NAME FROM P WHERE ID = :AID INTO :ANAME;
  SUSPEND;
END^
CREATE TRIGGER Q_BU FOR Q BEFORE UPDATE AS
BEGIN
  NEW.QID = NEW.QID + 1000;
END^
SET TERM ;^
INSERT INTO P VALUES ('é1', 'Zoë €');
INSERT INTO P VALUES ('b2', 'plain');
INSERT INTO Q VALUES (1, 'é1', 'Ärger', 'éè', 'ab', 'ü', 'ß', x'FF00C3A9E9');
INSERT INTO Q VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
COMMIT;
)");

// The same step on each road a legacy database takes: Firebird 3.0's
// ALTER DOMAIN and Firebird 2.5's rewrite of the catalog rows, each on a
// database of SQL dialect 3 and of dialect 1 (whose statements name objects
// bare, in dialect 1).
struct EngineCase {
    const char* name;
    bool legacy; // Firebird 2.5 (RECODEX_FIREBIRD_25), else the installed 3.0
    int dialect;
};

void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.name; }

class Utf8EngineTest : public Utf8StepTest, public ::testing::WithParamInterface<EngineCase> {
protected:
    void SetUp() override
    {
        Utf8StepTest::SetUp();
        if (IsSkipped() || HasFatalFailure() || !GetParam().legacy)
            return;
        const recodex::testing::FirebirdRelease legacy = recodex::testing::firebird25();
        RECODEX_REQUIRE_RELEASE(legacy);
        UseEngine(Engine{legacy.isql, legacy.gbak, legacy.clientLibrary});
    }

    // What Firebird 3's own tables add to a run.
    QStringList SystemRowLines() const { return GetParam().legacy ? QStringList{} : kSystemRowLines; }
};

TEST_P(Utf8EngineTest, ConvertsEveryListedDomainAndKeepsDataKeysAndObjects)
{
    const int dialect = GetParam().dialect;
    // Dialect 1 has no delimited names.
    const QString unique = dialect == 1 ? QStringLiteral("UQ_RAW") : QStringLiteral("\"UQ \"\"raw\"\"\"");
    const QString uniqueIndex = dialect == 1 ? QStringLiteral("IX_RAW") : QStringLiteral("\"IX \"\"raw\"\"\"");
    const QString uniqueName = dialect == 1 ? QStringLiteral("UQ_RAW") : QStringLiteral("UQ \"raw\"");
    CreateDatabase(kFullSchema.arg(unique, uniqueIndex), dialect);
    const QStringList keysBefore = Rows(kConstraintList);
    const QString pk = KeyName("P", "PRIMARY KEY"), fk = KeyName("Q", "FOREIGN KEY");
    ASSERT_FALSE(pk.isEmpty());
    ASSERT_FALSE(fk.isEmpty());
    const QString uidDomain = Rows("select RDB$FIELD_SOURCE from RDB$RELATION_FIELDS "
                                   "where RDB$RELATION_NAME = 'Q' and RDB$FIELD_NAME = 'UID'")
                                  .value(0)
                                  .trimmed();

    ASSERT_NO_THROW(Run()) << log_.join('\n').toStdString();

    const QString rawDomain = Rows("select RDB$FIELD_SOURCE from RDB$RELATION_FIELDS "
                                   "where RDB$RELATION_NAME = 'Q' and RDB$FIELD_NAME = 'RAW'")
                                  .value(0)
                                  .trimmed();
    QStringList expected{"<connected>",
                         kSeparator,
                         "set aside FOREIGN KEY " + fk + " of Q",
                         "set aside PRIMARY KEY " + pk + " of P",
                         "set aside UNIQUE " + uniqueName + " of Q",
                         "P ID",
                         "P LABEL",
                         "P NAME",
                         "Q ALIAS",
                         "Q PID",
                         "Q RAW",
                         "declared WIN1252 until step 4 has rebuilt the database: domain " + rawDomain,
                         "Q UID",
                         "skipped binary domain " + uidDomain};
    expected << SystemRowLines();
    expected << "restored PRIMARY KEY " + pk + " of P"
             << "restored UNIQUE " + uniqueName + " of Q"
             << "restored FOREIGN KEY " + fk + " of Q"
             << "kept Q FIXED (CHAR(5) CHARACTER SET ISO8859_1): step 5 writes its text back in ISO8859_1"
             << "kept Q MEMO (BLOB SUB_TYPE TEXT CHARACTER SET ISO8859_1): step 5 writes its text back in ISO8859_1"
             << "utf8 succeed!"
             << "<disconnected>";
    EXPECT_EQ(log_, expected);
    EXPECT_FALSE(db_old.Connected());
    EXPECT_TRUE(db_old.Option("SQLDialect").isEmpty()) << "the step left its dialect on db_old";

    // UTF8, the same number of characters, four bytes each, default collation
    // (also the computed column, to which 2.5 gives a character length of 0).
    EXPECT_EQ(ColumnType("P", "ID"), QStringList{"4|10|40|0"});
    EXPECT_EQ(ColumnType("P", "NAME"), QStringList{"4|20|80|0"});
    EXPECT_EQ(ColumnType("P", "LABEL"), QStringList{"4|20|80|0"});
    EXPECT_EQ(ColumnType("Q", "ALIAS"), QStringList{"4|20|80|0"});
    EXPECT_EQ(ColumnType("Q", "PID"), QStringList{"4|10|40|0"});
    // NONE waits in WIN1252 (53) for the rebuild: no row was rewritten.
    EXPECT_EQ(ColumnType("Q", "RAW"), QStringList{"53|10|10|0"});
    EXPECT_TRUE(QFile::exists(path_ + ".utf8-pending.json"));
    // Untouched: CHAR, text BLOB, already UTF8.
    EXPECT_EQ(ColumnType("Q", "FIXED"), QStringList{"21|5|5|0"});
    EXPECT_EQ(ColumnType("Q", "MEMO").value(0).section('|', 0, 0), "21");
    EXPECT_EQ(ColumnType("Q", "U8"), QStringList{"4|5|20|0"});
    EXPECT_EQ(ColumnType("Q", "UID"), QStringList{"1|16|16|0"});
    EXPECT_EQ(Rows("select octet_length(UID) from Q where QID = 1"), QStringList{"5"});

    // The text reads back as it was written, NONE bytes in the ANSI code page;
    // QID unchanged: no row was rewritten, so the update trigger never fired.
    EXPECT_EQ(Rows("select ID, NAME, LABEL from P order by ID"), (QStringList{"b2|plain|PLAIN", "é1|Zoë €|ZOË €"}));
    EXPECT_EQ(Rows("select QID, PID, ALIAS, RAW, FIXED, MEMO, U8 from Q order by QID"),
              (QStringList{"1|é1|Ärger|éè|ab|ü|ß", "2|<null>|<null>|<null>|<null>|<null>|<null>"}));
    EXPECT_EQ(Rows("select VID, VNAME from V where VID = 'é1'"), QStringList{"é1|Zoë €"});
    EXPECT_EQ(Rows("select ANAME from NAME_OF('é1')"), QStringList{"Zoë €"});
    EXPECT_EQ(Rows("select coalesce(RDB$TRIGGER_INACTIVE, 0) from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'Q_BU'"),
              QStringList{"0"});
    EXPECT_EQ(Rows("select coalesce(RDB$INDEX_INACTIVE, 0) from RDB$INDICES where RDB$INDEX_NAME = 'IX_P_NAME'"),
              QStringList{"0"});
    EXPECT_EQ(Rows(kConstraintList), keysBefore);

    // The keys work: the cascade still follows the primary key.
    {
        TFbConnection db;
        Configure(db, path_, "UTF8", true, engine_.library);
        db.ExecuteDirect("update P set ID = 'ñ1' where ID = 'é1'");
    }
    EXPECT_EQ(Rows("select PID from Q where PID is not null"), QStringList{"ñ1"});

    // A second run leaves the waiting domain alone.
    ASSERT_NO_THROW(Run());
    EXPECT_TRUE(log_.contains("waits for step 4 in WIN1252: domain " + rawDomain)) << log_.join('\n').toStdString();
    EXPECT_EQ(ColumnType("Q", "RAW"), QStringList{"53|10|10|0"});

    // The rebuild (step 4's, here with the engine's own gbak) writes the rows
    // anew; then the domain becomes UTF8 under its unique key.
    const QString backup = dir_.filePath("round.fbk");
    ASSERT_EQ(Gbak({"-b", path_, backup}), 0);
    ASSERT_EQ(Gbak({"-rep", backup, path_}), 0);
    QStringList finished;
    {
        TFbConnection db;
        Configure(db, path_, "UTF8", true, engine_.library);
        ASSERT_TRUE(FinishPendingUtf8(db, [&finished](const QString& line) { finished << line; }));
        EXPECT_FALSE(db.Connected());
    }
    EXPECT_EQ(finished, (QStringList{"set aside UNIQUE " + uniqueName + " of Q",
                                     "declared UTF8 after the rebuild: domain " + rawDomain + " (Q.RAW)",
                                     "restored UNIQUE " + uniqueName + " of Q"}));
    EXPECT_FALSE(QFile::exists(path_ + ".utf8-pending.json"));
    EXPECT_EQ(ColumnType("Q", "RAW"), QStringList{"4|10|40|0"});
    EXPECT_EQ(Rows("select RAW from Q where RAW is not null"), QStringList{"éè"});
    EXPECT_EQ(Rows("select RDB$CONSTRAINT_NAME from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_TYPE = 'UNIQUE' "
                   "and RDB$RELATION_NAME = 'Q'"),
              QStringList{uniqueName});
    EXPECT_EQ(Gbak({"-b", path_, dir_.filePath("again.fbk")}), 0);

    // Everything is UTF8 now: only the binary column (and Firebird 3's system
    // tables) remain listed, and nothing changes.
    ASSERT_NO_THROW(Run());
    expected = QStringList{"<connected>", kSeparator, "Q UID", "skipped binary domain " + uidDomain};
    expected << SystemRowLines()
             << "kept Q FIXED (CHAR(5) CHARACTER SET ISO8859_1): step 5 writes its text back in ISO8859_1"
             << "kept Q MEMO (BLOB SUB_TYPE TEXT CHARACTER SET ISO8859_1): step 5 writes its text back in ISO8859_1"
             << "utf8 succeed!"
             << "<disconnected>";
    EXPECT_EQ(log_, expected);
}

// A VARCHAR longer than UTF8 allows (8,191 characters) is refused by every
// release, by 2.5 even as a bare "numeric value is out of range" of the
// catalog's byte length: the step names the column before anything changes.
TEST_P(Utf8EngineTest, ColumnTooLongForUtf8StopsBeforeAnyChange)
{
    CreateDatabase(QStringLiteral("CREATE TABLE P (ID VARCHAR(10) NOT NULL PRIMARY KEY, BIG VARCHAR(9000), "
                                  "FITS VARCHAR(8191));\nINSERT INTO P VALUES ('é', 'ü', 'ß');\nCOMMIT;\n"),
                   GetParam().dialect);
    const QStringList keysBefore = Rows(kConstraintList);
    try {
        Run();
        FAIL() << "the step ran to its end";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("As UTF8, these columns would be longer than Firebird allows (8191 "
                                              "characters): P.BIG (9000 characters). Shorten them first. Nothing "
                                              "has been converted."));
    }
    EXPECT_EQ(log_, (QStringList{"<connected>", kSeparator}));
    EXPECT_EQ(Rows(kConstraintList), keysBefore);
    EXPECT_EQ(ColumnType("P", "ID"), QStringList{"21|10|10|0"});
    EXPECT_EQ(ColumnType("P", "FITS"), QStringList{"21|8191|8191|0"});
}

// With AllText, CHAR domains and text BLOB domains are converted too: CHAR
// everywhere, a BLOB only up to ODS 11 (from ODS 12 on the engine refuses,
// and it stays, named). NONE CHAR and VARCHAR domains wait for step 4 in the
// character set NONE text is read in, here the one the connection's
// NoneCharset names, not the ANSI code page: their Cyrillic bytes read as
// Cyrillic. A NONE text BLOB stays NONE everywhere: declared UTF8, its bytes
// would stop the next backup ("Malformed string").
TEST_P(Utf8EngineTest, AllTextConvertsCharAndTextBlobDomainsWhereTheEngineAllows)
{
    CreateDatabase(QStringLiteral(
                       "CREATE TABLE A (ID INTEGER NOT NULL PRIMARY KEY, FC CHAR(4) CHARACTER SET WIN1251, "
                       "NC CHAR(4) CHARACTER SET NONE, NV VARCHAR(6) CHARACTER SET NONE, "
                       "MB BLOB SUB_TYPE TEXT CHARACTER SET WIN1251, NB BLOB SUB_TYPE TEXT CHARACTER SET NONE);\n"
                       "INSERT INTO A VALUES (1, _WIN1251 x'C6F3EA', x'C6F3EA', x'C6F3EA', _WIN1251 x'C6F3EA', "
                       "x'C6F3EA');\nCOMMIT;\n"),
                   GetParam().dialect);
    db_old.SetOption(QStringLiteral("NoneCharset"), QStringLiteral("WIN1251"));
    getfields.SQL() = Utf8FieldsQueryLines(true);
    log_.clear();
    ASSERT_NO_THROW(ConvertFieldsToUtf8(
        db_old, getfields, genquery, [this](const QString& line) { log_ << line; }, true))
        << log_.join('\n').toStdString();
    const bool ods11 = GetParam().legacy;
    EXPECT_EQ(ColumnType("A", "FC").value(0).section('|', 0, 0), "4");
    for (const char* column : {"NC", "NV"})
        EXPECT_EQ(ColumnType("A", column).value(0).section('|', 0, 0), "52") << column;
    EXPECT_EQ(ColumnType("A", "FC"), QStringList{"4|4|16|0"});
    EXPECT_EQ(Rows("select FC, NC, NV from A"), QStringList{"Жук|Жук|Жук"});
    const QString mbDomain = Rows("select RDB$FIELD_SOURCE from RDB$RELATION_FIELDS "
                                  "where RDB$RELATION_NAME = 'A' and RDB$FIELD_NAME = 'MB'")
                                 .value(0)
                                 .trimmed();
    const QString nbDomain = Rows("select RDB$FIELD_SOURCE from RDB$RELATION_FIELDS "
                                  "where RDB$RELATION_NAME = 'A' and RDB$FIELD_NAME = 'NB'")
                                 .value(0)
                                 .trimmed();
    if (ods11) {
        // The catalog says UTF8; the text arrives with the data script (step 5).
        EXPECT_EQ(ColumnType("A", "MB").value(0).section('|', 0, 0), "4");
        EXPECT_EQ(ColumnType("A", "NB").value(0).section('|', 0, 0), "0");
        for (const QString& line :
             {"skipped BLOB domain " + nbDomain,
              QStringLiteral("kept A NB (BLOB SUB_TYPE TEXT CHARACTER SET NONE): step 5 writes back the bytes it "
                             "holds")})
            EXPECT_TRUE(log_.contains(line)) << line.toStdString() << "\n" << log_.join('\n').toStdString();
        EXPECT_EQ(log_.filter("kept").size(), 1) << log_.join('\n').toStdString();
    } else {
        EXPECT_EQ(ColumnType("A", "MB").value(0).section('|', 0, 0), "52");
        EXPECT_EQ(ColumnType("A", "NB").value(0).section('|', 0, 0), "0");
        EXPECT_EQ(Rows("select MB from A"), QStringList{"Жук"});
        for (const QString& line :
             {"skipped BLOB domain " + mbDomain, "skipped BLOB domain " + nbDomain,
              QStringLiteral("kept A MB (BLOB SUB_TYPE TEXT CHARACTER SET WIN1251): step 5 writes its text back in "
                             "WIN1251"),
              QStringLiteral("kept A NB (BLOB SUB_TYPE TEXT CHARACTER SET NONE): step 5 writes back the bytes it "
                             "holds")})
            EXPECT_TRUE(log_.contains(line)) << line.toStdString() << "\n" << log_.join('\n').toStdString();
    }
    const QString backup = dir_.filePath("round.fbk");
    QProcess gbak;
    gbak.setProcessChannelMode(QProcess::MergedChannels);
    gbak.start(engine_.gbak, {"-user", "SYSDBA", "-password", "masterkey", "-b", path_, backup});
    ASSERT_TRUE(gbak.waitForFinished(120000));
    EXPECT_EQ(gbak.exitCode(), 0) << gbak.readAll().toStdString();

    // The list says which waiting domain is a CHAR, so that its statement
    // to finish by hand, and the finish after the rebuild, keep it CHAR.
    const QString ncDomain = Rows("select RDB$FIELD_SOURCE from RDB$RELATION_FIELDS "
                                  "where RDB$RELATION_NAME = 'A' and RDB$FIELD_NAME = 'NC'")
                                 .value(0)
                                 .trimmed();
    const TPendingUtf8 pending = ReadPendingUtf8File(path_ + ".utf8-pending.json");
    ASSERT_EQ(pending.Domains.size(), 2u);
    for (const TPendingDomain& domain : pending.Domains)
        EXPECT_EQ(domain.Char, domain.Name == ncDomain) << domain.Name.toStdString();
    if (ods11)
        return; // the rebuild into a newer release is the legacy tests' part
    const QStringList finished = RebuildAndFinish();
    EXPECT_EQ(finished.filter("declared UTF8 after the rebuild").size(), 2) << finished.join('\n').toStdString();
    EXPECT_EQ(ColumnType("A", "NC"), QStringList{"4|4|16|0"});
    EXPECT_EQ(ColumnType("A", "NV"), QStringList{"4|6|24|0"});
    EXPECT_EQ(Rows("select NC, NV from A"), QStringList{"Жук|Жук"});
}

INSTANTIATE_TEST_SUITE_P(Engines, Utf8EngineTest,
                         ::testing::Values(EngineCase{"Firebird30Dialect3", false, 3},
                                           EngineCase{"Firebird30Dialect1", false, 1},
                                           EngineCase{"Firebird25Dialect3", true, 3},
                                           EngineCase{"Firebird25Dialect1", true, 1}),
                         [](const ::testing::TestParamInfo<EngineCase>& row) { return std::string(row.param.name); });

// Firebird 2.5 refuses a rewritten domain whose table's record would outgrow
// 65,535 bytes when the update commits. The step stops with that error; the
// failed commit is rolled back before anything else runs on the attachment
// (2.5 crashes detaching one whose failed commit was left open), and the
// database stays whole.
TEST_F(Utf8StepTest, Firebird25RecordTooLongStopsWithTheEnginesError)
{
    const recodex::testing::FirebirdRelease legacy = recodex::testing::firebird25();
    RECODEX_REQUIRE_RELEASE(legacy);
    UseEngine(Engine{legacy.isql, legacy.gbak, legacy.clientLibrary});
    CreateDatabase(QStringLiteral("CREATE TABLE W (A VARCHAR(6000), B VARCHAR(6000), C VARCHAR(6000));\n"
                                  "INSERT INTO W VALUES ('ä', 'ö', 'ü');\nCOMMIT;\n"));
    try {
        Run();
        FAIL() << "the step ran to its end";
    } catch (const EFbError& e) {
        EXPECT_TRUE(e.message().contains("new record size of 72010 bytes is too big")) << e.what();
    }
    EXPECT_FALSE(log_.contains("utf8 succeed!"));
    EXPECT_TRUE(db_old.Connected());
    db_old.ExecuteDirect("insert into W values ('x', 'y', 'z')");
    db_old.Disconnect();
    EXPECT_EQ(ColumnType("W", "A"), QStringList{"4|6000|24000|0"});
    EXPECT_EQ(ColumnType("W", "C"), QStringList{"21|6000|6000|0"});
    // (One row of all three through UTF8 would outgrow a message's 64 KB.)
    EXPECT_EQ(Rows("select A, B from W order by A"), (QStringList{"x|y", "ä|ö"}));
    EXPECT_EQ(Rows("select C from W order by A"), (QStringList{"z", "ü"}));
    EXPECT_EQ(Gbak({"-b", path_, dir_.filePath("after.fbk")}), 0);
}

TEST_F(Utf8StepTest, EmptyResultLogsOneBlankLine)
{
    CreateDatabase(QString());
    // The step's own query always lists Firebird 3's SEC$ tables; the same
    // query narrowed to nothing shows the loop on an empty result.
    getfields.SQL()[8] = QStringLiteral("  and 1 = 0");
    ASSERT_NO_THROW(Run());
    EXPECT_EQ(log_, (QStringList{"<connected>", kSeparator, " ", "utf8 succeed!", "<disconnected>"}));
}

// An index over two columns whose key outgrows the page once its second
// column is UTF8 too: the engine refuses that ALTER DOMAIN at commit, after
// the key of P has been set aside and P's and Q's domains converted. (The
// check before the run sizes single-column indexes only.)
const QString kLongIndexSchema = QStringLiteral(R"(
CREATE TABLE P (ID VARCHAR(10) NOT NULL PRIMARY KEY);
CREATE TABLE Q (PID VARCHAR(10) REFERENCES P (ID) ON DELETE CASCADE);
CREATE TABLE Z (N INTEGER, A_LONG VARCHAR(210), B_LONG VARCHAR(210), NOTE VARCHAR(10));
CREATE INDEX IX_Z ON Z (A_LONG, B_LONG);
INSERT INTO P VALUES ('é');
INSERT INTO Q VALUES ('é');
INSERT INTO Z VALUES (1, 'ü', 'b', 'a');
COMMIT;
)");

TEST_F(Utf8StepTest, RejectedStatementStopsTheStepWithKeysRestored)
{
    CreateDatabase(kLongIndexSchema);
    const QStringList keysBefore = Rows(kConstraintList);
    const QString pk = KeyName("P", "PRIMARY KEY"), fk = KeyName("Q", "FOREIGN KEY");

    try {
        Run();
        FAIL() << "the step ran to its end";
    } catch (const EFbError& e) {
        EXPECT_TRUE(e.message().contains("key size exceeds implementation restriction")) << e.what();
    }
    EXPECT_FALSE(log_.contains("utf8 succeed!"));
    const qsizetype failedAt = log_.indexOf("Z B_LONG");
    ASSERT_GE(failedAt, 0);
    EXPECT_TRUE(log_.value(failedAt + 1).startsWith("<error> ")) << log_.join('\n').toStdString();
    // The keys come back through a fresh attachment, which stays connected.
    EXPECT_EQ(log_.mid(failedAt + 2),
              (QStringList{"<disconnected>", "<connected>", "restored PRIMARY KEY " + pk + " of P",
                           "restored FOREIGN KEY " + fk + " of Q"}));
    EXPECT_TRUE(db_old.Connected());
    EXPECT_EQ(Rows(kConstraintList), keysBefore);
    EXPECT_EQ(ColumnType("Z", "A_LONG"), QStringList{"4|210|840|0"});
    EXPECT_EQ(ColumnType("Z", "B_LONG"), QStringList{"21|210|210|0"});
    EXPECT_EQ(ColumnType("P", "ID"), QStringList{"4|10|40|0"});

    // Going on with db_old must not damage Z. On the refused attachment the
    // engine would store this row in a format it never committed, and the
    // next change of Z's columns would leave the row unreadable for good.
    const QString note = Rows("select RDB$FIELD_SOURCE from RDB$RELATION_FIELDS "
                              "where RDB$RELATION_NAME = 'Z' and RDB$FIELD_NAME = 'NOTE'")
                             .value(0)
                             .trimmed();
    db_old.ExecuteDirect("insert into Z values (2, 'neu', 'x', 'b')");
    db_old.ExecuteDirect(AlterDomainStatement(note, "10", "UTF8"));
    EXPECT_EQ(Rows("select N, A_LONG, B_LONG, NOTE from Z order by N"), (QStringList{"1|ü|b|a", "2|neu|x|b"}));
    db_old.Disconnect();
    EXPECT_EQ(Gbak({"-b", path_, dir_.filePath("after.fbk")}), 0);
}

// What real databases carry and an UPDATE of their rows would run into: a
// CHECK constraint over another table that a row no longer satisfies (legal:
// the other table changed after), and triggers that no longer compile (an
// older release let them pass; here the column the trigger assigns became a
// computed one behind its back), on a table with rows and on an empty one.
// Step 3 rewrites no row, so none of it matters; the rebuild carries the rows
// and the NONE columns become UTF8 after it, the database's logic unchanged.
const QString kOwnLogicSchema = QStringLiteral(R"(
CREATE TABLE CUST (ID INTEGER NOT NULL PRIMARY KEY, HOLD CHAR(1));
CREATE TABLE SALES (ID INTEGER NOT NULL PRIMARY KEY, CUST INTEGER, STATUS VARCHAR(10) CHARACTER SET NONE,
  NOTE VARCHAR(20) CHARACTER SET NONE,
  CHECK (NOT (STATUS = 'shipped' AND EXISTS (SELECT * FROM CUST C WHERE C.ID = SALES.CUST AND C.HOLD = '*'))));
CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(20) CHARACTER SET NONE, STAMP VARCHAR(20));
CREATE TABLE EMPTY_T (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(20) CHARACTER SET NONE, STAMP VARCHAR(20));
SET TERM ^;
CREATE TRIGGER NOTES_BU FOR NOTES BEFORE UPDATE AS BEGIN NEW.STAMP = 'changed'; END^
CREATE TRIGGER EMPTY_BU FOR EMPTY_T BEFORE UPDATE AS BEGIN NEW.STAMP = 'changed'; END^
SET TERM ;^
INSERT INTO CUST VALUES (1, NULL);
INSERT INTO SALES VALUES (1, 1, 'shipped', 'Lieferung für Köln');
INSERT INTO NOTES (ID, TXT) VALUES (1, 'café');
UPDATE CUST SET HOLD = '*';
COMMIT;
DELETE FROM RDB$DEPENDENCIES WHERE RDB$DEPENDENT_NAME IN ('NOTES_BU', 'EMPTY_BU');
COMMIT;
ALTER TABLE NOTES DROP STAMP;
ALTER TABLE EMPTY_T DROP STAMP;
COMMIT;
ALTER TABLE NOTES ADD STAMP COMPUTED BY (TXT || '!');
ALTER TABLE EMPTY_T ADD STAMP COMPUTED BY (TXT || '!');
COMMIT;
)");

TEST_P(Utf8EngineTest, RowsThatBreakTheirOwnChecksAndTriggersThatCannotCompileStopNothing)
{
    CreateWithFirebird25(kOwnLogicSchema, GetParam().dialect);
    if (IsSkipped() || HasFatalFailure())
        return;
    // The database as it refuses its own rows: any UPDATE of them.
    {
        TFbConnection db;
        Configure(db, path_, "UTF8", true, engine_.library);
        EXPECT_THROW(db.ExecuteDirect("update SALES set NOTE = NOTE"), EFbError);
        EXPECT_THROW(db.ExecuteDirect("update EMPTY_T set TXT = TXT"), EFbError);
    }
    const QStringList constraints = Rows(
        "select RDB$CONSTRAINT_NAME, RDB$CONSTRAINT_TYPE from RDB$RELATION_CONSTRAINTS "
        "where RDB$RELATION_NAME in ('SALES', 'NOTES', 'EMPTY_T') order by 1");

    ASSERT_NO_THROW(Run()) << log_.join('\n').toStdString();
    EXPECT_EQ(log_.filter("declared WIN1252 until step 4").size(), 4) << log_.join('\n').toStdString();
    EXPECT_TRUE(log_.filter("<error>").isEmpty()) << log_.join('\n').toStdString();
    EXPECT_EQ(ColumnType("SALES", "STATUS"), QStringList{"53|10|10|0"});

    const QStringList finished = RebuildAndFinish();
    EXPECT_EQ(finished.filter("declared UTF8 after the rebuild").size(), 4) << finished.join('\n').toStdString();
    EXPECT_TRUE(finished.filter("<").isEmpty()) << finished.join('\n').toStdString();
    for (const char* column : {"STATUS", "NOTE"})
        EXPECT_EQ(ColumnType("SALES", column).value(0).section('|', 0, 0), "4") << column;
    EXPECT_EQ(Rows("select STATUS, NOTE from SALES"), QStringList{"shipped|Lieferung für Köln"});
    EXPECT_EQ(Rows("select TXT, STAMP from NOTES"), QStringList{"café|café!"});
    // Its own logic is as it was: the check, and the triggers, active.
    EXPECT_EQ(Rows("select RDB$CONSTRAINT_NAME, RDB$CONSTRAINT_TYPE from RDB$RELATION_CONSTRAINTS "
                   "where RDB$RELATION_NAME in ('SALES', 'NOTES', 'EMPTY_T') order by 1"),
              constraints);
    EXPECT_EQ(Rows("select RDB$TRIGGER_NAME, coalesce(RDB$TRIGGER_INACTIVE, 0) from RDB$TRIGGERS "
                   "where RDB$TRIGGER_NAME in ('NOTES_BU', 'EMPTY_BU') order by 1"),
              (QStringList{"EMPTY_BU|0", "NOTES_BU|0"}));
    TFbConnection db;
    Configure(db, path_, "UTF8", true, engine_.library);
    EXPECT_THROW(db.ExecuteDirect("insert into SALES values (2, 1, 'shipped', 'neu')"), EFbError);
    db.Disconnect();
    EXPECT_EQ(Gbak({"-b", path_, dir_.filePath("after.fbk")}), 0);
}

// A primary key over two columns that cannot come back: its UTF8 key
// outgrows the page. The step converts, cannot declare the keys again, logs
// the statements that would, and stops with the engine's error.
TEST_F(Utf8StepTest, KeyThatCannotBeRestoredIsLoggedAsItsStatement)
{
    CreateDatabase(QStringLiteral(R"(
CREATE TABLE P (A VARCHAR(205) NOT NULL, B VARCHAR(205) NOT NULL, PRIMARY KEY (A, B));
CREATE TABLE Q (QA VARCHAR(205), QB VARCHAR(205), FOREIGN KEY (QA, QB) REFERENCES P);
INSERT INTO P VALUES ('x', 'y');
COMMIT;
)"));
    const QString pk = KeyName("P", "PRIMARY KEY"), fk = KeyName("Q", "FOREIGN KEY");
    const QString pkIndex =
        Rows("select RDB$INDEX_NAME from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME = '" + pk + "'").value(0);
    EXPECT_THROW(Run(), EFbError);
    EXPECT_FALSE(log_.contains("utf8 succeed!"));
    EXPECT_TRUE(log_.contains(QStringLiteral("not restored: ALTER TABLE \"P\" ADD CONSTRAINT \"%1\" PRIMARY KEY "
                                             "(\"A\", \"B\") USING INDEX \"%2\"")
                                  .arg(pk, pkIndex)))
        << log_.join('\n').toStdString();
    EXPECT_EQ(log_.filter("not restored: ALTER TABLE \"Q\" ADD CONSTRAINT \"" + fk + "\" FOREIGN KEY").size(), 1);
    db_old.Disconnect(); // embedded access: gbak needs the file to itself
    EXPECT_EQ(Gbak({"-b", path_, dir_.filePath("after.fbk")}), 0);
}

// A single-column key whose UTF8 key outgrows the page would be lost the same
// way; such an index stops the step before anything changes.
TEST_F(Utf8StepTest, SingleColumnIndexTooLongForUtf8StopsBeforeAnyChange)
{
    CreateDatabase(QStringLiteral(R"(
CREATE TABLE P (ID VARCHAR(600) NOT NULL PRIMARY KEY, NAME VARCHAR(10));
CREATE TABLE Q (PID VARCHAR(600) REFERENCES P (ID));
INSERT INTO P VALUES ('x', 'é');
COMMIT;
)"));
    const QStringList keysBefore = Rows(kConstraintList);
    const QString pkIndex = Rows("select RDB$INDEX_NAME from RDB$RELATION_CONSTRAINTS "
                                 "where RDB$RELATION_NAME = 'P' and RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'")
                                .value(0);
    const QString fkIndex = Rows("select RDB$INDEX_NAME from RDB$RELATION_CONSTRAINTS "
                                 "where RDB$RELATION_NAME = 'Q' and RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'")
                                .value(0);
    try {
        Run();
        FAIL() << "the step ran to its end";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("As UTF8, these indexes would need longer keys than pages of 8192 "
                                              "bytes allow (2039 bytes): %1 of Q (2400 bytes), %2 of P (2400 bytes). "
                                              "Nothing has been converted.")
                                   .arg(fkIndex, pkIndex));
    }
    EXPECT_EQ(log_, (QStringList{"<connected>", kSeparator}));
    EXPECT_EQ(Rows(kConstraintList), keysBefore);
    EXPECT_EQ(ColumnType("P", "ID"), QStringList{"21|600|600|0"});
    EXPECT_EQ(ColumnType("P", "NAME"), QStringList{"21|10|10|0"});
}

} // namespace

namespace {

// Databases carried through several releases lose a domain's character
// length (RDB$CHARACTER_LENGTH null), a computed column's most often. Its
// byte length and its character set's width say how many it holds.
const QString kLostLengthSchema = QStringLiteral(R"(
CREATE DOMAIN D_OLD AS VARCHAR(12) CHARACTER SET WIN1252;
CREATE TABLE EMP (ID INTEGER NOT NULL PRIMARY KEY, LAST_NAME VARCHAR(20), FIRST_NAME VARCHAR(15), CODE D_OLD,
  FULL_NAME COMPUTED BY (LAST_NAME || ', ' || FIRST_NAME));
INSERT INTO EMP (ID, LAST_NAME, FIRST_NAME, CODE) VALUES (1, 'Müller', 'Jürgen', 'ÄÖÜ€');
COMMIT;
UPDATE RDB$FIELDS SET RDB$CHARACTER_LENGTH = NULL WHERE RDB$FIELD_NAME = 'D_OLD' OR RDB$FIELD_NAME =
  (SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'EMP' AND RDB$FIELD_NAME = 'FULL_NAME');
COMMIT;
)");

TEST_P(Utf8EngineTest, LostCharacterLengthComesFromTheByteLength)
{
    CreateWithFirebird25(kLostLengthSchema, GetParam().dialect);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_EQ(Rows("select count(*) from RDB$FIELDS where RDB$FIELD_NAME starting with 'D_OLD' "
                   "and RDB$CHARACTER_LENGTH is null"),
              QStringList{"1"});
    ASSERT_NO_THROW(Run()) << log_.join('\n').toStdString();
    EXPECT_EQ(ColumnType("EMP", "CODE"), QStringList{"4|12|48|0"});
    EXPECT_EQ(ColumnType("EMP", "FULL_NAME"), QStringList{"4|37|148|0"});
    EXPECT_EQ(Rows("select FULL_NAME, CODE from EMP"), QStringList{"Müller, Jürgen|ÄÖÜ€"});
    ASSERT_EQ(RebuildAndFinish(), QStringList{});
    EXPECT_EQ(Rows("select FULL_NAME, CODE from EMP"), QStringList{"Müller, Jürgen|ÄÖÜ€"});
}

// Text ARRAY columns: the classic LANGUAGE_REQ of one character set, a
// two-dimensional NONE one, a NOT NULL one and one a view reads. The table
// of the first has a CHECK its row breaks and an update trigger, both out of
// the way while the arrays are copied and back afterwards.
const QString kArraySchema = QStringLiteral(R"(
CREATE TABLE JOB (ID INTEGER NOT NULL PRIMARY KEY, TITLE VARCHAR(20), LANGUAGE_REQ VARCHAR(15) [1:5],
  BUDGET INTEGER);
CREATE TABLE GRID (ID INTEGER NOT NULL PRIMARY KEY, CELLS VARCHAR(4) [1:2, 0:1] CHARACTER SET NONE, NOTE VARCHAR(5));
CREATE TABLE TAGGED (ID INTEGER NOT NULL PRIMARY KEY, TAGS VARCHAR(5) [1:2], MUST VARCHAR(3) [1:2] NOT NULL);
CREATE VIEW TAG_VIEW (ID, TAGS) AS SELECT ID, TAGS FROM TAGGED;
COMMENT ON COLUMN JOB.LANGUAGE_REQ IS 'Sprachen für die Stelle';
INSERT INTO JOB (ID, TITLE, BUDGET) VALUES (1, 'Ingénieur', 10);
INSERT INTO JOB (ID, TITLE, BUDGET) VALUES (2, 'Empty', 5000);
INSERT INTO GRID (ID, NOTE) VALUES (1, 'grid');
COMMIT;
)");

struct ArrayValues {
    QStringList job1, grid1;
};

TEST_P(Utf8EngineTest, TextArraysAreCopiedIntoUtf8ColumnsOrKeptSaidSo)
{
    CreateWithFirebird25(kArraySchema, GetParam().dialect);
    if (IsSkipped() || HasFatalFailure())
        return;
    const QStringList job = {"English  ", "Français", "", "Ελληνικά", ""};
    const QStringList grid = {"Zoë", "ß", "€", ""};
    {
        // Slices are written as the attachment's bytes, untransliterated:
        // text for the ISO8859_1 array goes through a connection of its own set.
        TFbConnection latin1;
        Configure(latin1, path_, "ISO8859_1", false, engine_.library);
        recodex::testing::PutTextArray(latin1, {"JOB", "LANGUAGE_REQ", "ID", 1}, {"English  ", "Français", "", "", ""},
                                       15);
        latin1.Disconnect();
        TFbConnection db;
        Configure(db, path_, "UTF8", true, engine_.library);
        // NONE text as the legacy program wrote it: bytes of code page 1252.
        TFbConnection raw;
        Configure(raw, path_, "NONE", false, engine_.library);
        recodex::testing::PutTextArray(raw, {"GRID", "CELLS", "ID", 1}, grid, 4);
        raw.Disconnect();
        // Then the check and the trigger, as a later version of the program adds them.
        db.SetOption("SQLDialect", QString::number(GetParam().dialect));
        db.ExecuteDirect("ALTER TABLE JOB ADD CONSTRAINT JOB_BUDGET CHECK (BUDGET > 1000)");
        db.ExecuteDirect("CREATE TRIGGER JOB_BU FOR JOB BEFORE UPDATE AS BEGIN NEW.TITLE = 'touched'; END");
        db.Disconnect();
    }
    const QStringList columnsBefore = Rows("select RDB$RELATION_NAME, RDB$FIELD_NAME, RDB$FIELD_POSITION "
                                           "from RDB$RELATION_FIELDS where RDB$RELATION_NAME in ('JOB', 'GRID', "
                                           "'TAGGED') order by 1, 3");
    ASSERT_NO_THROW(Run()) << log_.join('\n').toStdString();
    EXPECT_TRUE(log_.contains("converted ARRAY column JOB.LANGUAGE_REQ from ISO8859_1 to UTF8 (1 arrays copied)"))
        << log_.join('\n').toStdString();
    EXPECT_TRUE(log_.contains("converted ARRAY column GRID.CELLS from NONE to UTF8 (1 arrays copied)"));
    EXPECT_TRUE(log_.contains("kept ARRAY column TAGGED.TAGS in ISO8859_1: TAG_VIEW uses it"));
    EXPECT_TRUE(log_.contains("kept ARRAY column TAGGED.MUST in ISO8859_1: it is NOT NULL, and a new column "
                              "cannot be while the rows are copied"));
    EXPECT_EQ(ColumnType("JOB", "LANGUAGE_REQ"), QStringList{"4|15|60|0"});
    EXPECT_EQ(ColumnType("GRID", "CELLS"), QStringList{"4|4|16|0"});
    EXPECT_EQ(ColumnType("TAGGED", "TAGS"), QStringList{"21|5|5|0"});
    // Name and place kept; the row, its check and trigger as they were.
    EXPECT_EQ(Rows("select RDB$RELATION_NAME, RDB$FIELD_NAME, RDB$FIELD_POSITION from RDB$RELATION_FIELDS "
                   "where RDB$RELATION_NAME in ('JOB', 'GRID', 'TAGGED') order by 1, 3"),
              columnsBefore);
    EXPECT_EQ(Rows("select RDB$DESCRIPTION from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'JOB' "
                   "and RDB$FIELD_NAME = 'LANGUAGE_REQ'"),
              QStringList{"Sprachen für die Stelle"});
    EXPECT_EQ(Rows("select ID, TITLE, BUDGET from JOB order by ID"), (QStringList{"1|Ingénieur|10", "2|Empty|5000"}));
    EXPECT_EQ(Rows("select count(*) from RDB$RELATION_CONSTRAINTS where RDB$RELATION_NAME = 'JOB' "
                   "and RDB$CONSTRAINT_TYPE = 'CHECK'"),
              QStringList{"1"});
    EXPECT_EQ(Rows("select coalesce(RDB$TRIGGER_INACTIVE, 0) from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'JOB_BU'"),
              QStringList{"0"});

    const auto readArrays = [this] {
        TFbConnection db;
        Configure(db, path_, "UTF8", true, engine_.library);
        ArrayValues values{recodex::testing::GetTextArray(db, {"JOB", "LANGUAGE_REQ", "ID", 1}, 60),
                           recodex::testing::GetTextArray(db, {"GRID", "CELLS", "ID", 1}, 16)};
        db.Disconnect();
        return values;
    };
    ArrayValues after = readArrays();
    {
        TFbConnection db;
        Configure(db, path_, "UTF8", true, engine_.library);
        EXPECT_TRUE(recodex::testing::GetTextArray(db, {"JOB", "LANGUAGE_REQ", "ID", 2}, 60).isEmpty());
    }
    EXPECT_EQ(after.job1, (QStringList{"English  ", "Français", "", "", ""}));
    EXPECT_EQ(after.grid1, grid);
    // A UTF8 array takes what its old character set could not.
    {
        TFbConnection db;
        Configure(db, path_, "UTF8", true, engine_.library);
        recodex::testing::PutTextArray(db, {"JOB", "LANGUAGE_REQ", "ID", 2}, job, 60);
    }
    // The rebuild (2.5's gbak refused the old elements under a UTF8 catalog
    // row as malformed and dropped them) carries every array.
    ASSERT_EQ(RebuildAndFinish(), QStringList{});
    after = readArrays();
    EXPECT_EQ(after.job1, (QStringList{"English  ", "Français", "", "", ""}));
    EXPECT_EQ(after.grid1, grid);
    TFbConnection db;
    Configure(db, path_, "UTF8", true, engine_.library);
    EXPECT_EQ(recodex::testing::GetTextArray(db, {"JOB", "LANGUAGE_REQ", "ID", 2}, 60), job);
    EXPECT_THROW(db.ExecuteDirect("update JOB set BUDGET = 5 where ID = 2"), EFbError);
}

// Named collations, of a domain and of columns, one a user made, case and
// accent insensitive ones, on a key that a foreign key references. The
// queries whose answers depend on the collation answer the same after.
const QString kCollationSchema = QStringLiteral(R"(
CREATE COLLATION DE_DE_CI FOR ISO8859_1 FROM DE_DE CASE INSENSITIVE;
CREATE DOMAIN D_NAME AS VARCHAR(20) CHARACTER SET WIN1252 COLLATE PXW_INTL;
CREATE TABLE K (CODE VARCHAR(10) NOT NULL PRIMARY KEY COLLATE DE_DE, NAME D_NAME);
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(15) COLLATE DE_DE, N2 D_NAME COLLATE WIN_PTBR,
  P VARCHAR(10) COLLATE ES_ES_CI_AI, C VARCHAR(10) COLLATE DE_DE_CI, KC VARCHAR(10) REFERENCES K (CODE) COLLATE DE_DE,
  PLAIN VARCHAR(10), CONSTRAINT T_C UNIQUE (C));
INSERT INTO K VALUES ('Äpfel', 'Zoë');
INSERT INTO K VALUES ('Apfel', 'zoe');
INSERT INTO T VALUES (1, 'Äpfel', 'ação', 'Ñandú', 'Müller', 'Äpfel', 'b');
INSERT INTO T VALUES (2, 'Zebra', 'ACAO', 'nandu', 'Maier', 'Apfel', 'a');
INSERT INTO T VALUES (3, 'Apfel', 'acao', 'NANDU', 'mueller', NULL, 'c');
COMMIT;
)");

const QStringList kCollationQueries{
    "select A from T order by A",
    "select CODE from K order by CODE",
    "select NAME from K order by NAME",
    "select count(*) from T where N2 = 'acao'",
    "select count(*) from T where P = 'nandu'",
    "select count(*) from T where C = 'MÜLLER'",
    "select PLAIN from T order by PLAIN",
};

TEST_P(Utf8EngineTest, NamedCollationsSortAndCompareAsBefore)
{
    CreateDatabase(kCollationSchema, GetParam().dialect);
    QStringList before;
    for (const QString& query : kCollationQueries)
        before << Rows(query).join(',');
    ASSERT_NO_THROW(Run()) << log_.join('\n').toStdString();
    QStringList after;
    for (const QString& query : kCollationQueries)
        after << Rows(query).join(',');
    EXPECT_EQ(after, before);
    const QString effective = "select c.RDB$COLLATION_NAME from RDB$RELATION_FIELDS rf join RDB$FIELDS f "
                              "on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE join RDB$COLLATIONS c on "
                              "c.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID and c.RDB$COLLATION_ID = "
                              "coalesce(rf.RDB$COLLATION_ID, f.RDB$COLLATION_ID, 0) where rf.RDB$RELATION_NAME = "
                              "'%1' and rf.RDB$FIELD_NAME = '%2'";
    if (GetParam().legacy) {
        // Up to ODS 11 every one becomes UTF8 with its nearest collation.
        for (const auto& [table, column, collation] :
             {std::tuple{"K", "CODE", "UNICODE_DE_DE"}, std::tuple{"K", "NAME", "UNICODE"},
              std::tuple{"T", "A", "UNICODE_DE_DE"}, std::tuple{"T", "N2", "UNICODE_PT_BR_CI_AI"},
              std::tuple{"T", "P", "UNICODE_ES_ES_CI_AI"}, std::tuple{"T", "C", "UNICODE_DE_DE_CI"},
              std::tuple{"T", "KC", "UNICODE_DE_DE"}, std::tuple{"T", "PLAIN", "UTF8"}}) {
            EXPECT_EQ(Rows(effective.arg(table, column)), QStringList{collation}) << table << '.' << column;
            EXPECT_EQ(ColumnType(table, column).value(0).section('|', 0, 0), "4") << table << '.' << column;
        }
        for (const char* line :
             {"created collation UNICODE_DE_DE (FOR UTF8 FROM UNICODE 'LOCALE=de_DE')",
              "created collation UNICODE_PT_BR_CI_AI (FOR UTF8 FROM UNICODE CASE INSENSITIVE ACCENT INSENSITIVE "
              "'LOCALE=pt_BR')",
              "T.N2: collation WIN_PTBR becomes UNICODE_PT_BR_CI_AI", "K.NAME: collation PXW_INTL becomes UNICODE",
              "T.C: collation DE_DE_CI becomes UNICODE_DE_DE_CI"})
            EXPECT_TRUE(log_.contains(line)) << line << '\n' << log_.join('\n').toStdString();
        // The collations made here come through the rebuild.
        ASSERT_EQ(RebuildAndFinish(), QStringList{});
        QStringList rebuilt;
        for (const QString& query : kCollationQueries)
            rebuilt << Rows(query).join(',');
        EXPECT_EQ(rebuilt, before);
    } else {
        // ALTER DOMAIN would drop a domain's collation and refuses a column's:
        // those stay as they are, with the key partner of one, and say so.
        for (const auto& [table, column, collation] :
             {std::tuple{"K", "CODE", "DE_DE"}, std::tuple{"K", "NAME", "PXW_INTL"}, std::tuple{"T", "N2", "WIN_PTBR"},
              std::tuple{"T", "KC", "DE_DE"}})
            EXPECT_EQ(Rows(effective.arg(table, column)), QStringList{collation}) << table << '.' << column;
        EXPECT_EQ(ColumnType("T", "PLAIN").value(0).section('|', 0, 0), "4");
        EXPECT_TRUE(log_.contains("kept K.NAME in WIN1252: its collation PXW_INTL would be lost"))
            << log_.join('\n').toStdString();
        EXPECT_EQ(log_.filter(QRegularExpression("^kept T\\.KC in ISO8859_1: ")).size(), 1);
        EXPECT_TRUE(log_.filter("<error>").isEmpty()) << log_.join('\n').toStdString();
    }
}

} // namespace
