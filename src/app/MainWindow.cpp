/*
 * Builds the fixed-size main window, forwards its buttons to the converter, and serves as the
 * converter's view. The constructor fills each missing MainWindowServices entry with a real
 * dialog, message box or shell call. It then gives the converter the program directory and the
 * auto guard, lays out the controls and runs FormCreate, which shows the converter's database
 * name. Each step button becomes a converter_.click call, and the converter reports back through
 * appendLog, the two progress bars, the cursor methods and the message boxes. One flag keeps the
 * application-wide wait cursor's set and restore calls paired.
 */
#include "app/MainWindow.h"

#include "app/WindowParts.h"
#include "common/ProgramDirectory.h"
#include "pipeline/BuildConfig.h"
#include "process/RunAndWait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMessageBox>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace recodex {

namespace {

const QString kCaption = QStringLiteral("Kelvora systems - Recodex");
const QString kBoxTitle = QStringLiteral("Recodex");
const QString kFontFamily = QStringLiteral("Tahoma");
// A metric-compatible Tahoma (Debian's fonts-wine), for systems without one.
const QString kFallbackFontFile = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");

// Where Windows puts the window's controls at 96 dots per inch; Qt scales these
// device-independent pixels with the monitor.
constexpr int kClientWidth = 360;
constexpr int kClientHeight = 571;

// The default openDialog service is a modal dialog that accepts only existing files matching
// openDialogFilter. A preset name selects its folder and file, so the dialog reopens beside the
// current database; an empty name leaves the dialog's own starting folder. Cancel, or an accept
// with no selection, gives nothing, and the caller then keeps its current database.
std::optional<QString> runOpenDialog(QWidget* parent, const QString& fileName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(MainWindow::openDialogFilter());
    if (!fileName.isEmpty()) {
        const QFileInfo file(fileName);
        dialog.setDirectory(file.absolutePath());
        dialog.selectFile(file.fileName());
    }
    // Testing selectedFiles for emptiness first means constFirst is never called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

// QFontInfo reports the family that was actually matched, not the one requested. A
// case-insensitive match therefore means Tahoma is installed and no file is loaded.
void ensureWindowFont()
{
    QFont probe(kFontFamily);
    if (QFontInfo(probe).family().compare(kFontFamily, Qt::CaseInsensitive) == 0)
        return;
    // Missing file: the toolkit's substitute font is used, nothing else breaks.
    QFontDatabase::addApplicationFont(kFallbackFontFile);
}

// Takes the services by value and fills only the empty entries, so a test can replace one dialog
// and keep the real ones for the rest. It runs in the member initialiser list, before converter_
// exists, which is why it is static.
MainWindowServices MainWindow::withDefaults(MainWindowServices services)
{
    if (services.programDir.isEmpty())
        services.programDir = programDirectory();
    if (!services.openDialog)
        services.openDialog = runOpenDialog;
    if (!services.messageBox)
        services.messageBox = [](QWidget* parent, const QString& text) {
            // A box with no icon and a single OK button, titled kBoxTitle; exec blocks until the
            // user dismisses it.
            QMessageBox box(QMessageBox::NoIcon, kBoxTitle, text, QMessageBox::Ok, parent);
            box.exec();
        };
    if (!services.errorBox)
        services.errorBox = [](QWidget* parent, const QString& text) {
            QMessageBox::critical(parent, kBoxTitle, text);
        };
    if (!services.openDocument)
        services.openDocument = [](const QString& target, const QStringList& a) {
            // QStringList::value returns an empty string past the end of the list. A list shorter
            // than eight entries still supplies all eight arguments, and the missing ones are
            // empty.
            OpenDocument(target, a.value(0), a.value(1), a.value(2), a.value(3), a.value(4), a.value(5), a.value(6),
                         a.value(7));
        };
    if (!services.openAddress)
        services.openAddress = [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); };
    return services;
}

// Members initialise in declaration order, so services_ is filled in before converter_ reads
// services_.programDir. The guard is attached before FormCreate so that the converter's start-up
// already has it.
MainWindow::MainWindow(MainWindowServices services, QWidget* parent)
    : QWidget(parent), services_(withDefaults(std::move(services))), converter_(*this, services_.programDir)
{
    converter_.setAutoGuard(&autoGuard_);
    buildControls();
    FormCreate();
}

// Restores the override cursor only if this window pushed one and never popped it. This keeps Qt's
// override stack balanced when the window is destroyed in the middle of a busy step.
MainWindow::~MainWindow()
{
    if (applicationCursorBusy_)
        QGuiApplication::restoreOverrideCursor();
}

QString MainWindow::openDialogFilter() { return QStringLiteral("firebird (*.fdb)"); }

// The geometry is absolute within the 360 by 571 client area. The panel takes the top 157 pixels
// and the two bars take 20 each, at 157 and 177. The log fills the remaining 571 - 197 = 374
// pixels.
void MainWindow::buildControls()
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(kCaption);
    // Fixed single border: no resizing, no maximising.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // A fixed size keeps the absolute positions below valid, since nothing is laid out again on
    // resize.
    setFixedSize(kClientWidth, kClientHeight);

