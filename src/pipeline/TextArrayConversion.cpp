/*
 * Converts one text ARRAY column to UTF8 by copying its data. ConvertTextArrayColumn gathers the
 * table's active triggers and CHECK constraints and adds a new UTF8 array column under a free
 * name. It then switches the triggers off, drops the checks, and calls CopyArrays, which opens a
 * reader and a writer connection set up by ConfigureLike and rewrites each stored array into the
 * new column by DB_KEY. The old column is dropped, and the new one renamed and moved into its
 * place, only after both the copy and the putting back have succeeded. Until then, every failure
 * ends with the old column as the only one.
 */
#include "pipeline/TextArrayConversion.h"

#include "catalog/KeyCatalog.h"
#include "common/CodePage.h"
#include "common/Error.h"
#include "db/FbCharsets.h"
#include "db/FbTextArrays.h"
#include "sql/Identifier.h"

#include <QSet>

#include <exception>

namespace recodex {

namespace {

// A connection like the step's own (database, client, credentials) with
// another character set, for the raw reads and writes of the copy.
void ConfigureLike(TFbConnection& connection, TFbConnection& like, const QString& charset, int dialect)
{
    // Everything except the character set and the dialect is taken over from `like`, so the extra
    // connections reach the same database as the same user through the same client library.
    connection.SetDatabase(like.Database());
    connection.SetServer(like.Server());
    connection.SetPort(like.Port());
    connection.SetUsername(like.Username());
    connection.SetPassword(like.Password());
    connection.SetOption(QStringLiteral("ClientLibrary"), like.Option(QStringLiteral("ClientLibrary")));
    connection.SetOption(QStringLiteral("Charset"), charset);
    connection.SetOption(QStringLiteral("UseUnicode"),
                         charset == QLatin1String("UTF8") ? QStringLiteral("true") : QStringLiteral("false"));
    connection.SetOption(QStringLiteral("SQLDialect"), QString::number(dialect));
}

// A column name the table does not have yet, plain so that dialect 1 takes it.
QString FreeColumnName(TDdlRunner& ddl, const QString& relation)
{
    QSet<QString> taken;
    ddl.Select(QStringLiteral("select RDB$FIELD_NAME as FNAME from RDB$RELATION_FIELDS where RDB$RELATION_NAME = %1")
                   .arg(QuoteLiteral(relation)),
               [&taken](TFbQuery& q) { taken.insert(q.FieldByName(QStringLiteral("FNAME")).AsString()); });
    // Numbers are tried from 1 upwards, and the first name not among the table's columns is
    // returned: with RDX$UTF8_1 taken, the result is RDX$UTF8_2.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("RDX$UTF8_%1").arg(n);
        if (!taken.contains(name))
            return name;
    }
}

qint64 CopyArrays(TDdlRunner& ddl, const TTextArrayColumn& column, const QString& target)
{
    const int dialect = ddl.Dialect();
    // A NONE column is read as raw bytes; a column in any other character set is read through a
    // UTF8 connection, so the engine transliterates its elements.
    const bool none = column.CharsetId == kCharsetIdNone;
    TFbConnection reader;
    TFbConnection writer;
    ConfigureLike(reader, ddl.Connection(), none ? QStringLiteral("NONE") : QStringLiteral("UTF8"), dialect);
    ConfigureLike(writer, ddl.Connection(), QStringLiteral("UTF8"), dialect);
    reader.Connect();
    writer.Connect();
    TFbTransaction read(&reader);
    TFbTransaction write(&writer);
    read.StartTransaction();
    write.StartTransaction();

    // Four bytes per character is the most UTF-8 needs, so the target elements are sized for the
    // worst case: with Characters at 10, each target element gets 40 bytes. A NONE source is read
    // at one byte per character, that is Characters bytes.
    const int utf8Bytes = column.Characters * 4;
    TFbTextArrayColumn from(reader, read, column.Relation, column.Column, none ? column.Characters : utf8Bytes);
    TFbTextArrayColumn to(writer, write, column.Relation, target, utf8Bytes);
    // Rows whose array is null are left out, so the new column stays null for them and they are
    // not counted.
    TFbArrayRows rows(reader, read,
                      QStringLiteral("SELECT RDB$DB_KEY, %1 FROM %2 WHERE %1 IS NOT NULL")
                          .arg(StatementName(column.Column, dialect), StatementName(column.Relation, dialect)));
    TFbArrayUpdate update(writer, write,
                          QStringLiteral("UPDATE %1 SET %2 = ? WHERE RDB$DB_KEY = ?")
                              .arg(StatementName(column.Relation, dialect), StatementName(target, dialect)));
    // The code page is the one the step's own connection uses for NONE text, so the copy decodes
    // those bytes the same way the rest of the step reads them.
    const AnsiCodec* codec = none ? &AnsiCodec::forCodePage(ddl.Connection().NoneText().CodePage) : nullptr;
    qint64 copied = 0;
    while (rows.Next()) {
        std::vector<QByteArray> elements = from.Get(rows.ArrayId());
        if (codec)
            for (QByteArray& element : elements)
                element = codec->decode(element).toUtf8();
        // The result of Put is bound as the target column's new value, and the row's DB_KEY picks
        // the row to update.
        update.Execute(to.Put(elements), rows.DbKey());
        ++copied;
    }
    // The writer commits first, so the copied arrays are stored before the read transaction ends;
    // a throw anywhere above skips both commits.
    write.Commit();
    read.Commit();
    writer.Disconnect();
    reader.Disconnect();
    return copied;
}

} // namespace

