// The main window against its design: geometry, captions, tab order and the
// initial states; start-up with and without fb/main.fdb; the file dialog
// (cancelled and picked); the logo, the hyperlink and the step buttons.
// Everything that would leave the process (dialogs, message boxes, the shell)
// is recorded through MainWindowServices.
#include "app/MainWindow.h"
#include "app/WindowParts.h"
#include "pipeline/BuildConfig.h"
#include "support/ProgramDirFixture.h"
#include "support/FbTestDatabase.h"
#include "support/Wine.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QKeySequence>
#include <QTest>
#include <QTimer>

#include <memory>

namespace recodex {
namespace {

using testing::CurrentDirGuard;
using testing::ProgramDirFixture;
using testing::separatorLine;

// Creates the QApplication that every widget test needs, but only when no application object
// exists yet, so later SetUp calls reuse the first one. argc and argv are static because
// QApplication keeps references to them for its whole life, so they must outlive this call.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "window_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QApplication(argc, argv);
}

// Collects what the services record instead of showing dialogs or starting the shell. messages and
// errors keep their texts in order, opened gets every document target and address, dialogPresets
// gets the file name each open dialog was preset with, and documentArguments holds the arguments
// of the last openDocument call. dialogAnswer is what every open dialog returns, and an empty
// optional acts as Cancel.
struct Recorded {
    QStringList messages, errors, opened;
    std::optional<QString> dialogAnswer;
    QStringList dialogPresets;
    QStringList documentArguments;
};

// The window's own behaviour: its start-up may fail to connect fb/main.fdb
// (it shows the error box, recorded here), so these cases need no engine and
// run on Windows too.
class WindowTest : public ::testing::Test {
protected:
    // Each test gets a fresh program directory from the fixture. When a client library is
    // installed, addClientLibrary puts it in that directory and returns an empty string on
    // success, or an error text that fails the test.
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(program.dir().isValid());
        if (ProgramDirFixture::clientLibraryInstalled()) {
            const QString library = program.addClientLibrary();
            ASSERT_TRUE(library.isEmpty()) << library.toStdString();
        }
    }
    // Fails the test when main.fdb cannot be made: call it through
    // ASSERT_NO_FATAL_FAILURE.
    void addMainDatabase()
    {
        const QString error = program.addMainDatabase();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    // Every callback captures this and writes into rec, so a test reads afterwards what the window
    // asked for. openDialog notes its preset file name and answers with rec.dialogAnswer, which
    // must be set before the click. openDocument and openAddress both append to rec.opened, so a
    // test sees one list whichever route the window took.
    MainWindowServices services()
    {
        MainWindowServices s;
        s.programDir = program.cur();
        s.openDialog = [this](QWidget*, const QString& fileName) {
            rec.dialogPresets << fileName;
            return rec.dialogAnswer;
        };
        s.messageBox = [this](QWidget*, const QString& text) { rec.messages << text; };
        s.errorBox = [this](QWidget*, const QString& text) { rec.errors << text; };
        s.openDocument = [this](const QString& target, const QStringList& arguments) {
            rec.opened << target;
            rec.documentArguments = arguments;
        };
        s.openAddress = [this](const QString& address) { rec.opened << address; };
        return s;
    }
    // Each call builds a new window with fresh services, and the window runs its start-up then.
    // Settings and main.fdb must therefore be in place before this call, which is why the tests
    // write them first.
    std::unique_ptr<MainWindow> makeForm() { return std::make_unique<MainWindow>(services()); }

    // The temporary program directory: the settings file, the client library and main.fdb are
    // placed here.
    ProgramDirFixture program;
    Recorded rec;
};

// Cases that connect databases: they need the installed Firebird.
class WindowEngineTest : public WindowTest {
protected:
    // Skips before the base SetUp, so no directory or library is prepared when the engine is
    // absent. engineMissing returns the reason as text, and an empty string when the engine is
    // present.
    void SetUp() override
    {
        if (const QString missing = ProgramDirFixture::engineMissing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        WindowTest::SetUp();
    }
};

// Position, caption and tab order of every control, as the design fixes them.
struct ControlRow {
    const char* name;
    const char* className;
    QRect geometry;
    const char* caption; // nullptr: no caption to check
    int tabOrder;        // -1: not in the tab order of the panel
};

// Tab orders 0 to 8 are the positions in the chain walked from db_name, and rows with -1 are only
// checked to be absent from those first nine places. Captions are compared as whole strings, so
// their trailing spaces count, and clean_btn's "&&" is the text as set.
const ControlRow kControls[] = {
    {"db_name", "QLineEdit", {8, 8, 317, 21}, "", 0},
    {"select_db", "QPushButton", {330, 8, 21, 21}, "...", 1},
    {"pre_convert", "QPushButton", {8, 32, 131, 21}, "1. pre convert              ", 2},
    {"backup_btn", "QPushButton", {8, 56, 131, 21}, "2. backup data to text ", 3},
    {"remove_null", "QCheckBox", {144, 60, 97, 17}, "remove null", 4},
    {"utf8_btn", "QPushButton", {8, 80, 131, 21}, "3. convert fields to utf8", 5},
    {"clean_btn", "QPushButton", {8, 104, 131, 21}, "4. clean && convert        ", 6},
    {"restore_btn", "QPushButton", {8, 128, 131, 21}, "5. restore data             ", 7},
    {"all_btn", "QPushButton", {220, 128, 131, 21}, "auto", 8},
    {"hyperlink1",
     "recodex::THyperLink",
     {152, 36, 128, 26},
     "If you like the software, \nplease consider a donation",
     -1},
    {"Image1", "recodex::TLogo", {294, 32, 57, 33}, nullptr, -1},
    {"Panel1", "QFrame", {0, 0, 360, 157}, nullptr, -1},
    {"ProgressBar2", "QProgressBar", {0, 157, 360, 20}, nullptr, -1},
    {"ProgressBar1", "QProgressBar", {0, 177, 360, 20}, nullptr, -1},
    {"memosql", "QPlainTextEdit", {0, 197, 360, 374}, nullptr, -1},
};

// Returns the text of a button, label or line edit, and an empty string for any other kind of
// widget, so a caption check on any other class compares against empty text.
QString captionOf(QWidget* w)
{
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    return {};
}

TEST_F(WindowTest, ControlsStandWhereTheDesignPutsThemWithTheirCaptionsAndTabOrder)
{
    // Walks the focus chain from db_name until it comes round to db_name again. Only widgets that
    // accept Tab and are both visible within the form and enabled are counted, so a control's
    // index in tabChain is the number of Tab presses needed from db_name.
    auto form = makeForm();
    // The tab chain as the keyboard walks it from db_name.
    QList<QWidget*> tabChain;
    QWidget* w = form->databaseFileField;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(form.get()) && w->isEnabled())
            tabChain << w;
        w = w->nextInFocusChain();
    } while (w != form->databaseFileField);

