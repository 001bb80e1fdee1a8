// Step 3 "convert fields to utf8": the statement texts it builds, and whole
// runs on real Firebird databases created here (isql-fb, embedded access).
#include "common/CodePage.h"
#include "db/FbConnection.h"
#include "db/FbError.h"
#include "db/FbQuery.h"
#include "pipeline/DomainDdl.h"
#include "pipeline/Utf8Conversion.h"
#include "support/FirebirdReleases.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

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
        UpdateCase{"forty_characters", "RDB$12", 40, "40",
                   {"update RDB$FIELDS set", "RDB$CHARACTER_SET_ID = 4,", "RDB$COLLATION_ID = 0,",
                    "RDB$FIELD_LENGTH = 160,", "RDB$CHARACTER_LENGTH = 40", "where RDB$FIELD_NAME = 'RDB$12'"}},
        UpdateCase{"apostrophe_in_name", "O'NEIL", 5, "5",
                   {"update RDB$FIELDS set", "RDB$CHARACTER_SET_ID = 4,", "RDB$COLLATION_ID = 0,",
                    "RDB$FIELD_LENGTH = 20,", "RDB$CHARACTER_LENGTH = 5", "where RDB$FIELD_NAME = 'O''NEIL'"}},
        UpdateCase{"injection_attempt", "X' or 1=1 --", 1, "1",
                   {"update RDB$FIELDS set", "RDB$CHARACTER_SET_ID = 4,", "RDB$COLLATION_ID = 0,",
                    "RDB$FIELD_LENGTH = 4,", "RDB$CHARACTER_LENGTH = 1",
                    "where RDB$FIELD_NAME = 'X'' or 1=1 --'"}},
        // The engine rejects the incomplete fifth line, which stops the step.
        UpdateCase{"null_length", "D_NULL", 0, "",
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
    EXPECT_EQ(RewriteRowsStatement("T", {"A", "B$"}, 1), "UPDATE T SET A = A, B$ = B$");
    for (const QString& name : {QStringLiteral("lower"), QStringLiteral("WITH SPACE"), QStringLiteral("Q\"X"),
                                QStringLiteral("1ST"), QStringLiteral("_X"), QString()}) {
        EXPECT_THROW(StatementName(name, 1), Error) << name.toStdString();
        EXPECT_NO_THROW(StatementName(name, 3));
    }
    TKeyConstraint odd = Key("UQ \"odd\"", TKeyKind::Unique, "P", "IX", {"A"}, {});
    EXPECT_THROW(AddConstraintStatement(odd, nullptr, 1), Error);
}

