// Opening a script file: the file's byte-order mark decides, by the one rule
// of the system (EF BB BF, FF FE, FE FF); without a mark the named encoding,
// else the ANSI code page (1252 in this test run). The statements the
// splitter reads from the opened file show what was decoded.
#include "RecordingScript.h"
#include "TokenRecords.h"

#include "common/TextLines.h"
#include "script/ScriptFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace recodex;
using namespace recodex::testing;

namespace {

struct FileCase {
    const char* name;
    QByteArray bytes;
    const char* encoding;
    QStringList statements;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class ScriptFileCases : public ::testing::TestWithParam<FileCase> {};

TEST_P(ScriptFileCases, DecodesByMarkThenByTheNamedEncoding)
{
    const FileCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("s.sql");
    writeFileBytes(path, c.bytes);
    const auto file = TScriptFile::Open(path, QString::fromUtf8(c.encoding));
    RecordingScript script;
    script.ExecuteStream(&file->Device());
    EXPECT_EQ(script.executed, c.statements);
}

INSTANTIATE_TEST_SUITE_P(
    ScriptFile, ScriptFileCases,
    ::testing::Values(
        FileCase{"no_mark_is_ansi", "select '\xE9';", "", {"select 'é'"}},
        FileCase{"no_mark_utf8_named", "select '\xC3\xA9';", "UTF-8", {"select 'é'"}},
        FileCase{"no_mark_other_code_page_named", "select '\xC6\xE8';", "windows-1251", {"select 'Жи'"}},
        FileCase{"utf8_mark_wins_over_the_name", "\xEF\xBB\xBFselect '\xC3\xA9';", "windows-1251", {"select 'é'"}},
        FileCase{"utf16le_mark_wins", QByteArray("\xFF\xFEx\0;\0\xE9\0;\0", 10), "windows-1251", {"x", "é"}},
        FileCase{"utf16be_mark_wins", QByteArray("\xFE\xFF\0x\0;\0\xE9\0;", 10), "windows-1251", {"x", "é"}},
        // EF BB before another byte is no mark: the name decides, and no byte
        // is swallowed.
        FileCase{"utf8_mark_cut_short_is_no_mark", "\xEF\xBB;select '\xC6';", "windows-1251", {"п»", "select 'Ж'"}},
        FileCase{"unknown_name_unused_behind_a_mark", "\xEF\xBB\xBFselect 1;", "no-such", {"select 1"}}),
    CaseName());

TEST(ScriptFileErrors, UnknownEncodingAndUnreadableFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath("plain.sql");
    writeFileBytes(plain, "select 1;");
    const std::vector<std::tuple<QString, QString, EScriptFile::Kind, QString>> cases{
        {plain, "no-such", EScriptFile::UnknownEncoding, "unknown encoding \"no-such\""},
        {dir.filePath("absent.sql"), "", EScriptFile::CannotOpen, "cannot open " + dir.filePath("absent.sql")},
        {dir.filePath("absent.sql"), "windows-1251", EScriptFile::CannotRead,
         "cannot read " + dir.filePath("absent.sql")},
    };
    for (const auto& [path, encoding, kind, message] : cases) {
        try {
            TScriptFile::Open(path, encoding);
            ADD_FAILURE() << "no error for " << path.toStdString() << " " << encoding.toStdString();
        } catch (const EScriptFile& e) {
            EXPECT_EQ(e.kind(), kind) << e.what();
            EXPECT_TRUE(e.message().startsWith(message)) << e.what();
        }
    }
}

} // namespace
