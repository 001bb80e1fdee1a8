// Whole conversions of databases whose text is in several character sets at
// once, as real databases hold it: made at test time by Firebird 2.5's and
// 3.0's isql with the default character sets WIN1250, WIN1251, WIN1252,
// ISO8859_1, UTF8 and NONE, one table holding columns of other sets beside
// the default (NONE text in the code page the database's default names, a
// multi-line text BLOB, a value longer than one literal, a Cyrillic table
// comment), converted by "auto" with the text settings a first start writes
// (Charset=ISO8859_1, NoneCharset empty, AllText false) and no ANSI code page
// of the run's choosing, to 3.0 and to 5.0. Every value is then read back by
// this test itself through fb/'s client, not only by the program's own
// verification; CHAR columns and text BLOBs that stay NONE must hold the
// very bytes they held. With AllText every CHAR column and text BLOB the
// engine can change becomes UTF8. A NONE column that holds UTF-8 is refused
// by the check until the settings name UTF8, after which it converts; and a
// double encoding made on purpose fails the verification whatever Charset
// says.
#include "ConversionFixture.h"
#include "app/CommandLine.h"
#include "common/CodePage.h"
#include "db/FbCharsets.h"
#include "db/FbQuery.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>

#include <iostream>
#include <string>

namespace recodex {
namespace {

// The Unicode text of each column; the database gets it in the column's own
// character set (NONE columns: in `noneCodePage`, or as UTF-8).
struct MixedCase {
    const char* name;
    bool sourceIs25;             // else Debian's 3.0
    bool targetIs50;             // else Debian's 3.0
    QString charset;             // the database's default character set
    int noneCodePage;            // the code page its NONE text was written in
    QString defaultText;         // letters of the default character set
    bool allText = false;        // convert --all-text
    bool refusedFirst = false;   // NONE holds UTF-8: refused until NoneCharset=UTF8
    bool doubleEncoding = false; // also verify a double-encoded copy
    bool cyrillicTable = false;  // a second table named in Cyrillic
};

void PrintTo(const MixedCase& c, std::ostream* os) { *os << c.name; }

const QString kCyrillic = QStringLiteral("Жук Ёжиков, Київ №5");
const QString kPolish = QStringLiteral("Łódź, Žižkov, Ő");
const QString kWestern = QStringLiteral("„Œuvre“ – 5 €");
const QString kLatin1 = QStringLiteral("Ærøskøbing ½");
const QString kUnicode = QStringLiteral("東京 ✓ Ω");
const QString kComment = QStringLiteral("Таблица заметок");
// A text BLOB of several lines, with every kind of line break.
QString Note(const QString& letters) { return letters + QStringLiteral("\r\nzweite Zeile\nDritte\rEnde\r\n"); }
const QString kAddress = QStringLiteral("Main St. 1\r\nBerlin\n");
// Longer than one literal of the data script, with a line break every 10
// characters that must stay LF.
const QString kLong = QStringLiteral("abcdefghi\n").repeated(2000);

QString NoneText(int codePage)
{
    switch (codePage) {
    case 1250: return QStringLiteral("Łódź Żółw");
    case 1251: return QStringLiteral("Жук Ёлка");
    case 65001: return QStringLiteral("東京 Жук é");
    default: return QStringLiteral("Zoë € Ærø");
    }
}

QByteArray NoneBytes(int codePage)
{
    const QString text = NoneText(codePage);
    return codePage == 65001 ? text.toUtf8() : AnsiCodec::forCodePage(codePage).encode(text);
}

QString Hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()).toUpper(); }

// A string literal; its line breaks as ASCII_CHAR, since isql reads a
// script by lines and would not keep them as they are.
QString Literal(const QString& text)
{
    QString body = text;
    body.replace(u'\'', QStringLiteral("''"));
    body.replace(u'\r', QStringLiteral("' || ASCII_CHAR(13) || '"));
    body.replace(u'\n', QStringLiteral("' || ASCII_CHAR(10) || '"));
    return u'\'' + body + u'\'';
}

