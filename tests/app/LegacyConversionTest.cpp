// Whole conversions of real legacy databases, as a user runs them: databases
// made by Firebird 2.5's own isql (ODS 11.2), converted by the built program
// with the settings pointing at the 2.5 tree (library, gbak, gfix and its
// SYSDBA password) and fb/ laid out for Debian's 3.0 or for 5.0, then checked
// by `recodex verify` (every value of the kept original against the
// converted database, both read as their columns declare their text) and by
// reads of what the text must say. Each run has its own program directory
// and its own ANSI code page (RECODEX_ANSI_CODEPAGE of the program's
// process), through which the databases of character set NONE are read.
#include "ConversionFixture.h"
#include "app/CommandLine.h"
#include "common/CodePage.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "support/ProgramDirFixture.h"
#include "support/FbArrays.h"
#include "support/FbTestDatabase.h"
#include "support/FirebirdReleases.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

namespace recodex {
namespace {

using testing::FirebirdRelease;

// A query of the converted database and the rows it must return through
// UTF8, each row's columns joined by "|".
struct Reading {
    QString sql;
    QStringList rows;
};

// A text array the fixture fills through a connection of `charset` (text in
// the case's code page) and the elements it must read as through UTF8.
struct TextArray {
    const char* table;
    const char* column;
    int id;
    const char* charset;
    int characters;
    QStringList elements;
};

struct LegacyCase {
    const char* name;
    int codePage;    // the run's ANSI code page
    QString charset; // the database's default character set, and the settings' Charset
    int dialect;
    QString schema; // isql script after CREATE DATABASE, sent in `codePage`
    std::vector<Reading> readings;
    int tables, rows;    // what the verification counts
    bool arrays = false; // ORDERS.QTY is filled through the API
    // Then, to show that triggers and keys still work: statements that must
    // run, what they leave, and statements the keys must refuse.
    QStringList changes = {};
    std::vector<Reading> changed = {};
    QStringList refused = {};
    std::vector<TextArray> textArrays = {};
    // Made by 2.5, then backed up by 2.5 and restored by the installed 3.0,
    // and converted with the settings pointing at 3.0 (ODS 12 to fb/'s).
    bool carriedTo30 = false;
};

void PrintTo(const LegacyCase& c, std::ostream* os) { *os << c.name; }

const QString kPeopleSchema = QStringLiteral(R"(
CREATE TABLE PEOPLE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), CITY VARCHAR(30), NOTE BLOB SUB_TYPE TEXT);
CREATE INDEX IX_PEOPLE_NAME ON PEOPLE (NAME);
INSERT INTO PEOPLE VALUES (1, '%1', '%2', '%1 / %2');
INSERT INTO PEOPLE VALUES (2, '%3', '%4', NULL);
INSERT INTO PEOPLE VALUES (3, 'plain', NULL, '');
COMMIT;
)");

LegacyCase People(const char* name, int codePage, const QString& charset, const QStringList& texts)
{
    LegacyCase c{name, codePage, charset, 3, kPeopleSchema.arg(texts[0], texts[1], texts[2], texts[3]), {}, 1, 3};
    c.readings = {{"SELECT ID, NAME, CITY, NOTE FROM PEOPLE ORDER BY ID",
                   {"1|" + texts[0] + "|" + texts[1] + "|" + texts[0] + " / " + texts[1],
                    "2|" + texts[2] + "|" + texts[3] + "|<null>", "3|plain|<null>|"}}};
    return c;
}

// Dialect 1 as 2.5 wrote it: NUMERIC(15,2) stored as DOUBLE PRECISION, DATE
// with a time of day, double-quoted strings in a procedure and a trigger.
const QString kDialectOneSchema = QStringLiteral(R"(
CREATE TABLE LEDGER (ID INTEGER NOT NULL PRIMARY KEY, AMOUNT NUMERIC(15,2), BOOKED DATE, MEMO VARCHAR(30));
SET TERM ^;
CREATE PROCEDURE GREETING RETURNS (TEXT VARCHAR(30)) AS
BEGIN
  TEXT = "Grüße aus Köln";
  SUSPEND;
END^
CREATE TRIGGER LEDGER_BI FOR LEDGER BEFORE INSERT AS
BEGIN
  IF (NEW.MEMO IS NULL) THEN NEW.MEMO = "ohne Vermerk";
END^
SET TERM ;^
INSERT INTO LEDGER VALUES (1, 12345678.91, '2001-02-03 04:05:06', "Überweisung");
INSERT INTO LEDGER VALUES (2, -0.1, '1999-12-31 23:59:59', 'Rückzahlung');
INSERT INTO LEDGER (ID, AMOUNT, BOOKED) VALUES (3, 0, '2024-02-29');
COMMIT;
)");

