// Firebird's character sets as the reading of text needs them: the fixed
// ids and names of the engine's catalog, how many bytes a character takes,
// and the Windows code page that holds each one's text (so that its bytes can
// be turned into Unicode by the code page conversions of CodePage.h).
//
// And the one rule for text that declares no character set (NONE): which
// code page its bytes are read through. Every part of the conversion that
// reads or changes NONE text (the data script, the column conversion, the
// check, the verification) takes it from here, through the connection that
// resolved it (FbConnection.h).
#pragma once

#include <QString>

namespace recodex {

// Ids of RDB$CHARACTER_SETS that have a meaning of their own.
inline constexpr int kCharsetIdNone = 0;
inline constexpr int kCharsetIdOctets = 1;
inline constexpr int kCharsetIdAscii = 2;
inline constexpr int kCharsetIdUnicodeFss = 3;
inline constexpr int kCharsetIdUtf8 = 4;
inline constexpr int kCharsetIdIso8859_1 = 21;

struct TFbCharset {
    int Id = -1;
    const char* Name = "";
    int BytesPerCharacter = 1;
    // The Windows code page of its text; 0 when it has none (NONE, OCTETS,
    // and the few sets no code page matches: NEXT, CYRL).
    int CodePage = 0;
};

// The set of that id or name (any case, blanks around ignored), or null.
const TFbCharset* FbCharsetById(int id);
const TFbCharset* FbCharsetByName(const QString& name);

// The Firebird character set that holds a code page's text ("WIN1252" for
// 1252, "UTF8" for 65001, "SJIS_0208" for 932, ...); empty when there is none.
QString FbCharsetForCodePage(int codePage);

// How NONE text is read: its code page, the Firebird character set of that
// code page, and where the choice came from (for the log and the reports).
struct TNoneTextReading {
    int CodePage = 0;
    QString Charset;
    QString Origin;

    // "WIN1251 (the database's default character set)"
    QString Description() const { return Charset + QStringLiteral(" (") + Origin + QLatin1Char(')'); }
};

// The rule. `setting` is what the user named (settings key NoneCharset): a
// Firebird character set with a code page; it wins. Without one, a database
// whose default character set has a code page holds its NONE text in that
// code page too (the applications that wrote it used that set; ISO8859_1 is
// read as its Windows superset WIN1252, whose extra characters a NONE column
// may well hold). Otherwise the ANSI code page, as Windows reads it.
// Raises recodex::Error for a setting that names no usable character set.
TNoneTextReading ResolveNoneText(const QString& setting, const QString& databaseDefaultCharset, int ansiCodePage);

} // namespace recodex
