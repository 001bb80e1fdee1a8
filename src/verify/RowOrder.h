// The order in which the verification reads a table from both databases, so
// that their rows can be merged as they stream in: the ORDER BY each engine
// is given, and the same order computed on the values as they arrive.
//
// Text is ordered by code point with the engine's PAD SPACE rule (a shorter
// value compares as if padded with blanks), NULL first. Each side's ORDER BY
// casts text so that the engine's order is that of the text the client
// receives: the column's text as UTF8 under its binary collation, NONE text
// first read in the character set NONE text is read in. Where that cannot be
// expressed (multi-byte NONE text, bytes a character set leaves undefined)
// the orders may disagree; the merge notices and falls back (see
// TableCompare.h).
#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace recodex {

class TFbField;
struct TColumn;

// One key value as the client compares it.
struct TKeyValue {
    enum class TKind { Null, Integer, Float, Time, Text };
    TKind Kind = TKind::Null;
    qint64 Integer = 0; // Integer: the stored value; Time: 1/10000 s since day 0
    int Scale = 0;      // Integer: decimal places
    double Float = 0;
    QString Text; // Text: the value as received (bytes widened one to a character)
};

TKeyValue KeyValueOf(const TFbField& field);
// Fills `out` in place, reusing its text buffer.
void ReadKeyValue(const TFbField& field, TKeyValue& out);

// Code point order under PAD SPACE: negative, zero or positive.
int ComparePadSpace(QStringView a, QStringView b);
int CompareKeyValue(const TKeyValue& a, const TKeyValue& b);
int CompareKeys(const std::vector<TKeyValue>& a, const std::vector<TKeyValue>& b);
// The same value exactly (text character for character, not merely tied).
bool SameKeyValue(const TKeyValue& a, const TKeyValue& b);

// How both sides read text: every column in its declared character set
// (FbConnection.h), NONE text through one character set.
struct TSideReading {
    QString NoneCharset; // Firebird's name of the NONE text's character set
    bool NoneSingleByte = true;
};

// Whether the engine can order by this column (not BLOB, not ARRAY, text
// short enough to be cast to UTF8).
bool Orderable(const TColumn& column);
// One ORDER BY item for the column on one side, NULL first.
QString OrderItem(const TColumn& column, const TSideReading& side);

} // namespace recodex
