// One routine turns the settings of section DB into a configured connection,
// for the program's set-up (ProgramSetup.h) and for `recodex exec`: the
// user name (username), the password (password), the installed client library
// (library) and the legacy character set (Charset), read in this order, each
// missing key written into settings.ini with its default. The order is part of
// the file: a first start inserts each key right after the section header, so
// the file lists the keys in the reverse order of their first reads.
//
// It sets nothing else (database, port, Unicode mode): those are the caller's.
#pragma once

#include <QString>

#include <functional>

namespace recodex {

class TFbConnection;

// Reads one key of section DB, writing its default when it is missing.
using TSettingRead = std::function<QString(const QString& key, const QString& defaultValue)>;

// SettingsValue in read mode on the file, section DB.
TSettingRead settingsFileReader(const QString& settingsFile);

// Which keys beyond the credentials a connection takes from the settings.
struct TConnectionSettingKeys {
    bool clientLibrary = true; // library: the installed client library
    bool charset = true;       // Charset: the database's legacy character set
};

void configureFromSettings(TFbConnection& connection, const TSettingRead& read, TConnectionSettingKeys keys = {});

// The settings key NoneCharset (default empty): the character set in which
// text of character set NONE is read; empty lets the database decide
// (FbCharsets.h, ResolveNoneText).
QString readNoneCharset(const TSettingRead& read);
// The settings key AllText (default false): whether step 3 converts CHAR
// columns and text BLOBs too, not only VARCHAR columns.
bool readAllText(const TSettingRead& read);

// How the conversion reads a legacy database: every column in its declared
// character set, NONE text as `noneCharset` says (FbConnection.h,
// DeclaredCharsets). Sets nothing else.
void configureDeclaredReading(TFbConnection& connection, const QString& noneCharset);

} // namespace recodex
