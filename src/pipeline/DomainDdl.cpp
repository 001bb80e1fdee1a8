#include "pipeline/DomainDdl.h"

#include "common/Error.h"


#include <algorithm>

namespace recodex {

namespace {

const QString kTokenList = QStringLiteral(", ");

QString QuotedList(const QStringList& names)
{
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString& name : names)
        quoted << QuoteIdentifier(name);
    return quoted.join(kTokenList);
}

QString RuleClause(const char* event, TRefRule rule)
{
    const char* action = nullptr;
    switch (rule) {
    case TRefRule::Restrict: return QString();   // what a key without an ON clause stores
    case TRefRule::NoAction: action = "NO ACTION"; break;
    case TRefRule::Cascade: action = "CASCADE"; break;
    case TRefRule::SetNull: action = "SET NULL"; break;
    case TRefRule::SetDefault: action = "SET DEFAULT"; break;
    }
    return QStringLiteral(" ON %1 %2").arg(QLatin1String(event), QLatin1String(action));
}

} // namespace

QString QuoteIdentifier(const QString& name)
{
    QString text = name;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString QuoteLiteral(const QString& text)
{
    QString body = text;
    body.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + body + QLatin1Char('\'');
}

QStringList DomainUpdateLines(const QString& fieldid, int size, const QString& sizeText)
{
    // Four times the size in a 64-bit sum: the catalog's SMALLINT cannot
    // overflow it, and a corrupt value yields a number the engine rejects.
    const qint64 bytes = qint64{size} * 4;
    return {
        QStringLiteral("update RDB$FIELDS set"),
        QStringLiteral("RDB$CHARACTER_SET_ID = 4,"),
        QStringLiteral("RDB$COLLATION_ID = 0,"),
        QStringLiteral("RDB$FIELD_LENGTH = ") + QString::number(bytes) + QLatin1Char(','),
        QStringLiteral("RDB$CHARACTER_LENGTH = ") + sizeText,
        QStringLiteral("where RDB$FIELD_NAME = ") + QuoteLiteral(fieldid),
    };
}

QString AlterDomainStatement(const QString& domain, const QString& sizeText, const QString& charset)
{
    return QStringLiteral("ALTER DOMAIN %1 TYPE VARCHAR(%2) CHARACTER SET %3")
        .arg(QuoteIdentifier(domain), sizeText, charset);
}

bool Utf8SingleColumnKeyFits(int characters, int pageSize)
{
    return qint64{characters} * 4 <= pageSize / 4 - 9;
}

QString FirebirdCharsetForCodePage(int codePage)
{
    if (codePage >= 1250 && codePage <= 1258)
        return QStringLiteral("WIN%1").arg(codePage);
    switch (codePage) {
    case 874: return QStringLiteral("TIS620");   // Firebird has no WIN874; TIS620 is its core
    case 932: return QStringLiteral("SJIS_0208");
    case 936: return QStringLiteral("GBK");
    case 949: return QStringLiteral("KSC_5601");
    case 950: return QStringLiteral("BIG_5");
    default: return QString();
    }
}

QString KeyKindText(TKeyKind kind)
{
    switch (kind) {
    case TKeyKind::PrimaryKey: return QStringLiteral("PRIMARY KEY");
    case TKeyKind::Unique: return QStringLiteral("UNIQUE");
    case TKeyKind::ForeignKey: return QStringLiteral("FOREIGN KEY");
    }
    return QString();
}

TKeyKind ParseKeyKind(const QString& text)
{
    const QString word = text.trimmed();
    for (TKeyKind kind : {TKeyKind::PrimaryKey, TKeyKind::Unique, TKeyKind::ForeignKey})
        if (word == KeyKindText(kind))
            return kind;
    throw Error(QStringLiteral("Unknown constraint type \"%1\"").arg(word));
}

TRefRule ParseRefRule(const QString& text)
{
    const QString word = text.trimmed();
    // A null rule reads as empty text: the engine's default.
    if (word.isEmpty() || word == QLatin1String("RESTRICT"))
        return TRefRule::Restrict;
    if (word == QLatin1String("NO ACTION"))
        return TRefRule::NoAction;
    if (word == QLatin1String("CASCADE"))
        return TRefRule::Cascade;
    if (word == QLatin1String("SET NULL"))
        return TRefRule::SetNull;
    if (word == QLatin1String("SET DEFAULT"))
        return TRefRule::SetDefault;
    throw Error(QStringLiteral("Unknown referential rule \"%1\"").arg(word));
}

QString RefRuleText(TRefRule rule)
{
    switch (rule) {
    case TRefRule::Restrict: return QStringLiteral("RESTRICT");
    case TRefRule::NoAction: return QStringLiteral("NO ACTION");
    case TRefRule::Cascade: return QStringLiteral("CASCADE");
    case TRefRule::SetNull: return QStringLiteral("SET NULL");
    case TRefRule::SetDefault: return QStringLiteral("SET DEFAULT");
    }
    return QString();
}

std::vector<TKeyConstraint> KeyConstraintsToSetAside(const std::vector<TKeyConstraint>& all,
                                                     const QSet<QString>& domains)
{
    const auto usesDomain = [&domains](const TKeyConstraint& key) {
        return std::any_of(key.ColumnDomains.begin(), key.ColumnDomains.end(),
                           [&domains](const QString& domain) { return domains.contains(domain); });
    };

    QSet<QString> setAsideKeys;   // primary and unique keys
    std::vector<TKeyConstraint> keys, foreign;
    for (const TKeyConstraint& key : all)
        if (key.Kind != TKeyKind::ForeignKey && usesDomain(key)) {
            keys.push_back(key);
            setAsideKeys.insert(key.Name);
        }
    for (const TKeyConstraint& key : all)
        if (key.Kind == TKeyKind::ForeignKey
            && (usesDomain(key) || setAsideKeys.contains(key.ReferencedConstraint)))
            foreign.push_back(key);

    const auto byName = [](const TKeyConstraint& a, const TKeyConstraint& b) { return a.Name < b.Name; };
    std::sort(foreign.begin(), foreign.end(), byName);
    std::sort(keys.begin(), keys.end(), byName);
    foreign.insert(foreign.end(), keys.begin(), keys.end());
    return foreign;
}

QString DropConstraintStatement(const TKeyConstraint& key)
{
    return QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2")
        .arg(QuoteIdentifier(key.Relation), QuoteIdentifier(key.Name));
}

QString AddConstraintStatement(const TKeyConstraint& key, const TKeyConstraint* referenced)
{
    QString sql = QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3 (%4)")
                      .arg(QuoteIdentifier(key.Relation), QuoteIdentifier(key.Name), KeyKindText(key.Kind),
                           QuotedList(key.Columns));
    if (key.Kind == TKeyKind::ForeignKey) {
        if (referenced == nullptr)
            throw Error(QStringLiteral("The key referenced by %1 is unknown").arg(key.Name));
        sql += QStringLiteral(" REFERENCES %1 (%2)")
                   .arg(QuoteIdentifier(referenced->Relation), QuotedList(referenced->Columns));
        sql += RuleClause("UPDATE", key.UpdateRule);
        sql += RuleClause("DELETE", key.DeleteRule);
    }
    sql += key.Descending ? QStringLiteral(" USING DESCENDING INDEX ") : QStringLiteral(" USING INDEX ");
    sql += QuoteIdentifier(key.IndexName);
    return sql;
}

QString SetTriggerActiveStatement(const QString& trigger, bool active)
{
    return QStringLiteral("ALTER TRIGGER %1 %2")
        .arg(QuoteIdentifier(trigger), active ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE"));
}

QString RewriteRowsStatement(const QString& table, const QStringList& columns)
{
    QStringList assignments;
    for (const QString& column : columns)
        assignments << QuoteIdentifier(column) + QStringLiteral(" = ") + QuoteIdentifier(column);
    return QStringLiteral("UPDATE %1 SET %2").arg(QuoteIdentifier(table), assignments.join(kTokenList));
}

} // namespace recodex
