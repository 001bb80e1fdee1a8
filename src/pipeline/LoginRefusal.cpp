/*
 * Recognises Firebird's login refusal from a client error's GDS code or from a tool's output
 * lines, and supplies the advice that callers append to their own messages.
 */
#include "pipeline/LoginRefusal.h"

#include <ibase.h>

namespace recodex {

bool IsLoginRefusal(const EFbError& e) { return e.GdsCode() == isc_login; }

bool IsLoginRefusal(const QStringList& toolOutput)
{
    // The engine's text for isc_login, which every release's tools print.
    for (const QString& line : toolOutput)
        if (line.contains(QLatin1String("user name and password are not defined"), Qt::CaseInsensitive))
            return true;
    return false;
}

QString LoginRefusalAdvice()
{
    return QStringLiteral("Firebird refused the user name or the password: check the keys username and password "
                          "in settings.ini. Firebird 2.5 checks them even for a database it opens itself, against "
                          "its security2.fdb, where the password of SYSDBA is masterkey unless it was changed.");
}

} // namespace recodex
