/*
 * Reads the catalog's character sets and collations into plain row vectors. Each read goes through
 * SelectRows on the caller's query, which closes the query both on return and when an error is
 * thrown.
 */
#include "catalog/CharacterSets.h"

#include "catalog/CatalogRows.h"

namespace recodex {

std::vector<TCharacterSetRow> ReadCharacterSetRows(TFbQuery& query)
{
    std::vector<TCharacterSetRow> rows;
    // The column aliases name the fields read back in the lambda; rows arrive in whatever order
    // the engine returns them, since the query has no ORDER BY.
    SelectRows(query,
               QStringLiteral("select RDB$CHARACTER_SET_ID as CSID, RDB$CHARACTER_SET_NAME as CSNAME "
                              "from RDB$CHARACTER_SETS"),
               [&rows](TFbQuery& q) {
                   rows.push_back({q.FieldByName(QStringLiteral("CSID")).AsInteger(),
                                   q.FieldByName(QStringLiteral("CSNAME")).AsString()});
               });
    return rows;
}

std::vector<TCollationRow> ReadCollationRows(TFbQuery& query)
{
    std::vector<TCollationRow> rows;
    // A null collation attribute reads as 1, the same value TCollationRow holds by default.
    SelectRows(query,
               QStringLiteral("select RDB$CHARACTER_SET_ID as CSID, RDB$COLLATION_ID as COLLID, "
                              "RDB$COLLATION_NAME as CNAME, coalesce(RDB$COLLATION_ATTRIBUTES, 1) as ATTRS, "
                              "RDB$BASE_COLLATION_NAME as BASE from RDB$COLLATIONS"),
               [&rows](TFbQuery& q) {
                   // The braced values follow the struct's declaration order: charset id,
                   // collation id, name, attributes, base name.
                   rows.push_back({q.FieldByName(QStringLiteral("CSID")).AsInteger(),
                                   q.FieldByName(QStringLiteral("COLLID")).AsInteger(),
                                   q.FieldByName(QStringLiteral("CNAME")).AsString(),
                                   q.FieldByName(QStringLiteral("ATTRS")).AsInteger(),
                                   q.FieldByName(QStringLiteral("BASE")).AsString()});
               });
    return rows;
}

} // namespace recodex
