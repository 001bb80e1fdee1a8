// Placeholder start-up until the main window lands.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Kelvora systems - Recodex"));
    label.show();
    return QApplication::exec();
}