    for (const ControlRow& row : kControls) {
        SCOPED_TRACE(row.name);
        auto* control = form->findChild<QWidget*>(row.name);
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), row.className);
        // Maps the control's origin into the form's coordinates, so controls nested inside Panel1
        // compare with the design's window-relative rectangles. For example, select_db must stand
        // at (330, 8) within the form, wherever the panel itself lies.
        const QRect actual(control->mapTo(form.get(), QPoint(0, 0)), control->size());
        if (control == form->donationLink) {
            // Sized to its text: at least the designed width (and not into
            // the logo, HyperlinkEndsBeforeTheLogo).
            EXPECT_EQ(actual.topLeft(), row.geometry.topLeft());
            EXPECT_EQ(actual.height(), row.geometry.height());
            EXPECT_GE(actual.width(), row.geometry.width());
            EXPECT_GE(actual.width(), form->donationLink->sizeHint().width());
        } else {
            EXPECT_EQ(actual, row.geometry);
        }
        if (row.caption) {
            EXPECT_EQ(captionOf(control), QString::fromUtf8(row.caption));
        }
        if (row.tabOrder >= 0) {
            EXPECT_EQ(tabChain.indexOf(control), row.tabOrder);
        } else {
            // Looks only at the first nine entries, the places 0 to 8 that the design assigns, so
            // a control outside the tab order fails only if it takes one of those places.
            EXPECT_FALSE(tabChain.mid(0, 9).contains(control));
        }
    }
}

