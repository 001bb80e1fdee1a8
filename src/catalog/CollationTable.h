// The character sets and collations of one database as its catalog lists
// them (read by CharacterSets.h), looked up by the ids a column carries: the
// names for messages and logs, and a collation's row for whoever decides what
// becomes of it. Knows no conversion: which UTF8 collation stands in for a
// legacy one is the steps' rule (pipeline/Utf8Rules.h).
#pragma once

#include "catalog/CharacterSets.h"

#include <QHash>
#include <QString>

#include <map>
#include <utility>

namespace recodex {

class TCollationTable {
public:
    void Add(int charsetId, int collationId, const QString& name, int attributes, const QString& baseName);
    void AddCharset(int charsetId, const QString& name) { charsets_.insert(charsetId, name); }

    QString CharsetName(int charsetId) const { return charsets_.value(charsetId); }
    // The collation's name, or its number when the table does not know it.
    QString Name(int charsetId, int collationId) const;
    // Its row; null when the table does not know it.
    const TCollationRow* Find(int charsetId, int collationId) const;

private:
    QHash<int, QString> charsets_;
    std::map<std::pair<int, int>, TCollationRow> collations_;
};

} // namespace recodex
