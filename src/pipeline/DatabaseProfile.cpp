/*
 * Copies a connection's settings into a profile and back onto another connection, so that a later
 * connection reads the database the same way. Of reads the file, credentials and four options from
 * a configured connection. ApplyTo writes them back and also always sets EnableMemos to True,
 * which the profile does not hold. ReadingText picks the phrase that reports how text is read.
 */
#include "pipeline/DatabaseProfile.h"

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
    // Only the word "true", in any case and with surrounding spaces, counts: " TRUE " gives true,
    // while "yes" or "1" gives false.
    profile.DeclaredCharsets = connection.Option(QStringLiteral("DeclaredCharsets"))
                                   .trimmed()
                                   .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    profile.NoneCharset = connection.Option(QStringLiteral("NoneCharset"));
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
    // Always on, whatever the source connection had, because Of does not carry this option over.
    connection.SetOption(QStringLiteral("EnableMemos"), QStringLiteral("True"));
    connection.SetOption(QStringLiteral("DeclaredCharsets"),
                         DeclaredCharsets ? QStringLiteral("True") : QStringLiteral("False"));
    connection.SetOption(QStringLiteral("NoneCharset"), NoneCharset);
}

QString TDatabaseProfile::ReadingText() const
{
    // Per-column reading is reported only without Unicode; with UseUnicode also set, the charset
    // branch below is used instead.
    if (DeclaredCharsets && !UseUnicode)
        return QStringLiteral("each column in its own character set");
    // An empty Charset is reported as NONE, so an empty Charset with UseUnicode gives "NONE as
    // Unicode".
    const QString charset = Charset.isEmpty() ? QStringLiteral("NONE") : Charset;
    return UseUnicode ? charset + QStringLiteral(" as Unicode") : charset;
}

} // namespace recodex