// What a real ODS 11.2 schema holds: a domain shared by a primary key and the
// foreign key that references it (text columns both), ISO8859_1, WIN1252 and
// NONE columns, a computed column, a view, a procedure, a trigger and an
// ARRAY column.
const QString kObjectsSchema = QStringLiteral(R"(
CREATE DOMAIN D_CODE AS VARCHAR(12);
CREATE TABLE CUSTOMERS (CODE D_CODE NOT NULL PRIMARY KEY, NAME VARCHAR(40),
  CITY VARCHAR(30) CHARACTER SET WIN1252, TAG VARCHAR(10) CHARACTER SET NONE,
  LABEL COMPUTED BY (NAME || ', ' || CITY));
CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER D_CODE REFERENCES CUSTOMERS (CODE) ON UPDATE CASCADE,
  ITEM VARCHAR(40), ITEM_UPPER VARCHAR(40), QTY INTEGER[1:3]);
CREATE VIEW CUSTOMER_ORDERS (NAME, ITEM) AS SELECT c.NAME, o.ITEM FROM CUSTOMERS c JOIN ORDERS o ON o.CUSTOMER = c.CODE;
SET TERM ^;
CREATE PROCEDURE ORDER_COUNT (C D_CODE) RETURNS (N INTEGER) AS
BEGIN
  SELECT COUNT(*) FROM ORDERS WHERE CUSTOMER = :C INTO :N;
  SUSPEND;
END^
CREATE TRIGGER ORDERS_BI FOR ORDERS BEFORE INSERT AS
BEGIN
  NEW.ITEM_UPPER = UPPER(NEW.ITEM);
END^
SET TERM ;^
INSERT INTO CUSTOMERS (CODE, NAME, CITY, TAG) VALUES ('MÜL', 'Jürgen Müller', 'München', 'café');
INSERT INTO CUSTOMERS (CODE, NAME, CITY, TAG) VALUES ('GAR', 'José García', 'Málaga', 'niño');
INSERT INTO CUSTOMERS (CODE, NAME, CITY, TAG) VALUES ('LEF', 'Hélène Lefèvre', 'Besançon', NULL);
INSERT INTO ORDERS (ID, CUSTOMER, ITEM) VALUES (1, 'MÜL', 'Bücher');
INSERT INTO ORDERS (ID, CUSTOMER, ITEM) VALUES (2, 'MÜL', 'Crème brûlée');
INSERT INTO ORDERS (ID, CUSTOMER, ITEM) VALUES (3, 'GAR', 'Piñatas');
COMMIT;
)");

// What real databases carried through releases hold and an UPDATE of their
// rows would run into: a CHECK over another table that a row no longer
// satisfies, a trigger that no longer compiles (its column became computed
// behind its back), a computed column whose character length the catalog lost,
// named collations (a language's, a user's case-insensitive one, a case and
// accent insensitive one, under a unique key) and text ARRAY columns of a
// character set and of NONE beside NONE columns.
const QString kRealWorldSchema = QStringLiteral(R"(
CREATE TABLE CUST (ID INTEGER NOT NULL PRIMARY KEY, HOLD CHAR(1));
CREATE TABLE SALES (ID INTEGER NOT NULL PRIMARY KEY, CUST INTEGER REFERENCES CUST (ID),
  STATUS VARCHAR(10) CHARACTER SET NONE, NOTE VARCHAR(30),
  CHECK (NOT (STATUS = 'shipped' AND EXISTS (SELECT * FROM CUST C WHERE C.ID = SALES.CUST AND C.HOLD = '*'))));
CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(20) CHARACTER SET NONE, STAMP VARCHAR(20));
SET TERM ^;
CREATE TRIGGER NOTES_BU FOR NOTES BEFORE UPDATE AS BEGIN NEW.STAMP = 'changed'; END^
SET TERM ;^
CREATE TABLE EMP (ID INTEGER NOT NULL PRIMARY KEY, LAST_NAME VARCHAR(20), FIRST_NAME VARCHAR(15),
  FULL_NAME COMPUTED BY (LAST_NAME || ', ' || FIRST_NAME));