// The intermediate declaration of a NONE domain up to ODS 11: its rows are
// rewritten in the ANSI code page's character set, of its own width.
TEST(DomainDdlTest, CatalogRowInAnotherCharacterSet)
{
    EXPECT_EQ(DomainCharsetUpdateLines("RAW", 10, "10", 53, 1),
              (QStringList{"update RDB$FIELDS set", "RDB$CHARACTER_SET_ID = 53,", "RDB$COLLATION_ID = 0,",
                           "RDB$FIELD_LENGTH = 10,", "RDB$CHARACTER_LENGTH = 10", "where RDB$FIELD_NAME = 'RAW'"}));
    EXPECT_EQ(DomainCharsetUpdateLines("RAW", 10, "10", 5, 2).value(3), "RDB$FIELD_LENGTH = 20,");
}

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
    "SEC$USERS SEC$FIRST_NAME", "skipped system domain SEC$NAME_PART",
    "SEC$USERS SEC$LAST_NAME", "skipped system domain SEC$NAME_PART",
    "SEC$USERS SEC$MIDDLE_NAME", "skipped system domain SEC$NAME_PART",
    "SEC$USER_ATTRIBUTES SEC$KEY", "skipped system domain SEC$KEY",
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
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("isql-fb")).isEmpty()
                     || QStandardPaths::findExecutable(QStringLiteral("gbak")).isEmpty())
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
                                   .arg(path_)
            + ddl;
        const QString failure = RunIsql(dir_.filePath(QStringLiteral("schema.sql")), script, engine_);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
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
    bool legacy;   // Firebird 2.5 (RECODEX_FIREBIRD_25), else the installed 3.0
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
                                   "where RDB$RELATION_NAME = 'Q' and RDB$FIELD_NAME = 'UID'").value(0).trimmed();

    ASSERT_NO_THROW(Run()) << log_.join('\n').toStdString();

    QStringList expected{"<connected>", kSeparator,
                         "set aside FOREIGN KEY " + fk + " of Q",
                         "set aside PRIMARY KEY " + pk + " of P",
                         "set aside UNIQUE " + uniqueName + " of Q",
                         "P ID", "P LABEL", "P NAME", "Q ALIAS", "Q PID", "Q RAW",
                         "Q UID", "skipped binary domain " + uidDomain};
    expected << SystemRowLines();
    expected << "restored PRIMARY KEY " + pk + " of P" << "restored UNIQUE " + uniqueName + " of Q"
             << "restored FOREIGN KEY " + fk + " of Q"
             << "kept Q FIXED (CHAR(5) CHARACTER SET ISO8859_1): step 5 writes its text back in ISO8859_1"
             << "kept Q MEMO (BLOB SUB_TYPE TEXT CHARACTER SET ISO8859_1): step 5 writes its text back in ISO8859_1"
             << "utf8 succeed!" << "<disconnected>";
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
    EXPECT_EQ(ColumnType("Q", "RAW"), QStringList{"4|10|40|0"});
    // Untouched: CHAR, text BLOB, already UTF8.
    EXPECT_EQ(ColumnType("Q", "FIXED"), QStringList{"21|5|5|0"});
    EXPECT_EQ(ColumnType("Q", "MEMO").value(0).section('|', 0, 0), "21");
    EXPECT_EQ(ColumnType("Q", "U8"), QStringList{"4|5|20|0"});
    EXPECT_EQ(ColumnType("Q", "UID"), QStringList{"1|16|16|0"});
    EXPECT_EQ(Rows("select octet_length(UID) from Q where QID = 1"), QStringList{"5"});

    // The text reads back as it was written, NONE bytes in the ANSI code page;
    // QID unchanged shows the update trigger did not fire on the rewrite.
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

    const QString backup = dir_.filePath("round.fbk");
    EXPECT_EQ(Gbak({"-b", path_, backup}), 0);
    EXPECT_EQ(Gbak({"-c", backup, dir_.filePath("restored.fdb")}), 0);

    // Everything is UTF8 now: only the binary column (and Firebird 3's system
    // tables) remain listed, and nothing changes.
    ASSERT_NO_THROW(Run());
    expected = QStringList{"<connected>", kSeparator, "Q UID", "skipped binary domain " + uidDomain};
    expected << SystemRowLines()
             << "kept Q FIXED (CHAR(5) CHARACTER SET ISO8859_1): step 5 writes its text back in ISO8859_1"
             << "kept Q MEMO (BLOB SUB_TYPE TEXT CHARACTER SET ISO8859_1): step 5 writes its text back in ISO8859_1"
             << "utf8 succeed!" << "<disconnected>";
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
// and it stays, named). NONE domains pass through the character set NONE
// text is read in, here the one the connection's NoneCharset names, not the
// ANSI code page: their Cyrillic bytes read as Cyrillic.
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
    ASSERT_NO_THROW(ConvertFieldsToUtf8(db_old, getfields, genquery, [this](const QString& line) { log_ << line; },
                                        true))
        << log_.join('\n').toStdString();
    const bool ods11 = GetParam().legacy;
    for (const char* column : {"FC", "NC", "NV"})
        EXPECT_EQ(ColumnType("A", column).value(0).section('|', 0, 0), "4") << column;
    EXPECT_EQ(ColumnType("A", "FC"), QStringList{"4|4|16|0"});
    EXPECT_EQ(Rows("select FC, NC, NV from A"), QStringList{"Жук|Жук|Жук"});
    const QString mbDomain = Rows("select RDB$FIELD_SOURCE from RDB$RELATION_FIELDS "
                                  "where RDB$RELATION_NAME = 'A' and RDB$FIELD_NAME = 'MB'").value(0).trimmed();
    const QString nbDomain = Rows("select RDB$FIELD_SOURCE from RDB$RELATION_FIELDS "
                                  "where RDB$RELATION_NAME = 'A' and RDB$FIELD_NAME = 'NB'").value(0).trimmed();
    if (ods11) {
        // The catalog says UTF8; the text arrives with the data script (step 5).
        EXPECT_EQ(ColumnType("A", "MB").value(0).section('|', 0, 0), "4");
        EXPECT_EQ(ColumnType("A", "NB").value(0).section('|', 0, 0), "4");
        EXPECT_FALSE(log_.join('\n').contains("kept")) << log_.join('\n').toStdString();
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
    EXPECT_EQ(Gbak({"-b", path_, backup}), 0);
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
                              "where RDB$RELATION_NAME = 'Z' and RDB$FIELD_NAME = 'NOTE'").value(0).trimmed();
    db_old.ExecuteDirect("insert into Z values (2, 'neu', 'x', 'b')");
    db_old.ExecuteDirect(AlterDomainStatement(note, "10", "UTF8"));
    EXPECT_EQ(Rows("select N, A_LONG, B_LONG, NOTE from Z order by N"), (QStringList{"1|ü|b|a", "2|neu|x|b"}));
    db_old.Disconnect();
    EXPECT_EQ(Gbak({"-b", path_, dir_.filePath("after.fbk")}), 0);
}