    // The fallback font has to be registered before windowFont is built; otherwise the family
    // would resolve to a substitute.
    ensureWindowFont();
    QFont windowFont(kFontFamily);
    windowFont.setPixelSize(11); // 8 points at 96 dots per inch
    setFont(windowFont);

    controlPanel = new QFrame(this);
    controlPanel->setObjectName(QStringLiteral("Panel1"));
    controlPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    controlPanel->setGeometry(0, 0, kClientWidth, 157);

    databaseFileField = new QLineEdit(controlPanel);
    databaseFileField->setObjectName(QStringLiteral("db_name"));
    databaseFileField->setReadOnly(true);
    databaseFileField->setGeometry(8, 8, 317, 21);

    selectDatabaseButton = new QPushButton(QStringLiteral("..."), controlPanel);
    selectDatabaseButton->setObjectName(QStringLiteral("select_db"));
    selectDatabaseButton->setGeometry(330, 8, 21, 21);
    connect(selectDatabaseButton, &QPushButton::clicked, this, [this] { select_dbClick(); });

    // All six step buttons share one style object. QWidget::setStyle does not take ownership, so
    // the window is made the parent and deletes the style with itself.
    auto* captionStyle = new TTrailingBlanksStyle;
    captionStyle->setParent(this);
    // Each button is a 131 by 21 child of the panel, captioned with its step's stepInfo caption;
    // only the position changes per call.
    auto makeStepButton = [&](Step step, const char* name, int left, int top) {
        auto* button = new QPushButton(QString::fromUtf8(TConverter::stepInfo(step).caption), controlPanel);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(left, top, 131, 21);
        button->setStyle(captionStyle);
        return button;
    };
    preConvertButton = makeStepButton(Step::PreConvert, "pre_convert", 8, 32);
    backupButton = makeStepButton(Step::Backup, "backup_btn", 8, 56);
    utf8Button = makeStepButton(Step::Utf8, "utf8_btn", 8, 80);
    cleanButton = makeStepButton(Step::Clean, "clean_btn", 8, 104);
    restoreButton = makeStepButton(Step::Restore, "restore_btn", 8, 128);
    // The Auto button stands in the right-hand column on the Restore row (top 128).
    autoButton = makeStepButton(Step::Auto, "all_btn", 220, 128);
    connect(preConvertButton, &QPushButton::clicked, this, [this] { pre_convertClick(); });
    connect(backupButton, &QPushButton::clicked, this, [this] { backup_btnClick(); });
    connect(utf8Button, &QPushButton::clicked, this, [this] { utf8_btnClick(); });
    connect(cleanButton, &QPushButton::clicked, this, [this] { clean_btnClick(); });
    connect(restoreButton, &QPushButton::clicked, this, [this] { restore_btnClick(); });
    connect(autoButton, &QPushButton::clicked, this, [this] { all_btnClick(); });

    removeNullBox = new QCheckBox(QStringLiteral("remove null"), controlPanel);
    removeNullBox->setObjectName(QStringLiteral("remove_null"));
    removeNullBox->setGeometry(144, 60, 97, 17);
    // Starts ticked; removeNullTicked passes this state on to the converter.
    removeNullBox->setChecked(true);

    donationLink = new THyperLink(QStringLiteral("If you like the software, \nplease consider a donation"),
                                  QString::fromUtf8(build::kDonationAddress), controlPanel);
    donationLink->setObjectName(QStringLiteral("hyperlink1"));
    donationLink->setGeometry(152, 36, 128, 26);
    // Sized to its text like a label that sizes itself: where the font is a
    // pixel wider than Windows' Tahoma the last letter would be cut off.
    donationLink->resize(std::max(donationLink->width(), donationLink->sizeHint().width()), donationLink->height());
    connect(donationLink, &THyperLink::clicked, this,
            [this](const QString& address) { services_.openAddress(address); });

    makerLogo = new TLogo(controlPanel);
    makerLogo->setObjectName(QStringLiteral("Image1"));
    makerLogo->setGeometry(294, 32, 57, 33);
    makerLogo->setToolTip(QString::fromUtf8(build::kMakerSite));
    connect(makerLogo, &TLogo::clicked, this, [this] { Image1Click(); });

    stepProgressBar = new QProgressBar(this);
    stepProgressBar->setObjectName(QStringLiteral("ProgressBar2"));
    stepProgressBar->setGeometry(0, 157, kClientWidth, 20);
    // QProgressBar ignores a value outside 0..5, so a setStepProgress call beyond the range leaves
    // the bar where it was.
    stepProgressBar->setRange(0, 5);
    stepProgressBar->setValue(0);
    stepProgressBar->setTextVisible(false);

