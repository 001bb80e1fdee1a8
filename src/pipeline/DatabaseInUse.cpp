// The look through Firebird: MON$ATTACHMENTS as the database's own engine
// reports it. Platform-independent; the operating system's look is in the
// platform files.
#include "pipeline/DatabaseInUse.h"

#include "catalog/EngineTraits.h"
#include "common/Error.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "pipeline/LoginRefusal.h"

namespace recodex {

namespace {

QString inUseText(const QString& database, const QStringList& holders)
{
    // Holders are joined with "; ", so two holders read "in use: pid 4711 (isql-fb); attachment 12
    // of SYSDBA".
    return QStringLiteral("The database %1 is in use: %2. Close every connection to it, then run the step again. "
                          "Nothing was changed.")
        .arg(database, holders.join(QStringLiteral("; ")));
}

} // namespace

void RequireNoFileHolders(const QString& path)
{
    const QStringList holders = DatabaseFileHolders(path);
    // A file that does not exist gives an empty list and so passes this check.
    if (!holders.isEmpty())
        throw Error(inUseText(path, holders));
}

void RequireDatabaseNotInUse(const QString& database, const QString& user, const QString& password,
                             const QString& clientLibrary)
{
    // The operating system's look runs before this process makes its own attachment for the
    // Firebird look.
    RequireNoFileHolders(database);
    const QStringList attachments = DatabaseAttachments(database, user, password, clientLibrary);
    if (!attachments.isEmpty())
        throw Error(inUseText(database, attachments));
}

QStringList DatabaseAttachments(const QString& database, const QString& user, const QString& password,
                                const QString& clientLibrary)
{
    QStringList attachments;
    try {
        TFbConnection db;
        db.SetDatabase(database);
        db.SetUsername(user);
        db.SetPassword(password);
        db.SetOption(QStringLiteral("ClientLibrary"), clientLibrary);
        db.SetOption(QStringLiteral("Charset"), QStringLiteral("NONE"));
        db.Connect();
        // Firebird 3 and later list their own background workers (garbage
        // collector, cache writer) as system attachments; 2.5 has no such
        // column and no such attachments.
        const bool systemFlag = TEngineTraits::Of(db).HasAttachmentSystemFlag;
        TFbQuery query(db);
        // CURRENT_CONNECTION leaves out the attachment made just above. The system-flag condition
        // becomes a second line of the statement only on engines that have that column.
        query.SQL() << QStringLiteral("SELECT MON$ATTACHMENT_ID, TRIM(MON$USER), MON$REMOTE_PROCESS, "
                                      "MON$REMOTE_PID, MON$REMOTE_ADDRESS FROM MON$ATTACHMENTS "
                                      "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION")
                    << (systemFlag ? QStringLiteral("AND MON$SYSTEM_FLAG = 0") : QString());
        for (query.Open(); !query.Eof(); query.Next()) {
            // For example, "attachment 12 of SYSDBA (isql, pid 4711)". Each null field is left
            // out, and the parenthesis is left out when all three are null.
            QString text = QStringLiteral("attachment %1 of %2")
                               .arg(query.Fields(0).AsString(), query.Fields(1).AsString().trimmed());
            QStringList from;
            if (!query.Fields(2).IsNull())
                from << query.Fields(2).AsString().trimmed();
            if (!query.Fields(3).IsNull())
                from << QStringLiteral("pid %1").arg(query.Fields(3).AsString());
            if (!query.Fields(4).IsNull())
                from << query.Fields(4).AsString().trimmed();
            if (!from.isEmpty())
                text += QStringLiteral(" (%1)").arg(from.join(QStringLiteral(", ")));
            attachments << text;
        }
        query.Close();
        db.Disconnect();
    } catch (const Abort&) {
        throw;
    } catch (const EFbError& e) {
        QString text = QStringLiteral("The database %1 could not be opened to look for other connections to it: %2")
                           .arg(database, e.message());
        // Advice is added only when the engine refused the login, not for other Firebird errors.
        if (IsLoginRefusal(e))
            text += QLatin1Char(' ') + LoginRefusalAdvice();
        throw Error(text);
    } catch (const Error& e) {
        throw Error(QStringLiteral("The database %1 could not be opened to look for other connections to it: %2")
                        .arg(database, e.message()));
    }
    return attachments;
}

} // namespace recodex
