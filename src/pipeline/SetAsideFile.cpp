/*
 * Turns a TSetAside into the JSON list file and back again. WriteSetAsideFile puts each foreign
 * key, CHECK constraint, trigger and switched-off index into its own array, adds to each a
 * "putBack" statement built for the given dialect, and hands the root object to WriteJsonListFile.
 * ReadSetAsideFile takes the root from ReadJsonListFile and rebuilds the lists from the named
 * members only. It reads them through textMember, namesMember and ruleMember, which turn any
 * missing, empty or wrongly typed member into one Error raised by malformed.
 */
#include "pipeline/SetAsideFile.h"

#include "common/Error.h"
#include "pipeline/JsonListFile.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace recodex {

namespace {

// The format number written into every file, and the one ReadJsonListFile is asked for when a file
// is read back.
constexpr int kFormat = 1;
const QString kWhat = QStringLiteral("The list of what a restore set aside");

QJsonArray toArray(const QStringList& names) { return QJsonArray::fromStringList(names); }

// Raised for anything the file does not say as it should.
[[noreturn]] void malformed(const QString& path, const QString& what)
{
    // The message reads "<kWhat>, <path>, cannot be used: <what>", so every complaint names the
    // file it came from.
    throw Error(QStringLiteral("%1, %2, cannot be used: %3").arg(kWhat, path, what));
}

QString textMember(const QJsonObject& object, const char* name, const QString& path)
{
    const QJsonValue value = object.value(QLatin1String(name));
    // A member that is absent, is not a string, or is the empty string is refused alike, so every
    // name read back is non-empty.
    if (!value.isString() || value.toString().isEmpty())
        malformed(path, QStringLiteral("\"%1\" is missing or not a name").arg(QLatin1String(name)));
    return value.toString();
}

QStringList namesMember(const QJsonObject& object, const char* name, const QString& path)
{
    const QJsonValue value = object.value(QLatin1String(name));
    // An empty list is refused just as a missing one is, so a key read back always has at least
    // one column.
    if (!value.isArray() || value.toArray().isEmpty())
        malformed(path, QStringLiteral("\"%1\" is missing or empty").arg(QLatin1String(name)));
    QStringList names;
    for (const QJsonValue& item : value.toArray()) {
        // Each element is checked, and one empty or non-string entry rejects the whole file rather
        // than being skipped.
        if (!item.isString() || item.toString().isEmpty())
            malformed(path, QStringLiteral("\"%1\" holds something that is not a name").arg(QLatin1String(name)));
        names << item.toString();
    }
    return names;
}

TRefRule ruleMember(const QJsonObject& object, const char* name, const QString& path)
{
    try {
        // Errors from ParseRefRule are raised again through malformed so that they name the file;
        // malformed never returns, so nothing follows the catch.
        return ParseRefRule(textMember(object, name, path));
    } catch (const Error& e) {
        malformed(path, e.message());
    }
}

} // namespace

QString SetAsideFileName(const QString& database) { return database + QStringLiteral(".set-aside.json"); }

QString SwitchedOffIndexesFileName(const QString& database) { return database + QStringLiteral(".indexes-off.json"); }

bool ListsIndex(const std::vector<TTableIndex>& indexes, const QString& name)
{
    // Names are compared exactly, with case and any padding counting.
    return std::any_of(indexes.begin(), indexes.end(),
                       [&name](const TTableIndex& index) { return index.Name == name; });
}

