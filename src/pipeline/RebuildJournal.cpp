/*
 * Converts a TRebuildJournal to the JSON record kept beside the database and back, and stamps
 * files by size and modification time so that a later run can recognise the backup and the
 * set-aside database under either name. Phases are written and read as names taken from the one
 * kPhases table, so both directions share a single mapping. Reading refuses a record whose step is
 * not 1 or 4, whose phase name is unknown, or whose phase relies on a stamp that is missing.
 * Opening, parsing, writing and removing the file go through the JournalFile helpers.
 */
#include "pipeline/RebuildJournal.h"

#include "common/Error.h"
#include "pipeline/JournalFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonObject>

#include <array>
#include <utility>

namespace recodex {

namespace {

// Writing and reading both search this table, so a phase left out of it would be written with an
// empty name and then refused on reading as naming no phase.
constexpr std::array<std::pair<TRebuildPhase, const char*>, 5> kPhases{{
    {TRebuildPhase::Started, "started"},
    {TRebuildPhase::BackedUp, "backed-up"},
    {TRebuildPhase::SettingAside, "setting-aside"},
    {TRebuildPhase::Restoring, "restoring"},
    {TRebuildPhase::Restored, "restored"},
}};

// Handed with the path to every JournalFile call and to the reader.
constexpr const char* kWhat = "the record of an interrupted rebuild";

} // namespace

TFileStamp TFileStamp::of(const QString& path)
{
    const QFileInfo file(path);
    // A missing path or a directory gives the default stamp with bytes -1, which valid() rejects.
    if (!file.isFile())
        return {};
    return {file.size(), file.lastModified().toMSecsSinceEpoch()};
}

bool TFileStamp::matches(const QString& path) const
{
    const TFileStamp now = of(path);
    // valid() keeps a stamp of a missing file from matching another missing file, since both would
    // read -1 and -1. For example, a stamp {4096, 5000} taken before a rename still matches the
    // same file under database + "~", because a rename keeps its size and time.
    return valid() && now.bytes == bytes && now.modifiedMs == modifiedMs;
}

QString RebuildJournalName(const QString& database) { return database + QStringLiteral(".rebuild.json"); }

QString RebuildPhaseText(TRebuildPhase phase)
{
    switch (phase) {
    case TRebuildPhase::Started: return QStringLiteral("before the backup was complete");
    case TRebuildPhase::BackedUp: return QStringLiteral("after the backup, before the database was set aside");
    case TRebuildPhase::SettingAside: return QStringLiteral("while the database was being set aside");
    case TRebuildPhase::Restoring: return QStringLiteral("while the new database was being restored");
    case TRebuildPhase::Restored: return QStringLiteral("after the new database was restored, before the step's end");
    }
    return {};
}

void WriteRebuildJournal(const QString& path, const TRebuildJournal& journal)
{
    QString phase;
    // If the phase is not in the table, phase stays empty and the record cannot be read back.
    for (const auto& [value, name] : kPhases)
        if (value == journal.phase)
            phase = QLatin1String(name);
    // Each stamp is stored as two integers; a file that was never stamped is written as -1 and -1.
    WriteJournalFile(path, QJsonObject{
                               {QStringLiteral("database"), journal.database},
                               {QStringLiteral("step"), journal.step},
                               {QStringLiteral("phase"), phase},
                               {QStringLiteral("original"), journal.original},
                               {QStringLiteral("backupFile"), journal.backupFile},
                               {QStringLiteral("backupBytes"), journal.backup.bytes},
                               {QStringLiteral("backupModified"), journal.backup.modifiedMs},
                               {QStringLiteral("setAsideBytes"), journal.setAside.bytes},
                               {QStringLiteral("setAsideModified"), journal.setAside.modifiedMs},
                               {QStringLiteral("withoutRows"), journal.withoutRows},
                           });
}

std::optional<TRebuildJournal> ReadRebuildJournal(const QString& path)
{
    const std::optional<QJsonObject> root = ReadJournalFile(path, QLatin1String(kWhat));
    if (!root)
        return std::nullopt;
    const TJournalReader read(path, QLatin1String(kWhat), *root);
    TRebuildJournal journal;
    journal.database = read.text("database");
    journal.step = read.integer("step");
    // Only steps 1 and 4 rebuild, so any other number makes the record unusable.
    if (journal.step != 1 && journal.step != 4)
        read.malformed(QStringLiteral("\"step\" is neither 1 nor 4"));
    const QString phase = read.text("phase");
    bool known = false;
    for (const auto& [value, name] : kPhases)
        if (phase == QLatin1String(name)) {
            journal.phase = value;
            known = true;
        }
    if (!known)
        read.malformed(QStringLiteral("\"phase\" names no phase"));
    journal.original = read.text("original", true);
    journal.backupFile = read.text("backupFile");
    journal.backup = {read.integer("backupBytes"), read.integer("backupModified")};
    journal.setAside = {read.integer("setAsideBytes"), read.integer("setAsideModified")};
    journal.withoutRows = read.boolean("withoutRows", false);
    // Stamps are demanded only from the phase that first relies on them: a started record may
    // carry -1 stamps, backed-up needs the backup's, and setting-aside onward needs both. The
    // comparisons follow the enum's declaration order.
    if (journal.phase >= TRebuildPhase::BackedUp && !journal.backup.valid())
        read.malformed(QStringLiteral("the backup is not described"));
    if (journal.phase >= TRebuildPhase::SettingAside && !journal.setAside.valid())
        read.malformed(QStringLiteral("the database set aside is not described"));
    return journal;
}

void RemoveRebuildJournal(const QString& path) { RemoveJournalFile(path, QLatin1String(kWhat)); }

} // namespace recodex
