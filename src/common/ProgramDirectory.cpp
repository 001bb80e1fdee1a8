#include "common/ProgramDirectory.h"

#include <QCoreApplication>
#include <QDir>

namespace recodex {

QString programDirectory()
{
    QString dir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    return dir;
}

QString fbSubPath(const QString& cur, const QString& fileName)
{
    return cur + QStringLiteral("fb") + QDir::separator() + fileName;
}

} // namespace recodex