CREATE COLLATION DE_DE_CI FOR ISO8859_1 FROM DE_DE CASE INSENSITIVE;
CREATE TABLE WORDS (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(15) COLLATE DE_DE, P VARCHAR(10) COLLATE ES_ES_CI_AI,
  C VARCHAR(10) COLLATE DE_DE_CI, CONSTRAINT WORDS_C UNIQUE (C));
CREATE TABLE JOB (ID INTEGER NOT NULL PRIMARY KEY, TITLE VARCHAR(20), LANGUAGE_REQ VARCHAR(15) [1:5],
  CODES VARCHAR(4) [1:2] CHARACTER SET NONE);
INSERT INTO CUST VALUES (1, NULL);
INSERT INTO SALES VALUES (1, 1, 'shipped', 'Lieferung für Köln');
INSERT INTO NOTES (ID, TXT) VALUES (1, 'café');
INSERT INTO EMP (ID, LAST_NAME, FIRST_NAME) VALUES (1, 'Müller', 'Jürgen');
INSERT INTO WORDS VALUES (1, 'Äpfel', 'Ñandú', 'Müller');
INSERT INTO WORDS VALUES (2, 'Zebra', 'nandu', 'Maier');
INSERT INTO WORDS VALUES (3, 'Apfel', 'NANDU', 'mueller');
INSERT INTO JOB (ID, TITLE) VALUES (1, 'Ingénieur');
INSERT INTO JOB (ID, TITLE) VALUES (2, 'Stagiaire');
UPDATE CUST SET HOLD = '*';
COMMIT;
DELETE FROM RDB$DEPENDENCIES WHERE RDB$DEPENDENT_NAME = 'NOTES_BU';
COMMIT;
ALTER TABLE NOTES DROP STAMP;
COMMIT;
ALTER TABLE NOTES ADD STAMP COMPUTED BY (TXT || '!');
COMMIT;
UPDATE RDB$FIELDS SET RDB$CHARACTER_LENGTH = NULL WHERE RDB$FIELD_NAME =
  (SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'EMP' AND RDB$FIELD_NAME = 'FULL_NAME');
COMMIT;
)");

LegacyCase RealWorld(const char* name, bool carriedTo30)
{
    LegacyCase c{name, 1252, "ISO8859_1", 3, kRealWorldSchema, {}, 6, 9};
    c.carriedTo30 = carriedTo30;
    c.readings = {
        {"SELECT ID, STATUS, NOTE FROM SALES", {"1|shipped|Lieferung für Köln"}},
        {"SELECT TXT, STAMP FROM NOTES", {"café|café!"}},
        {"SELECT FULL_NAME FROM EMP", {"Müller, Jürgen"}},
        {"SELECT A FROM WORDS ORDER BY A", {"Apfel", "Äpfel", "Zebra"}},
        {"SELECT COUNT(*) FROM WORDS WHERE P = 'nandu'", {"2"}},
        {"SELECT COUNT(*) FROM WORDS WHERE C = 'MÜLLER'", {"1"}},
        {"SELECT f.RDB$CHARACTER_SET_ID FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = "
         "rf.RDB$FIELD_SOURCE WHERE rf.RDB$RELATION_NAME = 'JOB' AND rf.RDB$FIELD_NAME IN ('LANGUAGE_REQ', 'CODES') "
         "ORDER BY rf.RDB$FIELD_POSITION",
         {"4", "4"}},
    };
    c.textArrays = {{"JOB", "LANGUAGE_REQ", 1, "ISO8859_1", 15, {"English  ", "Français", "", "", ""}},
                    {"JOB", "CODES", 1, "NONE", 4, {"Zoë", "ß"}}};
    c.changes = {"INSERT INTO WORDS (ID, A) VALUES (4, 'Ärger')"};
    c.changed = {{"SELECT A FROM WORDS WHERE ID = 4", {"Ärger"}}};
    // The check is in force again, the trigger still refuses what it always
    // refused, and the unique key still compares without case.
    c.refused = {"INSERT INTO SALES VALUES (2, 1, 'shipped', 'neu')", "UPDATE NOTES SET TXT = 'x'",
                 "INSERT INTO WORDS (ID, C) VALUES (9, 'müller')"};
    return c;
}

