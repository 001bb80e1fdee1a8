// The reports of `recodex check` and `recodex verify` as one self-contained
// HTML page each, for a DBA to keep with the conversion: styles inline, no
// script, nothing loaded from elsewhere (the page's content security policy
// forbids it). Every text taken from a database is HTML-escaped: names and
// values are untrusted input.
#pragma once

#include "verify/CheckFindings.h"
#include "verify/Verification.h"

#include <QString>

namespace recodex {

QString CheckReportHtml(const TCheckReport& report);
QString VerifyReportHtml(const TVerifyReport& report);

// Writes a page as UTF-8; raises recodex::Error when the file cannot be written.
void WriteHtmlFile(const QString& path, const QString& html);

} // namespace recodex
