/*
 * Decides for each text column whether step 3 makes it UTF8, and logs the columns it leaves alone.
 * ConversionSkip tests its cases in a fixed order and returns the first that applies, so the
 * reason reported is always the earliest one that fits. LogKeptTextColumns reads the stored
 * columns of user tables from the catalog and passes each one through ConvertsToUtf8, using the
 * same engine traits and AllText choice as step 3.
 */
#include "pipeline/TextColumns.h"

#include "catalog/CatalogRows.h"
#include "catalog/ColumnType.h"
#include "catalog/EngineTraits.h"
#include "db/FbCharsets.h"
#include "db/FbQuery.h"

namespace recodex {

bool IsTextColumn(const TTextColumnKind& kind)
{
    // A BLOB counts as text only with sub-type 1; BLOBs of any other sub-type are not text here.
    return kind.FieldType == kFtChar || kind.FieldType == kFtVarchar ||
           (kind.FieldType == kFtBlob && kind.SubType == 1);
}

TConversionSkip ConversionSkip(const TTextColumnKind& kind, const TEngineTraits& engine, bool allText)
{
    // This test comes first, so a column that is also on a system table or in a system domain is
    // reported as NotListed, not under its system case. A null character set (-1) is never listed,
    // and neither is a CHAR or BLOB when allText is false.
    if (!IsTextColumn(kind) || kind.FromView || kind.CharsetId < 0 || kind.CharsetId == kCharsetIdUtf8 ||
        (kind.FieldType != kFtVarchar && !allText) || kind.Relation.startsWith(QLatin1String("RDB$")) ||
        kind.Relation.startsWith(QLatin1String("MON$")))
        return TConversionSkip::NotListed;
    // The engine's own tables (SEC$USERS and its kind on Firebird 3) and
    // domains cannot be altered.
    if (kind.SystemDomain)
        return TConversionSkip::SystemDomain;
    if (kind.SystemRelation)
        return TConversionSkip::SystemTable;
    // OCTETS holds bytes, not text (keys, hashes, UUIDs): declared UTF8 they
    // read as malformed strings and the database no longer backs up.
    if (kind.CharsetId == kCharsetIdOctets)
        return TConversionSkip::Binary;
    // Only a rewrite of the catalog's row changes a BLOB's character set,
    // which the engine allows up to ODS 11. A NONE text BLOB declared UTF8 in
    // the catalog makes every later backup stop with "Malformed string": its
    // stored bytes are taken as UTF-8 on the way.
    if (kind.FieldType == kFtBlob && (!engine.SystemTablesWritable || kind.CharsetId == kCharsetIdNone))
        return TConversionSkip::Blob;
    // This point is reached for a CHAR or BLOB only with allText, so a VARCHAR ARRAY still
    // converts while a CHAR ARRAY stops here; a BLOB ARRAY gets here only if the BLOB test let it
    // through.
    if (kind.FieldType != kFtVarchar && kind.Dimensions > 0)
        return TConversionSkip::Array;
    return TConversionSkip::Converts;
}

void LogKeptTextColumns(TFbConnection& db, bool allText, const std::function<void(const QString&)>& log)
{
    const TEngineTraits& engine = TEngineTraits::Of(db);
    QStringList lines;
    // Lines come out ordered by table and then by column name, and only for stored columns,
    // because the query leaves out computed ones.
    SelectRows(
        db,
        QStringLiteral(
            "select rf.RDB$RELATION_NAME, rf.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, coalesce(f.RDB$FIELD_SUB_TYPE, 0), "
            "f.RDB$CHARACTER_SET_ID, coalesce(f.RDB$DIMENSIONS, 0), coalesce(f.RDB$SYSTEM_FLAG, 0), "
            "coalesce(f.RDB$CHARACTER_LENGTH, 0), cs.RDB$CHARACTER_SET_NAME "
            "from RDB$RELATION_FIELDS rf "
            "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
            "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
            "left join RDB$CHARACTER_SETS cs on cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID "
            "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 and r.RDB$VIEW_BLR is null and f.RDB$COMPUTED_BLR is null "
            "and f.RDB$FIELD_TYPE in (14, 37, 261) "
            "order by rf.RDB$RELATION_NAME, rf.RDB$FIELD_NAME"),
        [&](TFbQuery& query) {
            // SystemRelation and FromView keep their default of false, since the query already
            // leaves out system tables and views.
            TTextColumnKind kind;
            kind.Relation = query.Fields(0).AsString().trimmed();
            kind.FieldType = query.Fields(2).AsInteger();
            kind.SubType = query.Fields(3).AsInteger();
            // A null character set becomes -1 and is written below as NONE.
            kind.CharsetId = query.Fields(4).IsNull() ? -1 : query.Fields(4).AsInteger();
            kind.Dimensions = query.Fields(5).AsInteger();
            kind.SystemDomain = query.Fields(6).AsInteger() != 0;
            // Columns that convert, or that are already UTF8, UNICODE_FSS or OCTETS, produce no
            // line.
            if (!IsTextColumn(kind) || ConvertsToUtf8(kind, engine, allText) || kind.CharsetId == kCharsetIdUtf8 ||
                kind.CharsetId == kCharsetIdUnicodeFss || kind.CharsetId == kCharsetIdOctets)
                return;
            const bool none = kind.CharsetId == kCharsetIdNone || kind.CharsetId < 0;
            const QString charset = none ? QStringLiteral("NONE") : query.Fields(8).AsString().trimmed();
            const QString type = kind.FieldType == kFtBlob
                                     ? QStringLiteral("BLOB SUB_TYPE TEXT")
                                     : QStringLiteral("%1(%2)")
                                           .arg(kind.FieldType == kFtChar ? QStringLiteral("CHAR")
                                                                          : QStringLiteral("VARCHAR"))
                                           .arg(query.Fields(7).AsInteger());
            // For NONE the line says the bytes are written back; for a named set it names that
            // set, as in "kept T C (VARCHAR(20) CHARACTER SET ISO8859_1): step 5 writes its text
            // back in ISO8859_1".
            lines << QStringLiteral("kept %1 %2 (%3%4 CHARACTER SET %5): step 5 writes %6")
                         .arg(kind.Relation, query.Fields(1).AsString().trimmed(), type,
                              kind.Dimensions > 0 ? QStringLiteral(" ARRAY") : QString(), charset,
                              none ? QStringLiteral("back the bytes it holds")
                                   : QStringLiteral("its text back in ") + charset);
        });
    // Any transaction the read left open is committed before logging, so the connection is left
    // without one; the lines are gathered first so that log runs outside the query's callback.
    if (db.InTransaction())
        db.Commit();
    for (const QString& line : lines)
        log(line);
}

} // namespace recodex
