#include "pipeline/DatabaseFiles.h"

#include "common/Error.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace recodex {

namespace {

std::filesystem::path fsPath(const QString& path) { return QFileInfo(path).filesystemFilePath(); }

bool sameFile(const QString& a, const QString& b)
{
    std::error_code error;
    return std::filesystem::equivalent(fsPath(a), fsPath(b), error) && !error;
}

bool existsAtAll(const QString& path)
{
    // A dangling link is a name all the same.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

} // namespace

QString setAsidePath(const QString& database) { return database + QLatin1Char('~'); }

KeptFile keepOriginal(const QString& database)
{
    QString free;
    for (int n = 1; free.isEmpty(); ++n) {
        const QString candidate = database + QStringLiteral(".original") +
                                  (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        if (!existsAtAll(candidate))
            free = candidate;
        else if (sameFile(candidate, database))
            return {candidate, KeptFile::AlreadyKept};
    }

    std::error_code error;
    std::filesystem::create_hard_link(fsPath(database), fsPath(free), error);
    if (!error)
        return {free, KeptFile::Linked};
    QFile source(database);
    if (source.copy(free))
        return {free, KeptFile::Copied};
    const QString copyError = source.errorString();
    QFile::remove(free);
    throw Error(QStringLiteral("The database %1 could not be kept as %2: %3 (a hard link: %4). Nothing was "
                               "changed.")
                    .arg(database, free, copyError, QString::fromLocal8Bit(error.message().c_str())));
}

QString unkeep(const KeptFile& kept)
{
    if (kept.kind == KeptFile::AlreadyKept)
        return {};
    QFile file(kept.path);
    return file.remove() ? QString() : file.errorString();
}

void removeIfExists(const QString& path, const QString& what)
{
    if (!existsAtAll(path))
        return;
    QFile file(path);
    if (!file.remove())
        throw Error(QStringLiteral("%1 %2 could not be removed: %3").arg(what, path, file.errorString()));
}

QString renameFile(const QString& from, const QString& to)
{
    // Not QFile::rename, which copies when the rename is refused: a database
    // must move whole or stay where it is.
    if (existsAtAll(to))
        return QStringLiteral("%1 exists").arg(to);
    std::error_code error;
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    return error ? QString::fromLocal8Bit(error.message().c_str()) : QString();
}

} // namespace recodex