std::vector<LegacyCase> LegacyCases()
{
    std::vector<LegacyCase> cases{
        People("Iso8859_1", 1252, "ISO8859_1", {"Jürgen Müller", "Ærøskøbing", "Hélène Lefèvre", "naïve façade"}),
        People("Win1252", 1252, "WIN1252", {"„Œuvre“ – 5 €", "Žižkov", "Šárka Švédová", "Tschüß"}),
        People("Win1251", 1251, "WIN1251", {"Жук Ёжиков", "Москва", "Ірина Ковальчук", "Київ №5"}),
        People("NoneThroughCodePage1252", 1252, "NONE", {"café crème", "Zoë € Ærø", "Ñandú", "Besançon"}),
        People("NoneThroughCodePage1251", 1251, "NONE", {"Привет", "Київ", "Ёлка", "Щука"}),
    };
    LegacyCase dialectOne{"DialectOne", 1252, "ISO8859_1", 1, kDialectOneSchema, {}, 1, 3};
    dialectOne.readings = {
        {"SELECT ID, AMOUNT, BOOKED, MEMO FROM LEDGER WHERE ID < 4 ORDER BY ID",
         {"1|12345678.91|2001-02-03 04:05:06|Überweisung", "2|-0.1|1999-12-31 23:59:59|Rückzahlung",
          "3|0|2024-02-29 00:00:00|ohne Vermerk"}},
        // Still DOUBLE PRECISION and a DATE with its time of day (a TIMESTAMP).
        {"SELECT f.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = "
         "rf.RDB$FIELD_SOURCE WHERE rf.RDB$RELATION_NAME = 'LEDGER' AND rf.RDB$FIELD_NAME IN ('AMOUNT', 'BOOKED') "
         "ORDER BY rf.RDB$FIELD_NAME",
         {"27", "35"}},
        {"SELECT TEXT FROM GREETING", {"Grüße aus Köln"}},
    };
    dialectOne.changes = {"INSERT INTO LEDGER (ID, AMOUNT) VALUES (4, 2.5)"};
    dialectOne.changed = {{"SELECT MEMO FROM LEDGER WHERE ID = 4", {"ohne Vermerk"}}};
    LegacyCase objects{"OdsObjects", 1252, "ISO8859_1", 3, kObjectsSchema, {}, 2, 6, true};
    objects.readings = {
        {"SELECT CODE, NAME, CITY, TAG, LABEL FROM CUSTOMERS ORDER BY NAME",
         {"LEF|Hélène Lefèvre|Besançon|<null>|Hélène Lefèvre, Besançon",
          "GAR|José García|Málaga|niño|José García, Málaga", "MÜL|Jürgen Müller|München|café|Jürgen Müller, München"}},
        {"SELECT ID, CUSTOMER, ITEM, ITEM_UPPER FROM ORDERS ORDER BY ID",
         {"1|MÜL|Bücher|BÜCHER", "2|MÜL|Crème brûlée|CRÈME BRÛLÉE", "3|GAR|Piñatas|PIÑATAS"}},
        {"SELECT NAME, ITEM FROM CUSTOMER_ORDERS ORDER BY ITEM",
         {"Jürgen Müller|Bücher", "Jürgen Müller|Crème brûlée", "José García|Piñatas"}},
        {"SELECT N FROM ORDER_COUNT('MÜL')", {"2"}},
        {"SELECT RDB$CHARACTER_SET_ID FROM RDB$FIELDS WHERE RDB$FIELD_NAME = 'D_CODE'", {"4"}},
    };
    objects.changes = {"INSERT INTO ORDERS (ID, CUSTOMER, ITEM) VALUES (4, 'LEF', 'Crêpes')",
                       "UPDATE CUSTOMERS SET CODE = 'MÜX' WHERE CODE = 'MÜL'"};
    objects.changed = {{"SELECT ID, CUSTOMER, ITEM_UPPER FROM ORDERS WHERE ID IN (1, 4) ORDER BY ID",
                        {"1|MÜX|BÜCHER", "4|LEF|CRÊPES"}}};
    objects.refused = {"INSERT INTO ORDERS (ID, CUSTOMER) VALUES (5, 'NOBODY')",
                       "INSERT INTO CUSTOMERS (CODE) VALUES ('GAR')"};
    cases.push_back(dialectOne);
    cases.push_back(objects);
    cases.push_back(RealWorld("RealWorld", false));
    cases.push_back(RealWorld("RealWorldCarriedTo30", true));
    return cases;
}

