// A login that Firebird refused, told in terms of the settings the user can
// change. Firebird 2.5 checks the user name and password even for a database
// it opens in-process (against its security2.fdb); 3.0 and later do not, so a
// password that served them is refused as soon as the settings key `library`
// names a 2.5 engine. This module only recognises the refusal and words the
// advice; it connects nothing.
#pragma once

#include "db/FbError.h"

#include <QString>
#include <QStringList>

namespace recodex {

// The client refused the attachment for its user name or password.
bool IsLoginRefusal(const EFbError& e);
// A tool (gbak, gfix) said so in its output.
bool IsLoginRefusal(const QStringList& toolOutput);

// What to do about it, naming the settings keys, as one sentence.
QString LoginRefusalAdvice();

} // namespace recodex
