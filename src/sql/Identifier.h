// How a Firebird name (a table, column, domain, generator, savepoint ...) is
// written into a statement. A delimited name doubles every double quote inside
// it, so that a name can never close its identifier early and be read as SQL.
// A literal does the same with apostrophes.
//
// Names are raw here (as the catalog stores them, trailing blanks trimmed);
// nothing in this file reads a database.
#pragma once

#include <QString>
#include <QStringView>

namespace recodex {

// An upper-case ASCII letter, then upper-case letters, digits, "_" or "$": a
// name that the engine reads as itself without quotes.
bool IsPlainIdentifier(QStringView name);

// "name" with its double quotes doubled: one delimited identifier.
QString QuoteIdentifier(QStringView name);

// The name as it is when it is plain, otherwise delimited; empty stays empty.
QString IdentifierAsNeeded(QStringView name);

// A name as the data-definition statements of a database of SQL `dialect`
// write it: delimited in dialect 3; bare in dialect 1, where a double quote
// opens a string and the engine refuses delimited names in such statements
// even from a dialect 3 client ("Metadata update statement is not allowed by
// the current database SQL dialect 1"). Raises recodex::Error for a name that
// is not a plain upper-case identifier and so cannot be written in dialect 1.
QString StatementName(QStringView name, int dialect);

// 'text' with its apostrophes doubled: one string literal.
QString QuoteLiteral(QStringView text);

} // namespace recodex
