// Settings to a configured connection; see ConnectionSettings.h.
#include "pipeline/ConnectionSettings.h"

#include "db/FbConnection.h"
#include "pipeline/BuildConfig.h"
#include "pipeline/PlatformDefaults.h"
#include "settings/SettingsFile.h"

namespace recodex {

// The file path is captured by value, so the returned reader stays usable after the caller's
// string is gone. Each call reads the file afresh through SettingsValue.
TSettingRead settingsFileReader(const QString& settingsFile)
{
    return [settingsFile](const QString& key, const QString& defaultValue) {
        QString result;
        SettingsValue(settingsFile, QStringLiteral("DB"), key, defaultValue, SettingsMode::Read, result);
        return result;
    };
}

void configureFromSettings(TFbConnection& connection, const TSettingRead& read, TConnectionSettingKeys keys)
{
    connection.SetUsername(read(QStringLiteral("username"), QStringLiteral("SYSDBA")));
    connection.SetPassword(read(QStringLiteral("password"), QString::fromUtf8(build::kDefaultPassword)));
    // A key switched off in keys is neither read nor written, so it never appears in settings.ini
    // on this path.
    if (keys.clientLibrary)
        connection.SetOption(QStringLiteral("ClientLibrary"), read(QStringLiteral("library"), defaultClientLibrary()));
    if (keys.charset)
        connection.SetOption(QStringLiteral("Charset"), read(QStringLiteral("Charset"), QStringLiteral("ISO8859_1")));
}

QString readNoneCharset(const TSettingRead& read) { return read(QStringLiteral("NoneCharset"), QString()).trimmed(); }

bool readAllText(const TSettingRead& read)
{
    // Only true or yes in any case, or 1, turn it on; anything else, including an empty value or
    // "on", counts as false.
    const QString value = read(QStringLiteral("AllText"), QStringLiteral("false")).trimmed();
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1") ||
           value.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

void configureDeclaredReading(TFbConnection& connection, const QString& noneCharset)
{
    connection.SetOption(QStringLiteral("DeclaredCharsets"), QStringLiteral("True"));
    // An empty noneCharset is still set rather than skipped, so it replaces any NoneCharset set on
    // the connection before.
    connection.SetOption(QStringLiteral("NoneCharset"), noneCharset);
}

} // namespace recodex