class MixedCharsetConversionTest : public testing::ConversionFixture, public ::testing::WithParamInterface<MixedCase> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PrepareProgram(GetParam().targetIs50));
        if (IsSkipped())
            return;
        if (GetParam().sourceIs25) {
            RECODEX_REQUIRE_RELEASE(legacy_);
            WriteSettings(LegacyReleaseKeys());
        } else {
            // A 3.0 database: everything as the first start writes it.
            WriteSettings({{"password", "masterkey"}});
        }
        database_ = data_ + "mixed.fdb";
    }

    // The default column D and the text BLOB hold the default set's letters,
    // as bytes of the NONE code page when the default is NONE.
    QString DefaultValue(const QString& text) const
    {
        return GetParam().charset == "NONE"
                   ? "x'" + Hex(AnsiCodec::forCodePage(GetParam().noneCodePage).encode(text)) + "'"
                   : Literal(text);
    }

    void MakeDatabase()
    {
        const MixedCase& c = GetParam();
        const QByteArray none = NoneBytes(c.noneCodePage);
        QString script = QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD 'masterkey' PAGE_SIZE 8192 "
                                        "DEFAULT CHARACTER SET %2;\n")
                             .arg(database_, c.charset);
        script += QStringLiteral("CREATE TABLE MIXED (ID INTEGER NOT NULL PRIMARY KEY, D VARCHAR(60), "
                                 "CY VARCHAR(40) CHARACTER SET WIN1251, PL VARCHAR(40) CHARACTER SET WIN1250, "
                                 "WE VARCHAR(40) CHARACTER SET WIN1252, LA CHAR(20) CHARACTER SET ISO8859_1, "
                                 "U VARCHAR(40) CHARACTER SET UTF8, N VARCHAR(40) CHARACTER SET NONE, "
                                 "NC CHAR(30) CHARACTER SET NONE, NOTE BLOB SUB_TYPE TEXT);\n"
                                 "COMMENT ON TABLE MIXED IS '%1';\n")
                      .arg(kComment);
        script += QStringLiteral("INSERT INTO MIXED VALUES (1, %1, %2, %3, %4, %5, %6, x'%7', x'%7', %8);\n")
                      .arg(DefaultValue(c.defaultText), Literal(kCyrillic), Literal(kPolish), Literal(kWestern),
                           Literal(kLatin1), Literal(kUnicode), Hex(none), DefaultValue(Note(c.defaultText)));
        script += QStringLiteral("INSERT INTO MIXED (ID) VALUES (2);\n");
        script += QStringLiteral("INSERT INTO MIXED VALUES (3, %1, '', '', '', '', '', '', '', %2);\n")
                      .arg(DefaultValue(kAddress), "x'" + Hex(kLong.toUtf8()) + "'");
        if (c.cyrillicTable)
            script += QStringLiteral("CREATE TABLE \"Заметки\" (ID INTEGER NOT NULL PRIMARY KEY, "
                                     "\"Текст\" VARCHAR(20) CHARACTER SET WIN1251);\n"
                                     "INSERT INTO \"Заметки\" VALUES (1, 'Привет');\n");
        script += QStringLiteral("COMMIT;\n");
        const QString isql = c.sourceIs25 ? legacy_.isql : QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
        ASSERT_FALSE(isql.isEmpty());
        ASSERT_NO_FATAL_FAILURE(RunIsql(isql, program_.cur() + "schema.sql", script.toUtf8(), QStringLiteral("UTF8")));
    }

    // The run as a user starts it: the locale's ANSI code page, whatever the
    // tests' environment says.
    testing::ProcessRun Convert()
    {
        QStringList arguments{"convert", "--steps", "auto"};
        if (GetParam().allText)
            arguments << "--all-text";
        return Run(arguments << database_, {{"RECODEX_ANSI_CODEPAGE", ""}});
    }

    // Reads of this test's own through fb/'s client: converted text as
    // Unicode, a column that stays NONE as its bytes.
    void ExpectEveryValue()
    {
        const MixedCase& c = GetParam();
        TFbConnection db;
        ConfigureConverted(db, database_);
        db.Connect();
        TFbQuery query(db);
        query.SQL() << "SELECT ID, D, CY, PL, WE, LA, U, N, NC, NOTE FROM MIXED ORDER BY ID";
        query.Open();
        const bool noneDefault = c.charset == "NONE";
        const QString none = NoneText(c.noneCodePage);
        // Row 1: every column's letters.
        ASSERT_FALSE(query.Eof());
        const QStringList texts{c.defaultText, kCyrillic, kPolish, kWestern, kLatin1, kUnicode, none};
        for (int i = 0; i < texts.size(); ++i)
            EXPECT_EQ(query.Fields(i + 1).AsString(), texts[i]) << query.Fields(i + 1).FieldName().toStdString();
        if (c.allText)
            EXPECT_EQ(query.Fields(8).AsString(), none);
        else
            EXPECT_EQ(query.Fields(8).AsBytes(), NoneBytes(c.noneCodePage));
        if (noneDefault && !BlobConverted())
            EXPECT_EQ(query.Fields(9).AsBytes(), AnsiCodec::forCodePage(c.noneCodePage).encode(Note(c.defaultText)));
        else
            EXPECT_EQ(query.Fields(9).AsString(), Note(c.defaultText));
        // Row 2: NULL everywhere.
        query.Next();
        ASSERT_FALSE(query.Eof());
        for (int i = 1; i < 10; ++i)
            EXPECT_TRUE(query.Fields(i).IsNull()) << i;
        // Row 3: a multi-line address, empty text, a long multi-line BLOB.
        query.Next();
        ASSERT_FALSE(query.Eof());
        EXPECT_EQ(query.Fields(1).AsString(), kAddress);
        for (int i = 2; i < 9; ++i)
            EXPECT_EQ(query.Fields(i).AsString(), QString()) << i;
        EXPECT_EQ(query.Fields(9).AsString(), kLong);
        query.Close();
        if (c.cyrillicTable) {
            EXPECT_EQ(testing::queryRows(db, QStringLiteral("SELECT ID, \"Текст\" FROM \"Заметки\"")),
                      QStringList{QStringLiteral("1|Привет")});
        }
        // Converted columns are UTF8; the others stay as they were declared.
        const QString charsets = QStringLiteral(
            "SELECT TRIM(rf.RDB$FIELD_NAME) || '=' || f.RDB$CHARACTER_SET_ID FROM RDB$RELATION_FIELDS rf "
            "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE WHERE rf.RDB$RELATION_NAME = 'MIXED' "
            "AND f.RDB$CHARACTER_SET_ID IS NOT NULL ORDER BY rf.RDB$FIELD_POSITION");
        EXPECT_EQ(testing::queryRows(db, charsets), ExpectedCharsets());
        db.Disconnect();
    }

    // With AllText, a 2.5 database (ODS 11) gets its text BLOBs declared UTF8
    // too; from ODS 12 on the engine refuses.
    bool BlobConverted() const { return GetParam().allText && GetParam().sourceIs25; }

    QStringList ExpectedCharsets() const
    {
        const MixedCase& c = GetParam();
        const TFbCharset* fallback = FbCharsetByName(c.charset);
        const QString defaultId = QString::number(fallback ? fallback->Id : 0);
        const QString blob = BlobConverted() ? "4" : defaultId;
        return {"D=4",
                "CY=4",
                "PL=4",
                "WE=4",
                QStringLiteral("LA=%1").arg(c.allText ? 4 : 21),
                "U=4",
                "N=4",
                QStringLiteral("NC=%1").arg(c.allText ? 4 : 0),
                "NOTE=" + blob};
    }

    QString database_;
};

