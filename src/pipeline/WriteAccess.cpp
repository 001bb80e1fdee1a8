/*
 * Refuses up front, with advice, a database file or folder this user cannot write, using the
 * platform's WriteRefusal.
 */
#include "pipeline/WriteAccess.h"

#include "common/Error.h"

#include <QFileInfo>

namespace recodex {

void RequireWritable(const QString& database, bool folderToo)
{
    const QFileInfo file(database);
    // A missing path, or one that is a folder, passes here and is left to the step.
    if (!file.isFile())
        return;
    QString what = database;
    QString why = WriteRefusal(database);
    // The folder is asked only once the file passes, so the message names the first refusal found.
    if (why.isEmpty() && folderToo) {
        what = file.absolutePath();
        why = WriteRefusal(what);
    }
    if (why.isEmpty())
        return;
    throw Error(QStringLiteral("Recodex cannot write %1: %2. The steps change the database in place, and steps 1, 2 "
                               "and 4 write files beside it, so the user Recodex runs as needs write access to the "
                               "database file and its folder %3 (a read-only disk must be mounted for writing). "
                               "Give it that access, or copy the database to a folder where it has it. This is a "
                               "matter of file permissions, not of the user name or password in settings.ini. "
                               "Nothing was changed.")
                    .arg(what, why, file.absolutePath()));
}

} // namespace recodex
