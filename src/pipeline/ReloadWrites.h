// Forced writes switched off while step 5 reloads a database that has them
// on, as gbak restores with them off: the reload writes every page of the
// database, and with forced writes each page write waits for the disk, which
// made the reload two and a half times slower. The database step 4 built is the one
// that is reloaded; the untouched original stays beside it, so a crash in the
// middle of the reload loses nothing that is not rebuilt anyway.
//
// Forced writes are put back on every way the reload ends: after it, when it
// fails or is stopped (the destructor), and, when the process was killed in
// between, by the next step 5: before switching them off, a journal beside
// the database ("<database>.forced-writes", JournalFile.h) records that they
// were on, and it is removed once they are back on. A database whose forced
// writes were off keeps them off, and gets no journal.
//
// The switch is made by an attachment of its own that asks for the mode when
// it attaches, so the caller's connection stays as it is.
#pragma once

#include "pipeline/DatabaseProfile.h"

#include <QString>

#include <functional>

namespace recodex {

// "<database>.forced-writes", beside the database.
QString ForcedWritesFileName(const QString& database);

class TReloadWrites {
public:
    using LogFn = std::function<void(const QString&)>;

    // When an earlier reload was cut short with forced writes off (its journal
    // is there): puts them back on and removes the journal. Raises
    // recodex::Error, keeping the journal, when they cannot be put back.
    static void PutBackLeftover(const TDatabaseProfile& database, const LogFn& log);

    // Switches forced writes off when the database has them on, recording
    // that first. Raises recodex::Error when the journal cannot be written or
    // the mode cannot be read or changed (with the journal removed again when
    // nothing changed).
    TReloadWrites(TDatabaseProfile database, LogFn log);
    // Puts them back on when PutBack was not called; a failure is logged and
    // the journal kept for the next step 5.
    ~TReloadWrites();
    TReloadWrites(const TReloadWrites&) = delete;
    TReloadWrites& operator=(const TReloadWrites&) = delete;

    // Puts forced writes back on (when they were switched off) and removes
    // the journal. Raises recodex::Error, keeping the journal, when they
    // cannot be put back.
    void PutBack();

private:
    TDatabaseProfile database_;
    LogFn log_;
    QString journal_;
    bool switchedOff_ = false;
};

} // namespace recodex
