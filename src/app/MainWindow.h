// MainWindow, the main window: draws the controls, forwards each event to the
// pipeline object TConverter under the handler names of the window's design,
// and implements the converter's view (log, progress bars, cursors, message
// and error boxes). It holds no conversion logic of its own.
//
// What touches the desktop (file dialog, message boxes, opening addresses)
// goes through MainWindowServices so that tests can record it; the defaults are
// the real dialogs and the shell.
#pragma once

#include "pipeline/Converter.h"
#include "verify/VerifiedAuto.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace recodex {

class THyperLink;
class TLogo;

struct MainWindowServices {
    // `cur`; empty: the directory of the running program.
    QString programDir;
    // OpenDialog1: shows the file-open dialog with `fileName` preset; the
    // chosen file, or nothing when the user cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& fileName)> openDialog;
    std::function<void(QWidget* parent, const QString& text)> messageBox;
    std::function<void(QWidget* parent, const QString& text)> errorBox;
    // Image1Click's OpenDocument call: target and eight arguments.
    std::function<void(const QString& target, const QStringList& arguments)> openDocument;
    // hyperlink1: the shell's "open" of its address.
    std::function<void(const QString& address)> openAddress;
};

class MainWindow : public QWidget, public IConverterView {
    Q_OBJECT
public:
    // Builds the controls and runs FormCreate. A failure of FormCreate is
    // shown in the error box; the window is built all the same.
    explicit MainWindow(MainWindowServices services = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    TConverter& converter() { return converter_; }

    // Handlers, named after their component and event.
    void FormCreate();
    void FormClose();
    void select_dbClick();
    void Image1Click();
    void pre_convertClick();
    void backup_btnClick();
    void utf8_btnClick();
    void clean_btnClick();
    void restore_btnClick();
    void all_btnClick();

    // IConverterView
    void appendLog(const QString& line) override;
    void setStepProgress(int step) override;
    void setRestoreProgress(int percent) override;
    void setBusyCursor(CursorScope scope, bool busy) override;
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    void processPendingEvents() override;
    bool removeNullTicked() const override;

    // Controls; each one's objectName is its name in the window's design
    // (Panel1, db_name, select_db, ..., memosql), which tests look up.
    QFrame* controlPanel;
    QLineEdit* databaseFileField;
    QPushButton* selectDatabaseButton;
    QPushButton* preConvertButton;
    QPushButton* backupButton;
    QCheckBox* removeNullBox;
    QPushButton* utf8Button;
    QPushButton* cleanButton;
    QPushButton* restoreButton;
    QPushButton* autoButton;
    THyperLink* donationLink;
    TLogo* makerLogo;
    QProgressBar* stepProgressBar;
    QProgressBar* restoreProgressBar;
    QPlainTextEdit* logView;

    // The button of a step.
    QPushButton* stepButton(Step step) const;

    // The filter of OpenDialog1, in Qt's notation ("firebird|*.fdb").
    static QString openDialogFilter();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    static MainWindowServices withDefaults(MainWindowServices services);

    MainWindowServices services_;
    // Declared before the converter, which holds on to it.
    TVerifiedAuto autoGuard_;
    TConverter converter_;
    bool applicationCursorBusy_ = false;
};

// Makes Tahoma available: when the system has none, the metric-compatible copy
// of the wine fonts is loaded into the application. Needs a QGuiApplication.
void ensureWindowFont();

} // namespace recodex
