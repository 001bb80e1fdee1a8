/*
 * Writes a dump's script onto the owner's current sink. RunBackup resets the per-backup state,
 * plans the tables when no query is given, and writes the header. It then writes each table's
 * DELETE line and one INSERT (or UPDATE OR INSERT ... MATCHING) line per row, and finally the end
 * marker. Table shapes are read once per raw name and cached in FShapes. Each row is assembled in
 * FLine, with FStarts recording where every column's literal begins, so that an oversized or
 * unencodable row can be blamed on a column. Every refusal raises an error that names the table,
 * and where known the column and row, before that row is written.
 */
#include "dump/DataDumpProcessor.h"

#include "common/TextLines.h"
#include "db/FbError.h"
#include "dump/DataDump.h"
#include "dump/DumpSink.h"
#include "dump/SqlNames.h"

#include <algorithm>

namespace recodex {

namespace {

QString trimmedQuery(const QString& query)
{
    qsizetype begin = 0, end = query.size();
    // Trims every code unit up to U+0020, controls included; a query of only such characters
    // becomes empty.
    while (begin < end && query[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && query[end - 1].unicode() <= 0x20)
        --end;
    return query.sliced(begin, end - begin);
}

QString describeCharacter(char32_t character)
{
    // The code is zero-padded to at least four hex digits: 9 gives "U+0009".
    const QString code = QStringLiteral("U+%1").arg(static_cast<uint>(character), 4, 16, QLatin1Char('0')).toUpper();
    // A control character is shown by its code only, since it has no visible form.
    if (character < 0x20)
        return code;
    return QStringLiteral("\"%1\" (%2)").arg(QString::fromUcs4(&character, 1), code);
}

QString groupedNumber(qint64 value)
{
    QString digits = QString::number(value);
    // Commas are inserted from the right, every three digits: "1234567" gets one at 4 and one at
    // 1, giving "1,234,567".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return digits;
}

} // namespace

TDataDumpProcessor::TDataDumpProcessor(TDataDump& owner) : FOwner(owner) {}

TDataDumpProcessor::~TDataDumpProcessor() = default;

TFbConnection& TDataDumpProcessor::Connection() const
{
    if (!FOwner.Connection())
        throw Error(QStringLiteral("Connection is not defined"));
    return *FOwner.Connection();
}

TNulForm TDataDumpProcessor::NulForm() const
{
    const TDumpLineSink* sink = FOwner.Sink();
    // The Raw form is used only when the sink itself removes NUL characters.
    return sink && sink->RemovesNul() ? TNulForm::Raw : TNulForm::Encoded;
}

void TDataDumpProcessor::WriteLine(QStringView line)
{
    TDumpLineSink* sink = FOwner.Sink();
    // Sink() is set only while PerformBackup runs, so this fails outside a backup.
    if (!sink)
        throw Error(QStringLiteral("Assertion failure"));
    sink->WriteLine(line);
}

void TDataDumpProcessor::WriteLines(const QStringList& lines)
{
    for (const QString& line : lines)
        WriteLine(line);
}

void TDataDumpProcessor::WriteText(QStringView text) { WriteLines(splitLines(text)); }

void TDataDumpProcessor::WriteHeader()
{
    if (FOwner.Options().GenerateHeader())
        WriteText(FOwner.HeaderText());
}

void TDataDumpProcessor::ReportBackupProgress(const QString& objectName, int objectNum, int objectCount, int percent)
{
    if (FOwner.OnBackupProgress)
        FOwner.OnBackupProgress(FOwner, objectName, objectNum, objectCount, percent);
}

void TDataDumpProcessor::ValidateQuery(const QString& query)
{
    // A query is refused when more than one table is listed; an empty list or a single listed
    // table passes.
    if (!query.isEmpty() && FOwner.Tables().size() > 1)
        throw Error(QStringLiteral("To execute BackupQuery TableNames must have not more than one table"));
}

std::unique_ptr<TFbQuery> TDataDumpProcessor::MakeDataSet()
{
    auto query = std::make_unique<TFbQuery>(Connection());
    // The owner's connection must already be connected; AcquireConnection has seen to that for
    // every backup.
    query->Connection().CheckConnected();
    return query;
}

std::unique_ptr<TFbQuery> TDataDumpProcessor::MakeTableDataSet() { return MakeDataSet(); }

QString TDataDumpProcessor::QuoteIdentifier(const QString& name)
{
    return TFbSQLInfo::Quote(name, FOwner.Options().QuoteNames());
}

// Any property asked for raises an error carrying its number; the same is true of GetProp.
bool TDataDumpProcessor::SetProp(int prop, const QVariant&) { throw Error(QString::number(prop)); }

bool TDataDumpProcessor::GetProp(int prop, QVariant&) { throw Error(QString::number(prop)); }

void TDataDumpProcessor::RunBackup(const QString& rawQuery)
{
    const QString query = trimmedQuery(rawQuery);
    ValidateQuery(query);
    // The owner's lines are cleared even when the sink writes elsewhere, so SQL is empty after a
    // stream or sink backup.
    FOwner.FSQL.clear();
    FPlan.clear();
    FShapes.clear();
    FPlanned = false;
    FWritten = {};
    TDumpLineSink* sink = FOwner.Sink();
    try {
        // Planning first checks every table's array columns before the header is written, so a
        // refused table leaves the sink untouched.
        if (query.isEmpty())
            PlanTables();
        WriteHeader();
        BeforeTables();
        WriteTables(query);
        AfterTables();
        // Written last, so that a script without it was not written whole.
        if (FOwner.Options().GenerateHeader()) {
            WriteLine(QString());
            WriteLines(EndMarkerLines(FWritten));
        }
    } catch (...) {
        // What was written stays written; a failure to flush it has no reader.
        try {
            if (sink)
                sink->Flush();
        } catch (...) {
        }
        throw;
    }
    if (sink)
        sink->Flush();
}

void TDataDumpProcessor::PlanTables()
{
    FPlanned = true;
    const bool quoteNames = FOwner.Options().QuoteNames();
    if (!FOwner.Tables().isEmpty()) {
        // A listed name is used as typed with QuoteNames, upper-cased (as an
        // unquoted identifier) without.
        for (const QString& entry : FOwner.Tables())
            FPlan << (quoteNames ? entry : entry.toUpper());
    } else {
        // Catalog names are unquoted, so FPlan always holds raw names.
        for (const QString& name : Connection().GetTableNames(false, true))
            FPlan << TFbSQLInfo::Unquote(name);
    }
    // Every table that cannot be carried is refused before a line is written.
    for (const QString& table : FPlan)
        CheckArrays(Shape(table), QuoteIdentifier(table));
}

const TTableShape& TDataDumpProcessor::Shape(const QString& rawName)
{
    auto found = FShapes.find(rawName);
    // The shape is read from the connection the first time a name is asked for, and taken from the
    // cache after that.
    if (found == FShapes.end())
        found = FShapes.insert(rawName, readTableShape(Connection(), rawName));
    return *found;
}

void TDataDumpProcessor::CheckArrays(const TTableShape& shape, const QString& quotedName) const
{
    // A table passes when it keeps no array columns, or when it has a primary key to match its
    // rows on.
    if (!shape.KeepsArrays() || !shape.PrimaryKey.isEmpty())
        return;
    throw Error(QStringLiteral("Table %1 has the ARRAY column %2 but no primary key: a script cannot write "
                               "array values, and without a primary key its rows cannot be updated in place "
                               "to keep them. Add a primary key to the table (or drop the array column) and "
                               "back up again; nothing was written")
                    .arg(quotedName, TFbSQLInfo::QuoteRaw(shape.Arrays.constFirst())));
}

void TDataDumpProcessor::WriteTables(const QString& query)
{
    if (!query.isEmpty()) {
        WriteTable(QString(), query, 1, 1);
        return;
    }
    // The flag stops a table list that RunBackup has already planned from being planned and
    // checked a second time.
    if (!FPlanned)
        PlanTables();
    for (qsizetype i = 0; i < FPlan.size(); ++i)
        WriteTable(FPlan[i], QString(), static_cast<int>(i + 1), static_cast<int>(FPlan.size()));
}

void TDataDumpProcessor::WriteTable(const QString& tableName, const QString& query, int tableNum, int tableCount)
{
    std::unique_ptr<TFbQuery> data = MakeTableDataSet();
    QString raw = tableName;
    const TTableShape* shape = nullptr;
    if (query.isEmpty()) {
        shape = &Shape(raw);
        QString select;
        // A table whose shape needs a column list selects just its stored columns, each quoted
        // raw; otherwise SELECT * names the table as the options quote it.
        if (shape->NeedsColumnList()) {
            QStringList stored;
            for (const QString& column : shape->Stored)
                stored << TFbSQLInfo::QuoteRaw(column);
            select = QStringLiteral("SELECT %1 FROM %2")
                         .arg(stored.join(QLatin1String(", ")), TFbSQLInfo::QuoteRaw(raw));
        } else {
            select = QStringLiteral("SELECT * FROM ") + QuoteIdentifier(raw);
        }
        data->SQL() = QStringList{select};
    } else {
        data->SQL() = QStringList{query};
    }
    data->Open();

    if (!query.isEmpty()) {
        // The table is the one relation the query's columns come from.
        QStringList relations;
        for (int i = 0; i < data->FieldCount(); ++i) {
            const QString& relation = data->Fields(i).RelationName();
            if (!relation.isEmpty() && !relations.contains(relation))
                relations << relation;
        }
        // Fields with no relation, such as expressions, are ignored; columns from zero relations,
        // or from two or more, are refused.
        if (relations.size() != 1)
            throw Error(QStringLiteral("Query must contain one table"));
        raw = relations.constFirst();
        shape = &Shape(raw);
    }
    const QString name = QuoteIdentifier(raw);
    CheckArrays(*shape, name);

    // The columns written: all of a plain table's; of a query, those that
    // are neither computed nor arrays.
    std::vector<TColumn> columns;
    QStringList writtenRaw;
    for (int i = 0; i < data->FieldCount(); ++i) {
        const TFbField& field = data->Fields(i);
        // Array fields are never written; computed and array columns of the table itself are
        // skipped by their origin names.
        if (field.DataType() == ftArray)
            continue;
        if (field.RelationName() == raw &&
            (shape->Computed.contains(field.OriginName()) || shape->Arrays.contains(field.OriginName())))
            continue;
        columns.push_back({i, QuoteIdentifier(field.FieldName())});
        writtenRaw << field.FieldName();
    }

    const bool keepArrays = shape->KeepsArrays();
    WriteLine(QString());
    // A table named twice in the list is one line of the marker.
    auto counted = std::find_if(FWritten.tables.begin(), FWritten.tables.end(),
                                [&name](const TDumpTableCount& table) { return table.name == name; });
    // The table is added to the marker's list with a zero count the first time its quoted name is
    // seen.
    if (counted == FWritten.tables.end())
        counted = FWritten.tables.insert(counted, {name, 0});
    const std::size_t countAt = static_cast<std::size_t>(counted - FWritten.tables.begin());
    // A table that keeps arrays gets no DELETE, since its rows are updated in place and deleting
    // them would lose their array values.
    if (FOwner.Options().AddDrop() && !keepArrays) {
        WriteLine(QStringLiteral("DELETE FROM ") + name + u';');
        ++FWritten.statements;
    }
    // An empty table still gets its blank line and DELETE, and its marker entry keeps zero rows.
    if (data->Eof()) {
        data->Close();
        return;
    }

    QString head = QLatin1String(keepArrays ? "UPDATE OR INSERT INTO " : "INSERT INTO ") + name;
    // A column list is written when the INSERT could not rely on the table's full column order:
    // with arrays kept, with CompleteInsert, for a query, or when the shape needs one.
    if (keepArrays || FOwner.Options().CompleteInsert() || !query.isEmpty() || shape->NeedsColumnList()) {
        QStringList names;
        for (const TColumn& column : columns)
            names << column.name;
        head += u'(' + names.join(QLatin1String(", ")) + u')';
    }
    head += QLatin1String(" VALUES (");
    QString tail = QStringLiteral(");");
    if (keepArrays) {
        QStringList key;
        for (const QString& column : shape->PrimaryKey) {
            // Every primary key column must be among the written columns, or MATCHING could not
            // find the row.
            if (!writtenRaw.contains(column))
                throw Error(QStringLiteral("Table %1 has ARRAY columns, so its rows are updated in place by "
                                           "their primary key; the query must select the key column %2")
                                .arg(name, TFbSQLInfo::QuoteRaw(column)));
            key << QuoteIdentifier(column);
        }
        tail = QStringLiteral(") MATCHING (") + key.join(QLatin1String(", ")) + QStringLiteral(");");
    }

    const int count = data->RecordCount();
    for (; !data->Eof(); data->Next()) {
        WriteRow(*data, columns, head, tail, name);
        ++FWritten.tables[countAt].rows;
        ++FWritten.statements;
        const int recNo = data->RecNo();
        // For example, row 3 of 4 reports 75; a count of zero reports 100, and the value never
        // exceeds 100.
        const int percent = count > 0 ? std::min(100, static_cast<int>(static_cast<double>(recNo) / count * 100)) : 100;
        ReportBackupProgress(name, tableNum, tableCount, percent);
    }
    data->Close();
}

void TDataDumpProcessor::WriteRow(TFbQuery& data, const std::vector<TColumn>& columns, const QString& head,
                                  const QString& tail, const QString& table)
{
    const int row = data.RecNo();
    FLine.resize(0);
    FLine += head;
    // FStarts[c] is the offset in FLine where column c's literal begins; the last entry marks
    // where the tail begins.
    FStarts.resize(columns.size() + 1);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0)
            FLine += QLatin1String(", ");
        FStarts[c] = FLine.size();
        try {
            AppendValueLiteral(FLine, data.Fields(columns[c].field));
        } catch (const ELiteralError& e) {
            // RowError always throws, so a failing literal ends the row here.
            RowError(table, columns[c].name, row, e.message());
        }
    }
    FStarts[columns.size()] = FLine.size();
    FLine += tail;

