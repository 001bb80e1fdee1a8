/*
 * Builds the fixed-size window and acts as the converter's view. The constructor fills each
 * missing TForm2Services entry with a real dialog or shell call, attaches the auto guard, lays out
 * the controls and runs FormCreate to show the converter's database name. Each step button becomes
 * a converter_.click call. The converter reports back through appendLog, ProgressBar2 and
 * ProgressBar1, the cursor methods and the message boxes. One flag keeps the application override
 * cursor's set and restore calls paired.
 */
#include "app/Unit2.h"

#include "app/WindowParts.h"
#include "common/ProgramDirectory.h"
#include "pipeline/BuildConfig.h"
#include "process/KelvoraTools.h"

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

// The default openDialog service accepts only existing files matching openDialogFilter. A preset
// name opens the dialog in that file's folder with the file selected. A cancel, or an accept with
// nothing selected, returns nothing.
std::optional<QString> runOpenDialog(QWidget* parent, const QString& fileName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(TForm2::openDialogFilter());
    if (!fileName.isEmpty()) {
        const QFileInfo file(fileName);
        dialog.setDirectory(file.absolutePath());
        dialog.selectFile(file.fileName());
    }
    // Checking for an empty selection first keeps constFirst from reading an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

// QFontInfo gives the family actually matched; an equal name, ignoring case, means Tahoma is
// installed and nothing is loaded.
void ensureWindowFont()
{
    QFont probe(kFontFamily);
    if (QFontInfo(probe).family().compare(kFontFamily, Qt::CaseInsensitive) == 0)
        return;
    // Missing file: the toolkit's substitute font is used, nothing else breaks.
    QFontDatabase::addApplicationFont(kFallbackFontFile);
}

// Static because it runs in the initialiser list before converter_ is built. Only the empty
// entries are filled, so a test can override one service and keep the rest.
TForm2Services TForm2::withDefaults(TForm2Services services)
{
    if (services.programDir.isEmpty())
        services.programDir = programDirectory();
    if (!services.openDialog)
        services.openDialog = runOpenDialog;
    if (!services.messageBox)
        services.messageBox = [](QWidget* parent, const QString& text) {
            // No icon, one OK button, title kBoxTitle; exec blocks until the box is closed.
            QMessageBox box(QMessageBox::NoIcon, kBoxTitle, text, QMessageBox::Ok, parent);
            box.exec();
        };
    if (!services.errorBox)
        services.errorBox = [](QWidget* parent, const QString& text) {
            QMessageBox::critical(parent, kBoxTitle, text);
        };
    if (!services.openDocument)
        services.openDocument = [](const QString& target, const QStringList& a) {
            // value() gives an empty string past the end of the list, so a shorter list still
            // fills all eight arguments.
            OpenDocument(target, a.value(0), a.value(1), a.value(2), a.value(3), a.value(4), a.value(5),
                         a.value(6), a.value(7));
        };
    if (!services.openAddress)
        services.openAddress = [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); };
    return services;
}

// Declaration order initialises services_ first, so the converter receives the filled-in
// programDir. setAutoGuard runs before FormCreate so the converter's start-up already sees the
// guard.
TForm2::TForm2(TForm2Services services, QWidget* parent)
    : QWidget(parent),
      services_(withDefaults(std::move(services))),
      converter_(*this, services_.programDir)
{
    converter_.setAutoGuard(&autoGuard_);
    buildControls();
    FormCreate();
}

// Pops the override cursor only if this window pushed it, keeping Qt's cursor stack balanced when
// the window closes during a busy step.
TForm2::~TForm2()
{
    if (applicationCursorBusy_)
        QGuiApplication::restoreOverrideCursor();
}

QString TForm2::openDialogFilter() { return QStringLiteral("firebird (*.fdb)"); }

