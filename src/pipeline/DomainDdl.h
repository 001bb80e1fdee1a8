// Statement texts of the character column conversion: the legacy rewrite of a
// domain's RDB$FIELDS row (databases of ODS 11 and earlier), and the
// data-definition statements used where the system tables are read-only
// (ALTER DOMAIN, setting key and CHECK constraints aside and back, switching
// triggers, the columns that take a text ARRAY's place).
//
// Pure functions over names and values read from the database: they run
// nothing and read no catalog. Every name goes into a statement either as a
// delimited identifier, as a string literal or (for a database of SQL
// dialect 1) as a plain identifier checked to be one, so no name can change
// what a statement does; words that are not names (character sets,
// referential rules) come from fixed tables here, never from the database's
// text.
#pragma once

#include "catalog/KeyConstraint.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace recodex {

// The six lines that rewrite one domain's row of RDB$FIELDS as UTF8:
// character set 4, collation `collationId` (0, the character set's default,
// unless a named collation maps to another), four bytes per character.
// `size` is the character length read as an integer, `sizeText` the same
// value read as text (an empty one makes the statement invalid on purpose:
// the engine rejects it).
QStringList DomainUpdateLines(const QString& fieldid, int size, const QString& sizeText, int collationId = 0);
// The same rewrite into another character set: its id, and `bytesPerCharacter`
// bytes per character. DomainUpdateLines is this with UTF8 (id 4, four bytes).
QStringList DomainCharsetUpdateLines(const QString& fieldid, int size, const QString& sizeText, int charsetId,
                                     int bytesPerCharacter, int collationId = 0);
// The rewrite of a column's own collation (RDB$RELATION_FIELDS), which a
// column declared with COLLATE carries beside its domain's.
QString ColumnCollationUpdateStatement(const QString& relation, const QString& field, int collationId);

// The rewrite of a text BLOB domain's row into another character set: its id
// and collation 0 (a BLOB has no length to change).
QStringList DomainBlobCharsetUpdateLines(const QString& fieldid, int charsetId);

// The most characters a VARCHAR may hold as UTF8: 32,765 bytes, four each.
inline constexpr int kMaxUtf8VarcharCharacters = 8191;

// ALTER DOMAIN "d" TYPE VARCHAR(n) CHARACTER SET <charset>. `sizeText` is the
// character length as read (digits; empty for null, rejected by the engine);
// `charset` must be one of the fixed names of this module.
QString AlterDomainStatement(const QString& domain, const QString& sizeText, const QString& charset, int dialect = 3);

// ALTER DOMAIN "d" TYPE CHAR(n) CHARACTER SET <charset>, as AlterDomainStatement.
QString AlterCharDomainStatement(const QString& domain, const QString& sizeText, const QString& charset,
                                 int dialect = 3);

// Whether an index on one UTF8 VARCHAR column of `characters` characters
// fits the key limit of pages of `pageSize` bytes (a quarter page less 9
// bytes; measured on Firebird 3 for 4, 8 and 16 KB pages, ascending and
// descending). Indexes over several columns are packed differently and are
// left to the engine.
bool Utf8SingleColumnKeyFits(int characters, int pageSize);

// The Firebird character set that holds the text of a Windows ANSI code page
// ("WIN1252" for 1252, "SJIS_0208" for 932, ...); empty when Firebird has none.
QString FirebirdCharsetForCodePage(int codePage);

// The key constraints that the engine refuses to keep while the domains in
// `domains` change their character set: every primary or unique key with a
// column of such a domain, every foreign key with a column of its own of such
// a domain, and every foreign key that references one of those primary or
// unique keys. In the order they must be dropped (foreign keys first, each
// group by name); restore them in the reverse order.
std::vector<TKeyConstraint> KeyConstraintsToSetAside(const std::vector<TKeyConstraint>& all,
                                                     const QSet<QString>& domains);

// The statements below take the SQL dialect of the database they are meant
// for (see StatementName).
QString DropConstraintStatement(const TKeyConstraint& key, int dialect = 3);
// The statement that declares the key again with its own name, index name,
// direction and rules. A foreign key needs the key it references; raises
// recodex::Error when `referenced` is null for a foreign key.
QString AddConstraintStatement(const TKeyConstraint& key, const TKeyConstraint* referenced, int dialect = 3);

QString SetTriggerActiveStatement(const QString& trigger, bool active, int dialect = 3);
// "ALTER INDEX I ACTIVE" (which rebuilds it) or "... INACTIVE".
QString SetIndexActiveStatement(const QString& index, bool active, int dialect = 3);
// "SET STATISTICS INDEX I": its selectivity computed again from the rows.
QString SetStatisticsStatement(const QString& index, int dialect = 3);

// A CHECK constraint declared again from its source as the catalog keeps it
// ("check (...)"): ALTER TABLE t ADD CONSTRAINT name <source>, the source
// as written. Raises
// recodex::Error for a source that is not one CHECK clause, so that no other
// text from the catalog becomes a statement.
QString AddCheckConstraintStatement(const QString& relation, const QString& name, const QString& source,
                                    int dialect = 3);

// One dimension of an ARRAY column, as RDB$FIELD_DIMENSIONS holds it.
struct TArrayBounds {
    int Lower = 1;
    int Upper = 1;
};

// ALTER TABLE t ADD c VARCHAR(n) [l:u, ...] CHARACTER SET UTF8 [COLLATE x]:
// the UTF8 array column that takes the elements of a legacy one. `collation`
// is a name written for the dialect, or empty for UTF8's default.
QString AddUtf8ArrayColumnStatement(const QString& relation, const QString& column, int characters,
                                    const std::vector<TArrayBounds>& bounds, const QString& collation, int dialect = 3);
QString DropColumnStatement(const QString& relation, const QString& column, int dialect = 3);
QString RenameColumnStatement(const QString& relation, const QString& column, const QString& newName, int dialect = 3);
// COMMENT ON COLUMN t.c IS '...': the comment as one string literal.
QString ColumnCommentStatement(const QString& relation, const QString& column, const QString& comment, int dialect = 3);
// `position` counts from 1, as ALTER ... POSITION does.
QString ColumnPositionStatement(const QString& relation, const QString& column, int position, int dialect = 3);

} // namespace recodex