    // Each code unit is at least one byte of UTF-8, so only long lines need
    // counting.
    if (FLine.size() > kMaxStatementBytes / 3) {
        const qint64 bytes = utf8Length(FLine);
        if (bytes > kMaxStatementBytes) {
            std::size_t widest = 0;
            // The column with the widest literal span is the one blamed; with a single column,
            // that column is blamed.
            for (std::size_t c = 1; c < columns.size(); ++c)
                if (FStarts[c + 1] - FStarts[c] > FStarts[widest + 1] - FStarts[widest])
                    widest = c;
            RowError(table, columns[widest].name, row,
                     QStringLiteral("the row's statement would be %1 bytes long, more than the %2 bytes "
                                    "Firebird accepts in one statement")
                         .arg(groupedNumber(bytes), groupedNumber(kMaxStatementBytes)));
        }
    }

    try {
        WriteLine(FLine);
    } catch (const EUnencodable& e) {
        const QString what = QStringLiteral("the character %1 cannot be written in the ANSI code page %2; "
                                            "\"remove null\" writes the script as UTF-8, which holds every "
                                            "character")
                                 .arg(describeCharacter(e.Character()))
                                 .arg(e.CodePage());
        // The column whose span holds the position is named, and RowError throws there.
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (e.Position() >= FStarts[c] && e.Position() < FStarts[c + 1])
                RowError(table, columns[c].name, row, what);
        // This is reached only when the character lies in the head or the tail, outside every
        // column's span.
        throw Error(QStringLiteral("Table %1, row %2: %3").arg(table).arg(row).arg(what));
    }
}

