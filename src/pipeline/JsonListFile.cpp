/*
 * Writes a JSON object through QSaveFile, so the file at `path` is replaced only when commit()
 * succeeds. Reads one back and rejects a file that cannot be opened, does not parse, or whose
 * "format" member differs from the one the caller expects.
 */
#include "pipeline/JsonListFile.h"

#include "common/Error.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace recodex {

void WriteJsonListFile(const QString& path, const QJsonObject& root)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    // commit() writes the new file to disk before it takes the name.
    if (!file.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

QJsonObject ReadJsonListFile(const QString& path, int format, const QString& what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // fromJson returns a null document on a parse error, and parseError then gives the reason and
    // the offset.
    if (document.isNull())
        throw Error(QStringLiteral("%1, %2, cannot be used: %3").arg(what, path, parseError.errorString()));
    const QJsonObject root = document.object();
    // A top-level array, or a missing or non-numeric "format", reads as 0 through toInt(), so with
    // format 1 it is rejected here.
    if (root.value(QStringLiteral("format")).toInt() != format)
        throw Error(QStringLiteral("%1, %2, cannot be used: it is not of format %3").arg(what, path).arg(format));
    return root;
}

} // namespace recodex
