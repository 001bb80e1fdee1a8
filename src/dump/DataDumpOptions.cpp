/*
 * Assign copies all six switches from the source; FOwner is left as it is, so the options stay
 * bound to their own dump.
 */
#include "dump/DataDumpOptions.h"

namespace recodex {

void TDataDumpOptions::Assign(const TDataDumpOptions& source)
{
    FGenerateHeader = source.FGenerateHeader;
    FAddDrop = source.FAddDrop;
    FQuoteNames = source.FQuoteNames;
    FCompleteInsert = source.FCompleteInsert;
    FKeepNoneCharBytes = source.FKeepNoneCharBytes;
    FKeepNoneBlobBytes = source.FKeepNoneBlobBytes;
}

} // namespace recodex
