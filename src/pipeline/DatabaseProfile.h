// The settings of one connection the check or the verification opens: the
// file, the credentials, the client library and the character set, taken
// from the program's set-up (ProgramSetup.h) or a configured connection and
// put on a new one.
// Nothing here connects.
#pragma once

#include <QString>

namespace recodex {

class TFbConnection;

struct TDatabaseProfile {
    QString Database;
    QString Username;
    QString Password;
    QString ClientLibrary;
    QString Charset;
    bool UseUnicode = false;
    // Every column read in its declared character set, NONE text as
    // NoneCharset says (empty: as the database says); FbConnection.h.
    bool DeclaredCharsets = false;
    QString NoneCharset;

    static TDatabaseProfile Of(const TFbConnection& connection);
    // Configures `connection` (disconnected) with this profile.
    void ApplyTo(TFbConnection& connection) const;
    // "ISO8859_1", "UTF8 as Unicode" or "each column in its own character
    // set": how text is read, for reports.
    QString ReadingText() const;
};

} // namespace recodex