// The release of fb/ and the on-disk structure it gives the database.
struct Target {
    const char* name;
    bool five; // Firebird 5.0 (RECODEX_FIREBIRD_50) through scripts/use-firebird.sh; else Debian's 3.0
    int odsMajor, odsMinor;
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

const std::vector<int> kQuantities[] = {{1, 2, 3}, {40, 50, 60}, {-7, 0, 2147483647}};

QStringList Lines(const QByteArray& bytes)
{
    QStringList result = QString::fromUtf8(bytes).split('\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

class LegacyConversionTest : public testing::ConversionFixture,
                             public ::testing::WithParamInterface<std::tuple<LegacyCase, Target, std::string>> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PrepareProgram(Fb().five));
        if (IsSkipped())
            return;
        RECODEX_REQUIRE_RELEASE(legacy_);
        database_ = data_ + "legacy.fdb";
        // What README tells a user of a 2.5 database to set (or of a 3.0 one).
        auto keys = LegacyReleaseKeys();
        if (Case().carriedTo30)
            keys = {{"username", "SYSDBA"},
                    {"password", "masterkey"},
                    {"library", SourceClient()},
                    {"gbak", "/usr/bin/gbak"},
                    {"gfix", "/usr/bin/gfix"}};
        keys.emplace_back("Charset", Case().charset);
        WriteSettings(keys);
    }

    const LegacyCase& Case() const { return std::get<0>(GetParam()); }
    const Target& Fb() const { return std::get<1>(GetParam()); }
    QString Steps() const { return QString::fromStdString(std::get<2>(GetParam())); }

    // The release that opens the database to convert: 2.5, or the installed
    // 3.0 for a database carried to it.
    QString SourceClient() const
    {
        return Case().carriedTo30 ? QString(testing::kInstalledClient) : legacy_.clientLibrary;
    }

    // The database as 2.5's isql makes it from a script in the case's code
    // page; the arrays through 2.5's client.
    void MakeLegacyDatabase()
    {
        const LegacyCase& c = Case();
        const QString made = c.carriedTo30 ? data_ + "made25.fdb" : database_;
        const QString script = QStringLiteral("SET SQL DIALECT %1;\nCREATE DATABASE '%2' USER 'SYSDBA' PASSWORD "
                                              "'masterkey' PAGE_SIZE 4096 DEFAULT CHARACTER SET %3;\n")
                                   .arg(c.dialect)
                                   .arg(made, c.charset) +
                               c.schema;
        ASSERT_NO_FATAL_FAILURE(RunIsql(legacy_.isql, program_.cur() + "schema.sql",
                                        AnsiCodec::forCodePage(c.codePage).encode(script), c.charset));
        if (c.arrays) {
            TFbConnection db;
            Configure(db, made, legacy_.clientLibrary);
            for (int id = 1; id <= 3; ++id)
                testing::PutIntegerArray(db, {"ORDERS", "QTY", "ID", id}, kQuantities[id - 1]);
            db.Disconnect();
        }
        // Slices are written untransliterated: each through its own set.
        for (const TextArray& array : c.textArrays) {
            TFbConnection db;
            testing::configureConnection(db, made, QString::fromLatin1(array.charset), false);
            db.SetOption(QStringLiteral("ClientLibrary"), legacy_.clientLibrary);
            testing::PutTextArray(db, {array.table, array.column, "ID", array.id}, array.elements, array.characters);
            db.Disconnect();
        }
        if (c.carriedTo30) {
            const QString backup = data_ + "made25.fbk";
            QProcess gbak;
            gbak.start(legacy_.gbak, {"-user", "SYSDBA", "-password", "masterkey", "-b", made, backup});
            ASSERT_TRUE(gbak.waitForFinished(120000) && gbak.exitCode() == 0) << gbak.readAll().toStdString();
            gbak.start(QStringLiteral("/usr/bin/gbak"), {"-c", backup, database_});
            ASSERT_TRUE(gbak.waitForFinished(120000) && gbak.exitCode() == 0) << gbak.readAll().toStdString();
            QFile::remove(made);
        }
    }

