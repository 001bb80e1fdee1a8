#include "pipeline/WriteAccess.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace recodex {

QString WriteRefusal(const QString& path)
{
    // access() answers for this process's real user and also reports a
    // read-only file system, which permission bits do not show.
    if (::access(QFile::encodeName(path).constData(), W_OK) == 0)
        return {};
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace recodex
