/*
 * Builds the texts of catalog updates and data-definition statements for converting character
 * columns. Each function only returns strings and runs nothing. Names pass through StatementName
 * or QuoteLiteral, while fixed words such as type names and referential actions come from literals
 * in this code. QuotedList and RuleClause feed AddConstraintStatement. KeyConstraintsToSetAside
 * returns keys in drop order, so their Drop statements run front to back and their Add statements
 * back to front.
 */
#include "pipeline/DomainDdl.h"

#include "common/Error.h"
#include "sql/Identifier.h"

#include <algorithm>

namespace recodex {

namespace {

// The separator for both column lists and array dimensions, so each reads as "a, b".
const QString kTokenList = QStringLiteral(", ");

// Quotes each name for the dialect and then joins them; an empty list yields an empty string.
QString QuotedList(const QStringList& names, int dialect)
{
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString& name : names)
        quoted << StatementName(name, dialect);
    return quoted.join(kTokenList);
}

// Returns " ON <event> <action>" with a leading blank so the caller can append it directly; for
// example, DELETE with Cascade gives " ON DELETE CASCADE".
QString RuleClause(const char* event, TRefRule rule)
{
    const char* action = nullptr;
    switch (rule) {
    case TRefRule::Restrict: return QString(); // what a key without an ON clause stores
    case TRefRule::NoAction: action = "NO ACTION"; break;
    case TRefRule::Cascade: action = "CASCADE"; break;
    case TRefRule::SetNull: action = "SET NULL"; break;
    case TRefRule::SetDefault: action = "SET DEFAULT"; break;
    }
    return QStringLiteral(" ON %1 %2").arg(QLatin1String(event), QLatin1String(action));
}

} // namespace

// Delegates with character set 4 and four bytes per character, so for size 10 the length line
// reads "RDB$FIELD_LENGTH = 40,".
QStringList DomainUpdateLines(const QString& fieldid, int size, const QString& sizeText, int collationId)
{
    return DomainCharsetUpdateLines(fieldid, size, sizeText, 4, 4, collationId);
}

// The comma after each assignment belongs to that line's text, and the last assignment has none,
// so the lines form one statement once the caller joins them.
QStringList DomainCharsetUpdateLines(const QString& fieldid, int size, const QString& sizeText, int charsetId,
                                     int bytesPerCharacter, int collationId)
{
    // The byte length in a 64-bit product: the catalog's SMALLINT cannot
    // overflow it, and a corrupt value yields a number the engine rejects.
    const qint64 bytes = qint64{size} * bytesPerCharacter;
    return {
        QStringLiteral("update RDB$FIELDS set"),
        QStringLiteral("RDB$CHARACTER_SET_ID = %1,").arg(charsetId),
        QStringLiteral("RDB$COLLATION_ID = %1,").arg(collationId),
        QStringLiteral("RDB$FIELD_LENGTH = ") + QString::number(bytes) + QLatin1Char(','),
        QStringLiteral("RDB$CHARACTER_LENGTH = ") + sizeText,
        QStringLiteral("where RDB$FIELD_NAME = ") + QuoteLiteral(fieldid),
    };
}

// All three values go in through one multi-argument arg() call, which substitutes in a single
// pass, so a '%' inside a relation or field name is never read as a placeholder.
QString ColumnCollationUpdateStatement(const QString& relation, const QString& field, int collationId)
{
    return QStringLiteral("update RDB$RELATION_FIELDS set RDB$COLLATION_ID = %1 where RDB$RELATION_NAME = %2 "
                          "and RDB$FIELD_NAME = %3")
        .arg(QString::number(collationId), QuoteLiteral(relation), QuoteLiteral(field));
}

// Only the character set and collation change; collation 0 is a constant and no length line is
// written.
QStringList DomainBlobCharsetUpdateLines(const QString& fieldid, int charsetId)
{
    return {
        QStringLiteral("update RDB$FIELDS set"),
        QStringLiteral("RDB$CHARACTER_SET_ID = %1,").arg(charsetId),
        QStringLiteral("RDB$COLLATION_ID = 0"),
        QStringLiteral("where RDB$FIELD_NAME = ") + QuoteLiteral(fieldid),
    };
}

// sizeText and charset are inserted as they are, without quoting; only the domain name goes
// through StatementName.
QString AlterCharDomainStatement(const QString& domain, const QString& sizeText, const QString& charset, int dialect)
{
    return QStringLiteral("ALTER DOMAIN %1 TYPE CHAR(%2) CHARACTER SET %3")
        .arg(StatementName(domain, dialect), sizeText, charset);
}

