// Start of the program: with no arguments the main window, otherwise the
// command line. A hidden option renders the window into an image file for the
// project's screenshot script.
#include "app/CommandLine.h"
#include "app/Unit2.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

int runWindow(int argc, char* argv[], const char* grabFile)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Recodex"));
    recodex::ensureWindowFont();
    recodex::TForm2Services services;
    if (grabFile != nullptr) {
        // The picture is taken unattended: a box would wait for a click that
        // never comes (a Windows machine without fb\ shows one at start-up).
        services.messageBox = services.errorBox = [](QWidget*, const QString& text) {
            std::fprintf(stderr, "recodex: %s\n", text.toLocal8Bit().constData());
        };
    }
    recodex::TForm2 Form2(services);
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
