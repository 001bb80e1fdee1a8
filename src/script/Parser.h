// The SQL lexer (TParser and TSQLParser, with the token codes, rules and
// tables they use); the parts live in script/lexer/. Kept for includers.
#pragma once

#include "script/lexer/Scanner.h"
#include "script/lexer/SqlParser.h"

#include <QStringList>
