// The script component on a Firebird connection (script/firebird/FbScript.h).
// Kept for includers.
#pragma once

#include "script/firebird/FbScript.h"
