// The database error: what the client library reported for one failed call.
// Its message is the client's status texts joined by one CR, as the operation
// log and the error box show it. Errors that do not come from the client
// (a library that cannot be loaded, a bad option) are plain recodex::Error.
#pragma once

#include "common/Error.h"

#include <QStringList>

namespace recodex {

class EFbError : public EDatabaseError {
public:
    EFbError(QStringList statusTexts, int sqlCode, long gdsCode, bool fatal, bool endsWork = false);
    // A database error raised by the layer itself (no status vector).
    explicit EFbError(const QString& message);

    QStringList StatusTexts() const { return statusTexts_; }
    int SqlCode() const noexcept { return sqlCode_; }
    // The first GDS code of the status vector (isc_dsql_error, ...); 0 when
    // the layer raised the error itself.
    long GdsCode() const noexcept { return gdsCode_; }
    // The attachment is gone (network error, lost connection, shutdown).
    bool IsFatal() const noexcept { return fatal_; }
    // No later statement of the work in progress can succeed: the attachment
    // is gone, the database file cannot be written (a full disk), the
    // transaction was invalidated, or the operation was cancelled.
    bool EndsWork() const noexcept { return fatal_ || endsWork_; }

private:
    QStringList statusTexts_;
    int sqlCode_ = 0;
    long gdsCode_ = 0;
    bool fatal_ = false;
    bool endsWork_ = false;
};

} // namespace recodex
