// The data script's end marker and its check; see DumpEndMarker.h.
#include "dump/DumpEndMarker.h"

#include "common/ByteOrderMark.h"
#include "common/CodePage.h"
#include "common/Error.h"
#include "common/TextLines.h"
#include "common/TextValidity.h"
#include "dump/DataDump.h"
#include "script/DataScriptProcessor.h"
#include "sql/SqlParser.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace recodex {

namespace {

// The prefix shared by the marker's first and last lines. ParseEndMarker rebuilds the first line
// from it and compares exactly, so changing this text makes scripts written with the old text fail
// the check.
const QString kMarkerWord = QStringLiteral("-- Recodex data end: ");

// Writes the number and then the word, singular only for exactly 1: counted(2, "table", "tables")
// gives "2 tables" and counted(0, ...) gives "0 tables". The parse accepts either form on the last
// line but rebuilds the first line through this.
QString counted(qint64 n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// A name on a comment line: a line break in it would end the comment.
QString markerName(const QString& name)
{
    // The backslash is doubled first so the escapes added next are not doubled again: a\b becomes
    // a\\b, and a name holding a line feed becomes a\nb on one line.
    QString out = name;
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'\r', QStringLiteral("\\r"));
    out.replace(u'\n', QStringLiteral("\\n"));
    return out;
}

QString nameFromMarker(QStringView text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const QChar next = text[++i];
            out += next == u'r' ? QChar(u'\r') : next == u'n' ? QChar(u'\n') : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

// What one statement of a data script is, read by the engine's own lexer
// with comments left out.
struct TDataStatementKind {
    // Comment is the default, returned when the lexer finds no token at all, that is, when the
    // statement holds only blanks and comments.
    enum Kind { Comment, Delete, Row, Other } kind = Comment;
    QString table;
};

class StatementReader {
public:
    // The lexer skips blanks and comments, keeps case and reads a quoted string as one token. The
    // first tokens are therefore the statement's keywords, and names keep the spelling the
    // statements gave them.
    StatementReader() : lexer_(TParserClass::of<TFbParser>().createText(QString()))
    {
        lexer_->SetOmitBlank(true);
        lexer_->SetOmitComment(true);
        lexer_->SetUppered(false);
        lexer_->SetQuotedString(true);
        lexer_->SetAdvancedStringParsing(true);
    }

    // Only the head is read. INSERT INTO name and UPDATE OR INSERT INTO name are accepted whatever
    // follows, while DELETE must be exactly DELETE FROM name. Any other head is Other.
    TDataStatementKind Read(const QString& sql)
    {
        lexer_->SetText(sql);
        const int first = lexer_->GetNextToken();
        if (first == TokenEnd)
            return {};
        // DELETE FROM T, with nothing after it; INSERT INTO T ...; UPDATE OR
        // INSERT INTO T ...
        if (first == kwDelete && Next(kwFrom)) {
            QString table;
            if (Name(table) && lexer_->GetNextToken() == TokenEnd)
                return {TDataStatementKind::Delete, table};
        } else if (first == kwInsert && Next(kwInto)) {
            QString table;
            if (Name(table))
                return {TDataStatementKind::Row, table};
        } else if (first == kwUpdate && Next(kwOr) && Next(kwInsert) && Next(kwInto)) {
            QString table;
            if (Name(table))
                return {TDataStatementKind::Row, table};
        }
        return {TDataStatementKind::Other, {}};
    }

private:
    bool Next(int code) { return lexer_->GetNextToken() == code; }
    // Keyword codes are accepted as names, since an unquoted table name can lex as a keyword. The
    // lexeme is kept with its quotes, matching how the marker lists names.
    bool Name(QString& name)
    {
        const int code = lexer_->GetNextToken();
        if (code != TokenIdent && !IsKeywordCode(code))
            return false;
        name = lexer_->Lexem();
        // A quoted name comes as pieces where it doubles a quote.
        while (name.startsWith(u'"') && lexer_->GetNextToken() == TokenIdent && lexer_->LexemView().startsWith(u'"'))
            name += lexer_->LexemView();
        return true;
    }

    std::unique_ptr<TParser> lexer_;
};

} // namespace

// Writes the header with the table count, one "-- name rows" line per table in marker order, and
// then the trailer. For 2 tables and 3 statements the trailer ends "2 tables, 3 statements".
QStringList EndMarkerLines(const TDumpEndMarker& marker)
{
    const qint64 tables = static_cast<qint64>(marker.tables.size());
    QStringList lines{kMarkerWord + QStringLiteral("row counts of ") + counted(tables, "table", "tables")};
    for (const TDumpTableCount& table : marker.tables)
        lines << QStringLiteral("-- %1 %2").arg(markerName(table.name)).arg(table.rows);
    lines << kMarkerWord + counted(tables, "table", "tables") + QStringLiteral(", ") +
                 counted(marker.statements, "statement", "statements");
    return lines;
}

std::optional<TDumpEndMarker> ParseEndMarker(QStringView comments)
{
    // Lines are trimmed and trailing empty lines dropped, so the trailer must be the last
    // non-empty line. Comments standing above the header are never looked at.
    QStringList lines = splitLines(comments);
    for (QString& line : lines)
        line = line.trimmed();
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return std::nullopt;
    static const QRegularExpression last(QStringLiteral("^-- Recodex data end: (\\d+) tables?, (\\d+) statements?$"));
    const QRegularExpressionMatch end = last.match(lines.back());
    if (!end.hasMatch())
        return std::nullopt;
    const qint64 tables = end.captured(1).toLongLong();
    TDumpEndMarker marker;
    marker.statements = end.captured(2).toLongLong();
    const qsizetype first = lines.size() - 2 - tables;
    if (first < 0 ||
        lines[first] != kMarkerWord + QStringLiteral("row counts of ") + counted(tables, "table", "tables"))
        return std::nullopt;
    // The greedy (.+) runs to the last space before the final digits, so a name containing spaces
    // or digits still splits at its row count.
    static const QRegularExpression row(QStringLiteral("^-- (.+) (\\d+)$"));
    for (qsizetype i = first + 1; i < lines.size() - 1; ++i) {
        const QRegularExpressionMatch m = row.match(lines[i]);
        if (!m.hasMatch())
            return std::nullopt;
        marker.tables.push_back({nameFromMarker(m.capturedView(1)), m.captured(2).toLongLong()});
    }
    return marker;
}

TDataScriptSummary CheckDataScript(TDataDump& dump, const QString& fileName, bool utf8,
                                   const std::function<void()>& pause)
{
    const auto refused = [&fileName](const QString& why) {
        return Error(QStringLiteral("%1 is not restored, nothing was changed: %2").arg(fileName, why));
    };

    // The text first, whole: the restore would read a byte that is not valid
    // as a replacement character and store it.
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
        const TMarkFound found = sniffByteOrderMark(file.read(kLongestByteOrderMark));
        // Read as UTF-8 whatever it begins with, only a UTF-8 mark skipped;
        // or by its mark, the ANSI code page without one.
        const bool utf8Mark = found.mark == TByteOrderMark::Utf8;
        // With utf8 set the file is read as UTF-8 from offset 0 unless it starts with a UTF-8
        // mark; a UTF-16 mark's bytes are then checked as text too. Without utf8, a file with no
        // mark is read in the system ANSI code page.
        const QByteArray encoding = utf8 ? QByteArrayLiteral("UTF-8")
                                         : markedEncoding(found.mark, AnsiCodec::system().qtName());
        const qint64 start = utf8 && !utf8Mark ? 0 : found.length;
        if (!file.seek(start))
            throw Error(QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, file.errorString()));
        if (const auto invalid = findInvalidText(file, encoding))
            throw refused(describeInvalidText(*invalid, encoding) +
                          QStringLiteral(" (was it saved in another encoding?)"));
    }

    StatementReader reader;
    TDumpEndMarker found;
    // Maps a table name to its index in found.tables, so tables keep the order they first appear
    // in while lookups stay hashed.
    QHash<QString, qsizetype> tableAt;
    QString lastComment; // the last statement, when it holds only comments
    TDataScriptSummary summary;
    try {
        summary.handedOn = dump.ScanFile(fileName, utf8, [&](const QString& sql, qint64 line) {
            const TDataStatementKind statement = reader.Read(sql);
            // Cleared for every statement, so lastComment holds text only when the final statement
            // was comment-only. Any statement after the marker hides it, and the check refuses the
            // script.
            lastComment.clear();
            // found.statements counts only DELETE and row statements, so pause runs when that
            // count stands at 999, 1999 and so on. It runs again for each comment-only statement
            // while the count stays there.
            if (pause && found.statements % 1000 == 999)
                pause();
            switch (statement.kind) {
            case TDataStatementKind::Comment: lastComment = sql; return;
            case TDataStatementKind::Other:
                throw refused(QStringLiteral("line %1 holds a statement that is not one of a data script: %2")
                                  .arg(line + 1)
                                  .arg(sql.trimmed().left(80)));
            case TDataStatementKind::Delete:
            case TDataStatementKind::Row: break;
            }
            // A DELETE registers its table with 0 rows, so a table that got no rows is still
            // counted. Only Row adds to rows.
            auto at = tableAt.find(statement.table);
            if (at == tableAt.end()) {
                at = tableAt.insert(statement.table, qsizetype(found.tables.size()));
                found.tables.push_back({statement.table, 0});
            }
            if (statement.kind == TDataStatementKind::Row)
                ++found.tables[size_t(*at)].rows;
            ++found.statements;
        });
    } catch (const EScriptCutShort& e) {
        throw refused(QStringLiteral("it ends inside a statement, so it was cut short (%1)").arg(e.message()));
    }

    const std::optional<TDumpEndMarker> marker = ParseEndMarker(lastComment);
    if (!marker)
        throw refused(QStringLiteral("it does not end with the end marker that step 2 writes after the last row, so "
                                     "it was cut short or not written whole by this version of Recodex; run step 2 "
                                     "again"));
    // A listed table the script never names counts as 0 rows, so it passes only when the marker
    // also says 0. The loop below checks the other direction.
    for (const TDumpTableCount& table : marker->tables) {
        const auto at = tableAt.constFind(table.name);
        const qint64 rows = at == tableAt.cend() ? 0 : found.tables[size_t(*at)].rows;
        if (rows != table.rows)
            throw refused(QStringLiteral("it holds %1 of %2 where its end marker says %3")
                              .arg(counted(rows, "row", "rows"), table.name)
                              .arg(table.rows));
    }
    for (const TDumpTableCount& table : found.tables) {
        const bool listed = std::any_of(marker->tables.begin(), marker->tables.end(),
                                        [&](const TDumpTableCount& t) { return t.name == table.name; });
        if (!listed)
            throw refused(
                QStringLiteral("it holds statements for %1, a table its end marker does not list").arg(table.name));
    }
    // Comment-only statements are not in this count; they appear only in handedOn, which ScanFile
    // returns.
    if (found.statements != marker->statements)
        throw refused(QStringLiteral("it holds %1 where its end marker says %2")
                          .arg(counted(found.statements, "statement", "statements"))
                          .arg(marker->statements));
    summary.marker = *marker;
    return summary;
}

} // namespace recodex
