// Start of the program: with no arguments the main window, otherwise the
// command line. A hidden option renders the window into an image file for the
// project's screenshot script.
#include "app/CommandLine.h"
#include "app/Unit2.h"
#include "pipeline/ConversionStop.h"
#include "process/StopRequest.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPixmap>
#include <QTimer>

#include <cstring>

namespace {

int runWindow(int argc, char* argv[], const char* grabFile)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Recodex"));
    recodex::ensureWindowFont();
    recodex::InstallConversionStop();
    recodex::TForm2 Form2;
    // SIGINT, SIGTERM, SIGHUP: a running step stops by itself and says what
    // it left; the window closes once no step runs, as the shell expects of
    // a program the signal stopped.
    QObject::connect(&recodex::TStopNotifier::instance(), &recodex::TStopNotifier::stopRequested, &Form2,
                     [&Form2](int signal) {
                         auto* idle = new QTimer(&Form2);
                         QObject::connect(idle, &QTimer::timeout, &Form2, [&Form2, idle, signal] {
                             if (Form2.converter().stepRunning())
                                 return;
                             idle->stop();
                             QApplication::setQuitOnLastWindowClosed(false);
                             Form2.close();
                             QCoreApplication::exit(recodex::StopExitStatus(signal));
                         });
                         idle->start(100);
                     });
    Form2.show();
    if (grabFile != nullptr) {
        QTimer::singleShot(500, &Form2, [&Form2, grabFile] {
            const bool saved = Form2.grab().save(QString::fromLocal8Bit(grabFile), "PNG");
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
    return recodex::runCommandLine(QCoreApplication::arguments());
}
