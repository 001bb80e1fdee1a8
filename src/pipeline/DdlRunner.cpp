#include "pipeline/DdlRunner.h"

namespace recodex {

TDdlRunner::TDdlRunner(TFbConnection& db, TFbQuery& statements, int dialect)
    : db_(db), statements_(statements), meta_(db), dialect_(dialect)
{
}

// Data-definition statements must not share a transaction with reads.
void TDdlRunner::EndReads()
{
    meta_.Close();
    if (db_.InTransaction())
        db_.Commit();
}

void TDdlRunner::ExecuteGroup(const std::vector<QStringList>& statements)
{
    if (stale_)
        Reattach();
    EndReads();
    const TFbDialectScope dialect(db_, dialect_);
    try {
        if (statements.size() > 1)
            db_.StartTransaction();
        for (const QStringList& lines : statements) {
            statements_.SQL() = lines;
            statements_.ExecSQL();
        }
        if (db_.InTransaction())
            db_.Commit();
    } catch (...) {
        stale_ = true;
        try {
            if (db_.Connected() && db_.InTransaction())
                db_.Rollback();
        } catch (...) {
            // The rollback's own error has passed OnError; the first one matters.
        }
        throw;
    }
}

void TDdlRunner::Reattach()
{
    try {
        db_.Disconnect();
    } catch (...) {
        // A lost attachment cannot be detached cleanly; a new one follows anyway.
    }
    db_.Connect();
    stale_ = false;
}

} // namespace recodex
