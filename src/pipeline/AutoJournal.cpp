/*
 * Saves, loads and deletes the record of an auto run as a JSON object with three keys, through the
 * shared journal-file helpers, which all get the same description for their messages.
 * ReadAutoJournal returns nullopt when ReadJournalFile yields no object, and takes "next" only in
 * the range 1 to kAutoVerification.
 */
#include "pipeline/AutoJournal.h"

#include "pipeline/JournalFile.h"

#include <QJsonObject>

namespace recodex {

namespace {

constexpr const char* kWhat = "the record of an unfinished auto run";

} // namespace

QString AutoJournalName(const QString& database) { return database + QStringLiteral(".auto.json"); }

void WriteAutoJournal(const QString& path, const TAutoJournal& journal)
{
    WriteJournalFile(path, QJsonObject{
                               {QStringLiteral("database"), journal.database},
                               {QStringLiteral("original"), journal.original},
                               {QStringLiteral("next"), journal.next},
                           });
}

std::optional<TAutoJournal> ReadAutoJournal(const QString& path)
{
    const std::optional<QJsonObject> root = ReadJournalFile(path, QLatin1String(kWhat));
    if (!root)
        return std::nullopt;
    const TJournalReader read(path, QLatin1String(kWhat), *root);
    TAutoJournal journal;
    journal.database = read.text("database");
    journal.original = read.text("original");
    journal.next = int(read.integer("next"));
    // A stored value such as 0 or 7 names neither a step nor the verification, so it goes to
    // malformed, which is told the path and description the reader was built with.
    if (journal.next < 1 || journal.next > kAutoVerification)
        read.malformed(QStringLiteral("\"next\" names no step"));
    return journal;
}

void RemoveAutoJournal(const QString& path) { RemoveJournalFile(path, QLatin1String(kWhat)); }

} // namespace recodex