    restoreProgressBar = new QProgressBar(this);
    restoreProgressBar->setObjectName(QStringLiteral("ProgressBar1"));
    restoreProgressBar->setGeometry(0, 177, kClientWidth, 20);
    // With range 0..100, the %p% format shows the value as a percentage centred on the bar.
    restoreProgressBar->setRange(0, 100);
    restoreProgressBar->setValue(0);
    restoreProgressBar->setTextVisible(true);
    restoreProgressBar->setFormat(QStringLiteral("%p%"));
    restoreProgressBar->setAlignment(Qt::AlignCenter);

    logView = new QPlainTextEdit(this);
    logView->setObjectName(QStringLiteral("memosql"));
    logView->setGeometry(0, 197, kClientWidth, kClientHeight - 197);
    // With wrapping at the widget's width and no horizontal bar, long database messages break onto
    // new lines instead of scrolling sideways.
    logView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    logView->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    // Tab order of the design; the log follows the controls of the panel.
    QWidget* order[] = {databaseFileField, selectDatabaseButton, preConvertButton, backupButton, removeNullBox,
                        utf8Button,        cleanButton,          restoreButton,    autoButton,   logView};
    // Starting at 1, each widget is linked to the one before it, which chains all ten widgets in
    // array order.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Maps each Step to its button. The trailing nullptr is reached only for a value outside the six
// listed cases.
QPushButton* MainWindow::stepButton(Step step) const
{
    switch (step) {
    case Step::PreConvert: return preConvertButton;
    case Step::Backup: return backupButton;
    case Step::Utf8: return utf8Button;
    case Step::Clean: return cleanButton;
    case Step::Restore: return restoreButton;
    case Step::Auto: return autoButton;
    }
    return nullptr;
}

void MainWindow::FormCreate()
{
    converter_.FormCreate();
    databaseFileField->setText(converter_.databaseName());
}

void MainWindow::FormClose() { converter_.FormClose(); }

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The close is never refused, also when the path could not be saved.
    FormClose();
    event->accept();
}

// The dialog starts at the source connection's database file. After a pick, the field shows
// converter_.databaseName rather than the raw pick, so it displays whatever databasePicked kept.
void MainWindow::select_dbClick()
{
    const std::optional<QString> picked = services_.openDialog(this, converter_.sourceConnection().Database());
    if (!picked)
        return;
    converter_.databasePicked(*picked);
    databaseFileField->setText(converter_.databaseName());
}

void MainWindow::Image1Click()
{
    // Passes eight empty arguments after the target, because the default openDocument service
    // reads eight.
    services_.openDocument(QString::fromUtf8(build::kMakerSite), QStringList(8, QString()));
}

void MainWindow::pre_convertClick() { converter_.click(Step::PreConvert); }
void MainWindow::backup_btnClick() { converter_.click(Step::Backup); }
void MainWindow::utf8_btnClick() { converter_.click(Step::Utf8); }
void MainWindow::clean_btnClick() { converter_.click(Step::Clean); }
void MainWindow::restore_btnClick() { converter_.click(Step::Restore); }
void MainWindow::all_btnClick() { converter_.click(Step::Auto); }

void MainWindow::appendLog(const QString& line)
{
    // Database messages join their status texts with CR; the log shows each
    // on a line of its own.
    QString text = line;
    // CRLF has to be replaced before lone CR. For "a\r\nb" the result is "a\nb"; in the opposite
    // order the CR would become its own newline and give "a\n\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    logView->appendPlainText(text);
}

void MainWindow::setStepProgress(int step) { stepProgressBar->setValue(step); }

void MainWindow::setRestoreProgress(int percent) { restoreProgressBar->setValue(percent); }

void MainWindow::setBusyCursor(CursorScope scope, bool busy)
{
    // Window scope changes only this widget's cursor and needs no bookkeeping.
    if (scope == CursorScope::Window) {
        if (busy)
            setCursor(Qt::WaitCursor);
        else
            unsetCursor();
        return;
    }
    // Qt's override cursors form a stack that needs one restore per set, so repeated calls with
    // the same state are dropped. For example, two busy calls followed by one idle call leave no
    // override behind.
    if (busy == applicationCursorBusy_)
        return;
    applicationCursorBusy_ = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void MainWindow::showMessage(const QString& text) { services_.messageBox(this, text); }

void MainWindow::showError(const QString& text) { services_.errorBox(this, text); }

// Runs queued events so the window keeps repainting during a long step that the converter runs on
// this thread.
void MainWindow::processPendingEvents() { QCoreApplication::processEvents(); }

bool MainWindow::removeNullTicked() const { return removeNullBox->isChecked(); }

} // namespace recodex
