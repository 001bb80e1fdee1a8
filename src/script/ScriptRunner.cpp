// The statement loop with its reporting; see ScriptRunner.h.
#include "script/ScriptRunner.h"

#include "common/Error.h"
#include "script/DataScript.h"
#include "script/DataScriptProcessor.h"

#include <algorithm>
#include <utility>

namespace recodex {

namespace {

// The start of a statement cut short: its text may be the rest of a large
// script that an unclosed quote swallowed.
QString fragmentShown(const QString& statement)
{
    constexpr qsizetype kShown = 200;
    QString shown = statement.trimmed();
    const auto lineEnd = std::find_if(shown.cbegin(), shown.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; });
    const qsizetype firstLine = lineEnd - shown.cbegin();
    if (firstLine < shown.size() || shown.size() > kShown) {
        shown.truncate(std::min(firstLine, kShown));
        shown += QStringLiteral(" ...");
    }
    return shown;
}

} // namespace

bool runScriptStatements(TDataScript& script, QIODevice& stream, bool stopAtFirstFailure,
                         const TStatementFailureReport& report, const TStatementProgress& progress, bool* stopped)
{
    if (stopped)
        *stopped = false;
    const auto stopsHere = [&] {
        const bool stop = stopAtFirstFailure || script.BailOnError();
        if (stop && stopped)
            *stopped = true;
        return stop;
    };
    // The script's own handlers come back however the run ends.
    struct Handlers {
        TDataScript& script;
        TBeforeStatementExecuteEvent before = std::move(script.BeforeExecute);
        TOnErrorEvent onError = std::move(script.OnError);
        ~Handlers()
        {
            script.BeforeExecute = std::move(before);
            script.OnError = std::move(onError);
        }
    } handlers{script};

    bool ok = true;
    const auto fail = [&](const QString& message, const QString& statement) {
        ok = false;
        const TDataScriptProcessor* processor = script.Processor();
        const QString trimmed = statement.trimmed();
        report({script.StartLine() + 1, message, processor ? processor->ShownStatement(trimmed) : trimmed});
    };
    QString current;       // the statement in progress, for errors raised before it runs
    bool reported = false; // the statement's error went through OnError
    script.BeforeExecute = [&current](TDataScript&, QString& sql, bool&) { current = sql; };
    script.OnError = [&](TDataScript&, const Error& e, const QString& sql, TErrorAction& action) {
        fail(e.message(), sql);
        reported = true;
        action = stopsHere() ? eaAbort : eaContinue;
    };
    // A failure after which nothing more can succeed, or a break: the run
    // stops at once, as a failure that stopped it.
    const auto halt = [&] {
        ok = false;
        if (stopped)
            *stopped = true;
    };

    TDataScriptUtils::Open(script, &stream);
    struct Let {
        TDataScript& script;
        ~Let() { TDataScriptUtils::Close(script); }
    } let{script};
    script.CheckProcessor();
    script.ResetBreak();
    // Statement by statement, so that a client-side command that fails is
    // reported like any other and the run goes on.
    qint64 lastErrorAt = -1;
    for (;;) {
        if (script.BreakExecution()) {
            halt();
            break;
        }
        try {
            current.clear();
            reported = false;
            if (!script.ExecuteNext())
                break;
            if (progress)
                progress(script);
        } catch (const Abort&) {
            return false;
        } catch (const EScriptCutShort& e) {
            // As isql: the fragment is not run, and no bail-out follows, so
            // what ran before it stays; the reader stands at the end.
            fail(e.message(), fragmentShown(e.Statement()));
            break;
        } catch (const Error& e) {
            const TParser* reader = script.Processor()->Reader();
            const qint64 at = reader ? reader->CurrPos() : -1;
            // A fault the reader cannot move past would repeat forever:
            // reported once, it ends the run.
            if (at >= 0 && at == lastErrorAt) {
                ok = false;
                break;
            }
            if (!reported)
                fail(e.message(), current);
            if (script.ErrorEndsRun(e)) {
                halt();
                break;
            }
            if (stopsHere() || at < 0)
                break;
            lastErrorAt = at;
            if (progress)
                progress(script);
        }
    }
    return ok;
}

qint64 scanScriptStatements(TDataScript& script, const TStatementVisit& visit)
{
    struct Handlers {
        TDataScript& script;
        TBeforeStatementExecuteEvent before = std::move(script.BeforeExecute);
        ~Handlers() { script.BeforeExecute = std::move(before); }
    } handlers{script};
    // Omitted here, a statement reaches neither the dialect's client-side
    // commands nor the database.
    script.BeforeExecute = [&visit](TDataScript& sender, QString& sql, bool& omit) {
        visit(sql, sender.StartLine());
        omit = true;
    };
    qint64 statements = 0;
    while (script.ExecuteNext())
        ++statements;
    return statements;
}

} // namespace recodex