void WriteSetAsideFile(const QString& path, const QString& database, const TSetAside& setAside, int dialect)
{
    QJsonArray keys;
    for (const TSetAsideForeignKey& item : setAside.ForeignKeys) {
        const TKeyConstraint& key = item.Key;
        // Both the key's own members and those of the key it references are stored, which is
        // everything ReadSetAsideFile needs to rebuild the pair.
        keys.append(QJsonObject{
            {QStringLiteral("name"), key.Name},
            {QStringLiteral("table"), key.Relation},
            {QStringLiteral("index"), key.IndexName},
            {QStringLiteral("descending"), key.Descending},
            {QStringLiteral("columns"), toArray(key.Columns)},
            {QStringLiteral("referencedKey"), item.Referenced.Name},
            {QStringLiteral("referencedTable"), item.Referenced.Relation},
            {QStringLiteral("referencedColumns"), toArray(item.Referenced.Columns)},
            {QStringLiteral("onUpdate"), RefRuleText(key.UpdateRule)},
            {QStringLiteral("onDelete"), RefRuleText(key.DeleteRule)},
            {QStringLiteral("putBack"), AddConstraintStatement(key, &item.Referenced, dialect)},
        });
    }
    QJsonArray checks;
    for (const TCheckConstraint& check : setAside.Checks)
        checks.append(QJsonObject{
            {QStringLiteral("name"), check.Name},
            {QStringLiteral("table"), check.Relation},
            {QStringLiteral("source"), check.Source},
            {QStringLiteral("putBack"), AddCheckConstraintStatement(check.Relation, check.Name, check.Source, dialect)},
        });
    QJsonArray triggers;
    for (const TTableTrigger& trigger : setAside.Triggers)
        triggers.append(QJsonObject{
            {QStringLiteral("name"), trigger.Name},
            {QStringLiteral("table"), trigger.Relation},
            {QStringLiteral("putBack"), SetTriggerActiveStatement(trigger.Name, true, dialect)},
        });
    QJsonArray indexes;
    for (const TTableIndex& index : setAside.Indexes)
        indexes.append(QJsonObject{
            {QStringLiteral("name"), index.Name},
            {QStringLiteral("table"), index.Relation},
            {QStringLiteral("putBack"), SetIndexActiveStatement(index.Name, true, dialect)},
        });
    // "written" is the local time of writing; ReadSetAsideFile does not read it back.
    const QJsonObject root{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("database"), database},
        {QStringLiteral("written"), QDateTime::currentDateTime().toString(Qt::ISODate)},
        {QStringLiteral("foreignKeys"), keys},
        {QStringLiteral("checks"), checks},
        {QStringLiteral("triggers"), triggers},
        {QStringLiteral("indexes"), indexes},
    };

    WriteJsonListFile(path, root);
}

TSetAside ReadSetAsideFile(const QString& path)
{
    const QJsonObject root = ReadJsonListFile(path, kFormat, kWhat);
    TSetAside setAside;
    // A missing "foreignKeys" member yields an empty QJsonArray, so the loop does nothing; the
    // same holds for the other three lists, which is how files without "checks" or "indexes" are
    // read. An element that is not an object becomes an empty object and fails at its "name".
    for (const QJsonValue& value : root.value(QStringLiteral("foreignKeys")).toArray()) {
        const QJsonObject object = value.toObject();
        TSetAsideForeignKey item;
        item.Key.Name = textMember(object, "name", path);
        // The kind is not stored in the file, because every entry of this list is a foreign key.
        item.Key.Kind = TKeyKind::ForeignKey;
        item.Key.Relation = textMember(object, "table", path);
        item.Key.IndexName = textMember(object, "index", path);
        // A missing or non-boolean "descending" reads as false.
        item.Key.Descending = object.value(QStringLiteral("descending")).toBool();
        item.Key.Columns = namesMember(object, "columns", path);
        item.Key.ReferencedConstraint = textMember(object, "referencedKey", path);
        item.Key.UpdateRule = ruleMember(object, "onUpdate", path);
        item.Key.DeleteRule = ruleMember(object, "onDelete", path);
        // The referenced key's name is taken from the foreign key's own record instead of being
        // stored twice.
        item.Referenced.Name = item.Key.ReferencedConstraint;
        item.Referenced.Relation = textMember(object, "referencedTable", path);
        item.Referenced.Columns = namesMember(object, "referencedColumns", path);
        // Columns pair off by position, so the counts must match: a key of 2 columns that lists 1
        // referenced column raises "the key FK has 2 columns but references 1".
        if (item.Referenced.Columns.size() != item.Key.Columns.size())
            malformed(path, QStringLiteral("the key %1 has %2 columns but references %3")
                                .arg(item.Key.Name)
                                .arg(item.Key.Columns.size())
                                .arg(item.Referenced.Columns.size()));
        setAside.ForeignKeys.push_back(std::move(item));
    }
    for (const QJsonValue& value : root.value(QStringLiteral("checks")).toArray()) {
        const QJsonObject object = value.toObject();
        TCheckConstraint check{textMember(object, "name", path), textMember(object, "table", path),
                               textMember(object, "source", path)};
        try {
            // The statement is built here only to see whether it can be built; if it cannot, the
            // file is rejected as malformed before anything is put back from it.
            AddCheckConstraintStatement(check.Relation, check.Name, check.Source);
        } catch (const Error& e) {
            malformed(path, e.message());
        }
        setAside.Checks.push_back(std::move(check));
    }
    for (const QJsonValue& value : root.value(QStringLiteral("triggers")).toArray()) {
        const QJsonObject object = value.toObject();
        // Triggers and indexes need only a name and a table, and their "putBack" text is not read.
        setAside.Triggers.push_back({textMember(object, "name", path), textMember(object, "table", path)});
    }
    for (const QJsonValue& value : root.value(QStringLiteral("indexes")).toArray()) {
        const QJsonObject object = value.toObject();
        setAside.Indexes.push_back({textMember(object, "name", path), textMember(object, "table", path)});
    }
    return setAside;
}

} // namespace recodex
