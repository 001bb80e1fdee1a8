/*
 * Serialises the list of domains waiting for UTF8 into one JSON object and parses it back, using
 * JsonListFile for the whole-or-nothing write and the format check. Reading rebuilds each domain
 * only from "name", "characters", "type" and "columns". The "utf8" statement is written for a
 * human reader and is never read back. Errors found after the format check use the same "<what>,
 * <path>, cannot be used" wording as ReadJsonListFile, so every rejection reads alike.
 */
#include "pipeline/PendingUtf8File.h"

#include "common/Error.h"
#include "pipeline/DomainDdl.h"
#include "pipeline/JsonListFile.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace recodex {

namespace {

constexpr int kFormat = 1;
const QString kWhat = QStringLiteral("The list of domains waiting for UTF8");

[[noreturn]] void malformed(const QString& path, const QString& what)
{
    throw Error(QStringLiteral("%1, %2, cannot be used: %3").arg(kWhat, path, what));
}

} // namespace

QString PendingUtf8FileName(const QString& database) { return database + QStringLiteral(".utf8-pending.json"); }

void WritePendingUtf8File(const QString& path, const QString& database, const TPendingUtf8& pending, int dialect)
{
    QJsonArray domains;
    for (const TPendingDomain& domain : pending.Domains)
        domains.append(QJsonObject{
            {QStringLiteral("name"), domain.Name},
            {QStringLiteral("characters"), domain.Characters},
            {QStringLiteral("type"), domain.Char ? QStringLiteral("CHAR") : QStringLiteral("VARCHAR")},
            {QStringLiteral("columns"), QJsonArray::fromStringList(domain.Columns)},
            {QStringLiteral("utf8"), domain.Char
                                         ? AlterCharDomainStatement(domain.Name, QString::number(domain.Characters),
                                                                    QStringLiteral("UTF8"), dialect)
                                         : AlterDomainStatement(domain.Name, QString::number(domain.Characters),
                                                                QStringLiteral("UTF8"), dialect)},
        });
    const QJsonObject root{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("database"), database},
        {QStringLiteral("written"), QDateTime::currentDateTime().toString(Qt::ISODate)},
        {QStringLiteral("charset"), pending.Charset},
        {QStringLiteral("domains"), domains},
    };
    WriteJsonListFile(path, root);
}

TPendingUtf8 ReadPendingUtf8File(const QString& path)
{
    const QJsonObject root = ReadJsonListFile(path, kFormat, kWhat);
    TPendingUtf8 pending;
    // A missing or non-string "charset" reads as empty through toString() and is rejected below.
    pending.Charset = root.value(QStringLiteral("charset")).toString();
    if (pending.Charset.isEmpty())
        malformed(path, QStringLiteral("\"charset\" is missing"));
    // A missing "domains" gives an empty array, so such a file yields no domains rather than an
    // error. An entry that is not an object becomes an empty object and fails the name check.
    for (const QJsonValue& value : root.value(QStringLiteral("domains")).toArray()) {
        const QJsonObject object = value.toObject();
        TPendingDomain domain;
        domain.Name = object.value(QStringLiteral("name")).toString();
        // toInt() gives 0 for a missing or non-numeric value, which the check below rejects along
        // with negative lengths.
        domain.Characters = object.value(QStringLiteral("characters")).toInt();
        // Lists written before CHAR domains could wait name no type.
        domain.Char = object.value(QStringLiteral("type")).toString() == QLatin1String("CHAR");
        if (domain.Name.isEmpty() || domain.Characters <= 0)
            malformed(path, QStringLiteral("a domain has no name or no length"));
        // Entries that are not strings become empty column names; they are not rejected.
        for (const QJsonValue& column : object.value(QStringLiteral("columns")).toArray())
            domain.Columns << column.toString();
        pending.Domains.push_back(std::move(domain));
    }
    return pending;
}

} // namespace recodex
