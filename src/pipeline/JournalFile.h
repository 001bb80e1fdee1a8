// The files in which the steps record, beside the database, what they have
// done so far (RebuildJournal.h, AutoJournal.h): one JSON object in UTF-8
// with "format" (1) and "written" (local ISO time), written whole or not at
// all (a new file renamed over the old one once it is on disk, readable by
// its owner only), read with every member checked.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace recodex {

// Raises recodex::Error naming the file.
void WriteJournalFile(const QString& path, QJsonObject members);
// Nothing when there is no file. Raises recodex::Error naming the file and
// `what` it is when it cannot be read or is not a journal of this format.
std::optional<QJsonObject> ReadJournalFile(const QString& path, const QString& what);
// Raises recodex::Error when the file exists and cannot be removed.
void RemoveJournalFile(const QString& path, const QString& what);

// Members of a journal read back, each checked; a missing or wrong member
// raises recodex::Error saying which.
class TJournalReader {
public:
    TJournalReader(QString path, QString what, QJsonObject root);
    QString text(const char* name, bool mayBeEmpty = false) const;
    qint64 integer(const char* name) const;
    bool boolean(const char* name) const;
    // A member that older journals do not have: `absent` when it is missing.
    bool boolean(const char* name, bool absent) const;
    [[noreturn]] void malformed(const QString& why) const;

private:
    QString path_;
    QString what_;
    QJsonObject root_;
};

} // namespace recodex