// Sized to its text in Tahoma, the hyperlink still ends before the logo.
TEST_F(WindowTest, HyperlinkEndsBeforeTheLogo)
{
    if (testing::runningUnderWine())
        GTEST_SKIP() << "Wine's Tahoma is wider than Windows' (the hyperlink's second line takes 143 pixels "
                        "against about 128): the check needs Windows' own font metrics";
    auto form = makeForm();
    // right() is the link's last pixel column, which is x plus width minus 1, so a strict
    // less-than means the two do not overlap.
    EXPECT_LT(form->donationLink->geometry().right(), form->makerLogo->x());
}

TEST_F(WindowTest, WindowAndControlsStartInTheDesignedState)
{
    auto form = makeForm();
    EXPECT_EQ(form->windowTitle(), "Kelvora systems - Recodex");
    EXPECT_EQ(form->size(), QSize(360, 571));
    // Equal minimum and maximum sizes leave the window no room to be resized.
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "fixed border";
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    // pixelSize() is -1 for a font set in points, so this also requires the font to be set in
    // pixels.
    EXPECT_EQ(form->font().pixelSize(), 11);

    EXPECT_TRUE(form->databaseFileField->isReadOnly());
    EXPECT_TRUE(form->removeNullBox->isChecked());
    EXPECT_EQ(form->stepProgressBar->maximum(), 5);
    EXPECT_EQ(form->stepProgressBar->value(), 0);
    EXPECT_FALSE(form->stepProgressBar->isTextVisible());
    EXPECT_EQ(form->restoreProgressBar->maximum(), 100);
    EXPECT_EQ(form->restoreProgressBar->value(), 0);
    EXPECT_TRUE(form->restoreProgressBar->isTextVisible());
    // At value 0 of a maximum of 100, the visible text must read "0%".
    EXPECT_EQ(form->restoreProgressBar->text(), "0%");
    EXPECT_FALSE(form->logView->isReadOnly());
    EXPECT_EQ(form->logView->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(form->donationLink->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(form->donationLink->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(form->makerLogo->cursor().shape(), Qt::PointingHandCursor);
    // "&&" shows one ampersand: no caption of a step button marks a mnemonic.
    for (const StepInfo& info : TConverter::steps())
        EXPECT_TRUE(QKeySequence::mnemonic(form->stepButton(info.step)->text()).isEmpty()) << info.name;
}

TEST_F(WindowTest, FontIsTahomaOrItsMetricCompatibleFallback)
{
    auto form = makeForm();
    // QFontInfo reports the family actually resolved, not the one requested. The test skips only
    // when the resolved family is not Tahoma and the fallback font file is missing as well.
    const QString family = QFontInfo(form->font()).family();
    if (family != "Tahoma" && !QFileInfo::exists("/usr/share/wine/fonts/tahoma.ttf"))
        GTEST_SKIP() << "neither Tahoma nor the fallback font file is installed";
    EXPECT_EQ(family, "Tahoma");
}

TEST_F(WindowTest, HyperlinkUnderlinesWhileHoveredAndOpensTheDonationPage)
{
    auto form = makeForm();
    form->show();
    // Sends the enter and leave events directly, so the hover underline is tested without moving a
    // real pointer.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(form->donationLink, &enter);
    EXPECT_TRUE(form->donationLink->font().underline());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(form->donationLink, &leave);
    EXPECT_FALSE(form->donationLink->font().underline());

    QTest::mouseClick(form->donationLink, Qt::LeftButton);
    EXPECT_EQ(rec.opened, QStringList({QString::fromUtf8(build::kDonationAddress)}));
}

TEST_F(WindowTest, LogoOpensTheMakersSiteWithEightEmptyArgumentsAndChangesNothingElse)
{
    auto form = makeForm();
    form->show();
    const QString logBefore = form->logView->toPlainText();
    QTest::mouseClick(form->makerLogo, Qt::LeftButton);
    EXPECT_EQ(rec.opened, QStringList({QString::fromUtf8(build::kMakerSite)}));
    // Besides the address, the logo must hand openDocument exactly eight empty arguments, and the
    // log must stay as it was.
    EXPECT_EQ(rec.documentArguments, QStringList(8, QString()));
    EXPECT_EQ(form->logView->toPlainText(), logBefore);
}

TEST_F(WindowEngineTest, StartWithMainDatabaseLogsTheConnectLine)
{
    ASSERT_NO_FATAL_FAILURE(addMainDatabase());
    // The window reads the path from the [DB] section at start-up. With a successful connect, the
    // log shows the path, the character set and "connected" between two separator lines.
    program.writeSettings("[DB]\r\npath=/data/old.fdb\r\n");
    auto form = makeForm();
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.errors.join('\n').toStdString();
    EXPECT_EQ(form->databaseFileField->text(), "/data/old.fdb");
    EXPECT_EQ(form->logView->toPlainText(),
              QStringList({separatorLine(), "/data/old.fdb ISO8859_1  connected", separatorLine()}).join('\n'));
}

TEST_F(WindowEngineTest, StartWithoutMainDatabaseShowsTheErrorBoxAndTheWindowAllTheSame)
{
    // No main.fdb is added, so the start-up connect fails. Exactly one error box must name
    // main.fdb, and the window must still show.
    program.writeSettings("[DB]\r\npath=/data/old.fdb\r\n");
    auto form = makeForm();
    ASSERT_EQ(rec.errors.size(), 1);
    EXPECT_TRUE(rec.errors[0].contains("main.fdb")) << rec.errors[0].toStdString();
    // The log shows each status text of the error on a line of its own.
    QString shown = rec.errors[0];
    // The error separates its status texts with CR, while the log shows each on its own line, so
    // CR becomes LF for the comparison.
    shown.replace('\r', '\n');
    EXPECT_EQ(form->logView->toPlainText(), QStringList({separatorLine(), shown, separatorLine()}).join('\n'));
    EXPECT_EQ(form->databaseFileField->text(), "/data/old.fdb");
    form->show();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->converter().fbFolderConnection().Connected());
}

TEST_F(WindowEngineTest, CancelledDialogChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(addMainDatabase());
    // The settings start with a UTF-8 byte order mark. After a cancelled dialog, closing the
    // window must leave every byte of the file unchanged, the mark included.
    program.writeSettings("\xEF\xBB\xBF[DB]\r\npath=/data/old.fdb\r\n");
    CurrentDirGuard cwd;
    const QString dirBefore = QDir::currentPath();
    auto form = makeForm();
    const QByteArray settingsBefore = program.settingsBytes();
    // An empty answer is how the recorded dialog cancels.
    rec.dialogAnswer.reset();
    form->selectDatabaseButton->click();
    EXPECT_EQ(rec.dialogPresets, QStringList({"/data/old.fdb"}));
    EXPECT_EQ(form->databaseFileField->text(), "/data/old.fdb");
    EXPECT_EQ(form->converter().sourceConnection().Database(), "/data/old.fdb");
    EXPECT_EQ(QDir::currentPath(), dirBefore);
    form->close();
    EXPECT_EQ(program.settingsBytes(), settingsBefore);
}

TEST_F(WindowEngineTest, TheRealDialogFiltersFirebirdFilesStartsAtTheCurrentPathAndCancels)
{
    ASSERT_NO_FATAL_FAILURE(addMainDatabase());
    const QString existing = program.cur() + "old.fdb";
    ASSERT_TRUE(ProgramDirFixture::createDatabase(existing).isEmpty());
    program.writeSettings("[DB]\r\npath=" + existing.toUtf8() + "\r\n");
    MainWindowServices s = services();
    s.openDialog = nullptr; // the real QFileDialog
    MainWindow form(s);
    QStringList filters, selected;
    // A zero-delay timer fires inside the modal dialog's own event loop, because select_dbClick
    // blocks while the dialog is open. It reads the filters and the preset selection, then rejects
    // the dialog. If no file dialog is active, it does nothing, and the filter and selection
    // checks then fail.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        filters = dialog->nameFilters();
        selected = dialog->selectedFiles();
        dialog->reject();
    });
    form.select_dbClick();
    EXPECT_EQ(filters, QStringList({"firebird (*.fdb)"}));
    // The real dialog must open with the configured existing file selected.
    EXPECT_EQ(selected, QStringList({existing}));
    EXPECT_EQ(form.databaseFileField->text(), existing);
}

