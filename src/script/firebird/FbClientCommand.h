// The Firebird dialect's statement kinds and its client-side commands as
// values: a statement that the dialect carries out itself (transaction
// control, savepoints, CONNECT, SET NAMES / SQL DIALECT / AUTODDL, CREATE and
// DROP DATABASE, BATCH START / EXECUTE, and isql's own commands: SET LIST,
// INPUT, EXIT ...) is read through the Firebird lexer
// into one small struct of a std::variant, with an invalid case, so reading
// is testable without a database and carrying it out is a visit
// (FbScriptProcessor.h). Also the two text rules the dialect's messages and
// connections need: hiding passwords, and telling a server part in a name.
#pragma once

#include "script/DataScriptProcessor.h"

#include <QString>

#include <QStringList>

#include <optional>
#include <variant>

namespace recodex {

// Statement kinds of the dialect (values are part of the interface).
inline constexpr int StmtOther = 100;
inline constexpr int StmtDDL = 101;
inline constexpr int StmtSavepoint = 102;
inline constexpr int StmtReleaseSavepoint = 103;
inline constexpr int StmtRollbackToSavepoint = 104;
inline constexpr int StmtSetTransaction = 105;
inline constexpr int StmtCommit = 106;
inline constexpr int StmtCommitRetain = 107;
inline constexpr int StmtRollback = 108;
inline constexpr int StmtRollbackRetain = 109;
inline constexpr int StmtConnect = 110;
inline constexpr int StmtReconnect = 111;
inline constexpr int StmtSetOption = 112;
inline constexpr int StmtCreateDatabase = 113;
inline constexpr int StmtDropDatabase = 114;
inline constexpr int StmtBatchStart = 115;
inline constexpr int StmtBatchExecute = 116;
// A command of isql itself (SET LIST, SHOW, INPUT, QUIT ...): never sent to
// the server.
inline constexpr int StmtIsqlCommand = 117;

// The processor property that carries "Firebird.AutoDDL".
inline constexpr int PropAutoDDL = 101;

// Client-side commands, one small value each.
namespace fbcmd {
struct Savepoint {
    QString name;
};
struct ReleaseSavepoint {
    QString name;
};
struct RollbackToSavepoint {
    QString name;
};
struct SetTransaction {};
struct Commit {
    bool retain = false;
};
struct Rollback {
    bool retain = false;
};
struct Connect {
    QString database, user, password, role;
};
struct Reconnect {};
struct SetAutoDDL {
    bool on = true;
};
struct SetNames {
    QString charset;
};
struct SetDialect {
    int dialect = 3;
};
struct CreateDatabase {
    QString database;
    QString parameters; // the clauses after the name, one or more lines
};
struct DropDatabase {};
struct BatchStart {};
struct BatchExecute {};
// A statement the dialect could not read: its message is the error raised.
struct Invalid {
    QString message;
};

// isql's session settings, each under its full name.
enum class IsqlOption {
    AutoTerm,
    Bail,
    BlobDisplay,
    Count,
    Echo,
    ExecPathDisplay,
    Explain,
    Heading,
    KeepTranParams,
    List,
    MaxRows,
    PerTableStats,
    Plan,
    PlanOnly,
    SqldaDisplay,
    Stats,
    Time,
    Warnings,
    Width
};
// SET <option> [words]: the words after the option, as written.
struct IsqlSet {
    IsqlOption option;
    QStringList words;
};
// INPUT file: the name as written, its quotes removed.
struct Input {
    QString file;
};
// OUTPUT [file]: an empty name sends results to standard output again.
struct Output {
    QString file;
};
// EXIT commits and QUIT rolls back; either ends the whole run.
struct Exit {
    bool commit = true;
};
// A command that would start a program (SHELL, EDIT, BLOBVIEW).
struct Refused {
    QString command;
};
// A command that only displays something (SHOW, HELP, BLOBDUMP).
struct DisplayOnly {};
} // namespace fbcmd

// std::monostate: no client-side command, the statement goes to the server.
using TFbClientCommand = std::variant<
    std::monostate, fbcmd::Savepoint, fbcmd::ReleaseSavepoint, fbcmd::RollbackToSavepoint, fbcmd::SetTransaction,
    fbcmd::Commit, fbcmd::Rollback, fbcmd::Connect, fbcmd::Reconnect, fbcmd::SetAutoDDL, fbcmd::SetNames,
    fbcmd::SetDialect, fbcmd::CreateDatabase, fbcmd::DropDatabase, fbcmd::BatchStart, fbcmd::BatchExecute,
    fbcmd::Invalid, fbcmd::IsqlSet, fbcmd::Input, fbcmd::Output, fbcmd::Exit, fbcmd::Refused, fbcmd::DisplayOnly>;

// Whether a statement's first word names a command of isql itself (INPUT,
// IN, OUTPUT, OUT, SHOW, SHELL, EDIT, HELP, ?, QUIT, EXIT, BLOBDUMP,
// BLOBVIEW), as isql reads it: case-insensitive, abbreviations where isql
// allows them.
bool isIsqlCommandWord(QStringView word);
// The isql setting a word after SET names (LIST, BLOB, STAT ...), if any.
// SET TIME ZONE, SET STATISTICS, SET ROLE and the other statements the server
// knows are not among them.
std::optional<fbcmd::IsqlOption> isqlSetOption(QStringView word);

// Whether the dialect carries out statements of the kind itself.
bool isFbClientCommandKind(int kind);

// Reads the client-side command of a statement of the given kind (BlockFlag
// and kinds that are not client-side give std::monostate).
TFbClientCommand parseFbClientCommand(const QString& sql, int kind);

// The statement with the value after each PASSWORD key replaced by '***', for
// messages and logs: a CONNECT or CREATE DATABASE line never shows its password.
QString maskFbPasswords(const QString& sql);

// A name with a server part: "\\server...", "user@host...", or a ":" outside
// square brackets followed by two or more characters the first of which is no
// backslash (so "C:\..." is a local path).
bool fbNameHasServer(const QString& name);

} // namespace recodex
