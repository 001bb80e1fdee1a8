// SettingsValue over real files: each case starts from given file bytes (or no
// file), makes its calls and compares every result and the file's final bytes.
#include "settings/SettingsFile.h"

#include "common/Error.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

using namespace recodex;

namespace {

// Short aliases keep each Call row on one line; R reads a key and gets its value or the given
// default, and W stores the given value.
constexpr auto R = SettingsMode::Read;
constexpr auto W = SettingsMode::Write;

// Every expected file that a call rewrote starts with this UTF-8 mark, while files that were only
// read keep their original bytes without it.
const QByteArray kBom("\xEF\xBB\xBF");
// Sentinel put into result before each call: a write must leave it as it is, and a call that
// throws must not overwrite it.
const QString kUntouched = QStringLiteral("<untouched>");

// Raw strings keep the backslashes single; these defaults end up as values in firstStartFile
// exactly as written here.
const QString kLibrary = QStringLiteral(R"(C:\Program Files (x86)\Firebird\Firebird_2_5\bin\fbclient.dll)");
const QString kGbak = QStringLiteral(R"(C:\Program Files (x86)\Firebird\Firebird_2_5\bin\gbak.exe)");
const QString kGfix = QStringLiteral(R"(C:\Program Files (x86)\Firebird\Firebird_2_5\bin\gfix.exe)");

struct Call {
    SettingsMode mode;
    QString key;
    QString value;    // default (read) or value to store (write)
    QString expected; // result after the call; kUntouched for writes
    // Rows use the DB section unless they name another, as non_ascii_section_name does.
    QString section = QStringLiteral("DB");
};

struct Case {
    const char* name;
    // nullopt means no file exists before the first call, unlike an empty QByteArray, which writes
    // a zero-byte file first.
    std::optional<QByteArray> before; // nullopt: no file
    std::vector<Call> calls;
    // Exact bytes expected after all calls, including the mark and every line break.
    QByteArray after;
};

// Makes gtest print a failing row by its name instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The reads of the program's start-up, in its order (user and password twice).
std::vector<Call> startupReads()
{
    // Nine reads. On a missing file each new key goes right after the DB header, so the file lists
    // the seven distinct keys in reverse order of their first read, and the repeated username and
    // password reads find their lines and add nothing.
    return {
        {R, "path", "", ""},
        {R, "username", "SYSDBA", "SYSDBA"},
        {R, "password", "quillbowl", "quillbowl"},
        {R, "library", kLibrary, kLibrary},
        {R, "Charset", "ISO8859_1", "ISO8859_1"},
        {R, "gbak", kGbak, kGbak},
        {R, "gfix", kGfix, kGfix},
        {R, "username", "SYSDBA", "SYSDBA"},
        {R, "password", "quillbowl", "quillbowl"},
    };
}

// The path line comes last so the close case can swap only that entry; firstStartFile("path=") is
// exactly what startupReads() leaves behind when it starts from no file.
QByteArray firstStartFile(const QByteArray& pathLine)
{
    return kBom + "[DB]\r\n" + "gfix=" + kGfix.toUtf8() + "\r\n" + "gbak=" + kGbak.toUtf8() + "\r\n" +
           "Charset=ISO8859_1\r\n" + "library=" + kLibrary.toUtf8() + "\r\n" + "password=quillbowl\r\n" +
           "username=SYSDBA\r\n" + pathLine + "\r\n";
}

class SettingsValueTest : public testing::TestWithParam<Case> {};

// A fresh temporary directory per row, so no case ever sees another case's file.
TEST_P(SettingsValueTest, ResultsAndFileBytes)
{
    const Case& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("settings.ini");
    if (c.before) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(*c.before), c.before->size());
    }

    // Calls run in order against the same file, so each one sees what the earlier calls wrote.
    for (size_t i = 0; i < c.calls.size(); ++i) {
        const Call& call = c.calls[i];
        // Reset before every call, so a write's kUntouched expectation proves that the write left
        // result alone.
        QString result = kUntouched;
        SettingsValue(file, call.section, call.key, call.value, call.mode, result);
        EXPECT_EQ(result, call.expected) << "call " << i << " key " << call.key.toStdString();
    }

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Opening fails, and so does the row, if no call created the file.
    EXPECT_EQ(f.readAll(), c.after);
}

// UTF-8 of Ä followed by RGER. The row below reads "Ärger", which matches because only ASCII
// letters differ. It also reads "ärger", which differs in the umlaut and so is inserted as a new
// line after the header. The kAccents=1 line stands before any header and never matches.
const QByteArray kAccents = QString::fromUtf8("\xC3\x84RGER").toUtf8(); // "ÄRGER"