TEST_F(WindowEngineTest, PickedPathSurvivesCloseAndRestart)
{
    ASSERT_NO_FATAL_FAILURE(addMainDatabase());
    CurrentDirGuard cwd;
    QDir(program.cur()).mkpath("picked");
    // Places the picked file in a subdirectory so that the change of the current directory to the
    // file's folder can be seen.
    rec.dialogAnswer = program.cur() + "picked/source.fdb";
    {
        auto form = makeForm();
        form->selectDatabaseButton->click();
        EXPECT_EQ(form->databaseFileField->text(), *rec.dialogAnswer);
        EXPECT_EQ(form->converter().sourceConnection().Database(), *rec.dialogAnswer);
        // Comparing canonical paths keeps symbolic links in the temporary directory from making
        // equal folders look different.
        EXPECT_EQ(QFileInfo(QDir::currentPath()).canonicalFilePath(),
                  QFileInfo(program.cur() + "picked").canonicalFilePath());
        form->close();
    }
    // A new window reads the picked path back from the settings that closing the first window
    // wrote.
    auto again = makeForm();
    EXPECT_EQ(again->databaseFileField->text(), *rec.dialogAnswer);
    EXPECT_EQ(again->converter().sourceConnection().Database(), *rec.dialogAnswer);
}

// Steps 2 and 5 through their buttons: the restore bar follows the script
// statement by statement and keeps its last percentage afterwards.
TEST_F(WindowEngineTest, RestoreBarFollowsTheScriptAndKeepsItsLastPercentage)
{
    addMainDatabase();
    testing::TestDatabase db(QStringLiteral("ISO8859_1"), QStringLiteral("shop"));
    RECODEX_REQUIRE_DATABASE(db);
    QStringList statements{"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))"};
    // Twenty inserted rows give 22 progress reports on restore: the DELETE line, twenty rows and
    // the end marker.
    for (int i = 1; i <= 20; ++i)
        statements << QString("INSERT INTO T VALUES (%1, 'Müller %1')").arg(i);
    db.execute(statements);
    program.writeSettings(
        "[DB]\r\nusername=SYSDBA\r\npassword=masterkey\r\nlibrary=" + testing::clientLibraryPath().toUtf8() + "\r\n");
    CurrentDirGuard currentDir;
    rec.dialogAnswer = db.path();
    auto form = makeForm();
    form->selectDatabaseButton->click();
    QList<int> bar;
    // Connected before the backup click, so every value the restore bar takes is recorded.
    QObject::connect(form->restoreProgressBar, &QProgressBar::valueChanged, [&bar](int value) { bar << value; });

    form->backupButton->click();
    form->restoreButton->click();
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.errors.join('\n').toStdString();
    ASSERT_EQ(bar.size(), 22) << "one report per statement: the DELETE line, the rows and the end marker";
    // Each recorded value must be strictly larger than the one before it, so the bar never repeats
    // or goes back.
    for (qsizetype i = 1; i < bar.size(); ++i)
        EXPECT_GT(bar[i], bar[i - 1]);
    // The end marker is the script's last text: after it the whole script is read.
    EXPECT_EQ(form->restoreProgressBar->value(), 100);
    // After both steps, the step bar stands at 5, its maximum.
    EXPECT_EQ(form->stepProgressBar->value(), 5);
    EXPECT_TRUE(form->logView->toPlainText().contains("\nbackup succeed!\n"));
    EXPECT_TRUE(form->logView->toPlainText().contains("\nrestore succeed!\n"));
    auto check = db.connection();
    check->Connect();
    EXPECT_EQ(testing::column(*check, "SELECT NAME FROM T WHERE ID = 20"), QStringList{"Müller 20"});
    check->Disconnect();
}

