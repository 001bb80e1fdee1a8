// Every column read in the character set it declares: the rule that says
// which code page NONE text is read through, and a connection with
// DeclaredCharsets on a table that mixes character sets, whatever its
// Charset says. And the table list, which reads nothing a connection's
// character set could refuse.
#include "db/FbCharsets.h"
#include "db/FbQuery.h"
#include "db/Params.h"
#include "support/FbTestDatabase.h"

#include <gtest/gtest.h>

using namespace recodex;
using recodex::testing::TestDatabase;

namespace {

struct NoneCase {
    const char* name;
    QString setting, databaseDefault;
    int codePage;
    QString charset, origin; // origin empty: the setting is refused with this text in `charset`
};

void PrintTo(const NoneCase& c, std::ostream* os) { *os << c.name; }

class NoneTextRule : public ::testing::TestWithParam<NoneCase> {};

TEST_P(NoneTextRule, NamedSetThenTheDatabasesDefaultThenTheAnsiCodePage)
{
    const NoneCase& c = GetParam();
    if (c.origin.isEmpty()) {
        try {
            ResolveNoneText(c.setting, c.databaseDefault, 1251);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.message().left(c.charset.size()), c.charset);
        }
        return;
    }
    const TNoneTextReading reading = ResolveNoneText(c.setting, c.databaseDefault, 1251);
    EXPECT_EQ(reading.CodePage, c.codePage);
    EXPECT_EQ(reading.Charset, c.charset);
    EXPECT_EQ(reading.Origin, c.origin);
}

const QString kNamed = QStringLiteral("named by the settings key NoneCharset");
const QString kDefault = QStringLiteral("the database's default character set");

INSTANTIATE_TEST_SUITE_P(
    Cases, NoneTextRule,
    ::testing::Values(
        NoneCase{"NamedWinsOverTheDatabase", "WIN1250", "WIN1251", 1250, "WIN1250", kNamed},
        NoneCase{"NamedInAnyCase", " utf8 ", "NONE", 65001, "UTF8", kNamed},
        NoneCase{"NamedUnknown", "BOGUS", "WIN1251", 0, "unknown character set BOGUS", ""},
        NoneCase{"NamedWithoutCodePage", "OCTETS", "WIN1251", 0, "NONE text cannot be read as OCTETS", ""},
        NoneCase{"DatabaseDefault", "", "WIN1250", 1250, "WIN1250", kDefault},
        NoneCase{"DatabaseDefaultUtf8", "", "UTF8", 65001, "UTF8", kDefault},
        NoneCase{"DatabaseDefaultDos", "", "DOS866", 866, "DOS866", kDefault},
        NoneCase{"Latin1ReadAsItsWindowsForm", "", "ISO8859_1", 1252, "WIN1252",
                 "the Windows form of the database's default character set ISO8859_1"},
        NoneCase{"DatabaseOfNoneTakesTheAnsiCodePage", "", "NONE", 1251, "WIN1251", "the ANSI code page 1251"},
        NoneCase{"DatabaseWithoutDefault", "", "", 1251, "WIN1251", "the ANSI code page 1251"},
        NoneCase{"DefaultWithoutCodePage", "", "CYRL", 1251, "WIN1251", "the ANSI code page 1251"}),
    [](const ::testing::TestParamInfo<NoneCase>& row) { return std::string(row.param.name); });

TEST(FbCharsets, CodePagesAndNames)
{
    EXPECT_EQ(FbCharsetForCodePage(874), QStringLiteral("TIS620"));
    EXPECT_EQ(FbCharsetForCodePage(936), QStringLiteral("GBK"));
    EXPECT_EQ(FbCharsetForCodePage(28592), QStringLiteral("ISO8859_2"));
    EXPECT_EQ(FbCharsetForCodePage(4242), QString());
    ASSERT_NE(FbCharsetById(52), nullptr);
    EXPECT_STREQ(FbCharsetById(52)->Name, "WIN1251");
    EXPECT_EQ(FbCharsetByName(QStringLiteral("koi8r"))->CodePage, 20866);
    EXPECT_EQ(FbCharsetById(50)->CodePage, 0); // CYRL
}

// A table of an ISO8859_1 database with text in five other character sets.
class DeclaredReading : public ::testing::Test {
protected:
    void SetUp() override
    {
        RECODEX_REQUIRE_DATABASE(database_);
        database_.execute(
            {QStringLiteral("CREATE TABLE T (ID INTEGER, L VARCHAR(10), CY VARCHAR(10) CHARACTER SET WIN1251, "
                            "PL CHAR(6) CHARACTER SET WIN1250, U VARCHAR(10) CHARACTER SET UTF8, "
                            "N VARCHAR(10) CHARACTER SET NONE, NC CHAR(4) CHARACTER SET NONE, "
                            "B VARCHAR(4) CHARACTER SET OCTETS, CB BLOB SUB_TYPE TEXT CHARACTER SET WIN1251, "
                            "NB BLOB SUB_TYPE TEXT CHARACTER SET NONE, X VARCHAR(4) CHARACTER SET CYRL)"),
             QStringLiteral("COMMENT ON TABLE T IS 'Таблица'"), QStringLiteral("CREATE TABLE \"Заметки\" (ID INTEGER)"),
             QStringLiteral("INSERT INTO T VALUES (1, 'Zoë', 'Жук', 'Łódź', '東京', x'C6F3EA', x'E9', x'00FF', 'Ёж', "
                            "x'C6F3EA', 'a')")},
            QStringLiteral("UTF8"), true);
    }

