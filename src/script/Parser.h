// The SQL lexer (TParser and TSQLParser, with the token codes, rules and
// tables they use); the parts live in sql/. Kept for includers.
#pragma once

#include "sql/Scanner.h"
#include "sql/SqlParser.h"

#include <QStringList>