void TDataDumpProcessor::RowError(const QString& table, const QString& column, int row, const QString& what) const
{
    // Always throws; no caller continues past it.
    throw Error(QStringLiteral("Table %1, column %2, row %3: %4; the backup stops before writing this row")
                    .arg(table, column)
                    .arg(row)
                    .arg(what));
}

bool TDataDumpProcessor::KeepsBytes(const TFbField& field) const
{
    // Only character set NONE qualifies: CHAR columns (SQL_TEXT) under KeepNoneCharBytes, and text
    // BLOBs under KeepNoneBlobBytes.
    if (field.CharsetId() != kCharsetIdNone)
        return false;
    return (field.SqlType() == SQL_TEXT && FOwner.Options().KeepNoneCharBytes()) ||
           (field.SqlType() == SQL_BLOB && FOwner.Options().KeepNoneBlobBytes());
}

QString TDataDumpProcessor::ValueLiteral(const TFbField& field)
{
    QString literal;
    AppendValueLiteral(literal, field);
    return literal;
}

void TDataDumpProcessor::AppendValueLiteral(QString& out, const TFbField& field)
{
    if (field.IsNull()) {
        out += QLatin1String("NULL");
        return;
    }
    // Always throws an ELiteralError; WriteRow turns it into a row error that names the column.
    auto tooLong = [](qint64 bytes) {
        throw ELiteralError(QStringLiteral("its literal would be at least %1 bytes long, more than the %2 bytes "
                                           "Firebird accepts in one statement")
                                .arg(groupedNumber(bytes), groupedNumber(kMaxStatementBytes)));
    };
    switch (field.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftByte:
    case ftShortint:
    case ftLongWord:
    case ftAutoInc:
    case ftLargeint: appendInteger(out, field.AsLargeInt()); return;
    // A boolean is written as -1 for true and 0 for false.
    case ftBoolean: out += field.AsBoolean() ? QLatin1String("-1") : QLatin1String("0"); return;
    case ftFloat:
    case ftSingle:
        switch (field.SqlType()) {
        case SQL_SHORT:
        case SQL_LONG:
        // Exact numerics stored as scaled integers are written from the integer and its scale,
        // with no rounding.
        case SQL_INT64: appendScaled(out, field.AsScaledInteger(), field.Scale()); return;
        // A single-precision column is formatted as a float, so only its own digits appear.
        case SQL_FLOAT: appendFloat(out, static_cast<float>(field.AsFloat())); return;
        default: appendDouble(out, field.AsFloat()); return;
        }
    case ftDate: appendDate(out, field.AsSQLTimeStamp()); return;
    case ftTime: appendTime(out, field.AsSQLTimeStamp()); return;
    case ftDateTime:
    case ftTimeStamp: appendTimeStamp(out, field.AsSQLTimeStamp()); return;
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo:
    case ftGuid: {
        if (KeepsBytes(field)) {
            QByteArray bytes = field.AsBytes();
            if (NulForm() == TNulForm::Raw)
                bytes.removeIf([](char c) { return c == '\0'; }); // as "remove null" takes U+0000 out of text
            // A binary literal takes two hex characters per byte, so the byte count is doubled
            // before it is compared with the limit.
            if (2 * bytes.size() > kMaxStatementBytes)
                tooLong(2 * bytes.size());
            appendBinary(out, bytes);
            return;
        }
        const QString text = field.AsString();
        // The code-unit count is a lower bound on the text's UTF-8 byte length, so a text over the
        // limit is sure to be too long.
        if (text.size() > kMaxStatementBytes)
            tooLong(text.size());
        appendText(out, text, NulForm());
        return;
    }
    case ftBytes:
    case ftVarBytes:
    case ftBlob: {
        const QByteArray bytes = field.AsBytes();
        // The same doubled check applies to byte and BLOB values as to kept NONE bytes.
        if (2 * bytes.size() > kMaxStatementBytes)
            tooLong(2 * bytes.size());
        appendBinary(out, bytes);
        return;
    }
    case ftArray: throw ELiteralError(QStringLiteral("an ARRAY value has no SQL literal"));
    default: throw ELiteralError(QStringLiteral("the column's type has no SQL literal"));
    }
}

} // namespace recodex
