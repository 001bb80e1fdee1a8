// The structural half of the verification: two catalogs described as objects
// (columns, views, constraints, indexes, triggers, procedures, generators),
// each a name with attributes, and compared by name. Text columns are compared
// without their character set, since changing it is the conversion's purpose.
// Pure: it compares what TCatalog read and reads nothing itself.
#pragma once

#include "verify/Catalog.h"
#include "verify/Verification.h"

#include <QString>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace recodex {

using TAttributes = std::vector<std::pair<QString, QString>>;

struct TObjectKind {
    QString Kind;     // plural, for reports: "columns", "triggers" ...
    QString Singular; // for differences: "column", "trigger" ...
    std::map<QString, TAttributes> Objects;
};

// The objects of a catalog, kinds in report order.
std::vector<TObjectKind> DescribeObjects(const TCatalog& catalog);

// The declared type of a column without its character set: "VARCHAR(40)",
// "NUMERIC (BIGINT, scale 2)", "BLOB SUB_TYPE 1" ...
QString DeclaredType(const TColumnType& type);

// Compares every kind; each difference goes to `add`, each kind's counts to `counts`.
void CompareObjects(const TCatalog& original, const TCatalog& converted, std::vector<TObjectCount>& counts,
                    const std::function<void(TDifference)>& add);

} // namespace recodex