// The rows fix these rules. A read that finds its key leaves the bytes alone. A missing key gets
// its value right after the first matching header; with no matching header, a header and the key
// are appended, and a CRLF is added to an unterminated last line. Any rewrite adds the mark and
// turns every LF, CR or CRLF into CRLF, keeping empty lines. Keys and section names match
// case-insensitively only in ASCII letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsValueTest,
    testing::Values(Case{"first_start_writes_every_key_in_reverse_order_of_first_reads", std::nullopt, startupReads(),
                         firstStartFile("path=")},
                    Case{"close_replaces_path_line_in_place", firstStartFile("path="),
                         [] {
                             // These reads find every key of the first-start file and change
                             // nothing; the write then replaces the path= line in place, leaving
                             // every other byte as it was.
                             auto calls = startupReads();
                             calls.push_back({W, "path", R"(D:\data\shop.fdb)", kUntouched});
                             return calls;
                         }(),
                         firstStartFile(R"(path=D:\data\shop.fdb)")},
                    Case{"read_of_present_key_never_rewrites_the_file",
                         QByteArray("[DB]\npath=C:\\a.fdb\n"),
                         {{R, "path", "", "C:\\a.fdb"}},
                         QByteArray("[DB]\npath=C:\\a.fdb\n")},
                    Case{"lower_case_header_and_upper_case_key_are_found",
                         QByteArray("[db]\r\nPATH=C:\\a.fdb\r\n"),
                         {{R, "path", "", "C:\\a.fdb"}, {W, "path", "x", kUntouched}, {R, "Path", "", "x"}},
                         kBom + "[db]\r\npath=x\r\n"},
                    Case{"header_with_trailing_text_still_opens_the_section",
                         QByteArray("[DB] main\r\npath=p\r\n"),
                         {{R, "path", "", "p"}},
                         QByteArray("[DB] main\r\npath=p\r\n")},
                    Case{"blank_before_equals_is_not_a_key_line",
                         QByteArray("[DB]\r\npath =C:\\a\r\n"),
                         {{R, "path", "dflt", "dflt"}},
                         kBom + "[DB]\r\npath=dflt\r\npath =C:\\a\r\n"},
                    Case{"blank_after_equals_belongs_to_the_value",
                         QByteArray("[DB]\r\npath= C:\\a \r\n"),
                         {{R, "path", "", " C:\\a "}},
                         QByteArray("[DB]\r\npath= C:\\a \r\n")},
                    Case{"value_containing_equals_is_returned_whole",
                         QByteArray("[DB]\r\npassword=a=b==c\r\n"),
                         {{R, "password", "", "a=b==c"}},
                         QByteArray("[DB]\r\npassword=a=b==c\r\n")},
                    Case{"key_prefix_of_a_longer_key_does_not_match",
                         QByteArray("[DB]\r\npathname=x\r\n"),
                         {{R, "path", "d", "d"}},
                         kBom + "[DB]\r\npath=d\r\npathname=x\r\n"},
                    Case{"key_in_another_section_is_not_found",
                         QByteArray("[Other]\r\npath=x\r\n[DB]\r\n"),
                         {{R, "path", "d", "d"}},
                         kBom + "[Other]\r\npath=x\r\n[DB]\r\npath=d\r\n"},
                    Case{"key_after_the_section_ended_is_not_found",
                         QByteArray("[DB]\r\nuser=u\r\n[Other]\r\npath=x\r\n"),
                         {{R, "path", "d", "d"}},
                         kBom + "[DB]\r\npath=d\r\nuser=u\r\n[Other]\r\npath=x\r\n"},
                    Case{"key_before_the_first_section_is_not_found",
                         QByteArray("path=x\r\n[DB]\r\nuser=u\r\n"),
                         {{R, "path", "d", "d"}},
                         kBom + "path=x\r\n[DB]\r\npath=d\r\nuser=u\r\n"},
                    Case{"section_without_the_key_gets_it_right_after_the_header",
                         QByteArray("; kept\r\n[DB]\r\nusername=SYSDBA\r\n"),
                         {{R, "path", "", ""}},
                         kBom + "; kept\r\n[DB]\r\npath=\r\nusername=SYSDBA\r\n"},
                    Case{"headerless_file_gets_section_and_key_appended",
                         QByteArray("; comment\r\nfoo=bar"),
                         {{W, "path", "p", kUntouched}},
                         kBom + "; comment\r\nfoo=bar\r\n[DB]\r\npath=p\r\n"},
                    Case{"empty_existing_file_gets_section_and_key",
                         QByteArray(),
                         {{R, "Charset", "ISO8859_1", "ISO8859_1"}},
                         kBom + "[DB]\r\nCharset=ISO8859_1\r\n"},
                    Case{"file_without_bom_gains_it_and_crlf_at_next_write",
                         QByteArray("[DB]\nCharset=WIN1252\n"),
                         {{R, "Charset", "", "WIN1252"}, {W, "Charset", "UTF8", kUntouched}},
                         kBom + "[DB]\r\nCharset=UTF8\r\n"},
                    Case{"every_line_break_kind_and_empty_lines_survive_a_write",
                         QByteArray("[DB]\r\n\r\nx=1\r\r\ny=2\n\n"),
                         {{W, "x", "3", kUntouched}},
                         kBom + "[DB]\r\n\r\nx=3\r\n\r\ny=2\r\n\r\n"},
                    Case{"only_the_first_header_of_a_section_counts",
                         QByteArray("[DB]\r\nusername=a\r\n[db]\r\npath=second\r\n"),
                         {{R, "path", "d", "d"}},
                         kBom + "[DB]\r\npath=d\r\nusername=a\r\n[db]\r\npath=second\r\n"},
                    Case{"non_ascii_letters_must_match_exactly",
                         kAccents + "=1\r\n[DB]\r\n" + kAccents + "=2\r\n",
                         {{R, QString::fromUtf8("\xC3\x84rger"), "", "2"},
                          {R, QString::fromUtf8("\xC3\xA4rger"), "d", "d"}},
                         kBom + kAccents + "=1\r\n[DB]\r\n\xC3\xA4rger=d\r\n" + kAccents + "=2\r\n"},
                    // KELVIN SIGN and LATIN CAPITAL I WITH DOT fold to ASCII letters under
                    // full Unicode case folding; this file's names must not.
                    Case{"unicode_case_folding_is_not_applied",
                         QByteArray("[DB]\r\n\xE2\x84\xAAind=x\r\n\xC4\xB0"
                                    "d=y\r\n"),
                         {{R, "kind", "d", "d"}, {R, "id", "e", "e"}},
                         kBom + "[DB]\r\nid=e\r\nkind=d\r\n\xE2\x84\xAAind=x\r\n\xC4\xB0"
                                "d=y\r\n"},
                    Case{"non_ascii_section_name",
                         QByteArray("[Datenbank\xC3\xBC]\r\nk=v\r\n"),
                         {{R, "k", "", "v", QString::fromUtf8("DATENBANK\xC3\xBC")},
                          {R, "k", "d", "d", QString::fromUtf8("DATENBANK\xC3\x9C")}},
                         kBom + "[Datenbank\xC3\xBC]\r\nk=v\r\n[DATENBANK\xC3\x9C]\r\nk=d\r\n"},
                    Case{"invalid_utf8_keeps_the_line_structure",
                         QByteArray("[DB]\r\nx=\xE9t\xE9\r\npath=p\r\n"),
                         {{R, "path", "", "p"}, {R, "x", "", QString::fromUtf8("=\xEF\xBF\xBDt\xEF\xBF\xBD").mid(1)}},
                         QByteArray("[DB]\r\nx=\xE9t\xE9\r\npath=p\r\n")}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// The mask drops Qt's ReadUser and WriteUser bits, which describe the running user's access rather
// than the file's own mode bits.
TEST(SettingsFileAccess, CreatedFileIsPrivateAndExistingModeIsKept)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows has no POSIX modes: settings.ini takes the access rights of its folder";
#endif
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString created = dir.filePath("settings.ini");
    QString result;
    // A read of a missing key on a missing file creates the file, as in the first-start case.
    SettingsValue(created, "DB", "password", "quillbowl", SettingsMode::Read, result);
    const auto privateOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto ownerMask = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                           QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                           QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Only owner read and write: no group or other bits and no execute bit.
    EXPECT_EQ(QFileInfo(created).permissions() & ownerMask, privateOnly);

    // A file the user made is rewritten in place with the rights the user gave it.
    const QString existing = dir.filePath("shared.ini");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Group and other may read; the rewrite must keep these bits rather than narrow them to
    // owner-only as for a new file.
    const auto shared = privateOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(existing, shared | QFileDevice::ReadUser | QFileDevice::WriteUser));
    SettingsValue(existing, "DB", "path", "p", SettingsMode::Write, result);
    EXPECT_EQ(QFileInfo(existing).permissions() & ownerMask, shared);
}

// Both paths have a parent that cannot hold a file: a directory that does not exist, and a plain
// file used as a directory.
TEST(SettingsFileAccess, UnwritablePathRaisesError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notADirectory = dir.filePath("plain");
    {
        QFile f(notADirectory);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (const QString& path : {dir.filePath("missing/settings.ini"), notADirectory + "/settings.ini"}) {
        for (SettingsMode mode : {SettingsMode::Read, SettingsMode::Write}) {
            // Reset for each path and mode, so every check below tests this call alone.
            QString result = kUntouched;
            EXPECT_THROW(SettingsValue(path, "DB", "path", "x", mode, result), Error) << path.toStdString();
            // Neither mode may assign result before throwing, so a failed read never hands back
            // its default.
            EXPECT_EQ(result, kUntouched);
        }
    }
}

} // namespace
