// Each release's traits against what its own engine does: every release of
// the tests' list, and the installed one, creates a database with its isql,
// reports its ODS from MON$DATABASE, and takes or refuses a name of the
// traits' longest length and one character more, a BOOLEAN column, the
// system flag of MON$ATTACHMENTS, and a literal of the traits' longest length
// and one byte more, and tells the isolation a read committed transaction
// gets. A release whose tree is missing skips, naming its variable.
#include "catalog/EngineTraits.h"

#include "support/FirebirdReleases.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace recodex {
namespace {

class Engine {
public:
    Engine(QString isql, const QTemporaryDir& dir) : isql_(std::move(isql)), dir_(dir) {}

    // Runs the script; its output, or empty with `failed` set when isql
    // refused a statement.
    QString Run(const QString& script, bool* failed = nullptr)
    {
        const QString path = dir_.filePath(QStringLiteral("script%1.sql").arg(++scripts_));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(script.toLatin1()) < 0) {
            ADD_FAILURE() << "cannot write " << path.toStdString();
            return QString();
        }
        file.close();
        QProcess isql;
        isql.start(isql_, {QStringLiteral("-q"), QStringLiteral("-i"), path});
        if (!isql.waitForFinished(120000)) {
            isql.kill();
            isql.waitForFinished();
            ADD_FAILURE() << "isql did not finish";
            return QString();
        }
        const QString errors = QString::fromLocal8Bit(isql.readAllStandardError()).trimmed();
        const bool refused = isql.exitCode() != 0 || !errors.isEmpty();
        if (failed)
            *failed = refused;
        else if (refused)
            ADD_FAILURE() << errors.toStdString();
        return QString::fromLocal8Bit(isql.readAllStandardOutput());
    }

    QString Database() const { return dir_.filePath(QStringLiteral("traits.fdb")); }

    // Whether the engine runs the statement on the database.
    bool Takes(const QString& statement)
    {
        bool failed = true;
        Run(QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD 'masterkey';\n%2\nCOMMIT;\n")
                .arg(Database(), statement),
            &failed);
        return !failed;
    }

private:
    QString isql_;
    const QTemporaryDir& dir_;
    int scripts_ = 0;
};

int Figure(const QString& output, const char* name)
{
    const QRegularExpression pattern(QRegularExpression::escape(QLatin1String(name)) + QStringLiteral("\\s+(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(output);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString Literal(int bytes)
{
    return QStringLiteral("SELECT CHAR_LENGTH('%1') FROM RDB$DATABASE;").arg(QString(bytes, u'a'));
}

void ExpectTraitsHold(const QString& version, const QString& isql)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Engine engine(isql, dir);
    const QString created = engine.Run(
        QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD 'masterkey';\nSET LIST ON;\n"
                       "SELECT MON$ODS_MAJOR, MON$ODS_MINOR FROM MON$DATABASE;\n")
            .arg(engine.Database()));
    const int major = Figure(created, "MON$ODS_MAJOR");
    const int minor = Figure(created, "MON$ODS_MINOR");
    ASSERT_GE(major, 0) << "no ODS from Firebird " << version.toStdString() << ": " << created.toStdString();

    const TEngineTraits& traits = TEngineTraits::ForOds(major, minor);
    EXPECT_EQ(QString::fromLatin1(traits.Release), version);
    EXPECT_EQ(traits.OdsMajor, major);
    EXPECT_EQ(traits.OdsMinor, minor);
    const auto table = [](QChar letter, int length) {
        return QStringLiteral("CREATE TABLE %1 (I INTEGER);").arg(QString(length, letter));
    };
    EXPECT_TRUE(engine.Takes(table(u'L', traits.MaxIdentifierLength))) << traits.MaxIdentifierLength;
    EXPECT_FALSE(engine.Takes(table(u'M', traits.MaxIdentifierLength + 1))) << traits.MaxIdentifierLength + 1;
    EXPECT_EQ(engine.Takes(QStringLiteral("CREATE TABLE B (F BOOLEAN);")), traits.HasBoolean);
    EXPECT_EQ(engine.Takes(QStringLiteral("SELECT MON$SYSTEM_FLAG FROM MON$ATTACHMENTS;")),
              traits.HasAttachmentSystemFlag);
    if (traits.MaxLiteralBytes > 0) {
        EXPECT_TRUE(engine.Takes(Literal(traits.MaxLiteralBytes))) << traits.MaxLiteralBytes;
        EXPECT_FALSE(engine.Takes(Literal(traits.MaxLiteralBytes + 1))) << traits.MaxLiteralBytes + 1;
    }
    // Asked for with record versions, as the program asks; 4 is READ
    // CONSISTENCY, 2 the record versions asked for.
    const QString isolation = engine.Run(
        QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD 'masterkey';\nSET LIST ON;\nCOMMIT;\n"
                       "SET TRANSACTION READ WRITE NO WAIT READ COMMITTED RECORD_VERSION;\n"
                       "SELECT MON$ISOLATION_MODE FROM MON$TRANSACTIONS "
                       "WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION;\n")
            .arg(engine.Database()));
    EXPECT_EQ(Figure(isolation, "MON$ISOLATION_MODE"), traits.ReadConsistency ? 4 : 2) << isolation.toStdString();
}

TEST(EngineTraits, EveryListedReleaseMatchesItsEngine)
{
    QStringList missing;
    for (const testing::FirebirdRelease& release : testing::firebirdReleases()) {
        SCOPED_TRACE(release.version.toStdString());
        if (!release.ok()) {
            missing << release.reason;
            continue;
        }
        ExpectTraitsHold(release.version, release.isql);
    }
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.join(QStringLiteral("; ")).toStdString();
}

TEST(EngineTraits, InstalledReleaseMatchesItsEngine)
{
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty())
        GTEST_SKIP() << "no installed Firebird: isql-fb is not on the PATH";
    ExpectTraitsHold(QStringLiteral("3.0"), isql);
}

TEST(EngineTraits, AnUnknownOdsTakesTheNearestReleaseBelowIt)
{
    struct Case {
        int major, minor;
        const char* release;
    };
    for (const Case& c :
         {Case{.major = 10, .minor = 1, .release = "2.5"}, // older than every entry
          Case{.major = 12, .minor = 5, .release = "3.0"}, Case{.major = 13, .minor = 0, .release = "4.0"},
          Case{.major = 14, .minor = 0, .release = "5.0"}}) // newer than every entry
        EXPECT_STREQ(TEngineTraits::ForOds(c.major, c.minor).Release, c.release) << c.major << '.' << c.minor;
}

TEST(EngineTraits, TheDumpIsWrittenForTheOldestReleaseThatTakesItsScript)
{
    EXPECT_STREQ(TEngineTraits::OldestReloadTarget().Release, "3.0");
    for (const TEngineTraits& release : TEngineTraits::All())
        if (release.MaxStatementBytes > 0) {
            EXPECT_GE(release.MaxLiteralBytes, TEngineTraits::OldestReloadTarget().MaxLiteralBytes) << release.Release;
            EXPECT_GE(release.MaxStatementBytes, TEngineTraits::OldestReloadTarget().MaxStatementBytes)
                << release.Release;
        }
}

} // namespace
} // namespace recodex
