/*
 * Translates between the key-kind and referential-rule enums and the words the catalog stores for
 * them. Parsing trims the text first, so catalog text with blanks around it still matches, and
 * then compares it exactly against the known words; the text functions are the inverse, so parsing
 * KeyKindText(kind) gives kind back.
 */
#include "catalog/KeyConstraint.h"

#include "common/Error.h"

namespace recodex {

QString KeyKindText(TKeyKind kind)
{
    switch (kind) {
    case TKeyKind::PrimaryKey: return QStringLiteral("PRIMARY KEY");
    case TKeyKind::Unique: return QStringLiteral("UNIQUE");
    case TKeyKind::ForeignKey: return QStringLiteral("FOREIGN KEY");
    }
    // Reached only for a value outside the enum, since the switch covers each enumerator.
    return QString();
}

TKeyKind ParseKeyKind(const QString& text)
{
    const QString word = text.trimmed();
    // Matching by way of KeyKindText keeps one spelling for both directions; case must match
    // exactly, so "unique" raises an Error.
    for (TKeyKind kind : {TKeyKind::PrimaryKey, TKeyKind::Unique, TKeyKind::ForeignKey})
        if (word == KeyKindText(kind))
            return kind;
    throw Error(QStringLiteral("Unknown constraint type \"%1\"").arg(word));
}

TRefRule ParseRefRule(const QString& text)
{
    // An all-blank word trims to empty and so also reads as Restrict.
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

} // namespace recodex
