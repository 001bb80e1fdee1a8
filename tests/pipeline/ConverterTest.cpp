// Start-up, shut-down, log conventions and the step refusal of TConverter,
// against real settings files and a real fb/main.fdb in a temporary program
// directory.
#include "pipeline/BuildConfig.h"
#include "pipeline/Converter.h"
#include "support/ProgramDirFixture.h"
#include "support/RecordingView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace recodex {
namespace {

using testing::CurrentDirGuard;
using testing::ProgramDirFixture;
using testing::RecordingView;
using testing::separatorLine;

// Builds the exact bytes a settings file is expected to hold: the UTF-8 byte order mark, then each
// line in UTF-8 ending in CR LF. For example, {"[DB]", "path="} gives the mark, "[DB]\r\n" and
// "path=\r\n". Tests compare these bytes with settingsBytes(), so line order, endings and the mark
// all count.
QByteArray settingsOf(const QStringList& lines)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

// Each test gets a fresh temporary program directory and a view that records log lines and error
// boxes. Every TConverter is built from both.
class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test at once when the temporary directory could not be made, since every later
        // path lives inside it.
        ASSERT_TRUE(program.dir().isValid());
        // engineMissing() gives a reason, empty when the engine is there. With a reason the test
        // is skipped rather than failed.
        if (const QString missing = ProgramDirFixture::engineMissing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        // Returns an error message, empty on success. The assert ends SetUp and prints it.
        const QString library = program.addClientLibrary();
        ASSERT_TRUE(library.isEmpty()) << library.toStdString();
    }
    // Fails the test when main.fdb cannot be made: call it through
    // ASSERT_NO_FATAL_FAILURE.
    void addMainDatabase()
    {
        const QString error = program.addMainDatabase();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    ProgramDirFixture program;
    RecordingView view;
};

// Runs with no settings file, so FormCreate has to create one from defaults.
TEST_F(ConverterTest, FirstStartWritesEveryKeyWithItsDefaultInReverseReadOrder)
{
    ASSERT_NO_FATAL_FAILURE(addMainDatabase());
    TConverter converter(view, program.cur());
    EXPECT_TRUE(converter.FormCreate());

    // The keys appear last-read first, each with its default. The password default comes from the
    // build configuration rather than a literal.
    EXPECT_EQ(program.settingsBytes(),
              settingsOf({"[DB]", "AllText=false", "NoneCharset=", "gfix=/usr/bin/gfix", "gbak=/usr/bin/gbak",
                          "Charset=ISO8859_1", "library=/usr/lib/x86_64-linux-gnu/libfbclient.so.2",
                          QStringLiteral("password=") + QString::fromUtf8(build::kDefaultPassword), "username=SYSDBA",
                          "path="}));
    // With no stored path, neither the shown name nor db_old's database is set.
    EXPECT_EQ(converter.databaseName(), QString());
    EXPECT_EQ(converter.sourceConnection().Database(), QString());
    // No path yet: the line starts with the blank before the character set,
    // and the never-set UseUnicode leaves two blanks before "connected".
    EXPECT_EQ(view.log, QStringList({separatorLine(), " ISO8859_1  connected", separatorLine()}));
    EXPECT_TRUE(view.errors.isEmpty());
    // db_final attaches to fb/main.fdb even though no source path is known yet.
    EXPECT_TRUE(converter.fbFolderConnection().Connected());
}

TEST_F(ConverterTest, ProfilesTakeTheStoredSettingsAndReadingThemLeavesTheFileAlone)
{
    ASSERT_NO_FATAL_FAILURE(addMainDatabase());
    // The file has a comment line, a lower-case "[db]" section, an upper-case "PATH" key and a
    // password that holds "=". A later "[other]" section has its own path. The rows below expect
    // the section and key to match regardless of case, the value to run from the first "=", and
    // "[other]" to be ignored.
    const QByteArray stored = settingsOf({"; kept", "[db]", "PATH=/data/old.fdb", "username=ALICE", "password=s3cret=x",
                                          "library=/opt/fb25/lib/libfbclient.so", "Charset=WIN1251",
                                          "gbak=/opt/fb25/bin/gbak", "gfix=/opt/fb25/bin/gfix", "NoneCharset=WIN1250",
                                          "AllText=True", "[other]", "path=/not/this.fdb"});
    program.writeSettings(stored);
    TConverter converter(view, program.cur());
    ASSERT_TRUE(converter.FormCreate()) << view.errors.join('\n').toStdString();

    // Pairs a label with the actual and expected value, so one loop reports each mismatch by name.
    struct Row {
        const char* what;
        QString actual;
        QString expected;
    };
    // db_old takes every stored value. db_final takes only the user and password from the file;
    // its database and client library come from the fb folder and its character set is always
    // UTF8.
    const Row rows[] = {
        {"shown path", converter.databaseName(), "/data/old.fdb"},
        {"db_old user", converter.sourceConnection().Username(), "ALICE"},
        {"db_old password", converter.sourceConnection().Password(), "s3cret=x"},
        {"db_old port", QString::number(converter.sourceConnection().Port()), "3050"},
        {"db_old database", converter.sourceConnection().Database(), "/data/old.fdb"},
        {"db_old library", converter.sourceConnection().Option("ClientLibrary"), "/opt/fb25/lib/libfbclient.so"},
        {"db_old charset", converter.sourceConnection().Option("Charset"), "WIN1251"},
        {"db_old UseUnicode", converter.sourceConnection().Option("UseUnicode"), ""},
        {"db_old EnableMemos", converter.sourceConnection().Option("EnableMemos"), "True"},
        {"db_old DeclaredCharsets", converter.sourceConnection().Option("DeclaredCharsets"), "True"},
        {"db_old NoneCharset", converter.sourceConnection().Option("NoneCharset"), "WIN1250"},
        {"all text", converter.allText() ? "true" : "false", "true"},
        {"backup tool", converter.backupTool(), "/opt/fb25/bin/gbak"},
        {"fix tool", converter.fixTool(), "/opt/fb25/bin/gfix"},
        {"db_final user", converter.fbFolderConnection().Username(), "ALICE"},
        {"db_final password", converter.fbFolderConnection().Password(), "s3cret=x"},
        {"db_final port", QString::number(converter.fbFolderConnection().Port()), "3050"},
        {"db_final database", converter.fbFolderConnection().Database(), program.fbPath("main.fdb")},
        {"db_final library", converter.fbFolderConnection().Option("ClientLibrary"), program.fbPath("libfbclient.so")},
        {"db_final charset", converter.fbFolderConnection().Option("Charset"), "UTF8"},
        {"db_final UseUnicode", converter.fbFolderConnection().Option("UseUnicode"), "true"},
        {"db_final EnableMemos", converter.fbFolderConnection().Option("EnableMemos"), "True"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.what;
    // Byte equality, including the comment and "[other]", shows that reading the settings never
    // rewrites them.
    EXPECT_EQ(program.settingsBytes(), stored);
    // The connect line names db_old's path and options, not fb/main.fdb.
    EXPECT_EQ(view.log, QStringList({separatorLine(), "/data/old.fdb WIN1251  connected", separatorLine()}));
    // The password must not leak into any log line, not just the connect line.
    for (const QString& line : view.log)
        EXPECT_FALSE(line.contains("s3cret")) << "password in the log";
}

// A start-up whose fb sub-directory is incomplete, or whose settings cannot
// be written: the error box shows it, and a database error is also logged.
struct StartFailure {
    const char* name;
    // Whether fb/main.fdb is created before start-up.
    bool mainDatabase;
    bool clientLibrary;
    // When false, the converter gets a program directory that does not exist, so the settings
    // cannot be created there.
    bool programDirExists;
    bool logged; // a database error: separator, message, separator
    // A substring the one error message must contain.
    const char* mentions;
};

// Makes gtest print the case's name, not the raw bytes of the struct, in failure messages.
void PrintTo(const StartFailure& row, std::ostream* os) { *os << row.name; }

class ConverterStartFailureTest : public ConverterTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(ConverterStartFailureTest, ErrorBoxAndLogAsTheErrorKindSays)
{
    const StartFailure& c = GetParam();
    // Copied so the missing-directory case can point the converter somewhere else.
    QString cur = program.cur();
    if (c.mainDatabase) {
        ASSERT_NO_FATAL_FAILURE(addMainDatabase());
    }
    if (!c.clientLibrary)
        QFile::remove(program.fbPath("libfbclient.so"));
    if (!c.programDirExists)
        cur = program.cur() + "missing/";
    else
        program.writeSettings(settingsOf({"[DB]", "path=/data/old.fdb"}));

    TConverter converter(view, cur);
    EXPECT_FALSE(converter.FormCreate());
    // Exactly one error box, whatever the kind of failure.
    ASSERT_EQ(view.errors.size(), 1);
    EXPECT_TRUE(view.errors[0].contains(c.mentions)) << view.errors[0].toStdString();
    if (c.logged)
        EXPECT_EQ(view.log, QStringList({separatorLine(), view.errors[0], separatorLine()}));
    else
        EXPECT_TRUE(view.log.isEmpty()) << view.log.join('\n').toStdString();
    EXPECT_FALSE(converter.fbFolderConnection().Connected());
    // What ran before the failure stays done.
    EXPECT_EQ(converter.databaseName(), c.programDirExists ? "/data/old.fdb" : "");
    EXPECT_EQ(converter.fbFolderConnection().Database(), c.programDirExists ? program.fbPath("main.fdb") : "");
}

// The lambda names each instance after its row, so a failure reads as ".../MainDatabaseMissing"
// rather than an index.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterStartFailureTest,
    ::testing::Values(StartFailure{"MainDatabaseMissing", false, true, true, true, "main.fdb"},
                      StartFailure{"ClientLibraryMissing", true, false, true, false, "libfbclient.so"},
                      StartFailure{"SettingsCannotBeCreated", true, true, false, false, "settings.ini"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ConverterTest, PickedFileBecomesThePathAndItsFolderTheCurrentDirectoryAndCloseStoresIt)
{
    ASSERT_NO_FATAL_FAILURE(addMainDatabase());
    program.writeSettings(settingsOf({"[DB]", "gfix=/usr/bin/gfix", "path=/data/old.fdb", "username=SYSDBA"}));
    // databasePicked changes the process's current directory; the guard puts it back when the test
    // ends.
    CurrentDirGuard cwd;
    QDir(program.cur()).mkpath("data dir");
    // A blank in the folder name and a non-ASCII file name show that the path is written in UTF-8
    // (see the replace below).
    const QString picked = program.cur() + "data dir/Bäckerei.fdb";

    TConverter converter(view, program.cur());
    ASSERT_TRUE(converter.FormCreate());
    const QByteArray afterStart = program.settingsBytes();
    converter.databasePicked(picked);
    EXPECT_EQ(converter.sourceConnection().Database(), picked);
    EXPECT_EQ(converter.databaseName(), picked);
    // Both sides are resolved to canonical paths, so links inside the temporary directory do not
    // make equal folders differ.
    EXPECT_EQ(QFileInfo(QDir::currentPath()).canonicalFilePath(),
              QFileInfo(program.cur() + "data dir").canonicalFilePath());
    EXPECT_EQ(program.settingsBytes(), afterStart) << "only closing writes the path";

    EXPECT_TRUE(converter.FormClose());
    QByteArray expected = afterStart;
    // After closing, only the path line differs from the file as start-up left it.
    expected.replace("path=/data/old.fdb\r\n", "path=" + picked.toUtf8() + "\r\n");
    EXPECT_EQ(program.settingsBytes(), expected);
}

TEST_F(ConverterTest, CloseThatCannotWriteTheSettingsShowsTheErrorBox)
{
    // "gone/" does not exist, so FormCreate fails; its result is ignored. The errors are cleared
    // so only the error box from closing is counted.
    TConverter converter(view, program.cur() + "gone/");
    converter.FormCreate();
    view.errors.clear();
    EXPECT_FALSE(converter.FormClose());
    ASSERT_EQ(view.errors.size(), 1);
    EXPECT_TRUE(view.errors[0].contains("settings.ini")) << view.errors[0].toStdString();
}

TEST_F(ConverterTest, CaptionShowsOneAmpersandWithoutTrailingBlanks)
{
    // The Clean step's caption holds an ampersand, which must be shown once.
    EXPECT_EQ(TConverter::displayCaption(TConverter::stepInfo(Step::Clean)), "4. clean & convert");
    EXPECT_EQ(TConverter::displayCaption(TConverter::stepInfo(Step::PreConvert)), "1. pre convert");
}

// The utf8 step through its button: the pipeline gives it db_old as start-up
// and the file picker leave it, and a failure reaches the error box.
TEST_F(ConverterTest, Utf8ButtonConvertsThePickedDatabaseAndAFailureReachesTheErrorBox)
{
    ASSERT_NO_FATAL_FAILURE(addMainDatabase());
    const QString database = program.cur() + "legacy.fdb";
    // Returns an empty string on success; the database uses ISO8859_1 as its legacy character set.
    ASSERT_EQ(ProgramDirFixture::createDatabase(database, QStringLiteral("ISO8859_1")), QString());
    {
        // Kept in its own block, so this connection's lifetime ends before the converter starts.
        TFbConnection setup;
        setup.SetDatabase(database);
        setup.SetUsername(QStringLiteral("SYSDBA"));
        setup.ExecuteDirect(QStringLiteral("CREATE TABLE T (NAME VARCHAR(12))"));
    }
    TConverter converter(view, program.cur());
    ASSERT_TRUE(converter.FormCreate());
    // databasePicked below changes the current directory; the guard restores it.
    CurrentDirGuard keepCurrentDir;
    converter.databasePicked(database);
    // Cleared so the checks below see only the step's own lines.
    view.log.clear();

    EXPECT_EQ(converter.click(Step::Utf8), StepOutcome::Done);
    // The view's progress records the step's number, 3 for utf8.
    EXPECT_EQ(view.stepProgress, 3);
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('|').toStdString();
    // The step logs the table and column it handled, "T NAME", for the one column the database
    // has.
    EXPECT_TRUE(view.log.contains("T NAME")) << view.log.join('|').toStdString();
    ASSERT_GE(view.log.size(), 4);
    // The step ends by disconnecting db_old, which the check below confirms.
    EXPECT_EQ(view.log.mid(view.log.size() - 4),
              (QStringList{"utf8 succeed!", separatorLine(), "disconnected", separatorLine()}));
    EXPECT_FALSE(converter.sourceConnection().Connected());

    view.log.clear();
    // A database file that does not exist makes the step fail with one error box and no success
    // line.
    converter.databasePicked(program.cur() + "missing.fdb");
    EXPECT_EQ(converter.click(Step::Utf8), StepOutcome::Failed);
    EXPECT_EQ(view.errors.size(), 1);
    EXPECT_FALSE(view.log.contains("utf8 succeed!"));
}

} // namespace
} // namespace recodex
