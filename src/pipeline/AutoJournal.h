// The record "auto" keeps beside the database while it runs,
// "<database>.auto.json": the untouched original it kept before anything
// opened the database, and the step it has come to. A run that was cut short
// or failed leaves it, and the next auto follows it: it goes on with that
// step (each step can be run again: steps 1 and 4 finish or put back what
// their own record lists, step 5 what its list of set-aside keys lists) and
// verifies against that original, never against the half-converted file.
// It is removed once the conversion has been verified, or when the run
// stopped before step 1 began.
//
// The file is JSON in UTF-8 (JournalFile.h): "database", "original",
// "next" (the step to run: 1 to 5, or 6 for the verification).
#pragma once

#include <QString>

#include <optional>

namespace recodex {

struct TAutoJournal {
    QString database;
    QString original;
    int next = 1;
};

inline constexpr int kAutoVerification = 6;

// "<database>.auto.json"
QString AutoJournalName(const QString& database);

// Raise recodex::Error naming the file.
void WriteAutoJournal(const QString& path, const TAutoJournal& journal);
std::optional<TAutoJournal> ReadAutoJournal(const QString& path);
void RemoveAutoJournal(const QString& path);

} // namespace recodex
