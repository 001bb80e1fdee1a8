// Name rules of the dump: when a Firebird table or column name needs double
// quotes, how it is quoted, and how a list of table names given as text is
// read and written. A double quote inside a name is doubled inside the quotes,
// so a name can never close its identifier early and be read as SQL.
//
// Names are kept raw (as the catalog stores them) and quoted once, where a
// statement is written. Firebird has no schemas: a full stop is part of a
// name, never a separator.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace recodex {

class TFbSQLInfo {
public:
    // Quotes are needed unless the name is an upper-case identifier: an ASCII
    // capital, then capitals, digits, "_" or "$".
    static bool QuotesNeeded(QStringView name);
    // Two or more characters, first and last a double quote.
    static bool IsQuoted(QStringView name);
    // "name" with every double quote inside doubled; a raw name always.
    static QString QuoteRaw(QStringView name);
    // The raw name of a quoted one ("a""b" -> a"b); other names unchanged.
    static QString Unquote(QStringView name);
    // For a raw name: quoted when quoteNames is set or the name needs quotes,
    // otherwise as it is.
    static QString Quote(QStringView name, bool quoteNames);
};

// The table-name list as text. SplitNames cuts at "," and ";" outside double
// quotes and trims each piece, keeping its quotes; NamesToList also removes
// them (raw names); NamesFromList joins raw names by ";", each quoted only
// when its first character is not a letter or a later one is not a letter,
// digit, "_" or "$".
QStringList SplitNames(const QString& text);
QStringList NamesToList(const QString& text);
QString NamesFromList(const QStringList& names);

} // namespace recodex
