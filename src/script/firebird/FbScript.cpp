// The script component on a Firebird connection; see FbScript.h.
#include "script/firebird/FbScript.h"

#include "common/Error.h"
#include "db/FbConnection.h"
#include "db/FbError.h"
#include "db/FbQuery.h"
#include "db/Params.h"
#include "script/firebird/FbInsertRun.h"
#include "script/firebird/FbScriptProcessor.h"
#include "script/firebird/IsqlResultPrinter.h"
#include "script/firebird/IsqlSession.h"
#include "sql/SqlParser.h"

#include <ibase.h>

namespace recodex {

namespace {

const QString kAutoDDLOption = QStringLiteral("Firebird.AutoDDL");

} // namespace

TFbScript::TFbScript(TFbConnection* connection)
{
    // Macro references are found by the Firebird lexer from the start, before
    // a processor names it.
    Macros().SetLexerClass(TParserClass::of<TFbParser>());
    SetConnection(connection);
}

TFbScript::~TFbScript()
{
    // The processor's DDL transaction and stored transaction refer to the
    // command and connection: it goes first.
    ReleaseProcessor();
}

void TFbScript::SetConnection(TFbConnection* connection)
{
    // The run is dropped on every call, even when the connection stays the same, so no prepared
    // statement outlives a call that may have changed the connection's settings.
    FInsertRun.reset();
    // Nothing more to do when the connection is unchanged and a command exists for it, or when it
    // is unchanged and null. For example, a second SetConnection(nullptr) returns here.
    if (connection == FConnection && (FCommand || !connection))
        return;
    FConnection = connection;
    if (!connection) {
        FCommand.reset();
        return;
    }
    if (FCommand) {
        // An existing command is kept and pointed at the new connection. Only a new command takes
        // the script's AutoCommit here, because SetAutoCommit keeps an existing one in step.
        FCommand->SetConnection(*connection);
    } else {
        FCommand = std::make_unique<TFbQuery>(*connection);
        FCommand->SetAutoCommit(AutoCommit());
    }
    // The script's transaction is applied again after every change of connection; null leaves the
    // command on the connection's default.
    FCommand->SetTransaction(FTransaction);
}

void TFbScript::SetTransaction(TFbTransaction* transaction)
{
    FTransaction = transaction;
    if (FCommand)
        FCommand->SetTransaction(transaction);
}

TFbTransaction& TFbScript::ScriptTransaction()
{
    // The command's own transaction comes first: it may be one the dialect moved it to with
    // SetCommandTransaction, not FTransaction.
    if (FCommand && FCommand->Transaction())
        return *FCommand->Transaction();
    if (!FConnection)
        throw Error(QStringLiteral("Connection is not defined"));
    return FConnection->DefaultTransaction();
}

void TFbScript::SetCommandTransaction(TFbTransaction* transaction)
{
    if (FCommand)
        FCommand->SetTransaction(transaction);
}

TFbTransaction* TFbScript::CommandTransaction() const { return FCommand ? FCommand->Transaction() : nullptr; }

void TFbScript::SetCommandDDLTransaction(TFbTransaction* transaction)
{
    if (FCommand)
        FCommand->SetDDLTransaction(transaction);
}

bool TFbScript::RanInDDLTransaction() const { return FCommand && FCommand->RanInDDLTransaction(); }

TIsqlSession& TFbScript::Session() { return *SharedSession(); }

const std::shared_ptr<TIsqlSession>& TFbScript::SharedSession()
{
    if (!FSession)
        FSession = std::make_shared<TIsqlSession>();
    return FSession;
}

void TFbScript::SetSession(std::shared_ptr<TIsqlSession> session) { FSession = std::move(session); }

bool TFbScript::BailOnError() const { return FSession && FSession->bail; }

bool TFbScript::ErrorEndsRun(const Error& e) const
{
    const auto* database = dynamic_cast<const EFbError*>(&e);
    return database && database->EndsWork();
}

void TFbScript::SetSpecificOption(const QString& name, const QString& value)
{
    // Names match case-insensitively through the "name=" prefix. The first matching line is
    // rewritten with the given spelling, so "firebird.autoddl=x" becomes "Firebird.AutoDDL=False".
    // Otherwise a new line is appended.
    const QString prefix = name + QLatin1Char('=');
    for (QString& line : FSpecificOptions) {
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            line = prefix + value;
            return;
        }
    }
    FSpecificOptions << prefix + value;
}

QString TFbScript::SpecificOption(const QString& name) const
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : FSpecificOptions)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return {};
}

void TFbScript::SetAutoCommit(bool value)
{
    TDataScript::SetAutoCommit(value);
    if (FCommand)
        FCommand->SetAutoCommit(value);
}

const TDataScriptProcessorClass& TFbScript::ProcessorClass()
{
    if (!FConnection)
        throw Error(QStringLiteral("Connection is not defined"));
    return TDataScriptProcessorClass::of<TFbScriptProcessor>();
}

