/*
 * Describes each catalog as seven kinds of named objects, each object a list of attribute and
 * value texts, and compares an original and a converted catalog kind by kind. DescribeObjects
 * always builds the same kinds in the same order, so CompareObjects pairs the two lists by
 * position. Within a kind, objects are matched by name through a sorted map. Each object found on
 * one side only, and each attribute whose text differs, goes to the caller's callback as one
 * difference. Each kind also adds one count record with its objects before, its objects after and
 * the differences found.
 */
#include "verify/MetadataCompare.h"

#include "verify/ValueText.h"

namespace recodex {

namespace {

QString YesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

// Maps the engine's field type codes to SQL type names; an unknown code still gives a readable
// label such as "type 99" rather than empty text, so a difference on it stays visible in a report.
QString TypeName(int fieldType)
{
    switch (fieldType) {
    case kFtSmallint: return QStringLiteral("SMALLINT");
    case kFtInteger: return QStringLiteral("INTEGER");
    case kFtQuad: return QStringLiteral("QUAD");
    case kFtFloat: return QStringLiteral("FLOAT");
    case kFtDFloat: return QStringLiteral("D_FLOAT");
    case kFtDate: return QStringLiteral("DATE");
    case kFtTime: return QStringLiteral("TIME");
    case kFtChar: return QStringLiteral("CHAR");
    case kFtBigint: return QStringLiteral("BIGINT");
    case kFtBoolean: return QStringLiteral("BOOLEAN");
    case kFtDecFloat16: return QStringLiteral("DECFLOAT(16)");
    case kFtDecFloat34: return QStringLiteral("DECFLOAT(34)");
    case kFtInt128: return QStringLiteral("INT128");
    case kFtDouble: return QStringLiteral("DOUBLE PRECISION");
    case kFtTimeTz: return QStringLiteral("TIME WITH TIME ZONE");
    case kFtTimestampTz: return QStringLiteral("TIMESTAMP WITH TIME ZONE");
    case kFtTimestamp: return QStringLiteral("TIMESTAMP");
    case kFtVarchar: return QStringLiteral("VARCHAR");
    case kFtCString: return QStringLiteral("CSTRING");
    case kFtBlobId: return QStringLiteral("BLOB_ID");
    case kFtBlob: return QStringLiteral("BLOB");
    default: return QStringLiteral("type %1").arg(fieldType);
    }
}

// Numbers as they are, text between apostrophes.
QString Shown(const QString& value)
{
    // Whatever toLongLong accepts as a 64-bit integer counts as a number: "12" stays 12, while
    // "12.5", "" and "abc" are quoted through QuotedText, so generator values and trigger
    // positions read unquoted.
    bool number = false;
    value.toLongLong(&number);
    return number ? value : QuotedText(value);
}

QString TriggerTarget(const TTrigger& trigger)
{
    // A trigger with no relation gets the fixed label "(database)", so the attribute is never
    // empty and compares equal on both sides.
    return trigger.Relation.isEmpty() ? QStringLiteral("(database)") : trigger.Relation;
}

} // namespace

QString DeclaredType(const TColumnType& type)
{
    QString text = TypeName(type.FieldType);
    // Text types get CharacterLength and no character set, so a column whose set changes but whose
    // length stays compares as unchanged; the chain is exclusive, so only a non-text, non-blob
    // type with a negative scale is rewritten, e.g. BIGINT with Scale -2 becomes "NUMERIC (BIGINT,
    // scale 2)".
    if (type.IsText())
        text += QStringLiteral("(%1)").arg(type.CharacterLength);
    else if (type.IsBlob())
        text += QStringLiteral(" SUB_TYPE %1").arg(type.SubType);
    else if (type.Scale < 0)
        text = QStringLiteral("NUMERIC (%1, scale %2)").arg(text).arg(-type.Scale);
    // The array and COMPUTED BY suffixes are added after the base form, so a CHAR(10) array of 2
    // dimensions reads "CHAR(10) ARRAY (2 dimensions)".
    if (type.IsArray())
        text += QStringLiteral(" ARRAY (%1 dimensions)").arg(type.Dimensions);
    if (type.Computed)
        text += QStringLiteral(" COMPUTED BY");
    return text;
}

// Column keys join relation and column name ("ORDERS.TOTAL"), so columns of different tables never
// collide; other kinds are keyed by their own name, and a later object with the same name replaces
// the earlier entry.
std::vector<TObjectKind> DescribeObjects(const TCatalog& catalog)
{
    TObjectKind columns{QStringLiteral("columns"), QStringLiteral("column"), {}};
    TObjectKind views{QStringLiteral("views"), QStringLiteral("view"), {}};
    for (const TRelation& relation : catalog.Relations) {
        // A view gets only its source as an attribute; its columns still go into the columns kind,
        // so their types are compared like a table's.
        if (relation.IsView)
            views.Objects[relation.Name] = {{QStringLiteral("source"), relation.ViewSource}};
        for (const TColumn& column : relation.Columns)
            columns.Objects[relation.Name + QLatin1Char('.') + column.Name] = {
                {QStringLiteral("type"), DeclaredType(column.Type)},
                {QStringLiteral("not null"), YesNo(column.NotNull)},
            };
    }

    TObjectKind constraints{QStringLiteral("constraints"), QStringLiteral("constraint"), {}};
    for (const TConstraint& c : catalog.Constraints) {
        // Optional attributes are appended only when set, so the list length varies from one
        // constraint to the next and CompareObjects looks attributes up by name, not by position.
        TAttributes& a = constraints.Objects[c.Name];
        a = {{QStringLiteral("type"), c.Type}, {QStringLiteral("table"), c.Relation}};
        if (!c.Index.isEmpty())
            a.emplace_back(QStringLiteral("index"), c.Index);
        if (!c.ReferencedConstraint.isEmpty()) {
            a.emplace_back(QStringLiteral("references"), c.ReferencedConstraint);
            a.emplace_back(QStringLiteral("on update"), c.UpdateRule);
            a.emplace_back(QStringLiteral("on delete"), c.DeleteRule);
        }
        // Detail holds the column of a NOT NULL constraint and the check text of any other, so the
        // attribute is labelled by the constraint type.
        if (!c.Detail.isEmpty())
            a.emplace_back(c.Type == QLatin1String("NOT NULL") ? QStringLiteral("column") : QStringLiteral("check"),
                           c.Detail);
    }

    TObjectKind indexes{QStringLiteral("indexes"), QStringLiteral("index"), {}};
    // The last attribute is named after what it holds, expression or columns; when an index
    // switches between the two, the original's attribute finds no match and is compared against
    // empty text.
    for (const TIndex& index : catalog.Indexes)
        indexes.Objects[index.Name] = {
            {QStringLiteral("table"), index.Relation},
            {QStringLiteral("unique"), YesNo(index.Unique)},
            {QStringLiteral("descending"), YesNo(index.Descending)},
            {QStringLiteral("active"), YesNo(!index.Inactive)},
            {index.IsExpression ? QStringLiteral("expression") : QStringLiteral("columns"),
             index.IsExpression ? index.ExpressionSource : index.Segments.join(QStringLiteral(", "))},
        };

    TObjectKind triggers{QStringLiteral("triggers"), QStringLiteral("trigger"), {}};
    for (const TTrigger& trigger : catalog.Triggers)
        triggers.Objects[trigger.Name] = {
            {QStringLiteral("table"), TriggerTarget(trigger)},
            {QStringLiteral("type"), QString::number(trigger.Type)},
            {QStringLiteral("position"), QString::number(trigger.Sequence)},
            {QStringLiteral("active"), YesNo(!trigger.Inactive)},
            {QStringLiteral("source"), trigger.Source},
        };

    TObjectKind procedures{QStringLiteral("procedures"), QStringLiteral("procedure"), {}};
    for (const TProcedure& procedure : catalog.Procedures)
        procedures.Objects[procedure.Name] = {
            {QStringLiteral("parameters"), procedure.Parameters.join(QStringLiteral(", "))},
            {QStringLiteral("source"), procedure.Source},
        };

    TObjectKind generators{QStringLiteral("generators"), QStringLiteral("generator"), {}};
    for (const TGenerator& generator : catalog.Generators)
        generators.Objects[generator.Name] = {{QStringLiteral("value"), QString::number(generator.Value)}};

    std::vector<TObjectKind> kinds;
    // Moving through this pointer list fixes the report order, which differs from the build order:
    // views come after procedures. CompareObjects relies on both catalogs getting this same order.
    for (TObjectKind* kind : {&columns, &constraints, &indexes, &triggers, &procedures, &views, &generators})
        kinds.push_back(std::move(*kind));
    return kinds;
}

void CompareObjects(const TCatalog& original, const TCatalog& converted, std::vector<TObjectCount>& counts,
                    const std::function<void(TDifference)>& add)
{
    // Both catalogs are described in full first; the kinds are paired by index, which holds
    // because DescribeObjects always returns the same seven kinds.
    const std::vector<TObjectKind> before = DescribeObjects(original);
    const std::vector<TObjectKind> after = DescribeObjects(converted);
    for (std::size_t k = 0; k < before.size(); ++k) {
        const TObjectKind& kind = before[k];
        const auto& theirs = after[k].Objects;
        TObjectCount count{kind.Kind, static_cast<int>(kind.Objects.size()), static_cast<int>(theirs.size()), 0};
        // The lambda counts every difference it passes on, so count.Differences equals what this
        // kind sent to add; the object is named with the singular, e.g. "column ORDERS.TOTAL", and
        // the third field is left empty.
        const auto report = [&](TDifferenceKind differenceKind, const QString& name, const QString& attribute,
                                const QString& was, const QString& is) {
            ++count.Differences;
            add({differenceKind, kind.Singular + QLatin1Char(' ') + name, QString(), attribute, was, is});
        };
        for (const auto& [name, attributes] : kind.Objects) {
            const auto found = theirs.find(name);
            // A missing object is reported once, with no attribute, and its attributes are not
            // compared.
            if (found == theirs.end()) {
                report(TDifferenceKind::ObjectMissing, name, QString(), QStringLiteral("present"),
                       QStringLiteral("absent"));
                continue;
            }
            // Only the original's attributes are walked; each is looked up by name in the
            // converted object's list, where the last match wins and an absent name leaves other
            // as empty text.
            for (const auto& [attribute, value] : attributes) {
                QString other;
                for (const auto& [theirAttribute, theirValue] : found->second)
                    if (theirAttribute == attribute)
                        other = theirValue;
                // Both sides go through Shown, so a generator moving from 10 to 12 reads was 10,
                // is 12, while text values appear quoted.
                if (other != value)
                    report(TDifferenceKind::ObjectChanged, name, attribute, Shown(value), Shown(other));
            }
        }
        // A second pass over the converted side finds the objects that exist only there.
        for (const auto& [name, attributes] : theirs)
            if (kind.Objects.find(name) == kind.Objects.end())
                report(TDifferenceKind::ObjectExtra, name, QString(), QStringLiteral("absent"),
                       QStringLiteral("present"));
        // The count is pushed after both passes, so it includes missing, changed and extra
        // objects.
        counts.push_back(count);
    }
}

} // namespace recodex
