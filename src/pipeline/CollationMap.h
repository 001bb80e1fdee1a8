// Which UTF8 collation stands in for a collation of a legacy character set
// once its column is UTF8: the one that sorts and compares the same way as
// nearly as the engine allows.
//
// - A character set's default collation (binary order) becomes UTF8's
//   default, as the conversion has always done.
// - A named collation (DE_DE, PXW_CYRL, WIN_CZ_CI_AI, ...) and a collation a
//   user derived from one become a collation of UTF8 created FROM UNICODE
//   with the language's locale ('LOCALE=de_DE'), case and accent
//   insensitivity kept; one named after no language (PXW_INTL, the
//   *_UNICODE ones) becomes UNICODE, UNICODE_CI or UNICODE_CI_AI.
//
// Pure: names and attributes as the catalog gives them in, the target and the
// statement that creates it out. Nothing here reads or changes a database.
#pragma once

#include <QString>

namespace recodex {

// A collation as RDB$COLLATIONS describes it.
struct TLegacyCollation {
    QString Name;
    int CollationId = 0; // within its character set; 0 is the default
    int Attributes = 1;  // RDB$COLLATION_ATTRIBUTES
    QString BaseName;    // RDB$BASE_COLLATION_NAME of a derived one
    QString CharsetName; // its character set, whose default collation shares its name
};

// The UTF8 collation that stands in for one.
struct TUtf8Collation {
    QString Name;        // empty: UTF8's default collation (id 0)
    bool BuiltIn = true; // UNICODE and its kind exist in every database
    QString Locale;      // for a created one: 'LOCALE=...'
    bool CaseInsensitive = false;
    bool AccentInsensitive = false;

    bool IsDefault() const { return Name.isEmpty(); }
    // "UTF8 default", "UNICODE_CI", "UNICODE_DE_DE (FOR UTF8 FROM UNICODE 'LOCALE=de_DE')".
    QString Description() const;
};

// RDB$COLLATION_ATTRIBUTES bits.
inline constexpr int kCollationCaseInsensitive = 2;
inline constexpr int kCollationAccentInsensitive = 4;

TUtf8Collation Utf8CollationFor(const TLegacyCollation& collation);

// The ICU locale of a collation named after a language ("de_DE" for DE_DE,
// "ru_RU" for PXW_CYRL); empty for one that names none.
QString CollationLocale(const QString& collationName);

// CREATE COLLATION <name> FOR UTF8 FROM UNICODE [CASE INSENSITIVE]
// [ACCENT INSENSITIVE] 'LOCALE=..', the name written as `writtenName` (the
// caller quotes it for its dialect).
QString CreateUtf8CollationStatement(const TUtf8Collation& collation, const QString& writtenName);

} // namespace recodex