TEST_P(MixedCharsetConversionTest, EveryLetterArrivesWithTheFirstStartsSettings)
{
    const MixedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeDatabase());
    const QString verified = QStringLiteral("verified: %1, %2 rows, 0 differences")
                                 .arg(c.cyrillicTable ? QStringLiteral("2 tables") : QStringLiteral("1 table"))
                                 .arg(c.cyrillicTable ? 4 : 3);

    if (c.refusedFirst) {
        // The check refuses before anything changes, and says what to set.
        const testing::ProcessRun refused = Convert();
        EXPECT_EQ(refused.exitCode, kExitFailed) << refused.out.toStdString();
        EXPECT_TRUE(refused.out.contains("Set NoneCharset=UTF8 in settings.ini")) << refused.out.toStdString();
        EXPECT_FALSE(QFile::exists(database_ + ".original"));
        QByteArray settings = program_.settingsBytes();
        settings.replace("NoneCharset=\r\n", "NoneCharset=UTF8\r\n");
        program_.writeSettings(settings);
    }

    const testing::ProcessRun convert = Convert();
    ASSERT_EQ(convert.exitCode, kExitOk) << convert.err.toStdString() << convert.out.toStdString();
    const QStringList lines = QString::fromUtf8(convert.out).split('\n', Qt::SkipEmptyParts);
    // The verdict, then how long the verification and the whole run took.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.at(lines.size() - 3), verified) << convert.out.toStdString();
    EXPECT_TRUE(lines.last().startsWith("auto: ")) << convert.out.toStdString();
    // The log names every text column that stays in a legacy character set.
    if (!c.allText) {
        EXPECT_TRUE(lines.contains("kept MIXED NC (CHAR(30) CHARACTER SET NONE): step 5 writes back the bytes it "
                                   "holds"))
            << convert.out.toStdString();
    }
    std::cout << "[ TARGET   ] " << c.name << ": ODS " << OdsOf(database_, FbClient()).Major << std::endl;
    ExpectEveryValue();

    if (c.doubleEncoding) {
        // The conversion's failure of old: the Cyrillic text read as UTF-8
        // bytes widened through code page 1252. Whatever Charset says, the
        // original reads as it declares its text, and the copy differs.
        const QString doubled = data_ + "doubled.fdb";
        ASSERT_TRUE(QFile::copy(database_, doubled));
        {
            TFbConnection db;
            ConfigureConverted(db, doubled);
            db.Connect();
            db.ExecuteDirect(QStringLiteral("UPDATE MIXED SET CY = %1 WHERE ID = 1")
                                 .arg(Literal(AnsiCodec::forCodePage(1252).decode(kCyrillic.toUtf8()))));
            db.Disconnect();
        }
        QByteArray settings = program_.settingsBytes();
        settings.replace("Charset=ISO8859_1", "Charset=UTF8");
        program_.writeSettings(settings);
        const testing::ProcessRun verify = Run({"verify", database_ + ".original", doubled},
                                               {{"RECODEX_ANSI_CODEPAGE", "1252"}});
        EXPECT_EQ(verify.exitCode, kExitFailed) << verify.out.toStdString();
        EXPECT_TRUE(verify.out.contains("verified: 1 table, 3 rows, 1 difference")) << verify.out.toStdString();
        EXPECT_TRUE(verify.out.contains("CY")) << verify.out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Auto, MixedCharsetConversionTest,
                         ::testing::Values(MixedCase{.name = "Win1250_25_to_30",
                                                     .sourceIs25 = true,
                                                     .targetIs50 = false,
                                                     .charset = "WIN1250",
                                                     .noneCodePage = 1250,
                                                     .defaultText = QStringLiteral("Zażółć gęślą jaźń")},
                                           MixedCase{.name = "Win1251_25_to_50",
                                                     .sourceIs25 = true,
                                                     .targetIs50 = true,
                                                     .charset = "WIN1251",
                                                     .noneCodePage = 1251,
                                                     .defaultText = QStringLiteral("Съешь же ещё"),
                                                     .doubleEncoding = true},
                                           MixedCase{.name = "Win1252_30_to_50",
                                                     .sourceIs25 = false,
                                                     .targetIs50 = true,
                                                     .charset = "WIN1252",
                                                     .noneCodePage = 1252,
                                                     .defaultText = QStringLiteral("Crème brûlée €")},
                                           MixedCase{.name = "Iso8859_1_25_to_50",
                                                     .sourceIs25 = true,
                                                     .targetIs50 = true,
                                                     .charset = "ISO8859_1",
                                                     .noneCodePage = 1252,
                                                     .defaultText = QStringLiteral("Ærøskøbing ß")},
                                           MixedCase{.name = "Utf8_30_to_30",
                                                     .sourceIs25 = false,
                                                     .targetIs50 = false,
                                                     .charset = "UTF8",
                                                     .noneCodePage = 65001,
                                                     .defaultText = QStringLiteral("Ελληνικά 東京"),
                                                     .cyrillicTable = true},
                                           // NONE everywhere: the locale's ANSI code page (1252 for C.UTF-8).
                                           MixedCase{.name = "None_25_to_30",
                                                     .sourceIs25 = true,
                                                     .targetIs50 = false,
                                                     .charset = "NONE",
                                                     .noneCodePage = 1252,
                                                     .defaultText = QStringLiteral("café crème")},
                                           MixedCase{.name = "AllText_Win1251_25_to_30",
                                                     .sourceIs25 = true,
                                                     .targetIs50 = false,
                                                     .charset = "WIN1251",
                                                     .noneCodePage = 1251,
                                                     .defaultText = QStringLiteral("Съешь же ещё"),
                                                     .allText = true},
                                           MixedCase{.name = "AllText_Iso8859_1_30_to_50",
                                                     .sourceIs25 = false,
                                                     .targetIs50 = true,
                                                     .charset = "ISO8859_1",
                                                     .noneCodePage = 1252,
                                                     .defaultText = QStringLiteral("Ærøskøbing ß"),
                                                     .allText = true},
                                           MixedCase{.name = "NoneHoldsUtf8_30_to_30",
                                                     .sourceIs25 = false,
                                                     .targetIs50 = false,
                                                     .charset = "NONE",
                                                     .noneCodePage = 65001,
                                                     .defaultText = QStringLiteral("café crème"),
                                                     .refusedFirst = true}),
                         [](const ::testing::TestParamInfo<MixedCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace recodex
