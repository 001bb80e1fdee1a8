// The installed program's own folders, made ready before anything reads
// settings.ini: the user's folder of files and the cache folder (mode 0700),
// and, when fb/ is not there yet, fb/ laid out by the documented way
// (scripts/use-firebird.sh): its client library and gbak point at the
// installed Firebird (the defaults of the settings keys library and gbak),
// and main.fdb is a copy of the package's empty one. To use another release,
// run scripts/use-firebird.sh RELEASE ~/.config/recodex. A program run from
// a folder of its own is left alone.
#pragma once

#include "common/ProgramDirectory.h"

namespace recodex {

// Throws Error when a folder or file cannot be made.
void PrepareProgramFiles(const TProgramFiles& files);

} // namespace recodex