// The same as AlterCharDomainStatement except for the VARCHAR type word.
QString AlterDomainStatement(const QString& domain, const QString& sizeText, const QString& charset, int dialect)
{
    return QStringLiteral("ALTER DOMAIN %1 TYPE VARCHAR(%2) CHARACTER SET %3")
        .arg(StatementName(domain, dialect), sizeText, charset);
}

// The multiplication is done in 64 bits. With pageSize 4096 the limit is 4096 / 4 - 9 = 1015
// bytes, so 253 characters (1012 bytes) fit and 254 (1016 bytes) do not.
bool Utf8SingleColumnKeyFits(int characters, int pageSize) { return qint64{characters} * 4 <= pageSize / 4 - 9; }

QString FirebirdCharsetForCodePage(int codePage)
{
    // Code pages 1250 to 1258 map by number, so 1251 gives WIN1251; the switch maps the few other
    // listed pages, and any other page yields an empty string.
    if (codePage >= 1250 && codePage <= 1258)
        return QStringLiteral("WIN%1").arg(codePage);
    switch (codePage) {
    case 874: return QStringLiteral("TIS620"); // Firebird has no WIN874; TIS620 is its core
    case 932: return QStringLiteral("SJIS_0208");
    case 936: return QStringLiteral("GBK");
    case 949: return QStringLiteral("KSC_5601");
    case 950: return QStringLiteral("BIG_5");
    default: return QString();
    }
}

std::vector<TKeyConstraint> KeyConstraintsToSetAside(const std::vector<TKeyConstraint>& all,
                                                     const QSet<QString>& domains)
{
    // True when any column domain of the key is in the set; a key with an empty ColumnDomains
    // never matches.
    const auto usesDomain = [&domains](const TKeyConstraint& key) {
        return std::any_of(key.ColumnDomains.begin(), key.ColumnDomains.end(),
                           [&domains](const QString& domain) { return domains.contains(domain); });
    };

    // Filled completely by the first pass before the second pass reads it.
    QSet<QString> setAsideKeys; // primary and unique keys
    std::vector<TKeyConstraint> keys, foreign;
    for (const TKeyConstraint& key : all)
        if (key.Kind != TKeyKind::ForeignKey && usesDomain(key)) {
            keys.push_back(key);
            setAsideKeys.insert(key.Name);
        }
    // The second pass needs the complete set of key names, so a foreign key listed before the key
    // it references is still caught. For example, FK_B on an unconverted column that references
    // PK_A on a converted one is kept by the second condition.
    for (const TKeyConstraint& key : all)
        if (key.Kind == TKeyKind::ForeignKey && (usesDomain(key) || setAsideKeys.contains(key.ReferencedConstraint)))
            foreign.push_back(key);

    // Sorting each group by name makes the output order the same whatever order `all` arrives in.
    const auto byName = [](const TKeyConstraint& a, const TKeyConstraint& b) { return a.Name < b.Name; };
    std::sort(foreign.begin(), foreign.end(), byName);
    std::sort(keys.begin(), keys.end(), byName);
    // Primary and unique keys go after all foreign keys, so every foreign key is dropped before a
    // key it may reference.
    foreign.insert(foreign.end(), keys.begin(), keys.end());
    return foreign;
}

QString DropConstraintStatement(const TKeyConstraint& key, int dialect)
{
    return QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2")
        .arg(StatementName(key.Relation, dialect), StatementName(key.Name, dialect));
}

// Writes the name, kind and column list first, adds REFERENCES and the rule clauses only for a
// foreign key, and always ends with the index clause.
QString AddConstraintStatement(const TKeyConstraint& key, const TKeyConstraint* referenced, int dialect)
{
    QString sql = QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3 (%4)")
                      .arg(StatementName(key.Relation, dialect), StatementName(key.Name, dialect),
                           KeyKindText(key.Kind), QuotedList(key.Columns, dialect));
    if (key.Kind == TKeyKind::ForeignKey) {
        // Raises before any text is returned, because a foreign key cannot be written without the
        // referenced key's relation and columns.
        if (referenced == nullptr)
            throw Error(QStringLiteral("The key referenced by %1 is unknown").arg(key.Name));
        sql += QStringLiteral(" REFERENCES %1 (%2)")
                   .arg(StatementName(referenced->Relation, dialect), QuotedList(referenced->Columns, dialect));
        // UPDATE comes before DELETE; a Restrict rule adds no text, as RuleClause returns an empty
        // string for it.
        sql += RuleClause("UPDATE", key.UpdateRule);
        sql += RuleClause("DELETE", key.DeleteRule);
    }
    // Keeps the index direction, so a descending key is declared again over a descending index of
    // the same name.
    sql += key.Descending ? QStringLiteral(" USING DESCENDING INDEX ") : QStringLiteral(" USING INDEX ");
    sql += StatementName(key.IndexName, dialect);
    return sql;
}