    // Every text array of the case, read through UTF8, or (`asWritten`)
    // through the character set the fixture wrote it in.
    std::vector<QStringList> TextArraysOf(const QString& path, const QString& library, bool asWritten) const
    {
        std::vector<QStringList> arrays;
        for (const TextArray& array : Case().textArrays) {
            TFbConnection db;
            if (asWritten) {
                testing::configureConnection(db, path, QString::fromLatin1(array.charset), false);
                db.SetOption(QStringLiteral("ClientLibrary"), library);
            } else {
                Configure(db, path, library);
            }
            arrays.push_back(testing::GetTextArray(db, {array.table, array.column, "ID", array.id},
                                                   asWritten ? array.characters : array.characters * 4));
            db.Disconnect();
        }
        return arrays;
    }

    static void Configure(TFbConnection& db, const QString& path, const QString& library)
    {
        testing::configureConnection(db, path, QStringLiteral("UTF8"), true);
        db.SetOption(QStringLiteral("ClientLibrary"), library);
    }

    std::vector<std::vector<int>> ArraysOf(const QString& path, const QString& library) const
    {
        std::vector<std::vector<int>> arrays;
        TFbConnection db;
        Configure(db, path, library);
        for (int id = 1; id <= 3; ++id)
            arrays.push_back(testing::GetIntegerArray(db, {"ORDERS", "QTY", "ID", id}));
        db.Disconnect();
        return arrays;
    }

    static void ExpectReadings(TFbConnection& db, const std::vector<Reading>& readings)
    {
        for (const Reading& reading : readings)
            EXPECT_EQ(testing::queryRows(db, reading.sql), reading.rows) << reading.sql.toStdString();
    }

    testing::ProcessRun Run(const QStringList& arguments) const
    {
        return ConversionFixture::Run(arguments, {{"RECODEX_ANSI_CODEPAGE", QString::number(Case().codePage)}});
    }

    QString database_;
};

