#include "pipeline/GuardedRestore.h"

#include "catalog/EngineTraits.h"
#include "catalog/KeyCatalog.h"
#include "common/Error.h"
#include "pipeline/DomainDdl.h"
#include "sql/Identifier.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <utility>

namespace recodex {

namespace {

QString counted(qsizetype n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QString keyText(const TKeyConstraint& key)
{
    return QStringLiteral("foreign key %1 of %2").arg(key.Name, key.Relation);
}

QString triggerText(const TTableTrigger& trigger)
{
    return QStringLiteral("trigger %1 of %2").arg(trigger.Name, trigger.Relation);
}

QString indexText(const TTableIndex& index) { return QStringLiteral("index %1 of %2").arg(index.Name, index.Relation); }

QString checkText(const TCheckConstraint& check)
{
    return QStringLiteral("CHECK constraint %1 of %2").arg(check.Name, check.Relation);
}

QString dropCheckStatement(const TCheckConstraint& check, int dialect)
{
    return QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2")
        .arg(StatementName(check.Relation, dialect), StatementName(check.Name, dialect));
}

QString messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

QString SetAsideCountText(const TSetAside& setAside)
{
    QStringList parts;
    if (!setAside.ForeignKeys.empty())
        parts << counted(qsizetype(setAside.ForeignKeys.size()), "foreign key", "foreign keys");
    if (!setAside.Checks.empty())
        parts << counted(qsizetype(setAside.Checks.size()), "CHECK constraint", "CHECK constraints");
    if (!setAside.Triggers.empty())
        parts << counted(qsizetype(setAside.Triggers.size()), "trigger", "triggers");
    if (!setAside.Indexes.empty())
        parts << counted(qsizetype(setAside.Indexes.size()), "index", "indexes");
    return parts.join(QStringLiteral(" and "));
}

TGuardedRestore::TGuardedRestore(TFbConnection& db, QString setAsideFile, LogFn log)
    : db_(db), meta_(db), ddl_(db), file_(std::move(setAsideFile)), log_(std::move(log))
{
    // Every commit here is asked for; none happens behind a statement.
    meta_.SetAutoCommit(false);
    ddl_.SetAutoCommit(false);
    ddl_.SetParamCheck(false);
}

TSetAside TGuardedRestore::ReadCatalog()
{
    TSetAside setAside;
    const std::vector<TKeyConstraint> keys = LoadKeyConstraints(meta_);
    for (const TKeyConstraint& key : keys) {
        if (key.Kind != TKeyKind::ForeignKey)
            continue;
        const TKeyConstraint* referenced = FindKey(keys, key.ReferencedConstraint);
        // Built now so that a key that could not be declared again stops the
        // step while nothing has changed.
        AddConstraintStatement(key, referenced, dialect_);
        DropConstraintStatement(key, dialect_);
        setAside.ForeignKeys.push_back({key, *referenced});
    }
    // A CHECK constraint stays out of the reload too: the rows come back as
    // they were, and a check added later (or one over another table) may not
    // hold for all of them. Adding it back checks no existing row.
    for (TCheckConstraint& check : LoadCheckConstraints(meta_)) {
        try {
            AddCheckConstraintStatement(check.Relation, check.Name, check.Source, dialect_);
        } catch (const Error&) {
            log_(QStringLiteral("%1 has no source to declare it again: it stays in force during the reload")
                     .arg(checkText(check)));
            continue;
        }
        dropCheckStatement(check, dialect_);
        setAside.Checks.push_back(std::move(check));
    }
    setAside.Triggers = LoadActiveTableTriggers(meta_);
    for (const TTableTrigger& trigger : setAside.Triggers)
        SetTriggerActiveStatement(trigger.Name, false, dialect_);
    // Switched off, an index is built once from the loaded rows when it is
    // switched on, instead of taking every row one by one.
    setAside.Indexes = LoadActiveSecondaryIndexes(meta_);
    return setAside;
}

bool TGuardedRestore::AddSwitchedOffIndexes(TSetAside& setAside)
{
    if (switchedOffFile_.isEmpty() || !QFileInfo::exists(switchedOffFile_))
        return false;
    for (const TTableIndex& index : ReadSetAsideFile(switchedOffFile_).Indexes) {
        // Gone, or switched on again by someone since: nothing to build.
        if (!ListsIndex(setAside.Indexes, index.Name) && IndexActive(meta_, index.Name) == false) {
            setAside.Indexes.push_back(index);
            log_(QStringLiteral("%1, switched off by step 3 (%2), is built with the reloaded rows")
                     .arg(indexText(index), switchedOffFile_));
        }
    }
    return true;
}

// Once this run's list holds every index the earlier step's list gave it,
// that list is done with: this one puts them back on every way out.
void TGuardedRestore::ForgetSwitchedOffList(const TSetAside& setAside, const std::vector<TTableIndex>& adopted)
{
    for (const TTableIndex& index : adopted)
        if (!ListsIndex(setAside.Indexes, index.Name))
            return;
    if (!QFile::remove(switchedOffFile_) && QFileInfo::exists(switchedOffFile_))
        // Harmless: the next restore finds its indexes active and leaves them.
        log_(QStringLiteral("cannot remove %1; every index it lists is built by this restore").arg(switchedOffFile_));
}

// Metadata changes must not share a transaction with the reads before them.
void TGuardedRestore::EndReads()
{
    meta_.Close();
    if (db_.InTransaction())
        db_.Commit();
}

void TGuardedRestore::RollbackQuietly()
{
    try {
        if (db_.Connected() && db_.InTransaction())
            db_.Rollback();
    } catch (...) {
        // Passed OnError; the error that led here is the one that matters.
    }
}

void TGuardedRestore::Reattach()
{
    // After a refused metadata change the attachment may keep a view of the
    // tables that was never committed; nothing more runs on it.
    RollbackQuietly();
    try {
        db_.Disconnect();
    } catch (...) {
        // A lost attachment cannot be detached cleanly; a new one follows anyway.
    }
    db_.Connect();
    stale_ = false;
}

void TGuardedRestore::ExecuteCommitted(const QString& sql)
{
    db_.StartTransaction();
    try {
        ddl_.SQL() = QStringList{sql};
        {
            const TFbDialectScope dialect(db_, dialect_);
            ddl_.ExecSQL();
        }
        // The engine reports most refusals of a metadata change at commit.
        db_.Commit();
    } catch (...) {
        stale_ = true;
        RollbackQuietly();
        throw;
    }
}

void TGuardedRestore::SetAside(TSetAside& setAside)
{
    db_.StartTransaction();
    try {
        {
            const TFbDialectScope dialect(db_, dialect_);
            for (const QString& sql : SetAsideStatements(setAside)) {
                ddl_.SQL() = QStringList{sql};
                ddl_.ExecSQL();
            }
        }
        db_.Commit();
        return;
    } catch (const Abort&) {
        stale_ = true;
        RollbackQuietly();
        QFile::remove(file_);
        throw;
    } catch (const Error&) {
        // Rolled back whole: nothing was set aside. One by one follows, to
        // tell the trigger that cannot be switched off from a real failure.
        stale_ = true;
        RollbackQuietly();
    }
    SetAsideEach(setAside);
}

// A trigger whose body no longer compiles (one an older release let pass)
// refuses ALTER TRIGGER as it refuses every statement that would fire it.
// It stays as it is: a reload that does not fire it does not need it off,
// and one that does fails with the engine's words and is rolled back.
void TGuardedRestore::SetAsideEach(TSetAside& setAside)
{
    TSetAside done;
    const auto fail = [&](const std::exception_ptr& error) {
        const std::vector<TFailure> failures = PutBackEach(done);
        if (failures.empty())
            QFile::remove(file_);
        else
            WriteSetAsideFile(file_, db_.Database(), done, dialect_);
        std::rethrow_exception(error);
    };
    try {
        for (const TSetAsideForeignKey& item : setAside.ForeignKeys) {
            if (stale_)
                Reattach();
            ExecuteCommitted(DropConstraintStatement(item.Key, dialect_));
            done.ForeignKeys.push_back(item);
        }
        for (const TCheckConstraint& check : setAside.Checks) {
            if (stale_)
                Reattach();
            ExecuteCommitted(dropCheckStatement(check, dialect_));
            done.Checks.push_back(check);
        }
    } catch (...) {
        fail(std::current_exception());
    }
    for (const TTableTrigger& trigger : setAside.Triggers) {
        try {
            if (stale_)
                Reattach();
            ExecuteCommitted(SetTriggerActiveStatement(trigger.Name, false, dialect_));
            done.Triggers.push_back(trigger);
        } catch (const Abort&) {
            fail(std::current_exception());
        } catch (const Error& e) {
            log_(QStringLiteral("%1 cannot be switched off and stays as it is: %2")
                     .arg(triggerText(trigger), e.message()));
        }
    }
    for (const TTableIndex& index : setAside.Indexes) {
        try {
            if (stale_)
                Reattach();
            ExecuteCommitted(SetIndexActiveStatement(index.Name, false, dialect_));
            done.Indexes.push_back(index);
        } catch (const Abort&) {
            fail(std::current_exception());
        } catch (const Error& e) {
            log_(QStringLiteral("%1 cannot be switched off and stays active: %2").arg(indexText(index), e.message()));
        }
    }
    try {
        if (stale_)
            Reattach();
        setAside = done;
        WriteSetAsideFile(file_, db_.Database(), setAside, dialect_);
    } catch (...) {
        fail(std::current_exception());
    }
}

QStringList TGuardedRestore::SetAsideStatements(const TSetAside& setAside) const
{
    QStringList statements;
    for (const TSetAsideForeignKey& item : setAside.ForeignKeys)
        statements << DropConstraintStatement(item.Key, dialect_);
    for (const TCheckConstraint& check : setAside.Checks)
        statements << dropCheckStatement(check, dialect_);
    for (const TTableTrigger& trigger : setAside.Triggers)
        statements << SetTriggerActiveStatement(trigger.Name, false, dialect_);
    for (const TTableIndex& index : setAside.Indexes)
        statements << SetIndexActiveStatement(index.Name, false, dialect_);
    return statements;
}

QStringList TGuardedRestore::PutBackStatements(const TSetAside& setAside) const
{
    QStringList statements;
    for (const TSetAsideForeignKey& item : setAside.ForeignKeys)
        statements << AddConstraintStatement(item.Key, &item.Referenced, dialect_);
    for (const TCheckConstraint& check : setAside.Checks)
        statements << AddCheckConstraintStatement(check.Relation, check.Name, check.Source, dialect_);
    for (const TTableTrigger& trigger : setAside.Triggers)
        statements << SetTriggerActiveStatement(trigger.Name, true, dialect_);
    for (const TTableIndex& index : setAside.Indexes)
        statements << SetIndexActiveStatement(index.Name, true, dialect_);
    return statements;
}

std::vector<TGuardedRestore::TFailure> TGuardedRestore::PutBackEach(const TSetAside& setAside)
{
    std::vector<TFailure> failures;
    // One item: whether it is back already (read in its own transaction) and,
    // if not, its statement committed on its own.
    const auto putBack = [&](const QString& what, const QString& sql, const std::function<bool()>& isBack) {
        try {
            if (stale_)
                Reattach();
            const bool back = isBack();
            EndReads();
            if (!back)
                ExecuteCommitted(sql);
        } catch (const Abort&) {
            throw;
        } catch (const Error& e) {
            RollbackQuietly();
            stale_ = true;
            failures.push_back({what, e.message()});
            log_(QStringLiteral("not restored: ") + sql);
        }
    };
    for (const TSetAsideForeignKey& item : setAside.ForeignKeys)
        putBack(keyText(item.Key), AddConstraintStatement(item.Key, &item.Referenced, dialect_),
                [&] { return ConstraintExists(meta_, item.Key.Name); });
    for (const TCheckConstraint& check : setAside.Checks)
        putBack(checkText(check), AddCheckConstraintStatement(check.Relation, check.Name, check.Source, dialect_),
                [&] { return ConstraintExists(meta_, check.Name); });
    for (const TTableTrigger& trigger : setAside.Triggers)
        putBack(triggerText(trigger), SetTriggerActiveStatement(trigger.Name, true, dialect_), [&] {
            // A trigger dropped since is not put back.
            return TriggerActive(meta_, trigger.Name).value_or(true);
        });
    for (const TTableIndex& index : setAside.Indexes)
        putBack(indexText(index), SetIndexActiveStatement(index.Name, true, dialect_),
                [&] { return IndexActive(meta_, index.Name).value_or(true); });
    return failures;
}

void TGuardedRestore::RemoveList(const TSetAside& setAside)
{
    if (!setAside.Empty())
        log_(QStringLiteral("put back ") + SetAsideCountText(setAside));
    if (QFileInfo::exists(file_) && !QFile::remove(file_))
        // Harmless: a later restore finds everything back and removes it then.
        log_(QStringLiteral("cannot remove %1; everything it lists is back").arg(file_));
}

std::vector<TGuardedRestore::TFailure> TGuardedRestore::PutBackAfterFailure(const TSetAside& setAside)
{
    std::vector<TFailure> failures = PutBackEach(setAside);
    if (failures.empty())
        RemoveList(setAside);
    return failures;
}

QString TGuardedRestore::WithFailures(const QString& reason, const std::vector<TFailure>& failures) const
{
    if (failures.empty())
        return reason;
    QStringList notBack;
    for (const TFailure& failure : failures)
        notBack << QStringLiteral("%1 (%2)").arg(failure.what, failure.message);
    return QStringLiteral("%1\nNot put back: %2.\n%3 lists what was set aside; the next restore of this database "
                          "puts it back first.")
        .arg(reason, notBack.join(QStringLiteral("; ")), file_);
}

void TGuardedRestore::PutBackLeftovers()
{
    if (!QFileInfo::exists(file_))
        return;
    log_(QStringLiteral("putting back what an earlier restore left set aside, listed in ") + file_);
    dialect_ = db_.DatabaseDialect();
    const TSetAside setAside = ReadSetAsideFile(file_);
    EndReads();
    const std::vector<TFailure> failures = PutBackEach(setAside);
    if (!failures.empty()) {
        QStringList notBack;
        for (const TFailure& failure : failures)
            notBack << QStringLiteral("%1 (%2)").arg(failure.what, failure.message);
        throw Error(QStringLiteral("What an earlier restore set aside cannot be put back: %1.\n%2 keeps the list; "
                                   "nothing has been restored.")
                        .arg(notBack.join(QStringLiteral("; ")), file_));
    }
    RemoveList(setAside);
}

void TGuardedRestore::Run(const std::function<TRestoreTally()>& script)
{
    dialect_ = db_.DatabaseDialect();
    TSetAside setAside = ReadCatalog();
    const std::vector<TTableIndex> active = setAside.Indexes;
    const bool switchedOff = AddSwitchedOffIndexes(setAside);
    const std::vector<TTableIndex> adopted(setAside.Indexes.begin() + qsizetype(active.size()), setAside.Indexes.end());
    EndReads();
    if (!setAside.Empty()) {
        WriteSetAsideFile(file_, db_.Database(), setAside, dialect_);
        SetAside(setAside);
        if (setAside.Empty())
            QFile::remove(file_);
        else
            log_(QStringLiteral("set aside %1 for the reload, listed in %2").arg(SetAsideCountText(setAside), file_));
    }
    if (switchedOff)
        ForgetSwitchedOffList(setAside, adopted);

    TRestoreTally tally;
    try {
        // The script writes a statement a row. A read committed transaction
        // of an engine with read consistency holds memory for each of them
        // until it ends (a reload of 750,000 rows grew by 115 MB); a snapshot
        // does not, and sees the same rows, since the database is not in use
        // while it is reloaded.
        db_.StartTransaction(TEngineTraits::Of(db_).ReadConsistency ? TFbIsolation::Snapshot
                                                                    : TFbIsolation::ReadCommitted);
        tally = script();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        RollbackQuietly();
        if (!db_.Connected())
            stale_ = true; // the attachment was lost: a fresh one puts back
        const std::vector<TFailure> failures = PutBackAfterFailure(setAside);
        // With everything back the script's error goes on as it was (a
        // silent abort stays silent).
        if (failures.empty())
            std::rethrow_exception(error);
        throw Error(WithFailures(messageOf(error), failures));
    }

    if (tally.Failed > 0) {
        const QString text = QStringLiteral("%1 of %2 statements failed; the restore was rolled back, the "
                                            "database holds what it held before")
                                 .arg(tally.Failed)
                                 .arg(tally.Statements);
        log_(text);
        RollbackQuietly();
        throw Error(WithFailures(text, PutBackAfterFailure(setAside)));
    }

    try {
        {
            const TFbDialectScope dialect(db_, dialect_);
            for (const QString& sql : PutBackStatements(setAside)) {
                ddl_.SQL() = QStringList{sql};
                ddl_.ExecSQL();
            }
        }
        db_.Commit();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        RollbackQuietly();
        stale_ = true;
        // (A CHECK constraint adds back without looking at the rows: only a
        // key or a trigger can fail here.)
        const QString reason = QStringLiteral("The keys and triggers could not be put back on the restored rows, "
                                              "so the restore was rolled back: ") +
                               messageOf(error);
        log_(reason);
        throw Error(WithFailures(reason, PutBackAfterFailure(setAside)));
    }
    RemoveList(setAside);
    RecomputeStatistics();
}

// The rows are committed: a failure here leaves them and the keys as they
// are, and only says so; the next SET STATISTICS by hand or a backup and
// restore computes the figures too.
void TGuardedRestore::RecomputeStatistics()
{
    QStringList indexes;
    try {
        indexes = LoadUserIndexNames(meta_);
        EndReads();
    } catch (const Abort&) {
        throw;
    } catch (const Error& e) {
        RollbackQuietly();
        log_(QStringLiteral("index statistics not recomputed: ") + e.message());
        return;
    }
    qsizetype done = 0;
    for (const QString& index : indexes) {
        try {
            ExecuteCommitted(SetStatisticsStatement(index, dialect_));
            ++done;
        } catch (const Abort&) {
            throw;
        } catch (const Error& e) {
            log_(QStringLiteral("statistics of index %1 not recomputed: %2").arg(index, e.message()));
        }
    }
    if (done > 0)
        log_(QStringLiteral("statistics recomputed for %1").arg(counted(done, "index", "indexes")));
}

} // namespace recodex
