// The reload of a data script into a database, made safe: the script (a
// DELETE and the INSERTs of every table, table by table in name order) runs
// in one transaction with the database's foreign keys, CHECK constraints and
// active table triggers set aside (and its secondary indexes switched off, to
// be built once from the loaded rows), so that no key refuses a row of a table
// not yet loaded, no ON DELETE CASCADE removes rows that were just loaded, no
// CHECK added later (or reading another table) refuses a row the database
// holds, and no trigger changes a loaded value or takes a generator value. A
// trigger that cannot be switched off (its body no longer compiles) stays as
// it is, said in the log. When every statement
// succeeded, the keys and triggers are put back in the same transaction and
// it is committed: the rows and the keys become permanent together. Then every
// index's statistics are computed again from the rows. When any
// statement failed (or the script stopped, or the keys do not hold on the
// loaded rows) the transaction is rolled back, so the database keeps what it
// held before, and the keys and triggers are put back on their own.
//
// What is set aside is listed in a file beside the database (SetAsideFile.h)
// before anything changes, and the file is removed once everything is back;
// PutBackLeftovers puts back what a run cut short left aside.
//
// A database of SQL dialect 1 gets these statements in dialect 1, with bare
// names (it refuses delimited ones); the script keeps its own dialect.
//
// Transactions, in order: the catalog is read and its transaction ended; the
// keys are dropped and the triggers made inactive in one transaction, which
// is committed (metadata changes apply at commit); the script and the
// statements that put everything back share the next one, committed once at
// the end. Putting back after a failure runs each statement in a transaction
// of its own, on a fresh attachment once a statement has been refused.
//
// Not here: the script itself (the caller runs it, on the same connection,
// in its default transaction), the step's separator, success line, progress
// and cursor. Runs on the caller's thread.
#pragma once

#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "pipeline/SetAsideFile.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace recodex {

// What a run of the script came to.
struct TRestoreTally {
    qint64 Statements = 0; // statements handed to the database
    qint64 Failed = 0;     // of which the database refused
};

class TGuardedRestore {
public:
    using LogFn = std::function<void(const QString&)>;

    // `db` is connected and has no transaction open; `setAsideFile` is the
    // list's path (SetAsideFileName of the database).
    TGuardedRestore(TFbConnection& db, QString setAsideFile, LogFn log);
    TGuardedRestore(const TGuardedRestore&) = delete;
    TGuardedRestore& operator=(const TGuardedRestore&) = delete;

    // When the list of an earlier run is there: puts back each key that is
    // missing and activates each listed trigger that is inactive, then
    // removes the list. Raises recodex::Error, keeping the list, when
    // something cannot be put back.
    void PutBackLeftovers();

    // When `file` (SwitchedOffIndexesFileName) lists indexes that an earlier
    // step switched off: Run builds each of them that is still inactive with
    // the indexes it switches off itself, and removes the file once its own
    // list holds them. A listed index that is active again is left alone.
    void TakeOverSwitchedOffIndexes(QString file) { switchedOffFile_ = std::move(file); }

    // Sets aside, runs `script` inside the transaction started for it, and
    // puts everything back, as the file's first comment describes. Raises
    // recodex::Error when any statement failed ("N of M statements failed"),
    // when the keys do not hold on the loaded rows, or when something cannot
    // be put back; the error the script raised itself goes on unchanged once
    // everything is back.
    void Run(const std::function<TRestoreTally()>& script);

private:
    struct TFailure {
        QString what;    // "foreign key FK of T", "trigger T_BI of T"
        QString message; // the database's error
    };

    TSetAside ReadCatalog();
    // The listed indexes that are inactive, added to `setAside`; returns
    // whether the file was there.
    bool AddSwitchedOffIndexes(TSetAside& setAside);
    void ForgetSwitchedOffList(const TSetAside& setAside, const std::vector<TTableIndex>& adopted);
    void EndReads();
    // Drops and switches off everything in one transaction; when that is
    // refused, item by item, leaving out (and off the list) each trigger
    // that cannot be switched off.
    void SetAside(TSetAside& setAside);
    void SetAsideEach(TSetAside& setAside);
    QStringList SetAsideStatements(const TSetAside& setAside) const;
    QStringList PutBackStatements(const TSetAside& setAside) const;
    // Each item in a transaction of its own; skips what is already back.
    // Returns what could not be put back (each also logged with its statement).
    std::vector<TFailure> PutBackEach(const TSetAside& setAside);
    // After a failure: puts back and removes the list when everything is
    // back; returns what is not.
    std::vector<TFailure> PutBackAfterFailure(const TSetAside& setAside);
    // `reason`, followed by what could not be put back and where it is listed.
    QString WithFailures(const QString& reason, const std::vector<TFailure>& failures) const;
    void RemoveList(const TSetAside& setAside);
    // SET STATISTICS for every active index of the user's tables, each committed on
    // its own after the reload; a refusal is logged, not raised.
    void RecomputeStatistics();
    void ExecuteCommitted(const QString& sql);
    void RollbackQuietly();
    void Reattach();

    TFbConnection& db_;
    TFbQuery meta_;
    TFbQuery ddl_;
    QString file_;
    QString switchedOffFile_;
    LogFn log_;
    bool stale_ = false; // a statement was refused on this attachment
    // The database's SQL dialect: its keys and triggers are set aside and put
    // back in it (a dialect 1 database takes bare names only).
    int dialect_ = 3;
};

// "2 foreign keys and 1 trigger" as the log lines count them.
QString SetAsideCountText(const TSetAside& setAside);

} // namespace recodex
