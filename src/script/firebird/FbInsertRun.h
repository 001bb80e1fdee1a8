// Runs of same-shape INSERT statements through one prepared statement: an
// INSERT whose values are all plain literals (numbers, 'text', x'..', NULL,
// TRUE, FALSE) is executed as "INSERT INTO <table> [(<columns>)] VALUES
// (?, ...)" with its literals bound, and the next INSERT with the same head
// and number of values reuses that statement, so the engine parses and
// compiles a table's INSERT once instead of once per row.
//
// Only what provably reaches the column as the literal would is bound:
// - text as the literal's own bytes in the connection's character set
//   (x'..' as its bytes in OCTETS), so the engine converts and
//   transliterates it as it converts the literal;
// - an exact number as the scaled 64-bit integer the engine makes of the
//   literal (dialect 3), converted by the engine to the column's type;
// - a number with an exponent (the engine's DOUBLE literal) as its text,
//   and only into DOUBLE PRECISION and FLOAT columns, where the engine reads
//   the text with the routine it reads the literal with;
// - TRUE and FALSE only into BOOLEAN columns, NULL anywhere;
// - the dump's exact form of a double, CAST(M AS DOUBLE PRECISION) followed
//   by multiplications and divisions by powers of two (M of at most 53 bits),
//   as the double it evaluates to: every step is an exact IEEE operation on
//   both sides, and the engine converts the result to the column as it
//   converts a bound double.
// Anything else (an introducer, any other cast, a concatenation such as the
// dump's long values, a function, a parameter, a number of more than 64 bits,
// another dialect) is not bound: the statement runs as text.
//
// A failure on the bound path changed nothing (each statement is atomic), so
// the caller runs the same text as text and reports that error: the same
// error, message and offset as without the run. The retry repeats whatever a
// failed row did that no rollback undoes (a generator a trigger stepped).
//
// A statement that is no INSERT ends the run first: a statement prepared
// before a change of its table's columns would go on writing rows of the old
// shape (a column added with a default would get NULL).
//
// Ownership: the run owns its prepared statements (queries of the connection
// it was given) and lets them go in End or when the connection changes.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace recodex {

class TFbConnection;
class TFbParser;
class TFbQuery;
class TFbTransaction;

// An INSERT read into its head and literal values.
struct TInsertLiteral {
    enum Kind { Null, Exact, Approximate, Text, Binary, True, False, Double };
    Kind kind = Null;
    // Exact: the scaled integer and its number of decimals.
    qint64 scaled = 0;
    short decimals = 0;
    // Double: the value of the dump's exact form of a double.
    double real = 0;
    // Approximate: the literal's text; Text: its content (quotes undone).
    QString text;
    // Binary: the bytes.
    QByteArray bytes;
};

struct TInsertShape {
    // "INSERT INTO <table> [(<columns>)] VALUES" as written.
    QString head;
    std::vector<TInsertLiteral> values;
};

enum class TInsertRead { NotInsert, NotPlain, Plain };

// Reads sql as an INSERT of plain literals (Plain, shape filled), another
// INSERT (NotPlain) or another statement. The lexer is reused from call to
// call.
TInsertRead ReadLiteralInsert(const QString& sql, std::unique_ptr<TFbParser>& lexer, TInsertShape& shape);

class TFbInsertRun {
public:
    // Prepared statements kept at once, for scripts that alternate between
    // a few tables (a master row, its detail rows); the least recently used
    // one goes first.
    static constexpr std::size_t kKeptStatements = 4;

    TFbInsertRun();
    ~TFbInsertRun();
    TFbInsertRun(const TFbInsertRun&) = delete;
    TFbInsertRun& operator=(const TFbInsertRun&) = delete;

    // Executes sql through the run's prepared statement in transaction (null:
    // the connection's default) under the auto-commit rule given, and sets
    // rows: true. False when sql does not fit or failed on the bound path,
    // having changed nothing: the caller runs it as text.
    bool TryExecute(const QString& sql, TFbConnection& connection, TFbTransaction* transaction, bool autoCommit,
                    int& rows);
    // Lets go of the prepared statements.
    void End();

private:
    struct TPrepared {
        std::unique_ptr<TFbQuery> query;
        QString head;
        std::size_t count = 0;
        // The parameters' types as described, before binding changes them.
        std::vector<short> described;
        quint64 used = 0;
    };
    // The statement for the shape, prepared if need be; null when the
    // server refuses it.
    TPrepared* Find(TFbConnection& connection, TFbTransaction* transaction, const TInsertShape& shape);
    bool Bind(TPrepared& prepared, const TInsertShape& shape);

    std::unique_ptr<TFbParser> FLexer;
    TFbConnection* FConnection = nullptr;
    std::vector<std::unique_ptr<TPrepared>> FPrepared;
    quint64 FUses = 0;
    // The connection's character set: the one a text literal has.
    short FCharsetId = 0;
    TInsertShape FShape;
    std::vector<std::vector<char>> FBuffers;
    std::vector<short> FNulls;
};

} // namespace recodex
