// The Firebird script dialect (script/firebird/FbScriptProcessor.h). Kept for
// includers.
#pragma once

#include "script/firebird/FbScriptProcessor.h"