TEST_P(LegacyConversionTest, EveryValueArrivesAsTheOriginalReadsThroughTheCodePage)
{
    const LegacyCase& c = Case();
    MakeLegacyDatabase();
    if (HasFatalFailure())
        return;
    const TOdsVersion before = OdsOf(database_, SourceClient());
    EXPECT_EQ(before.Major, c.carriedTo30 ? 12 : 11);
    EXPECT_EQ(before.Minor, c.carriedTo30 ? 0 : 2);

    const testing::ProcessRun convert = Run({"convert", "--steps", Steps(), database_});
    ASSERT_EQ(convert.exitCode, kExitOk) << convert.err.toStdString() << convert.out.toStdString();
    const QStringList successes = Lines(convert.out).filter(QStringLiteral(" succeed!"));
    ASSERT_FALSE(successes.isEmpty());
    EXPECT_EQ(successes.last(), Steps() == "auto" ? "restore succeed!" : "clean succeed!");
    const QString verified = QStringLiteral("verified: %1 table%2, %3 rows, 0 differences")
                                 .arg(c.tables)
                                 .arg(c.tables == 1 ? "" : "s")
                                 .arg(c.rows);
    // auto verifies on its own, against the original step 1 kept.
    if (Steps() == "auto") {
        // The verdict, then how long the verification and the whole run took.
        const QStringList lines = Lines(convert.out);
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.at(lines.size() - 3), verified) << convert.out.toStdString();
        EXPECT_TRUE(lines.last().startsWith("auto: ")) << convert.out.toStdString();
    }

    const TOdsVersion after = OdsOf(database_, FbClient());
    EXPECT_EQ(after.Major, Fb().odsMajor);
    EXPECT_EQ(after.Minor, Fb().odsMinor);
    std::cout << "[ ODS      ] " << c.name << ": " << before.Major << '.' << before.Minor << " -> " << after.Major
              << '.' << after.Minor << std::endl;

    {
        // Each column as it declares its text: a NONE text BLOB, which the
        // conversion leaves NONE, holds the bytes of the run's code page.
        // Such a connection sends a query's own text as bytes of no character
        // set, so a query with letters beyond ASCII in it goes through UTF8,
        // which the engine transliterates into each column's set (a column
        // kept in ISO8859_1 for its collation compares as it should).
        TFbConnection declared;
        Configure(declared, database_, FbClient());
        declared.SetOption(QStringLiteral("UseUnicode"), QStringLiteral("False"));
        declared.SetOption(QStringLiteral("DeclaredCharsets"), QStringLiteral("True"));
        declared.SetOption(QStringLiteral("NoneCharset"), FbCharsetForCodePage(c.codePage));
        declared.Connect();
        EXPECT_EQ(declared.DatabaseDialect(), c.dialect);
        TFbConnection utf8;
        Configure(utf8, database_, FbClient());
        utf8.Connect();
        for (const Reading& reading : c.readings) {
            const bool ascii = std::all_of(reading.sql.begin(), reading.sql.end(),
                                           [](QChar ch) { return ch.unicode() < 0x80; });
            EXPECT_EQ(testing::queryRows(ascii ? declared : utf8, reading.sql), reading.rows)
                << reading.sql.toStdString();
        }
        utf8.Disconnect();
        declared.Disconnect();
    }
    if (c.arrays) {
        const std::vector<std::vector<int>> expected(std::begin(kQuantities), std::end(kQuantities));
        EXPECT_EQ(ArraysOf(database_ + ".original", legacy_.clientLibrary), expected);
        EXPECT_EQ(ArraysOf(database_, FbClient()), expected);
    }
    if (!c.textArrays.empty()) {
        std::vector<QStringList> expected;
        for (const TextArray& array : c.textArrays)
            expected.push_back(array.elements);
        EXPECT_EQ(TextArraysOf(database_ + ".original", SourceClient(), true), expected);
        EXPECT_EQ(TextArraysOf(database_, FbClient(), false), expected);
    }

    // The kept original, read as the conversion reads it, against the result.
    const testing::ProcessRun verify = Run({"verify", database_ + ".original", database_});
    EXPECT_EQ(verify.exitCode, kExitOk) << verify.out.toStdString() << verify.err.toStdString();
    EXPECT_TRUE(Lines(verify.out).contains(verified)) << verify.out.toStdString();

    TFbConnection db;
    Configure(db, database_, FbClient());
    db.Connect();
    for (const QString& statement : c.changes)
        EXPECT_NO_THROW(db.ExecuteDirect(statement)) << statement.toStdString();
    ExpectReadings(db, c.changed);
    for (const QString& statement : c.refused)
        EXPECT_THROW(db.ExecuteDirect(statement), EFbError) << statement.toStdString();
    db.Disconnect();
}

std::string CaseName(const ::testing::TestParamInfo<LegacyConversionTest::ParamType>& row)
{
    return std::string(std::get<0>(row.param).name) + "_to_" + std::get<1>(row.param).name;
}

INSTANTIATE_TEST_SUITE_P(Auto, LegacyConversionTest,
                         ::testing::Combine(::testing::ValuesIn(LegacyCases()),
                                            ::testing::Values(Target{"Firebird30", false, 12, 0},
                                                              Target{"Firebird50", true, 13, 1}),
                                            ::testing::Values(std::string("auto"))),
                         CaseName);

// The rebuilds around step 3 carry every row on their own: step 4's backup by
// 2.5's gbak of a catalog that now says UTF8 (NONE columns included), restored
// by the newer gbak. Only text BLOBs of character set NONE need the data
// script to be written anew in UTF-8, so the NONE databases, whose PEOPLE.NOTE
// is one, are left to "auto".
std::vector<LegacyCase> CasesWithoutNoneBlobs()
{
    std::vector<LegacyCase> cases;
    for (const LegacyCase& c : LegacyCases())
        if (c.charset != "NONE")
            cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(RebuildsOnly, LegacyConversionTest,
                         ::testing::Combine(::testing::ValuesIn(CasesWithoutNoneBlobs()),
                                            ::testing::Values(Target{"Firebird30", false, 12, 0},
                                                              Target{"Firebird50", true, 13, 1}),
                                            ::testing::Values(std::string("1,3,4"))),
                         CaseName);

} // namespace
} // namespace recodex
