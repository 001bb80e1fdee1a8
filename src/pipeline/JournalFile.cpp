/*
 * Writes, reads and removes small JSON journal files. Writing stamps the object with a format
 * number and the current time, then replaces the file through QSaveFile. Reading returns nullopt
 * for a missing file, and otherwise requires a JSON object of the same format. Each refusal goes
 * through TJournalReader::malformed, which always throws an Error naming the path and what the
 * file is. The typed getters of TJournalReader refuse a missing or mistyped member in the same
 * way.
 */
#include "pipeline/JournalFile.h"

#include "common/Error.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>

#include <utility>

namespace recodex {

namespace {

// A file whose "format" differs from this, or lacks it, is refused as malformed.
constexpr int kFormat = 1;

} // namespace

void WriteJournalFile(const QString& path, QJsonObject members)
{
    // members is a copy, so the caller's object is untouched; a caller member named format or
    // written is overwritten here.
    members.insert(QStringLiteral("format"), kFormat);
    members.insert(QStringLiteral("written"), QDateTime::currentDateTime().toString(Qt::ISODate));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    // It names the database's files; nobody else needs to read it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = QJsonDocument(members).toJson(QJsonDocument::Indented);
    // commit() writes the new file to disk before it takes the name.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

std::optional<QJsonObject> ReadJournalFile(const QString& path, const QString& what)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1, %2: %3").arg(path, what, file.errorString()));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // For a null or non-object document, object() is empty; the reader is made this early only so
    // the checks below can report through it.
    const TJournalReader reader(path, what, document.object());
    // malformed throws, so a parse failure never reaches the format check.
    if (document.isNull())
        reader.malformed(parseError.errorString());
    // toInt gives 0 for a missing or non-numeric "format", so such a file fails this comparison
    // with 1.
    if (!document.isObject() || document.object().value(QStringLiteral("format")).toInt() != kFormat)
        reader.malformed(QStringLiteral("it is not of format %1").arg(kFormat));
    return document.object();
}

void RemoveJournalFile(const QString& path, const QString& what)
{
    // A missing file counts as removed; only a failed removal of an existing file raises.
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.remove())
        throw Error(QStringLiteral("Cannot remove %1, %2: %3").arg(path, what, file.errorString()));
}

TJournalReader::TJournalReader(QString path, QString what, QJsonObject root)
    : path_(std::move(path)), what_(std::move(what)), root_(std::move(root))
{
}

void TJournalReader::malformed(const QString& why) const
{
    throw Error(QStringLiteral("%1, %2, cannot be used: %3. Remove it only once you know the database's files "
                               "are as they should be.")
                    .arg(path_, what_, why));
}

QString TJournalReader::text(const char* name, bool mayBeEmpty) const
{
    const QJsonValue value = root_.value(QLatin1String(name));
    // mayBeEmpty relaxes only the empty check: {"n": ""} passes with true and is refused with
    // false, while a missing or non-string member is always refused.
    if (!value.isString() || (!mayBeEmpty && value.toString().isEmpty()))
        malformed(QStringLiteral("\"%1\" is missing or empty").arg(QLatin1String(name)));
    return value.toString();
}

qint64 TJournalReader::integer(const char* name) const
{
    const QJsonValue value = root_.value(QLatin1String(name));
    if (!value.isDouble())
        malformed(QStringLiteral("\"%1\" is missing or not a number").arg(QLatin1String(name)));
    // Any JSON number passes isDouble; toInteger returns 0 for one that is not a whole number
    // within qint64, so 2.5 reads as 0.
    return value.toInteger();
}

bool TJournalReader::boolean(const char* name) const
{
    const QJsonValue value = root_.value(QLatin1String(name));
    if (!value.isBool())
        malformed(QStringLiteral("\"%1\" is missing or not true or false").arg(QLatin1String(name)));
    return value.toBool();
}

bool TJournalReader::boolean(const char* name, bool absent) const
{
    // A missing member gives absent: boolean("x", false) on {} returns false, while {"x": 1} is
    // still refused.
    return root_.contains(QLatin1String(name)) ? boolean(name) : absent;
}

} // namespace recodex
