// The Firebird form of the dump processor (the one a Firebird connection
// gets): reads with read-only, forward-only queries that count their rows at
// open, and writes booleans as TRUE and FALSE, since the engine refuses 1 and
// 0 for a BOOLEAN column.
#pragma once

#include "dump/DataDumpProcessor.h"

namespace recodex {

class TFbDumpProcessor : public TDataDumpProcessor {
public:
    using TDataDumpProcessor::TDataDumpProcessor;
    std::unique_ptr<TFbQuery> MakeDataSet() override;

protected:
    void AppendValueLiteral(QString& out, const TFbField& field) override;
};

} // namespace recodex
