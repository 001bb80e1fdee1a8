// One schema script (domains, tables, generators, an index, a view,
// triggers, procedures, SET TERM, EXECUTE BLOCK, data and commits) run by
// Firebird's isql into one database and by TFbScript into another: the
// metadata isql extracts from both and the table contents must be the same.
#include "script/firebird/FbScript.h"
#include "support/FbTestDatabase.h"
#include "IsqlReference.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace recodex;
using recodex::testing::isql;
using recodex::testing::IsqlReference;
using recodex::testing::IsqlRun;
using recodex::testing::TestDatabase;

namespace {

// Each line of this script tests a lexing or splitting rule. There is a ";" inside a line comment,
// inside string literals and inside a quoted name, and doubled quotes. Names are non-ASCII. SET
// TERM switches the terminator to "^" for the bodies and back to ";". The last INSERT is followed
// by ROLLBACK, so row 200 must be missing from both databases.
const char* const kSchemaScript = R"SQL(/* A schema in the style of an upgrade script. */
SET SQL DIALECT 3;
CREATE DOMAIN D_NAME AS VARCHAR(40) CHARACTER SET UTF8 NOT NULL;
CREATE DOMAIN D_MONEY AS NUMERIC(15,2) DEFAULT 0 CHECK (VALUE >= 0);
CREATE GENERATOR GEN_ITEM;
CREATE SEQUENCE SEQ_LOG;
SET GENERATOR GEN_ITEM TO 10;
CREATE TABLE ITEM (
  ID INTEGER NOT NULL PRIMARY KEY,
  NAME D_NAME,
  PRICE D_MONEY,
  CREATED DATE,
  NOTE BLOB SUB_TYPE TEXT -- a comment with ; inside
);
CREATE TABLE ITEM_LOG (ID INTEGER NOT NULL PRIMARY KEY, ITEM_ID INTEGER REFERENCES ITEM (ID), ACTION VARCHAR(10));
CREATE INDEX IX_ITEM_NAME ON ITEM (NAME);
CREATE VIEW V_EXPENSIVE (ID, NAME) AS SELECT ID, NAME FROM ITEM WHERE PRICE > 10;
ALTER TABLE ITEM ADD QTY SMALLINT DEFAULT 1;
SET TERM ^ ;
CREATE TRIGGER ITEM_BI FOR ITEM ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_ITEM, 1);
END^
CREATE TRIGGER ITEM_AI FOR ITEM ACTIVE AFTER INSERT POSITION 0 AS
BEGIN
  INSERT INTO ITEM_LOG (ID, ITEM_ID, ACTION) VALUES (NEXT VALUE FOR SEQ_LOG, NEW.ID, 'insert');
END^
CREATE PROCEDURE ADD_ITEM (NAME VARCHAR(40), PRICE NUMERIC(15,2)) RETURNS (NEW_ID INTEGER) AS
  DECLARE VARIABLE K INTEGER;
BEGIN
  K = CASE WHEN PRICE > 100 THEN 1 ELSE 0 END;
  INSERT INTO ITEM (NAME, PRICE, CREATED, NOTE)
    VALUES (:NAME, :PRICE, DATE '2024-02-29', 'note; ' || :K)
    RETURNING ID INTO :NEW_ID;
END^
CREATE OR ALTER PROCEDURE ITEM_COUNT RETURNS (N INTEGER) AS
BEGIN
  SELECT COUNT(*) FROM ITEM INTO :N;
END^
EXECUTE BLOCK AS
  DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < 5) DO
  BEGIN
    INSERT INTO ITEM (NAME, PRICE) VALUES ('block ' || :I, :I * 7.5);
    I = I + 1;
  END
END^
SET TERM ; ^
COMMIT;
EXECUTE PROCEDURE ADD_ITEM('Crème brûlée', 12.50);
EXECUTE PROCEDURE ADD_ITEM('Zürich – Ωmega', 150);
INSERT INTO ITEM (ID, NAME, PRICE) VALUES (100, 'It''s; "quoted"', 1);
UPDATE ITEM SET NOTE = 'updated; with semicolon', QTY = 3 WHERE ID = 100;
COMMIT;
INSERT INTO ITEM (ID, NAME) VALUES (200, 'rolled back');
ROLLBACK;
)SQL";