    std::unique_ptr<TFbConnection> Declared(const QString& noneCharset)
    {
        // Charset says ISO8859_1, which could not hold most of the table.
        auto db = database_.connection(QStringLiteral("ISO8859_1"), false);
        db->SetOption(QStringLiteral("DeclaredCharsets"), QStringLiteral("True"));
        db->SetOption(QStringLiteral("NoneCharset"), noneCharset);
        return db;
    }

    TestDatabase database_;
};

TEST_F(DeclaredReading, EachColumnInItsOwnCharacterSetNoneAsResolved)
{
    for (const QString& none : {QString(), QStringLiteral("WIN1251")}) {
        SCOPED_TRACE(none.toStdString());
        auto db = Declared(none);
        db->Connect();
        EXPECT_TRUE(db->ReadsDeclaredCharsets());
        EXPECT_EQ(db->NoneText().Charset, none.isEmpty() ? QStringLiteral("WIN1252") : none);
        TFbQuery query(*db);
        query.SQL() << QStringLiteral("SELECT L, CY, PL, U, N, NC, B, CB, NB, X FROM T");
        query.Open();
        ASSERT_FALSE(query.Eof());
        const QString noneText = none.isEmpty() ? QStringLiteral("\u00C6\u00F3\u00EA") : QStringLiteral("Жук");
        const QStringList expected{QStringLiteral("Zoë"),
                                   QStringLiteral("Жук"),
                                   QStringLiteral("Łódź"),
                                   QStringLiteral("東京"),
                                   noneText,
                                   none.isEmpty() ? "é" : "й",
                                   QStringLiteral("\u0000\u00FF"),
                                   QStringLiteral("Ёж"),
                                   noneText};
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_EQ(query.Fields(i).AsString(), expected[i]) << query.Fields(i).FieldName().toStdString();
        // The bytes as stored, with the column's own character set.
        EXPECT_EQ(query.Fields(1).AsBytes(), QByteArray("\xC6\xF3\xEA"));
        EXPECT_EQ(query.Fields(1).CharsetId(), 52);
        EXPECT_EQ(query.Fields(5).CharsetId(), kCharsetIdNone);
        EXPECT_EQ(query.Fields(7).CharsetId(), 52);
        EXPECT_EQ(query.Fields(8).AsBytes(), QByteArray("\xC6\xF3\xEA"));
        // No code page is known for CYRL: its bytes, but no text.
        EXPECT_EQ(query.Fields(9).AsBytes(), QByteArray("a"));
        try {
            query.Fields(9).AsString();
            ADD_FAILURE() << "CYRL read as text";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Text of character set CYRL cannot be read: no code page is known "
                                                  "for it"));
        }
        query.Close();
        db->Disconnect();
    }
}

// Statements, the catalog's names and parameters go in each one's own
// character set: a Cyrillic name and a parameter for a WIN1251 column.
TEST_F(DeclaredReading, NamesAndParametersTravelAsTheirColumnsDeclare)
{
    auto db = Declared(QString());
    db->Connect();
    EXPECT_TRUE(db->GetTableNames().contains(QStringLiteral("\"Заметки\"")));
    db->ExecuteDirect(QStringLiteral("INSERT INTO \"Заметки\" VALUES (7)"));
    TFbQuery query(*db);
    query.SQL() << QStringLiteral("SELECT ID FROM T WHERE CY = :V AND PL = :P");
    query.Params().ParamByName(QStringLiteral("V")).SetValue(QStringLiteral("Жук"));
    query.Params().ParamByName(QStringLiteral("P")).SetValue(QStringLiteral("Łódź"));
    query.Open();
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.Fields(0).AsInteger(), 1);
    query.Close();
    EXPECT_EQ(recodex::testing::column(*db, QStringLiteral("SELECT ID FROM \"Заметки\"")), QStringList{"7"});
    db->Disconnect();
}

TEST_F(DeclaredReading, AnUnknownNoneCharsetRefusesTheConnection)
{
    auto db = Declared(QStringLiteral("WIN9999"));
    try {
        db->Connect();
        ADD_FAILURE() << "connected";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("unknown character set WIN9999 (settings key NoneCharset)"));
    }
    EXPECT_FALSE(db->Connected());
}

// A legacy connection that cannot hold a comment or a name still lists the
// tables: only the names are read, as the bytes the catalog stores.
TEST_F(DeclaredReading, TableListReadsNoCommentAndNoNameThroughTheConnectionsCharacterSet)
{
    auto db = database_.connection(QStringLiteral("ISO8859_1"), false);
    db->Connect();
    EXPECT_EQ(db->GetTableNames(), (QStringList{"T", "\"Заметки\""}));
    db->Disconnect();
}

} // namespace
