#include "pipeline/DatabaseFiles.h"

#include "common/Error.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace recodex {

namespace {

std::filesystem::path fsPath(const QString& path) { return QFileInfo(path).filesystemFilePath(); }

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
    }
    // Copied under a name that says it is unfinished, and named as the
    // original only once it is whole and checked: a run killed meanwhile
    // leaves no file that could pass for the original.
    const QString unfinished = free + QStringLiteral(".copying");
    try {
        removeIfExists(unfinished, QStringLiteral("An unfinished copy of an earlier run"));
        const TCloneKind kind = CloneFile(database, unfinished);
        const QString why = renameFile(unfinished, free);
        if (!why.isEmpty()) {
            QFile::remove(unfinished);
            throw Error(QStringLiteral("the copy %1 could not be named %2: %3").arg(unfinished, free, why));
        }
        return {free, kind};
    } catch (const Error& e) {
        throw Error(QStringLiteral("The database could not be kept: %1. Nothing was changed.").arg(e.message()));
    }
}

QString keptOriginalLine(const KeptFile& kept)
{
    return QStringLiteral("The untouched original is kept as %1 (%2, made before any tool opened the database); "
                          "Recodex never deletes it.")
        .arg(kept.path, CloneKindText(kept.kind));
}

QString knownOriginalLine(const QString& kept)
{
    return QStringLiteral("The untouched original is %1, kept before any tool opened the database; Recodex never "
                          "deletes it.")
        .arg(kept);
}

QString unkeep(const QString& kept)
{
    QFile file(kept);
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
