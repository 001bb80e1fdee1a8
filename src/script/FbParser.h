// The Firebird lexer TFbParser (sql/SqlParser.h). Kept for includers.
#pragma once

#include "sql/SqlParser.h"

namespace recodex {

// Earlier names of the Firebird keyword codes (TokenList.h has them all).
namespace fbcode {
inline constexpr int Alter = kwAlter, AutoDDL = kwAutoDDL, Batch = kwBatch, Block = kwBlock, Connect = kwConnect,
                     Create = kwCreate, Database = kwDatabase, Dialect = kwDialect, Drop = kwDrop,
                     Function = kwFunction, Generator = kwGenerator, Grant = kwGrant, Names = kwNames, Plan = kwPlan,
                     Procedure = kwProcedure, Reconnect = kwReconnect, Retain = kwRetain, Revoke = kwRevoke,
                     Rows = kwRows, Schema = kwSchema, Sql = kwSql, Start = kwStart, Term = kwTerm,
                     Trigger = kwTrigger, Type = kwType, First = kwFirst, Declare = kwDeclare;
} // namespace fbcode

} // namespace recodex
