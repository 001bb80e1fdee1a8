// Whether the settings key Charset names a character set Firebird knows,
// asked before a step connects with it: an unknown name would otherwise
// surface as "bad parameters on attach" in step 2, after step 1 had rebuilt
// the database, or as findings about characters the name "has not". The
// fb folder's main.fdb is asked (its engine is at least as new as the
// installed one, and asking it opens nothing of the user's), its list of
// character sets and of their other names.
#pragma once

#include <QString>

namespace recodex {

struct TCharsetAsk {
    QString clientLibrary; // the fb folder's client library
    QString database;      // the fb folder's main.fdb
    QString user, password;
};

// Throws recodex::Error "unknown character set NAME: ..." when Firebird
// knows no character set of that name. When main.fdb cannot be asked it says
// nothing: the step's own connect reports then.
void RequireKnownCharset(const QString& name, const TCharsetAsk& ask);

} // namespace recodex
