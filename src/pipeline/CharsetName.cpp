/*
 * Checks a Charset name against main.fdb's catalog over a short-lived connection in character set
 * NONE. It throws only when the query ran and found no row.
 */
#include "pipeline/CharsetName.h"

#include "common/Error.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"

namespace recodex {

void RequireKnownCharset(const QString& name, const TCharsetAsk& ask)
{
    // The name is asked trimmed and in upper case, so " win1252 " is asked as WIN1252; the error
    // text shows it trimmed but with its case as given.
    const QString wanted = name.trimmed().toUpper();
    // No name connects as NONE.
    if (wanted.isEmpty())
        return;
    bool known = true;
    try {
        TFbConnection db;
        db.SetDatabase(ask.database);
        db.SetUsername(ask.user);
        db.SetPassword(ask.password);
        db.SetOption(QStringLiteral("ClientLibrary"), ask.clientLibrary);
        db.SetOption(QStringLiteral("Charset"), QStringLiteral("NONE"));
        db.Connect();
        QString literal = wanted;
        // Doubling each quote keeps the name inside the SQL string literal: O'X is sent as 'O''X'.
        literal.replace(QLatin1Char('\''), QStringLiteral("''"));
        TFbQuery query(db);
        // The second SELECT matches the other names that RDB$TYPES lists for character sets, so
        // either kind of name counts as known.
        query.SQL() << QStringLiteral("SELECT 1 FROM RDB$CHARACTER_SETS WHERE RDB$CHARACTER_SET_NAME = '%1' "
                                      "UNION SELECT 1 FROM RDB$TYPES WHERE RDB$FIELD_NAME = 'RDB$CHARACTER_SET_NAME' "
                                      "AND RDB$TYPE_NAME = '%1'")
                           .arg(literal);
        query.Open();
        known = !query.Eof();
        query.Close();
        db.Disconnect();
    } catch (const Abort&) {
        throw;
    } catch (const Error&) {
        return;
    }
    if (!known)
        throw Error(QStringLiteral("unknown character set %1: the key Charset in settings.ini names no character set "
                                   "Firebird knows. Set it to the character set the database's text was written "
                                   "in, such as WIN1252 or ISO8859_1. Nothing was changed.")
                        .arg(name.trimmed()));
}

} // namespace recodex