// Turns both scopes busy twice over. Each setOverrideCursor call pushes onto Qt's override stack,
// so the window must not push again while already busy, or one reset would not bring back a null
// override cursor.
TEST_F(WindowTest, BusyCursorsDoNotStackSoOneResetRestoresThem)
{
    auto form = makeForm();
    for (int i = 0; i < 2; ++i) {
        form->setBusyCursor(CursorScope::Window, true);
        form->setBusyCursor(CursorScope::Application, true);
    }
    EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    form->setBusyCursor(CursorScope::Application, false);
    // The window's own busy cursor is separate, so it must still show after the application scope
    // is reset.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor) << "the window's cursor is separate";
    form->setBusyCursor(CursorScope::Window, false);
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(WindowTest, ClosingWhileTheApplicationCursorIsBusyLeavesNoOverrideBehind)
{
    {
        // The window is destroyed while the application scope is busy. Its destruction must leave
        // no override cursor behind.
        auto form = makeForm();
        form->setBusyCursor(CursorScope::Application, true);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Closing the window while a tool of step 1 runs: the step waits for that
// tool, starts no other, and stops saying so; the database stays in place.
TEST_F(WindowEngineTest, ClosingTheWindowWhileAToolRunsStopsTheStepAfterThatTool)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the stand-in tool is a POSIX shell script";
#endif
    addMainDatabase();
    CurrentDirGuard cwd;
    const QString database = program.cur() + "legacy.fdb";
    ASSERT_EQ(ProgramDirFixture::createDatabase(database, QStringLiteral("ISO8859_1")), QString());
    // The script appends its first argument to calls.log, creates the FIFO go, touches started,
    // then blocks reading the FIFO until the test writes to it, and touches ended last. Opening a
    // FIFO for reading blocks until some writer opens it.
    const QString gfix = program.cur() + "gfix";
    const QString calls = program.cur() + "calls.log";
    const QString ended = program.cur() + "validation.ended";
    // The tool runs until the test lets it go through a pipe, once the window
    // has been closed.
    const QString started = program.cur() + "validation.started";
    const QString go = program.cur() + "validation.go";
    QFile script(gfix);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QString("#!/bin/sh\necho \"$1\" >> '%1'\nmkfifo '%3'\ntouch '%4'\nread line < '%3'\ntouch '%2'\n")
                     .arg(calls, ended, go, started)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The settings point the step's gfix at the script, so its calls are the ones recorded.
    program.writeSettings("[DB]\r\ngfix=" + gfix.toUtf8() + "\r\n");

    auto form = makeForm();
    form->converter().databasePicked(database);
    form->show();
    QTimer whileTheToolRuns;
    // If started never appears within 60 seconds, the timer still closes the window and the
    // assertion that follows fails, so the test does not wait for ever.
    const QDeadlineTimer giveUp(60000);
    QObject::connect(&whileTheToolRuns, &QTimer::timeout, form.get(), [&] {
        if (!QFile::exists(started) && !giveUp.hasExpired())
            return;
        whileTheToolRuns.stop();
        form->close();
        ASSERT_TRUE(QFile::exists(started)) << "the tool did not start";
        QFile release(go);
        // Writing to the FIFO happens only after close, so the quit request reaches the step while
        // the tool is still blocked. Opening the FIFO for writing is also what lets the script's
        // read finish.
        ASSERT_TRUE(release.open(QIODevice::WriteOnly));
        release.write("go\n");
    });
    // The polling timer and the click both start only once QApplication::exec is running the event
    // loop.
    QTimer::singleShot(0, form.get(), [&] {
        whileTheToolRuns.start(10);
        form->preConvertButton->click();
    });
    QApplication::exec();

    EXPECT_TRUE(QFile::exists(ended)) << "the step did not wait for the running tool";
    QFile log(calls);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Only the one call with -v may appear, which shows that no further tool was started after the
    // close.
    EXPECT_EQ(log.readAll(), "-v\n") << "another tool was started";
    ASSERT_EQ(rec.errors.size(), 1);
    EXPECT_TRUE(rec.errors[0].contains("asked to quit")) << rec.errors[0].toStdString();
    EXPECT_FALSE(form->logView->toPlainText().contains("pre convert succeed!"));
    EXPECT_TRUE(QFileInfo(database).isFile());
    // The database must remain a file, and no copy with a trailing ~ may have been left beside it.
    EXPECT_FALSE(QFileInfo::exists(database + "~"));
}

} // namespace
} // namespace recodex
