/*
 * Adapts the generic processor to Firebird. Its queries are read-only and unidirectional and count
 * their records. A non-null boolean is written as TRUE or FALSE. Every other value uses the base
 * formatting.
 */
#include "dump/FbDumpProcessor.h"

namespace recodex {

std::unique_ptr<TFbQuery> TFbDumpProcessor::MakeDataSet()
{
    std::unique_ptr<TFbQuery> query = TDataDumpProcessor::MakeDataSet();
    query->SetReadOnly(true);
    query->SetUniDirectional(true);
    query->SetQueryRecCount(true);
    return query;
}

void TFbDumpProcessor::AppendValueLiteral(QString& out, const TFbField& field)
{
    if (!field.IsNull() && field.DataType() == ftBoolean) {
        out += field.AsBoolean() ? QLatin1String("TRUE") : QLatin1String("FALSE");
        return;
    }
    TDataDumpProcessor::AppendValueLiteral(out, field);
}

} // namespace recodex
