// The text routines of the tools unit and the parameter text of OpenDocument.
#include "process/RunAndWait.h"

#include "support/ProcessProbe.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace recodex;

namespace {

TEST(IsBlankText, Cases)
{
    // Each row pairs a text with the expected answer. Only plain spaces count as blank, and empty
    // text counts too; tab, line break and no-break space do not.
    struct Row {
        const char* name;
        QString text;
        bool blank;
    };
    const Row rows[] = {
        {.name = "empty", .text = "", .blank = true},
        {.name = "one_blank", .text = " ", .blank = true},
        {.name = "three_blanks", .text = "   ", .blank = true},
        {.name = "tab", .text = "\t", .blank = false},
        {.name = "blanks_and_line_break", .text = "  \n", .blank = false},
        {.name = "no_break_space", .text = QString(QChar(0x00A0)), .blank = false},
        {.name = "letter_between_blanks", .text = " a ", .blank = false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsBlankText(row.text), row.blank) << row.name;
}

TEST(SpaceString, Cases)
{
    struct Row {
        int count;
        QString expected;
    };
    // Negative counts give the empty string, the same as zero.
    const Row rows[] = {{-5, ""}, {-1, ""}, {0, ""}, {1, " "}, {4, "    "}};
    for (const Row& row : rows)
        EXPECT_EQ(SpaceString(row.count), row.expected) << row.count;
}

TEST(OpenDocumentParameters, Cases)
{
    // e stands for every empty argument, so each call below shows which of the eight positions are
    // empty.
    const QString e;
    // One letter, empty, two words, five empty: blanks stand in for empties.
    EXPECT_EQ(OpenDocumentParameters("a", e, "two words", e, e, e, e, e), R"("a" " " "two words" " " " " " " " " " ")");
    // Each of the eight empty arguments becomes a quoted blank, and the items are joined by single
    // spaces: 8 × 3 characters plus 7 separators = 31.
    const QString allEmpty = OpenDocumentParameters(e, e, e, e, e, e, e, e);
    EXPECT_EQ(allEmpty, R"(" " " " " " " " " " " " " " " ")");
    EXPECT_EQ(allEmpty.size(), 31);
    // Blank-only arguments collapse to one blank; other white space is kept.
    EXPECT_EQ(OpenDocumentParameters("   ", "\t", e, e, e, e, e, "last"),
              "\" \" \"\t\" \" \" \" \" \" \" \" \" \" \" \"last\"");
}

#ifdef Q_OS_WIN
// The shell's "open" of a program runs it with the parameter text: the
// stand-in program as the target records the eight quoted arguments.
TEST(OpenDocument, ShellOpensTheTargetWithTheEightQuotedArguments)
{
    recodex::testing::ensureApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString record = QDir::toNativeSeparators(dir.filePath("opened.txt"));
    OpenDocument(recodex::testing::standInProgram(), "record:" + record, "args", "two words", "", "", "", "", "");
    const QByteArray expected = "[two words]\n[ ]\n[ ]\n[ ]\n[ ]\n[ ]\n";
    QByteArray seen;
    QDeadlineTimer deadline(20000);
    // The shell start returns before the program writes, so the file is reread every 20 ms until
    // it matches or 20 s pass; a partial read just loops again.
    while (seen != expected && !deadline.hasExpired()) {
        QThread::msleep(20);
        QFile result(record);
        if (result.open(QIODevice::ReadOnly))
            seen = result.readAll();
    }
    EXPECT_EQ(seen, expected);
}
#else
// The desktop opener is found through PATH; a stand-in records its arguments.
TEST(OpenDocument, HandsTheTargetToTheDesktopOpener)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString record = dir.filePath("args");
    const QString opener = dir.filePath("xdg-open");
    {
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Writing to $0.tmp and then renaming it makes the record appear only once it is complete.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.tmp\"\n"
                     "mv \"$0.tmp\" \"" +
                     record.toUtf8() + "\"\n");
    }
    ASSERT_TRUE(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QByteArray oldPath = qgetenv("PATH");
    // The temporary folder goes first on PATH, so this script is found ahead of any installed
    // opener.
    qputenv("PATH", dir.path().toUtf8() + ":" + oldPath);
    // Blanks, $HOME, ';' and '&' must reach the opener as one unexpanded argument.
    OpenDocument("https://example.org/a b?x=1&y=$HOME;", "", "", "", "", "", "", "", "");
    qputenv("PATH", oldPath);

    QDeadlineTimer deadline(10000);
    // The file's existence is enough to proceed, since the rename only publishes a finished
    // record.
    while (!QFile::exists(record) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile result(record);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly)) << "the opener was not started";
    EXPECT_EQ(result.readAll(), "[https://example.org/a b?x=1&y=$HOME;]\n");
}
#endif

} // namespace
