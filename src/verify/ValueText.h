// Values as the reports show them: NULL bare, text between apostrophes (an
// apostrophe doubled, as in SQL) with control characters made visible, bytes
// as x'…' in hexadecimal, other values as the connection renders them. Long
// values are cut to an excerpt that keeps the place where two values part.
//
// Plain text only: escaping for HTML is the HTML report's job.
#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

namespace recodex {

class TFbField;

// A value read for comparison: its text (bytes widened one to a character
// when binary), whether it is null, whether it is binary.
struct TShownValue {
    QString Text;
    bool Null = false;
    bool Binary = false;
    bool Quoted = false; // text that is shown between apostrophes
};

// How a field of the current row reads for a report.
TShownValue ShownValueOf(const TFbField& field);
QString DisplayValue(const TFbField& field);

// 'text' with '' for ', and {U+0009}-style marks for control characters,
// cut after `maxCharacters` (with the full length said).
QString QuotedText(const QString& text, int maxCharacters = 200);
QString HexLiteral(const QByteArray& bytes, int maxBytes = 64);
QString Display(const TShownValue& value, int maxCharacters = 200);

// Both values of a difference, each cut around the first place where they
// part when they are long, so that the difference itself stays in view.
std::pair<QString, QString> DifferenceExcerpts(const TShownValue& original, const TShownValue& converted,
                                               int maxCharacters = 200);

} // namespace recodex