QString SetTriggerActiveStatement(const QString& trigger, bool active, int dialect)
{
    return QStringLiteral("ALTER TRIGGER %1 %2")
        .arg(StatementName(trigger, dialect), active ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE"));
}

QString SetIndexActiveStatement(const QString& index, bool active, int dialect)
{
    return QStringLiteral("ALTER INDEX %1 %2")
        .arg(StatementName(index, dialect), active ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE"));
}

QString SetStatisticsStatement(const QString& index, int dialect)
{
    return QStringLiteral("SET STATISTICS INDEX %1").arg(StatementName(index, dialect));
}

QString AddCheckConstraintStatement(const QString& relation, const QString& name, const QString& source, int dialect)
{
    // The trimmed text is both what is checked and what goes into the statement. For example, "
    // check (x > 0)" passes because its first five letters match CHECK regardless of case and the
    // rest starts with '('; "CHECK" alone fails the length test.
    const QString clause = source.trimmed();
    // The catalog keeps the clause as the user wrote it ("check (...)", a
    // comment after it included); the engine parsed it as one clause when
    // the constraint was made, and the statement runs alone, so anything
    // else fails as a syntax error instead of running.
    const bool valid = clause.size() > 5 && clause.left(5).compare(QLatin1String("CHECK"), Qt::CaseInsensitive) == 0 &&
                       clause.mid(5).trimmed().startsWith(QLatin1Char('('));
    if (!valid)
        throw Error(
            QStringLiteral("The CHECK constraint %1 of %2 has no source that declares it again").arg(name, relation));
    // The clause as written: the engine keeps the new constraint's source as
    // it is given, and the user's own spelling stays.
    return QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3")
        .arg(StatementName(relation, dialect), StatementName(name, dialect), clause);
}

// Each bound becomes lower:upper, so bounds {1,10} and {0,3} give "[1:10, 0:3]".
QString AddUtf8ArrayColumnStatement(const QString& relation, const QString& column, int characters,
                                    const std::vector<TArrayBounds>& bounds, const QString& collation, int dialect)
{
    QStringList dimensions;
    for (const TArrayBounds& b : bounds)
        dimensions << QStringLiteral("%1:%2").arg(b.Lower).arg(b.Upper);
    // Names may hold '%': they go in by one single-pass arg().
    QString sql = QStringLiteral("ALTER TABLE %1 ADD %2 VARCHAR(%3) [%4] CHARACTER SET UTF8")
                      .arg(StatementName(relation, dialect), StatementName(column, dialect),
                           QString::number(characters), dimensions.join(kTokenList));
    // The collation is appended unquoted, so it must already be written for the dialect; an empty
    // one keeps UTF8's default.
    if (!collation.isEmpty())
        sql += QStringLiteral(" COLLATE ") + collation;
    return sql;
}

QString DropColumnStatement(const QString& relation, const QString& column, int dialect)
{
    return QStringLiteral("ALTER TABLE %1 DROP %2")
        .arg(StatementName(relation, dialect), StatementName(column, dialect));
}

QString RenameColumnStatement(const QString& relation, const QString& column, const QString& newName, int dialect)
{
    return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TO %3")
        .arg(StatementName(relation, dialect), StatementName(column, dialect), StatementName(newName, dialect));
}

QString ColumnCommentStatement(const QString& relation, const QString& column, const QString& comment, int dialect)
{
    // The comment text goes in as a string literal, and relation and column are joined by a dot.
    return QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3")
        .arg(StatementName(relation, dialect), StatementName(column, dialect), QuoteLiteral(comment));
}

QString ColumnPositionStatement(const QString& relation, const QString& column, int position, int dialect)
{
    // The position goes in as a plain number, and both names go in through the same single-pass
    // arg() call.
    return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 POSITION %3")
        .arg(StatementName(relation, dialect), StatementName(column, dialect), QString::number(position));
}

} // namespace recodex