void TFbScript::AttachProcessor(TDataScriptProcessor& processor)
{
    TDataScript::AttachProcessor(processor);
    const QString autoDDL = SpecificOption(kAutoDDLOption).trimmed();
    // An empty or absent option leaves the processor's own default. Any value other than "False"
    // turns AutoDDL on, so "No" gives true.
    if (!autoDDL.isEmpty())
        processor.SetProp(PropAutoDDL, autoDDL.compare(QStringLiteral("False"), Qt::CaseInsensitive) != 0);
}

void TFbScript::Assign(const TDataScript& source)
{
    TDataScript::Assign(source);
    if (const auto* fb = dynamic_cast<const TFbScript*>(&source)) {
        // Goes through SetConnection, which also drops this script's insert run.
        SetConnection(fb->FConnection);
        FSpecificOptions = fb->FSpecificOptions;
        SetFastInsert(fb->FFastInsert);
    }
}

void TFbScript::BeginRun()
{
    if (!FConnection)
        throw EFbError(QStringLiteral("Connection is not defined"));
    // With NoPreconnect set, the connection is left as it is, for a CONNECT or CREATE DATABASE
    // line to open it.
    if (!NoPreconnect() && !FConnection->Connected())
        FConnection->Connect();
}

TParams* TFbScript::Params() { return FCommand ? &FCommand->Params() : nullptr; }

std::shared_ptr<TParams> TFbScript::StatementParams(const QString& sql)
{
    auto params = std::make_shared<TParams>();
    QStringList names;
    // Only the collected names are used; the rewritten text is discarded, and the parameters carry
    // no values until the caller assigns them.
    replaceParameterReferences(sql, names);
    params->Rebuild(names);
    return params;
}

void TFbScript::SetFastInsert(bool value)
{
    FFastInsert = value;
    // Turning fast inserts off lets go of the prepared statements at once rather than at the end
    // of the run.
    if (!value)
        FInsertRun.reset();
}

void TFbScript::EndRun() { EndInsertRun(); }

void TFbScript::EndInsertRun() { FInsertRun.reset(); }

int TFbScript::ExecuteCommand(const QString& sql, TParams* params)
{
    if (!FCommand)
        throw EFbError(QStringLiteral("Connection is not defined"));
    TFbQuery& command = *FCommand;
    // --- fast INSERT runs (FbInsertRun.h): a statement that fits runs bound;
    // one that does not, or fails there, runs below as text.
    // SET PLANONLY runs nothing, so nothing runs bound either.
    if (FFastInsert && !(FSession && FSession->planOnly)) {
        // Made on first use and kept across statements; SetConnection, SetFastInsert(false),
        // EndRun and EndInsertRun destroy it.
        if (!FInsertRun)
            FInsertRun = std::make_unique<TFbInsertRun>();
        int rows = 0;
        // FCommand exists only while FConnection is set, so the dereference follows from the check
        // above. The command's transaction and auto-commit are passed so that the bound path runs
        // where the text path would.
        if (FInsertRun->TryExecute(sql, *FConnection, command.Transaction(), command.AutoCommit(), rows)) {
            ++FBoundInserts;
            // A bound INSERT prints the same "Records affected" line as the text path below gives
            // an INSERT.
            if (FSession && FSession->Shows() && FSession->count)
                FSession->Write(QStringLiteral("Records affected: %1\n").arg(rows).toUtf8());
            return rows;
        }
    }
    command.SetParamCheck(ScanParams());
    command.SQL() = QStringList{sql};
    // A recorded statement's values are copied into the command's parameters, which the SQL
    // assignment has just set up.
    if (params)
        command.Params().AssignValues(*params);
    if (FSession && FSession->planOnly) {
        // PLANONLY prepares the statement without executing it and reports no rows.
        command.PrepareSQL();
        return 0;
    }
    command.ExecSQL();
    // Read before any Close, which may reset the command's state.
    const int rows = command.RowsAffected();
    if (!FSession || !FSession->Shows()) {
        // A statement that returned rows leaves a cursor open; a script run
        // without an isql session reads none.
        if (command.Active())
            command.Close();
        return rows;
    }
    if (command.Active()) {
        // The guard closes the cursor even when printing throws, so the next statement does not
        // meet an open result set.
        struct Close {
            TFbQuery& command;
            ~Close() { command.Close(); }
        } close{command};
        // For a SELECT, the number of rows printed is reported rather than RowsAffected.
        const qint64 printed = printIsqlRows(command, *FSession);
        if (FSession->count)
            FSession->Write(QStringLiteral("Records affected: %1\n").arg(printed).toUtf8());
    } else if (FSession->count && command.StatementType() >= isc_info_sql_stmt_insert &&
               command.StatementType() <= isc_info_sql_stmt_delete) {
        // Only INSERT, UPDATE and DELETE statement types, the contiguous range from
        // isc_info_sql_stmt_insert to isc_info_sql_stmt_delete, report a count; DDL and other
        // statements print nothing.
        FSession->Write(QStringLiteral("Records affected: %1\n").arg(rows).toUtf8());
    }
    return rows;
}

} // namespace recodex
