/*
 * Copies a connection's database, credentials, client library, character set and Unicode flag into
 * a profile and back onto another connection, and describes how that connection reads text.
 */
#include "verify/DatabaseProfile.h"

#include "db/FbConnection.h"

namespace recodex {

TDatabaseProfile TDatabaseProfile::Of(const TFbConnection& connection)
{
    TDatabaseProfile profile;
    profile.Database = connection.Database();
    profile.Username = connection.Username();
    profile.Password = connection.Password();
    profile.ClientLibrary = connection.Option(QStringLiteral("ClientLibrary"));
    profile.Charset = connection.Option(QStringLiteral("Charset"));
    profile.UseUnicode = connection.UseUnicode();
    return profile;
}

void TDatabaseProfile::ApplyTo(TFbConnection& connection) const
{
    connection.SetDatabase(Database);
    connection.SetUsername(Username);
    connection.SetPassword(Password);
    connection.SetOption(QStringLiteral("ClientLibrary"), ClientLibrary);
    connection.SetOption(QStringLiteral("Charset"), Charset);
    connection.SetOption(QStringLiteral("UseUnicode"), UseUnicode ? QStringLiteral("True") : QStringLiteral("False"));
    // Set on every connection the profile is applied to, though Of never reads it.
    connection.SetOption(QStringLiteral("EnableMemos"), QStringLiteral("True"));
}

QString TDatabaseProfile::ReadingText() const
{
    // An empty character set reads as NONE; with Unicode on, WIN1252 gives "WIN1252 as Unicode".
    const QString charset = Charset.isEmpty() ? QStringLiteral("NONE") : Charset;
    return UseUnicode ? charset + QStringLiteral(" as Unicode") : charset;
}

} // namespace recodex
