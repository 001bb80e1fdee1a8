// isql's layouts of a result; see IsqlResultPrinter.h.
#include "script/firebird/IsqlResultPrinter.h"

#include "db/FbCharsets.h"
#include "db/FbQuery.h"
#include "script/firebird/IsqlSession.h"

#include <ibase.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace recodex {

namespace {

// isql's width of the name column in SET LIST's layout.
constexpr int kListNameWidth = 31;
// Shows a null value, and also sets the smallest width any column can have: columnsOf widens each
// column to at least its six characters.
const QString kNull = QStringLiteral("<null>");
// In the plain layout each BLOB whose text is shown is framed by this rule of 78 "=", above and
// below.
const QByteArray kBlobRule(78, '=');

// One per result column. It points into the query's own fields, so it reads the current row's
// value after each Next(); columnsOf sets its width and alignment once, from the column's type.
struct Column {
    TFbField* field;
    int width = 0;
    bool text = false;     // CHAR and VARCHAR: left-aligned, heading too
    bool left = false;     // the value is left-aligned (text, dates, times, booleans)
    bool nullLeft = false; // and so is "<null>" (text, booleans)
};

// The most bytes one character takes in the character set, used to turn a byte length into a
// length in characters; any set not listed counts as one byte per character.
int bytesPerCharacter(int charset)
{
    switch (charset) {
    case kCharsetIdUtf8: return 4;
    case kCharsetIdUnicodeFss: return 3;
    default: return 1;
    }
}

// isql's display width of a column's type, before the heading and "<null>"
// widen it.
int typeWidth(const TFbField& field)
{
    switch (field.SqlType()) {
    case SQL_TEXT:
    case SQL_VARYING: {
        // The low byte of the sub-type holds the character set. For example, a UTF8 VARCHAR(10)
        // has a DataSize of 40, and 40 / 4 gives 10 characters. OCTETS are shown as two hex digits
        // per byte, so their width doubles.
        const int charset = field.SqlSubType() & 0xFF;
        if (charset == kCharsetIdOctets)
            return field.DataSize() * 2;
        return field.DataSize() / bytesPerCharacter(charset);
    }
    case SQL_SHORT: return 7;
    case SQL_LONG: return 12;
    case SQL_INT64: return 21;
    case SQL_FLOAT: return 14;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return 23;
    case SQL_TYPE_DATE: return 11;
    case SQL_TYPE_TIME: return 13;
    case SQL_TIMESTAMP: return 25;
    case SQL_BOOLEAN: return 7;
    case SQL_BLOB: return 17;
    default: return 20;
    }
}

// isql's printf forms of FLOAT and DOUBLE PRECISION: eight and sixteen
// significant digits, trailing zeros kept except in SET LIST's FLOATs.
QString floatText(double value, int digits, bool keepZeros)
{
    // With "#", %g keeps trailing zeros: 1.5 at 8 digits gives "1.5000000", and without "#" it
    // gives "1.5".
    char buffer[64];
    if (keepZeros)
        std::snprintf(buffer, sizeof buffer, "%#.*g", digits, value);
    else
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return QString::fromLatin1(buffer);
}

QString timeText(const TSQLTimeStamp& ts)
{
    // Fraction is padded to four digits, so a fraction of 250 shows as "0250".
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ts.Hour, 2, 10, QLatin1Char('0'))
        .arg(ts.Minute, 2, 10, QLatin1Char('0'))
        .arg(ts.Second, 2, 10, QLatin1Char('0'))
        .arg(ts.Fraction, 4, 10, QLatin1Char('0'));
}

QString dateText(const TSQLTimeStamp& ts)
{
    return QStringLiteral("%1-%2-%3")
        .arg(ts.Year, 4, 10, QLatin1Char('0'))
        .arg(ts.Month, 2, 10, QLatin1Char('0'))
        .arg(ts.Day, 2, 10, QLatin1Char('0'));
}

// A value as isql shows it; list says SET LIST's forms (shorter FLOATs,
// CHAR padded to its full length).
QString valueText(const TFbField& field, bool list)
{
    // Null is checked before the type, so "<null>" is shown for every type.
    if (field.IsNull())
        return kNull;
    switch (field.SqlType()) {
    case SQL_TEXT:
    case SQL_VARYING:
        if ((field.SqlSubType() & 0xFF) == kCharsetIdOctets)
            return QString::fromLatin1(field.AsBytes().toHex().toUpper());
        if (list && field.SqlType() == SQL_TEXT)
            return field.AsString().leftJustified(field.DataSize());
        return field.AsString();
    case SQL_FLOAT: return floatText(field.AsFloat(), 8, !list);
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return floatText(field.AsFloat(), 16, true);
    case SQL_TYPE_DATE: return dateText(field.AsSQLTimeStamp());
    case SQL_TYPE_TIME: return timeText(field.AsSQLTimeStamp());
    case SQL_TIMESTAMP: {
        const TSQLTimeStamp ts = field.AsSQLTimeStamp();
        return dateText(ts) + QLatin1Char(' ') + timeText(ts);
    }
    case SQL_BOOLEAN: return field.AsBoolean() ? QStringLiteral("<true>") : QStringLiteral("<false>");
    // Only the BLOB's id goes in the value column; blobContents supplies its text separately.
    case SQL_BLOB: return field.AsBlobId();
    default: return field.AsString();
    }
}

