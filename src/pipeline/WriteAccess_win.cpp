/*
 * Judges write access from the file's attributes alone, and any folder counts as writable.
 */
#include "pipeline/WriteAccess.h"

#include <QFileInfo>

namespace recodex {

QString WriteRefusal(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() || info.isWritable())
        return {};
    return QStringLiteral("the file is read-only");
}

} // namespace recodex
