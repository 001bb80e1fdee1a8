// Start of the program: with no arguments the main window, otherwise the
// command line. A hidden option renders the window into an image file for the
// project's screenshot script.
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "common/Error.h"
#include "pipeline/ConversionStop.h"
#include "pipeline/InstalledFb.h"
#include "process/StopRequest.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Installed, the user's folders (and fb/ in them) are made before anything
// reads settings.ini; a failure is reported and the start-up then names what
// is missing.
void prepareProgramFiles()
{
    try {
        recodex::PrepareProgramFiles(recodex::ProgramFiles());
    } catch (const recodex::Error& e) {
        std::fprintf(stderr, "recodex: %s\n", e.message().toUtf8().constData());
    }
}

int runWindow(int argc, char* argv[], const char* grabFile)
{
    // Before the toolkit starts threads of its own: a signal during the
    // start-up then waits for the handling installed below.
    recodex::HoldStopSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Recodex"));
    prepareProgramFiles();
    recodex::ensureWindowFont();
    recodex::InstallConversionStop();
    // SIGINT, SIGTERM, SIGHUP: a running step stops by itself and says what
    // it left; the window closes once no step runs, as the shell expects of
    // a program the signal stopped. A message box waits for an answer nobody
    // will give, so it is closed (also one the start-up shows: the handling
    // is in place before the window is built).
    recodex::MainWindow* window = nullptr;
    int stopStatus = 0;
    QTimer idle;
    QObject::connect(&idle, &QTimer::timeout, [&window, &idle, &stopStatus] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
            return;
        }
        if (!window || window->converter().stepRunning())
            return;
        idle.stop();
        QApplication::setQuitOnLastWindowClosed(false);
        window->close();
        QCoreApplication::exit(stopStatus);
    });
    QObject::connect(&recodex::TStopNotifier::instance(), &recodex::TStopNotifier::stopRequested, &idle,
                     [&idle, &stopStatus](int signal) {
                         stopStatus = recodex::StopExitStatus(signal);
                         idle.start(100);
                     });
    recodex::MainWindowServices services;
    if (grabFile != nullptr) {
        // The picture is taken unattended: a box would wait for a click that
        // never comes (a Windows machine without fb\ shows one at start-up).
        services.messageBox = services.errorBox = [](QWidget*, const QString& text) {
            std::fprintf(stderr, "recodex: %s\n", text.toLocal8Bit().constData());
        };
    }
    recodex::MainWindow mainWindow(services);
    window = &mainWindow;
    mainWindow.show();
    if (grabFile != nullptr) {
        QTimer::singleShot(500, &mainWindow, [&mainWindow, grabFile] {
            const bool saved = mainWindow.grab().save(QString::fromLocal8Bit(grabFile), "PNG");
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc <= 1)
        return runWindow(argc, argv, nullptr);
    if (argc == 3 && std::strcmp(argv[1], "--grab-window") == 0)
        return runWindow(1, argv, argv[2]);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("recodex"));
    prepareProgramFiles();
    return recodex::runCommandLine(QCoreApplication::arguments());
}
