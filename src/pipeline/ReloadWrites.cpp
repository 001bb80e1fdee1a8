/*
 * Switches forced writes off for a reload and puts them back on afterwards. The constructor reads
 * the current mode and, only when it is on, writes a note file beside the database before turning
 * it off. PutBack, or the destructor when PutBack was not called, turns it back on and then
 * removes the note. A note left by a killed process is found by PutBackLeftover before the next
 * reload. Each reading or change of the mode uses its own short attachment, so the caller's
 * connection is untouched.
 */
#include "pipeline/ReloadWrites.h"

#include "common/Error.h"
#include "db/FbConnection.h"
#include "pipeline/JournalFile.h"

#include <QFileInfo>

#include <exception>

namespace recodex {

namespace {

const QString kWhat = QStringLiteral("note of forced writes to put back");

// Attaches asking for forced writes on or off (or, unset, leaving them as they
// are) and returns whether they are on once attached.
bool AttachWithWrites(const TDatabaseProfile& database, const QString& mode)
{
    TFbConnection side;
    database.ApplyTo(side);
    // An empty mode attaches without the option, so the call only reads the current mode.
    if (!mode.isEmpty())
        side.SetOption(QStringLiteral("ForcedWrites"), mode);
    side.Connect();
    // The mode as reported once attached, so callers can tell whether the requested change took
    // effect.
    const bool on = side.ForcedWrites();
    side.Disconnect();
    return on;
}

void SwitchOn(const TDatabaseProfile& database)
{
    if (!AttachWithWrites(database, QStringLiteral("True")))
        throw Error(QStringLiteral("%1 kept its forced writes off").arg(database.Database));
}

} // namespace

QString ForcedWritesFileName(const QString& database) { return database + QStringLiteral(".forced-writes"); }

void TReloadWrites::PutBackLeftover(const TDatabaseProfile& database, const LogFn& log)
{
    // Made absolute, as in the constructor, so the note is found under the same name whichever
    // directory a relative path was given from.
    const QString journal = ForcedWritesFileName(QFileInfo(database.Database).absoluteFilePath());
    const std::optional<QJsonObject> note = ReadJournalFile(journal, kWhat);
    if (!note)
        return;
    try {
        SwitchOn(database);
    } catch (const Error& e) {
        throw Error(QStringLiteral("Forced writes, which an earlier restore switched off, cannot be put back on: %1\n"
                                   "%2 keeps the note; nothing has been restored.")
                        .arg(e.message(), journal));
    }
    // The note is removed only after SwitchOn succeeded; on failure the rethrow above leaves it in
    // place.
    RemoveJournalFile(journal, kWhat);
    log(QStringLiteral("forced writes put back on, which an earlier restore left off (noted in %1)").arg(journal));
}

TReloadWrites::TReloadWrites(TDatabaseProfile database, LogFn log)
    : database_(std::move(database)),
      log_(std::move(log)),
      journal_(ForcedWritesFileName(QFileInfo(database_.Database).absoluteFilePath()))
{
    // A database already running with forced writes off gets no note, and switchedOff_ stays
    // false, so PutBack and the destructor leave it as it is.
    if (!AttachWithWrites(database_, QString()))
        return;
    QJsonObject note;
    note.insert(QStringLiteral("database"), QFileInfo(database_.Database).absoluteFilePath());
    note.insert(QStringLiteral("forcedWrites"), true);
    // The note is on disk before anything changes, so a kill at any later point leaves it for
    // PutBackLeftover.
    WriteJournalFile(journal_, note);
    try {
        // Set before the attempt so that the cleanup in the handler tries to switch them back on
        // even if the switch-off took effect before the failure.
        switchedOff_ = true;
        if (AttachWithWrites(database_, QStringLiteral("False")))
            throw Error(QStringLiteral("%1 kept its forced writes on").arg(database_.Database));
    } catch (...) {
        // The original failure is rethrown after the cleanup; a failure of PutBack itself is only
        // logged, so it does not replace the cause.
        const std::exception_ptr error = std::current_exception();
        try {
            PutBack();
        } catch (const Error& e) {
            log_(e.message());
        }
        std::rethrow_exception(error);
    }
    log_(QStringLiteral("forced writes off for the reload, noted in %1 until they are back on").arg(journal_));
}

TReloadWrites::~TReloadWrites()
{
    if (!switchedOff_)
        return;
    try {
        // A destructor must not throw, so a failure is only logged; switchedOff_ stays true and
        // the note stays for the next step 5.
        PutBack();
    } catch (const std::exception& e) {
        log_(QString::fromUtf8(e.what()));
    }
}

void TReloadWrites::PutBack()
{
    if (!switchedOff_)
        return;
    try {
        SwitchOn(database_);
    } catch (const Error& e) {
        throw Error(QStringLiteral("Forced writes cannot be put back on: %1\n%2 keeps the note; the next restore puts "
                                   "them back.")
                        .arg(e.message(), journal_));
    }
    // Cleared only after SwitchOn succeeded, so a failed call leaves the destructor to try again.
    switchedOff_ = false;
    RemoveJournalFile(journal_, kWhat);
    log_(QStringLiteral("forced writes back on"));
}

} // namespace recodex
