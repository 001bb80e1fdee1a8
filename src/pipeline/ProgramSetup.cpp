/*
 * Builds the program's set-up from its folder and settings.ini. At fixes only the file locations;
 * Read adds the source database's profile and the tools, and derives main.fdb's profile from the
 * source credentials. ConfigureSource and ConfigureFbFolder then apply those profiles to
 * connections the caller owns, both on port 3050, without connecting them.
 */
#include "pipeline/ProgramSetup.h"

#include "common/ProgramDirectory.h"
#include "db/FbConnection.h"
#include "pipeline/ConnectionSettings.h"
#include "pipeline/PlatformDefaults.h"

namespace recodex {

namespace {

constexpr int kPort = 3050;

} // namespace

TProgramSetup TProgramSetup::At(const QString& programDir)
{
    TProgramSetup setup;
    setup.ProgramDir = programDir;
    setup.SettingsFile = programDir + QStringLiteral("settings.ini");
    setup.BackupFolder = backupFolderFor(programDir);
    return setup;
}

TProgramSetup TProgramSetup::Read(const QString& programDir)
{
    TProgramSetup setup = At(programDir);
    const TSettingRead read = settingsFileReader(setup.SettingsFile);
    // An absent key yields an empty database path here; configureFromSettings and the later reads
    // supply their own defaults.
    setup.DatabasePath = read(QStringLiteral("path"), QString());
    // The connection routine is the one `recodex exec` uses too; a
    // connection that never connects carries its result into the profile.
    TFbConnection source;
    // username, password, library, Charset
    configureFromSettings(source, read);
    source.SetDatabase(setup.DatabasePath);
    setup.BackupTool = read(QStringLiteral("gbak"), defaultBackupTool());
    setup.FixTool = read(QStringLiteral("gfix"), defaultFixTool());
    configureDeclaredReading(source, readNoneCharset(read));
    setup.AllText = readAllText(read);
    // The profile is taken only after the database path and the NONE reading are set on the
    // connection, so it carries both.
    setup.Source = TDatabaseProfile::Of(source);

    setup.FbFolder.Database = fbSubPath(programDir, QStringLiteral("main.fdb"));
    // main.fdb is opened with the source's user name and password; only the client library, the
    // charset and the Unicode flag differ from the source.
    setup.FbFolder.Username = setup.Source.Username;
    setup.FbFolder.Password = setup.Source.Password;
    setup.FbFolder.ClientLibrary = fbSubPath(programDir, fbClientLibraryName());
    setup.FbFolder.Charset = QStringLiteral("UTF8");
    setup.FbFolder.UseUnicode = true;
    return setup;
}

// Built from ProgramDir at each call, so it works on a set-up made by At alone.
QString TProgramSetup::FbBackupTool() const { return fbSubPath(ProgramDir, fbBackupToolName()); }

void TProgramSetup::ConfigureSource(TFbConnection& connection) const
{
    connection.SetUsername(Source.Username);
    connection.SetPassword(Source.Password);
    connection.SetOption(QStringLiteral("ClientLibrary"), Source.ClientLibrary);
    connection.SetOption(QStringLiteral("Charset"), Source.Charset);
    connection.SetPort(kPort);
    connection.SetDatabase(Source.Database);
    // The source connection also gets the declared NONE reading, which the fb folder's connection
    // does not; that one gets UseUnicode instead.
    configureDeclaredReading(connection, Source.NoneCharset);
}

void TProgramSetup::ConfigureFbFolder(TFbConnection& connection) const
{
    connection.SetUsername(FbFolder.Username);
    connection.SetPassword(FbFolder.Password);
    connection.SetPort(kPort);
    connection.SetDatabase(FbFolder.Database);
    connection.SetOption(QStringLiteral("ClientLibrary"), FbFolder.ClientLibrary);
    connection.SetOption(QStringLiteral("Charset"), FbFolder.Charset);
    connection.SetOption(QStringLiteral("UseUnicode"), QStringLiteral("true"));
}

} // namespace recodex
