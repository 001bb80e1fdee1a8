/*
 * Copies the connection's own reading of NONE text (code page, character set, origin) into a
 * route.
 */
#include "pipeline/NoneTextRoute.h"

#include "db/FbCharsets.h"
#include "db/FbConnection.h"

namespace recodex {

TNoneTextRoute NoneTextRoute(TFbConnection& db)
{
    const TNoneTextReading& reading = db.NoneText();
    return TNoneTextRoute{reading.CodePage, reading.Charset, reading.Origin};
}

} // namespace recodex
