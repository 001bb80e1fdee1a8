/*
 * Takes the ANSI code page from an environment variable when it is set, and otherwise from the
 * system locale.
 */
#include "common/CodePage.h"
#include "common/PlatformCodePage.h"

#include <QLocale>
#include <QString>

#include <cstdlib>

namespace recodex {

int platformAnsiCodePage()
{
    if (const char* forced = std::getenv(kAnsiCodePageVariable); forced && *forced) {
        bool ok = false;
        const int codePage = QString::fromLocal8Bit(forced).trimmed().toInt(&ok);
        // A zero, negative or unparsable value falls back to the locale.
        if (ok && codePage > 0)
            return codePage;
    }
    return ansiCodePageForLocale(QLocale::system());
}

} // namespace recodex
