// A program that waits for another and dies while it waits, for the test that
// a waited-for program does not outlive the program that started it:
//   process_waiting_parent STAND_IN PID_FILE
// starts STAND_IN through RunAndWait, telling it to write its process id into
// PID_FILE and then to wait for a file nobody makes. Once PID_FILE is there,
// this program ends at once with exit code 3, as a kill ends a program: no
// clean-up, no destructor, no stop request. Exit code 4: the stand-in ended
// by itself; 2: wrong arguments.
#include "process/WindowsArguments.h"
#include "process/RunAndWait.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return 2;
    const QString pidFile = arguments[2];
    std::thread([pidFile] {
        while (!QFile::exists(pidFile))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::_Exit(3);
    }).detach();
    recodex::RunOutcome outcome;
    recodex::RunAndWait(nullptr, arguments[1],
                        recodex::quoteWindowsArgument(QStringLiteral("pid:") + pidFile) + u' ' +
                            recodex::quoteWindowsArgument(QStringLiteral("wait-for:") + pidFile +
                                                          QStringLiteral(".never")),
                        false, true, &outcome);
    return 4;
}