qint64 ConvertTextArrayColumn(TDdlRunner& ddl, const TTextArrayColumn& column,
                              const std::function<void(const QString&)>& log)
{
    const int dialect = ddl.Dialect();
    ddl.ReattachIfStale();
    // Everything that brings back what is set aside is built before anything
    // changes: a CHECK constraint without a source stops it here.
    QStringList triggers;
    for (const TTableTrigger& trigger : LoadActiveTableTriggers(ddl.Meta()))
        if (trigger.Relation == column.Relation)
            triggers << trigger.Name;
    std::vector<TCheckConstraint> checks;
    for (const TCheckConstraint& check : LoadCheckConstraints(ddl.Meta()))
        if (check.Relation == column.Relation) {
            AddCheckConstraintStatement(check.Relation, check.Name, check.Source, dialect);
            checks.push_back(check);
        }
    const QString target = FreeColumnName(ddl, column.Relation);
    ddl.EndReads();

    ddl.Execute(AddUtf8ArrayColumnStatement(column.Relation, target, column.Characters, column.Bounds, column.Collation,
                                            dialect));
    QStringList switched;
    std::vector<TCheckConstraint> dropped;
    // Declares again what was set aside, each on its own, and logs what
    // cannot be; returns the first failure.
    const auto putBack = [&]() -> std::exception_ptr {
        std::exception_ptr first;
        const auto run = [&](const QString& sql) {
            try {
                ddl.Execute(sql);
            } catch (...) {
                // Only the first failure is kept for raising again; each later one is just logged,
                // so one bad statement does not stop the others from being tried.
                if (!first)
                    first = std::current_exception();
                log(QStringLiteral("not restored: ") + sql);
            }
        };
        for (const TCheckConstraint& check : dropped)
            run(AddCheckConstraintStatement(check.Relation, check.Name, check.Source, dialect));
        for (const QString& trigger : switched)
            run(SetTriggerActiveStatement(trigger, true, dialect));
        // The lists are emptied so that a second call does nothing: the catch below calls putBack
        // again after a failure that putBack itself returned.
        dropped.clear();
        switched.clear();
        return first;
    };
    // The new column goes again when the old one must stay.
    const auto dropTarget = [&] {
        const QString sql = DropColumnStatement(column.Relation, target, dialect);
        try {
            ddl.Execute(sql);
        } catch (...) {
            log(QStringLiteral("not dropped: ") + sql);
        }
    };
    qint64 copied = 0;
    try {
        for (const QString& trigger : triggers) {
            ddl.Execute(SetTriggerActiveStatement(trigger, false, dialect));
            // A trigger joins `switched` only once it has actually been switched off, so putBack
            // reactivates just those; `dropped` below follows the same rule.
            switched << trigger;
        }
        for (const TCheckConstraint& check : checks) {
            ddl.Execute(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2")
                            .arg(StatementName(check.Relation, dialect), StatementName(check.Name, dialect)));
            dropped.push_back(check);
        }
        copied = CopyArrays(ddl, column, target);
        // A failed putting back counts as a failed copy: it is raised into the catch below, which
        // drops the new column and keeps the old one.
        if (const std::exception_ptr failure = putBack())
            std::rethrow_exception(failure);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        putBack();
        dropTarget();
        std::rethrow_exception(error);
    }

    try {
        // The old column is dropped only once its triggers and checks are back in place; if the
        // drop fails, the new column goes and the old one stays as it was.
        ddl.Execute(DropColumnStatement(column.Relation, column.Column, dialect));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        dropTarget();
        std::rethrow_exception(error);
    }
    // From here the arrays live in the new column only: a failure says where.
    try {
        ddl.Execute(RenameColumnStatement(column.Relation, target, column.Column, dialect));
        // RDB$FIELD_POSITION counts from 0 and this statement takes a position counted from 1, so
        // a column stored at position 2 is moved to 3.
        ddl.Execute(ColumnPositionStatement(column.Relation, column.Column, column.Position + 1, dialect));
        if (column.Description)
            ddl.Execute(ColumnCommentStatement(column.Relation, column.Column, *column.Description, dialect));
    } catch (const Error& e) {
        // Only Error is wrapped here; the message names the new column so that the copied data can
        // still be found under that name.
        throw Error(QStringLiteral("The arrays of %1.%2 were copied to UTF8 into the column %3, which could not take "
                                   "the old column's name and place: %4")
                        .arg(column.Relation, column.Column, target, e.message()));
    }
    return copied;
}

} // namespace recodex