// What the comparison reads from each database.
const char* const kContentQueries = R"SQL(
SELECT ID, NAME, PRICE, CREATED, CAST(NOTE AS VARCHAR(100)) AS NOTE, QTY FROM ITEM ORDER BY ID;
SELECT ID, ITEM_ID, ACTION FROM ITEM_LOG ORDER BY ID;
SELECT * FROM V_EXPENSIVE ORDER BY ID;
SELECT GEN_ID(GEN_ITEM, 0) AS G, GEN_ID(SEQ_LOG, 0) AS S FROM RDB$DATABASE;
EXECUTE PROCEDURE ITEM_COUNT;
)SQL";

using IsqlComparison = IsqlReference;

// Both databases come from the fixture: isql fills byIsql and TFbScript fills byScript. Afterwards
// isql reads both the same way, through extract and content, so any difference comes from how the
// script was run.
TEST_F(IsqlComparison, SchemaScriptBuildsTheSameDatabaseAsIsql)
{
    // isql reads the script without a mark; the script engine from a file
    // with one (without, it would read the ANSI code page).
    const QByteArray text(kSchemaScript);
    // Each database has its own folder, so both copies can use the same file name.
    const QString plain = byIsql.folder() + QStringLiteral("/schema.sql");
    const QString marked = byScript.folder() + QStringLiteral("/schema.sql");
    // isql gets the plain bytes. The script engine gets the same bytes with the three-byte mark
    // prepended, which the comment above says it needs to read the file as UTF-8.
    for (const auto& [path, bytes] : {std::pair{plain, text}, std::pair{marked, "\xEF\xBB\xBF" + text}}) {
        // QFile closes at the end of each loop pass, so both files are complete on disk before
        // either program reads them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // These are the same login options the fixture's login() builds, plus -q and -i with the
    // script. The database path comes last.
    const IsqlRun reference = isql(program, {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                                             QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-i"),
                                             plain, byIsql.path()});
    // If the reference run fails or prints anything to stderr, there is nothing trustworthy to
    // compare against, so the test stops here rather than reporting differences.
    ASSERT_EQ(reference.exitCode, 0) << reference.err.toStdString();
    ASSERT_TRUE(reference.err.isEmpty()) << reference.err.toStdString();

    // This is a UTF8 connection to the second database, matching the -ch UTF8 that isql used.
    auto connection = byScript.connection(QStringLiteral("UTF8"), true);
    TFbScript script(connection.get());
    QStringList errors;
    // Each failing statement is recorded together with its message, and eaContinue lets the run go
    // on. This way one failure reports every bad statement, not just the first.
    script.OnError = [&errors](TDataScript&, const Error& e, const QString& sql, TErrorAction& action) {
        errors << sql + QStringLiteral("\n") + e.message();
        action = eaContinue;
    };
    script.ExecuteFile(marked);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral("\n\n")).toStdString();
    // The script connection is closed before isql opens the same database again in a separate
    // process.
    connection->Disconnect();

    const std::string metadata = extract(byIsql);
    // This check guards against an empty or broken extraction. Without it, two empty outputs would
    // still compare equal below.
    EXPECT_NE(metadata.find("ALTER PROCEDURE ADD_ITEM"), std::string::npos) << metadata;
    // extract replaces each database's own path with "<database>", so the two different file paths
    // do not make the texts differ.
    EXPECT_EQ(extract(byScript), metadata);
    const std::string rows = content(byIsql, kContentQueries);
    // The accented name proves that UTF8 survived the whole path. The missing "rolled back" row
    // proves the final ROLLBACK undid the insert of ID 200.
    EXPECT_NE(rows.find("Crème brûlée"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("rolled back"), std::string::npos) << rows;
    EXPECT_EQ(content(byScript, kContentQueries), rows);
}

} // namespace
