// The plain-text reports that `recodex check` and `recodex verify` print on
// standard output. Lines end with "\n"; values inside are already made
// visible by ValueText.h, so nothing in them can break a line.
#pragma once

#include "verify/CheckFindings.h"
#include "verify/Verification.h"

#include <QString>

namespace recodex {

QString CheckReportText(const TCheckReport& report);
QString VerifyReportText(const TVerifyReport& report);

// "LI-V3.0.11.33703 Firebird 3.0, ODS 12.0" (a negative minor leaves it out).
QString ReleaseText(const QString& release, int odsMajor, int odsMinor);
// What the conversion makes UTF8: "VARCHAR columns" or, with the settings
// key AllText, "VARCHAR and CHAR columns and text BLOBs".
QString ConvertedText(bool allText);
// One difference on one line: where it is, what it is, both values.
QString DifferenceText(const TDifference& difference);

} // namespace recodex
