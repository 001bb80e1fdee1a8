#include "pipeline/NoneTextRoute.h"

#include "common/CodePage.h"
#include "pipeline/DomainDdl.h"

namespace recodex {

TNoneTextRoute NoneTextRoute()
{
    TNoneTextRoute route;
    route.CodePage = systemAnsiCodePage();
    route.Charset = FirebirdCharsetForCodePage(route.CodePage);
    return route;
}

} // namespace recodex
