// The program's set-up as settings.ini and the program folder give it: the
// profile of the database to convert, the profile of the fb folder's
// main.fdb, the tools of steps 1 and 4 and AllText. The converter, `recodex
// check` and `recodex verify` all start from it; reading it opens no
// database.
//
// Where the program's files live (settings.ini, the fb folder, tmp.fbk) is
// asked of ProgramDirectory.h alone, so that one place decides it.
#pragma once

#include "pipeline/DatabaseProfile.h"

#include <QString>

namespace recodex {

class TFbConnection;

struct TProgramSetup {
    QString ProgramDir; // settings.ini and fb/, with its trailing separator
    QString SettingsFile;
    QString BackupFolder; // where steps 1 and 4 write tmp.fbk, with its trailing separator
    // The settings key path: the database the last run named.
    QString DatabasePath;
    // The database to convert: credentials, installed client library, the
    // legacy Charset, every column read in its declared character set.
    TDatabaseProfile Source;
    // fb/main.fdb through fb's client, UTF8 as Unicode.
    TDatabaseProfile FbFolder;
    QString BackupTool; // settings key gbak
    QString FixTool;    // settings key gfix
    bool AllText = false;

    // Reads settings.ini of `programDir`, each missing key written with its
    // default. The order of the reads is part of the file: a first start
    // inserts each key right after the section header, so the file lists
    // the keys in the reverse order of their first reads. Throws Error when
    // the file cannot be read or written.
    static TProgramSetup Read(const QString& programDir);
    // The files' places alone, before (or without) a read.
    static TProgramSetup At(const QString& programDir);

    // fb/gbak, which restores in step 4.
    QString FbBackupTool() const;

    // The converter's connections, configured (not connected) as the
    // profiles say, on port 3050.
    void ConfigureSource(TFbConnection& connection) const;
    void ConfigureFbFolder(TFbConnection& connection) const;
};

} // namespace recodex