// What SET BLOB shows of a BLOB after its id: its text, or why not.
QString blobContents(const TFbField& field, const TIsqlSession& session)
{
    const int subType = field.SqlSubType();
    // When SET BLOB names sub-type 1 and this BLOB's sub-type is 0, the result is "BLOB display
    // set to subtype 1. This BLOB: subtype = 0".
    if (session.blobDisplay == TIsqlSession::kBlobAll || subType == session.blobDisplay)
        return field.AsString();
    return QStringLiteral("BLOB display set to subtype %1. This BLOB: subtype = %2")
        .arg(session.blobDisplay)
        .arg(subType);
}

bool showsBlob(const TFbField& field, const TIsqlSession& session)
{
    // A BLOB's contents are printed only when the BLOB is not null and SET BLOB is not off.
    return field.SqlType() == SQL_BLOB && !field.IsNull() && session.blobDisplay != TIsqlSession::kBlobOff;
}

std::vector<Column> columnsOf(TFbQuery& query, const TIsqlSession& session)
{
    std::vector<Column> columns;
    for (int i = 0; i < query.FieldCount(); ++i) {
        TFbField& field = query.Fields(i);
        Column c{&field};
        c.text = field.SqlType() == SQL_TEXT || field.SqlType() == SQL_VARYING;
        c.nullLeft = c.text || field.SqlType() == SQL_BOOLEAN;
        c.left = c.nullLeft || field.SqlType() == SQL_TYPE_DATE || field.SqlType() == SQL_TYPE_TIME ||
                 field.SqlType() == SQL_TIMESTAMP;
        c.width = typeWidth(field);
        if (c.text) {
            // SET WIDTH applies only to CHAR and VARCHAR columns. It is looked up by the
            // upper-cased field name, so the keys in widths must be stored upper-cased.
            const auto set = session.widths.constFind(field.FieldName().toUpper());
            if (set != session.widths.constEnd())
                c.width = *set;
        }
        // A SMALLINT named QUANTITY_ON_HAND gets max(7, 6, 16) = 16.
        c.width = std::max<int>({c.width, int(kNull.size()), int(field.FieldName().size())});
        columns.push_back(c);
    }
    return columns;
}

QString aligned(const QString& text, int width, bool left)
{
    // Truncation is on, so a value longer than its width is cut and the columns stay aligned.
    return left ? text.leftJustified(width, QLatin1Char(' '), true)
                : text.rightJustified(width, QLatin1Char(' '), true);
}

void printPlainRow(const std::vector<Column>& columns, TIsqlSession& session)
{
    QString line;
    for (const Column& c : columns) {
        // A null uses nullLeft instead of left. Dates, times and numbers therefore show "<null>"
        // right-aligned, while text and booleans show it left-aligned.
        line += aligned(valueText(*c.field, false), c.width, c.field->IsNull() ? c.nullLeft : c.left);
        line += QLatin1Char(' ');
    }
    line += QLatin1Char('\n');
    session.Write(line.toUtf8());
    // BLOB contents come after the whole row line, one framed block per shown BLOB column, in
    // column order.
    for (const Column& c : columns) {
        if (!showsBlob(*c.field, session))
            continue;
        session.Write(kBlobRule + '\n');
        session.Write(
            (c.field->FieldName() + QStringLiteral(":  \n") + blobContents(*c.field, session) + QLatin1Char('\n'))
                .toUtf8());
        session.Write(kBlobRule + '\n');
    }
}

void printListRow(const std::vector<Column>& columns, TIsqlSession& session)
{
    QString out = QStringLiteral("\n");
    for (const Column& c : columns) {
        const QString& name = c.field->FieldName();
        // The name is padded to at least 31 characters; a longer name is kept whole, not cut.
        out += name.leftJustified(std::max<int>(kListNameWidth, int(name.size()))) + QLatin1Char(' ');
        out += valueText(*c.field, true) + QLatin1Char('\n');
        if (showsBlob(*c.field, session))
            out += blobContents(*c.field, session) + QLatin1Char('\n');
    }
    session.Write(out.toUtf8());
}

} // namespace

qint64 printIsqlRows(TFbQuery& query, TIsqlSession& session)
{
    const std::vector<Column> columns = columnsOf(query, session);
    qint64 rows = 0;
    // A maxRows of zero or less means no limit. When the limit is reached the loop stops with the
    // query not yet at Eof.
    for (; !query.Eof() && (session.maxRows <= 0 || rows < session.maxRows); query.Next()) {
        if (session.list) {
            printListRow(columns, session);
        } else {
            // The blank line and the heading are written only before the first row, so an empty
            // result prints neither.
            if (rows == 0) {
                session.Write("\n");
                if (session.heading) {
                    QString heading, rule;
                    for (const Column& c : columns) {
                        // Headings are left-aligned only for text columns; every other heading is
                        // right-aligned.
                        heading += aligned(c.field->FieldName(), c.width, c.text) + QLatin1Char(' ');
                        rule += QString(c.width, QLatin1Char('=')) + QLatin1Char(' ');
                    }
                    session.Write((heading + QLatin1Char('\n') + rule + QLatin1Char('\n')).toUtf8());
                }
            }
            printPlainRow(columns, session);
        }
        ++rows;
    }
    // This closing blank line is written in both layouts, even when no row was printed.
    session.Write("\n");
    return rows;
}

} // namespace recodex
