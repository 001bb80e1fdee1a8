// The man page and the bash completion are written by hand; they must name
// every command and option the command line's table has, each option under
// its own command, so that a new option cannot be left out of either.
#include "app/CliCommands.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

namespace recodex {
namespace {

QString read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// roff writes a minus in an option as "\-".
QString manName(const char* option)
{
    return QStringLiteral("\\-\\-") + QString::fromLatin1(option).replace("-", "\\-");
}

TEST(CommandTableTest, ManPageNamesEveryCommandAndOptionUnderItsCommand)
{
    const QString page = read(QStringLiteral(RECODEX_SOURCE_DIR "/packaging/recodex.1"));
    ASSERT_FALSE(page.isEmpty());
    for (const TCliCommand& command : cliCommands()) {
        SCOPED_TRACE(command.name);
        // The command's own block under COMMANDS runs to the next command.
        const qsizetype start = page.indexOf(QStringLiteral(".TP\n.B %1\n").arg(command.name));
        ASSERT_GE(start, 0) << "no entry under COMMANDS";
        const qsizetype end = page.indexOf(QStringLiteral(".RE\n"), start);
        const QString block = page.mid(start, end - start);
        for (const TCliOption& option : command.options) {
            EXPECT_TRUE(block.contains(manName(option.name))) << option.name;
            if (*option.valueName != '\0') {
                EXPECT_TRUE(block.contains(QStringLiteral("%1 \" %2\"").arg(manName(option.name), option.valueName)))
                    << option.name << " without " << option.valueName;
            }
        }
        EXPECT_TRUE(page.contains(QStringLiteral(".B recodex %1\n").arg(command.name))) << "not in SYNOPSIS";
    }
    for (const char* section : {".SH EXIT STATUS", ".SH FILES", ".SH ENVIRONMENT"})
        EXPECT_TRUE(page.contains(QLatin1String(section))) << section;
}

TEST(CommandTableTest, BashCompletionOffersEveryCommandAndItsOptions)
{
    const QString script = read(QStringLiteral(RECODEX_SOURCE_DIR "/packaging/recodex.bash-completion"));
    ASSERT_FALSE(script.isEmpty());
    QStringList names;
    for (const TCliCommand& command : cliCommands()) {
        names << QString::fromLatin1(command.name);
        const QRegularExpression line(QStringLiteral("\\n\\s*%1\\) options=\"([^\"]*)\"").arg(command.name));
        const QRegularExpressionMatch m = line.match(script);
        ASSERT_TRUE(m.hasMatch()) << command.name;
        QStringList expected;
        for (const TCliOption& option : command.options)
            expected << QStringLiteral("--") + QString::fromLatin1(option.name);
        EXPECT_EQ(m.captured(1).split(' '), expected) << command.name;
    }
    EXPECT_TRUE(script.contains(QStringLiteral("local commands=\"%1\"").arg(names.join(' '))));
}

} // namespace
} // namespace recodex
