/*
 * Implements the Firebird dump. Table names go through the text form in SqlNames, and the header
 * is built from the connection. Specific options are checked when a processor is attached. They
 * are checked again on AcquireConnection if the non-const SpecificOptions accessor or Assign
 * flagged them since. Any line with a name before "=" raises an Error. Making the processor and
 * building the header both require a connection.
 */
#include "dump/FbDump.h"

#include "db/FbConnection.h"
#include "dump/FbDumpProcessor.h"
#include "dump/SqlNames.h"
#include "script/firebird/FbScript.h"

#include <QDateTime>
#include <QLocale>

namespace recodex {

QString TFbDump::TableNames() const { return NamesFromList(FTables); }

// Example: 'A; "b"' becomes the raw names A and b.
void TFbDump::SetTableNames(const QString& value) { FTables = NamesToList(value.trimmed()); }

void TFbDump::Assign(const TDataDump& source)
{
    TDataDump::Assign(source);
    // Only another TFbDump brings options. The flag makes the next AcquireConnection check them.
    if (const auto* fb = dynamic_cast<const TFbDump*>(&source)) {
        FSpecificOptions = fb->FSpecificOptions;
        FSpecificOptionsChanged = true;
    }
}

const TDataDumpProcessorClass& TFbDump::DumpProcessorClass()
{
    if (!FConnection)
        throw Error(QStringLiteral("Connection is not defined"));
    return TDataDumpProcessorClass::of<TFbDumpProcessor>();
}

void TFbDump::AttachProcessor(std::unique_ptr<TDataDumpProcessor> processor)
{
    TDataDump::AttachProcessor(std::move(processor));
    // The base may leave no processor attached; the options are checked only when one is.
    if (Processor())
        ApplySpecificOptions();
}

void TFbDump::ApplySpecificOptions()
{
    // The Firebird provider defines no dump option: a name given here is a
    // mistake that should not pass unnoticed.
    for (const QString& line : FSpecificOptions) {
        // The text before the first "=": "x=1" gives x. A blank line or "=1" has no name and
        // passes.
        const QString name = line.section(u'=', 0, 0).trimmed();
        if (!name.isEmpty())
            throw Error(QStringLiteral("The Firebird dump has no option \"%1\"").arg(name));
    }
}

std::unique_ptr<TDataScript> TFbDump::MakeScript() { return std::make_unique<TFbScript>(FConnection); }

void TFbDump::AcquireConnection()
{
    TDataDump::AcquireConnection();
    if (FSpecificOptionsChanged) {
        if (Processor())
            ApplySpecificOptions();
        // Cleared even with no processor attached; AttachProcessor checks the options when one
        // arrives.
        FSpecificOptionsChanged = false;
    }
}

QString TFbDump::HeaderText()
{
    if (!FConnection)
        throw Error(QStringLiteral("Connection is not defined"));
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    // System locale, short date plus long time.
    const QString date = locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
                         locale.toString(now.time(), QLocale::LongFormat);
    const QString provider = QStringLiteral("Firebird");
    // Each header line ends in CR LF, and a blank line closes the header.
    return QStringLiteral("-- %1 version: %2\r\n")
               .arg(QStringLiteral("Recodex"), QStringLiteral(RECODEX_DUMP_VERSION)) +
           QStringLiteral("-- %1 server version: %2\r\n").arg(provider, FConnection->ServerVersion()) +
           QStringLiteral("-- %1 client version: %2\r\n").arg(provider, FConnection->ClientVersion()) +
           QStringLiteral("-- Script date %1\r\n").arg(date) +
           QStringLiteral("-- ---------------------------------------------------------------------- \r\n") +
           QStringLiteral("-- Server: %1\r\n").arg(FConnection->Server()) +
           QStringLiteral("-- Database: %1\r\n").arg(FConnection->Database()) + QStringLiteral("\r\n");
}

} // namespace recodex