// Absolute geometry within 360 by 571: the panel uses the top 157 pixels, and the bars sit at 157
// and 177, 20 pixels each. memosql fills the remaining 571 - 197 = 374 pixels.
void TForm2::buildControls()
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(kCaption);
    // Fixed single border: no resizing, no maximising.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);

    // The fallback font has to be registered before windowFont is built, or Tahoma would resolve
    // to a substitute.
    ensureWindowFont();
    QFont windowFont(kFontFamily);
    windowFont.setPixelSize(11); // 8 points at 96 dots per inch
    setFont(windowFont);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(0, 0, kClientWidth, 157);

    db_name = new QLineEdit(Panel1);
    db_name->setObjectName(QStringLiteral("db_name"));
    db_name->setReadOnly(true);
    db_name->setGeometry(8, 8, 317, 21);

    select_db = new QPushButton(QStringLiteral("..."), Panel1);
    select_db->setObjectName(QStringLiteral("select_db"));
    select_db->setGeometry(330, 8, 21, 21);
    connect(select_db, &QPushButton::clicked, this, [this] { select_dbClick(); });

    // One style object serves all six buttons. setStyle does not take ownership, so parenting it
    // to the window ties its lifetime to the window.
    auto* captionStyle = new TTrailingBlanksStyle;
    captionStyle->setParent(this);
    // Every step button is 131 by 21 on Panel1 and captioned from stepInfo; only the position
    // differs.
    auto makeStepButton = [&](Step step, const char* name, int left, int top) {
        auto* button = new QPushButton(QString::fromUtf8(TConverter::stepInfo(step).caption), Panel1);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(left, top, 131, 21);
        button->setStyle(captionStyle);
        return button;
    };
    pre_convert = makeStepButton(Step::PreConvert, "pre_convert", 8, 32);
    backup_btn = makeStepButton(Step::Backup, "backup_btn", 8, 56);
    utf8_btn = makeStepButton(Step::Utf8, "utf8_btn", 8, 80);
    clean_btn = makeStepButton(Step::Clean, "clean_btn", 8, 104);
    restore_btn = makeStepButton(Step::Restore, "restore_btn", 8, 128);
    all_btn = makeStepButton(Step::Auto, "all_btn", 220, 128);
    connect(pre_convert, &QPushButton::clicked, this, [this] { pre_convertClick(); });
    connect(backup_btn, &QPushButton::clicked, this, [this] { backup_btnClick(); });
    connect(utf8_btn, &QPushButton::clicked, this, [this] { utf8_btnClick(); });
    connect(clean_btn, &QPushButton::clicked, this, [this] { clean_btnClick(); });
    connect(restore_btn, &QPushButton::clicked, this, [this] { restore_btnClick(); });
    connect(all_btn, &QPushButton::clicked, this, [this] { all_btnClick(); });

    remove_null = new QCheckBox(QStringLiteral("remove null"), Panel1);
    remove_null->setObjectName(QStringLiteral("remove_null"));
    remove_null->setGeometry(144, 60, 97, 17);
    // Ticked at start; removeNullTicked hands this state to the converter.
    remove_null->setChecked(true);

    hyperlink1 = new THyperLink(QStringLiteral("If you like the software, \nplease consider a donation"),
                                QString::fromUtf8(build::kDonationAddress), Panel1);
    hyperlink1->setObjectName(QStringLiteral("hyperlink1"));
    hyperlink1->setGeometry(152, 36, 128, 26);
    // Sized to its text like a label that sizes itself: where the font is a
    // pixel wider than Windows' Tahoma the last letter would be cut off.
    hyperlink1->resize(std::max(hyperlink1->width(), hyperlink1->sizeHint().width()), hyperlink1->height());
    connect(hyperlink1, &THyperLink::clicked, this,
            [this](const QString& address) { services_.openAddress(address); });

    Image1 = new TLogo(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(294, 32, 57, 33);
    Image1->setToolTip(QString::fromUtf8(build::kMakerSite));
    connect(Image1, &TLogo::clicked, this, [this] { Image1Click(); });

    ProgressBar2 = new QProgressBar(this);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar2->setGeometry(0, 157, kClientWidth, 20);
    // Values outside 0..5 are ignored by QProgressBar and leave the bar unchanged.
    ProgressBar2->setRange(0, 5);
    ProgressBar2->setValue(0);
    ProgressBar2->setTextVisible(false);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(0, 177, kClientWidth, 20);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(true);
    // Shows the 0..100 value as a centred percentage.
    ProgressBar1->setFormat(QStringLiteral("%p%"));
    ProgressBar1->setAlignment(Qt::AlignCenter);

    memosql = new QPlainTextEdit(this);
    memosql->setObjectName(QStringLiteral("memosql"));
    memosql->setGeometry(0, 197, kClientWidth, kClientHeight - 197);
    memosql->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memosql->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Long messages wrap at the widget's width; there is never a horizontal scroll bar.
    memosql->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    // Tab order of the design; the log follows the controls of the panel.
    QWidget* order[] = {db_name, select_db, pre_convert, backup_btn, remove_null,
                        utf8_btn, clean_btn, restore_btn, all_btn, memosql};
    // Links each widget to the one before it, chaining all ten in array order.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// The final nullptr is reached only for a value outside the six listed steps.
QPushButton* TForm2::stepButton(Step step) const
{
    switch (step) {
    case Step::PreConvert: return pre_convert;
    case Step::Backup: return backup_btn;
    case Step::Utf8: return utf8_btn;
    case Step::Clean: return clean_btn;
    case Step::Restore: return restore_btn;
    case Step::Auto: return all_btn;
    }
    return nullptr;
}

void TForm2::FormCreate()
{
    converter_.FormCreate();
    db_name->setText(converter_.databaseName());
}

void TForm2::FormClose() { converter_.FormClose(); }

void TForm2::closeEvent(QCloseEvent* event)
{
    // The close is never refused, also when the path could not be saved.
    FormClose();
    event->accept();
}

void TForm2::select_dbClick()
{
    // Starts the dialog at db_old's database file. The field then shows databaseName, which is
    // what databasePicked kept, rather than the raw pick.
    const std::optional<QString> picked = services_.openDialog(this, converter_.db_old.Database());
    if (!picked)
        return;
    converter_.databasePicked(*picked);
    db_name->setText(converter_.databaseName());
}

void TForm2::Image1Click()
{
    // Eight empty arguments, the count the default openDocument service unpacks.
    services_.openDocument(QString::fromUtf8(build::kMakerSite), QStringList(8, QString()));
}

void TForm2::pre_convertClick() { converter_.click(Step::PreConvert); }
void TForm2::backup_btnClick() { converter_.click(Step::Backup); }
void TForm2::utf8_btnClick() { converter_.click(Step::Utf8); }
void TForm2::clean_btnClick() { converter_.click(Step::Clean); }
void TForm2::restore_btnClick() { converter_.click(Step::Restore); }
void TForm2::all_btnClick() { converter_.click(Step::Auto); }

void TForm2::appendLog(const QString& line)
{
    // Database messages join their status texts with CR; the log shows each
    // on a line of its own.
    QString text = line;
    // CRLF is replaced first: "a\r\nb" becomes "a\nb", whereas doing lone CR first would give
    // "a\n\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    memosql->appendPlainText(text);
}

void TForm2::setStepProgress(int step) { ProgressBar2->setValue(step); }

void TForm2::setRestoreProgress(int percent) { ProgressBar1->setValue(percent); }

void TForm2::setBusyCursor(CursorScope scope, bool busy)
{
    // Window scope sets or clears this widget's cursor and needs no count.
    if (scope == CursorScope::Window) {
        if (busy)
            setCursor(Qt::WaitCursor);
        else
            unsetCursor();
        return;
    }
    // Each setOverrideCursor needs exactly one restore, so repeated calls with the same state are
    // skipped. Busy, busy, idle therefore leaves no override behind.
    if (busy == applicationCursorBusy_)
        return;
    applicationCursorBusy_ = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void TForm2::showMessage(const QString& text) { services_.messageBox(this, text); }

void TForm2::showError(const QString& text) { services_.errorBox(this, text); }

// Keeps the window repainting while the converter works on this thread.
void TForm2::processPendingEvents() { QCoreApplication::processEvents(); }

bool TForm2::removeNullTicked() const { return remove_null->isChecked(); }

} // namespace recodex
