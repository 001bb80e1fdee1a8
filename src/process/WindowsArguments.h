// Splitting one parameter text into arguments the way Windows'
// CommandLineToArgvW splits everything after the program name, so a parameter
// text means the same on every platform, and quoting one argument so that the
// split gives it back unchanged. No expansion of variables, wildcards or any
// other shell feature.
#pragma once

#include <QStringList>
#include <QStringView>

namespace recodex {

// Blanks and tabs outside double quotes separate arguments; a double quote
// opens or closes a quoted part (two in a row inside quotes give one literal
// quote and close it); 2n backslashes before a quote give n backslashes,
// 2n+1 give n backslashes and a literal quote; other backslashes are literal.
QStringList splitWindowsCommandLine(QStringView parameters);

// `argument` as one item of a parameter text: unchanged when it holds no
// blank, tab, line break or double quote and is not empty; otherwise between
// double quotes with its quotes and the backslashes before them escaped.
QString quoteWindowsArgument(QStringView argument);

} // namespace recodex