// Rows of a NONE column that the engine refuses to rewrite (a CHECK
// constraint the old data violates): the trigger and the key come back, and
// the domain returns to NONE so that a later run starts it over instead of
// reading the old rows as UTF-8.
const QString kRewriteRefusedSchema = QStringLiteral(R"(
CREATE TABLE R (N INTEGER NOT NULL, RAW VARCHAR(10) CHARACTER SET NONE, CONSTRAINT R_RAW UNIQUE (RAW));
INSERT INTO R VALUES (1, 'é');
COMMIT;
ALTER TABLE R ADD CONSTRAINT R_MIN CHECK (N > 5);
SET TERM ^;
CREATE TRIGGER R_BU FOR R BEFORE UPDATE AS
BEGIN
  NEW.N = NEW.N + 1000;
END^
SET TERM ;^
COMMIT;
)");

TEST_F(Utf8StepTest, RefusedRowRewriteLeavesTheNoneColumnForALaterRun)
{
    CreateDatabase(kRewriteRefusedSchema);
    const QStringList keysBefore = Rows(kConstraintList);
    try {
        Run();
        FAIL() << "the step ran to its end";
    } catch (const EFbError& e) {
        EXPECT_TRUE(e.message().contains("CHECK constraint R_MIN")) << e.what();
    }
    EXPECT_FALSE(log_.contains("utf8 succeed!"));
    EXPECT_TRUE(log_.contains("restored UNIQUE R_RAW of R")) << log_.join('\n').toStdString();
    EXPECT_EQ(Rows(kConstraintList), keysBefore);
    EXPECT_EQ(Rows("select coalesce(RDB$TRIGGER_INACTIVE, 0) from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'R_BU'"),
              QStringList{"0"});
    EXPECT_EQ(ColumnType("R", "RAW"), QStringList{"0|10|10|0"});

    {
        TFbConnection db;
        Configure(db, path_, "UTF8", true);
        db.ExecuteDirect("alter table R drop constraint R_MIN");
    }
    ASSERT_NO_THROW(Run());
    EXPECT_EQ(ColumnType("R", "RAW"), QStringList{"4|10|40|0"});
    EXPECT_EQ(Rows("select N, RAW from R"), QStringList{"1|é"});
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
    const QString pkIndex = Rows("select RDB$INDEX_NAME from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME = '"
                                 + pk + "'").value(0);
    EXPECT_THROW(Run(), EFbError);
    EXPECT_FALSE(log_.contains("utf8 succeed!"));
    EXPECT_TRUE(log_.contains(QStringLiteral("not restored: ALTER TABLE \"P\" ADD CONSTRAINT \"%1\" PRIMARY KEY "
                                             "(\"A\", \"B\") USING INDEX \"%2\"")
                                  .arg(pk, pkIndex)))
        << log_.join('\n').toStdString();
    EXPECT_EQ(log_.filter("not restored: ALTER TABLE \"Q\" ADD CONSTRAINT \"" + fk + "\" FOREIGN KEY").size(), 1);
    db_old.Disconnect();   // embedded access: gbak needs the file to itself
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
                                 "where RDB$RELATION_NAME = 'P' and RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'").value(0);
    const QString fkIndex = Rows("select RDB$INDEX_NAME from RDB$RELATION_CONSTRAINTS "
                                 "where RDB$RELATION_NAME = 'Q' and RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'").value(0);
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
