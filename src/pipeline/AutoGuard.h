// What "auto" does around its five steps besides running them: a look at the
// database before step 1 changes anything, and a comparison of the converted
// database with the original that step 1 kept. Both are done by the verify
// library, which is built on the pipeline, so the window and the command line
// hand the converter an implementation; without one, auto runs the steps
// alone.
#pragma once

#include <QString>

namespace recodex {

class TConverter;

class IAutoGuard {
public:
    virtual ~IAutoGuard() = default;
    // Before step 1. Logs what it found; throws Error when the conversion
    // would fail, so that nothing is changed.
    virtual void BeforeFirstStep(TConverter& converter) = 0;
    // After step 5, with the name step 1 kept the original under. Logs the
    // outcome; throws Error when the converted database differs from it.
    virtual void AfterLastStep(TConverter& converter, const QString& original) = 0;
};

} // namespace recodex
