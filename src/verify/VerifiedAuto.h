// The guard "auto" runs with in the window and on the command line: the
// pre-flight check before step 1 (its report goes into the log; an error
// finding stops the run before anything is changed) and, after step 5, the
// verification of the converted database against the original step 1 kept
// ("verified: N tables, M rows, 0 differences" in the log, or the run fails
// with the differences in the log), read through a scratch copy of it that
// is removed afterwards, so that the original stays byte for byte as it was.
#pragma once

#include "pipeline/AutoGuard.h"

#include <QStringList>

namespace recodex {

// What the guard found, for a run's summary.
struct TVerifiedAutoResult {
    bool verified = false;
    qint64 tables = 0;
    qint64 rows = 0;
    QStringList reports; // the HTML pages written
};

class TVerifiedAuto final : public IAutoGuard {
public:
    // Also writes the check's and the verification's HTML pages beside the
    // database (DATABASE.check.html, DATABASE.verify.html).
    void SetWriteReports(bool write) { writeReports_ = write; }
    const TVerifiedAutoResult& Result() const { return result_; }

    void BeforeFirstStep(TConverter& converter) override;
    void AfterLastStep(TConverter& converter, const QString& original) override;

private:
    void WriteReport(TConverter& converter, const QString& path, const QString& html);

    bool writeReports_ = false;
    TVerifiedAutoResult result_;
};

} // namespace recodex
