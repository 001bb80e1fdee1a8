/*
 * Looks up a connected database's traits by its ODS and exposes the whole release table.
 */
#include "catalog/EngineTraits.h"

#include "db/FbConnection.h"

namespace recodex {

const TEngineTraits& TEngineTraits::Of(TFbConnection& db)
{
    const TOdsVersion ods = db.OdsVersion();
    return ForOds(ods.Major, ods.Minor);
}

std::span<const TEngineTraits> TEngineTraits::All() { return kEngineReleases; }

} // namespace recodex
