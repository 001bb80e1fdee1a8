/*
 * Runs the dump command. runDumpCommand copies the options into DumpOptions, and runDump resolves
 * the database from the option or from path in settings.ini's DB section. It then opens the output
 * file or standard output, configures a TFbConnection from settings.ini and the charset option,
 * and has TFbDump write the chosen tables or query through a UTF-8 sink, with per-table progress
 * on the terminal. It returns 0 on success, 1 for an output or database error, and 2 when no
 * database is known.
 */
#include "app/DumpCommand.h"

#include "app/CliCommands.h"
#include "app/Terminal.h"
#include "common/ProgramDirectory.h"
#include "common/TextLines.h"
#include "db/FbConnection.h"
#include "dump/DumpSink.h"
#include "dump/FbDump.h"
#include "dump/SqlNames.h"
#include "pipeline/ConnectionSettings.h"

#include <QFile>
#include <QFileInfo>

namespace recodex {

namespace {

// The key path of section DB, read without writing it back: SettingsValue
// writes a missing key, and the command line never writes path.
QString storedDatabasePath()
{
    // A header starting with [DB], in any case, opens the section, and any other header closes it.
    // The first line inside starting with path= (any case) gives the rest of that line unchanged,
    // spaces included. No file, no section or no key all give an empty path.
    const QString file = programDirectory() + QStringLiteral("settings.ini");
    if (!QFileInfo::exists(file))
        return QString();
    bool inSection = false;
    for (const QString& line : loadLinesUtf8(file)) {
        if (line.startsWith(u'['))
            inSection = line.startsWith(QLatin1String("[DB]"), Qt::CaseInsensitive);
        else if (inSection && line.startsWith(QLatin1String("path="), Qt::CaseInsensitive))
            return line.mid(5);
    }
    return QString();
}

// Names as typed on a command line: a quoted one exactly, another as the
// server reads an unquoted identifier (upper case).
QStringList tableList(const QString& text)
{
    QStringList names;
    // Unquoted pieces are upper-cased, so colors asks for COLORS, while a quoted piece goes
    // through Unquote and keeps its case.
    for (const QString& piece : SplitNames(text))
        names << (TFbSQLInfo::IsQuoted(piece) ? TFbSQLInfo::Unquote(piece) : piece.toUpper());
    return names;
}

// "dump: table 2/5 COLORS 40%" on the last line of standard error.
class ProgressLine {
public:
    void show(const QString& table, int number, int count, int percent)
    {
        // Draws nothing without a shown line, and skips a report for the same table at the same
        // percent, which would only redraw the same text.
        if (!line_.shown() || (table == table_ && percent == percent_))
            return;
        table_ = table;
        percent_ = percent;
        line_.show(QStringLiteral("dump: table %1/%2 %3 %4%").arg(number).arg(count).arg(table).arg(percent));
    }

private:
    TProgressLine line_;
    QString table_;
    int percent_ = -1;
};

} // namespace

int runDump(const DumpOptions& options)
{
    const QString database = options.database.isEmpty() ? storedDatabasePath() : options.database;
    // A database that is only spaces counts as none. This usage error returns 2, the same value as
    // kExitUsage.
    if (database.trimmed().isEmpty()) {
        writeUtf8(stderr,
                  QStringLiteral("recodex: no database to dump: give --database or set path in settings.ini\n"));
        return 2;
    }
    // An empty --output or "-" means standard output. A named file is opened with Truncate, so
    // earlier content is dropped.
    const bool toStandardOutput = options.output.isEmpty() || options.output == u"-";
    QFile out(toStandardOutput ? QString() : options.output);
    const bool opened = toStandardOutput ? out.open(stdout, QIODevice::WriteOnly)
                                         : out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!opened) {
        writeUtf8(stderr,
                  QStringLiteral("recodex: cannot write %1: %2\n")
                      .arg(toStandardOutput ? QStringLiteral("standard output") : options.output, out.errorString()));
        return 1;
    }
    try {
        TFbConnection connection;
        const TSettingRead read = settingsFileReader(programDirectory() + QStringLiteral("settings.ini"));
        // Only the client library comes from settings here. The charset comes either from the
        // None-charset reading step 2 uses or from --charset below.
        configureFromSettings(connection, read, {.clientLibrary = true, .charset = false});
        if (options.charset.isEmpty()) {
            // As step 2 reads the database.
            configureDeclaredReading(connection, readNoneCharset(read));
        } else {
            connection.SetOption(QStringLiteral("Charset"), options.charset);
            // UseUnicode is True only for UTF8, in any case; every other charset name sets it to
            // False.
            const bool unicode = options.charset.compare(QStringLiteral("UTF8"), Qt::CaseInsensitive) == 0;
            connection.SetOption(QStringLiteral("UseUnicode"),
                                 unicode ? QStringLiteral("True") : QStringLiteral("False"));
        }
        connection.SetDatabase(database);

        TFbDump dump(&connection);
        dump.Options().SetQuoteNames(true);
        dump.Tables() = tableList(options.tables);
        ProgressLine progress;
        dump.OnBackupProgress = [&progress](TDataDump&, const QString& table, int number, int count, int percent) {
            progress.show(table, number, count, percent);
        };
        {
            TUtf8StreamSink sink(out, true);
            dump.BackupToSink(sink, options.query);
        }
        connection.Disconnect();
    } catch (const Error& e) {
        writeUtf8(stderr, QStringLiteral("recodex: %1\n").arg(oneLinePerText(e.message())));
        return 1;
    }
    out.close();
    return 0;
}

int runDumpCommand(const TCliArguments& arguments)
{
    if (!arguments.operands().isEmpty())
        return usageError(QStringLiteral("dump takes no argument besides its options"));
    DumpOptions options;
    options.database = arguments.value("database");
    options.charset = arguments.value("charset");
    options.tables = arguments.value("tables");
    options.query = arguments.value("query");
    options.output = arguments.value("output");
    return runDump(options);
}

} // namespace recodex
