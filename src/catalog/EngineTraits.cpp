#include "catalog/EngineTraits.h"

namespace recodex {

std::span<const TEngineTraits> TEngineTraits::All()
{
    return kEngineReleases;
}

} // namespace recodex
