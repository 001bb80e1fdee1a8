// Running a script back: progress from the line list and from streams (ANSI
// and UTF-8 with a mark, positioned anywhere), the error event with the
// script as sender, and a caller's own line sink (one that drops U+0000, as
// the "remove null" form does).
#include "DumpTestSupport.h"

#include "common/TextLines.h"
#include "db/Params.h"
#include "dump/DumpSink.h"

#include <QBuffer>
#include <QFile>

namespace recodex {
namespace {

using testing::TestDatabase;

class DumpRestore : public ::testing::Test {
protected:
    void SetUp() override
    {
        RECODEX_REQUIRE_DATABASE(db_);
        db_.execute({"CREATE TABLE T (ID INTEGER, S VARCHAR(20))"});
        connection_ = db_.connection(QStringLiteral("UTF8"), true);
        dump_ = std::make_unique<TFbDump>(connection_.get());
        dump_->OnRestoreProgress = [this](TDataDump& sender, int percent) {
            EXPECT_EQ(&sender, dump_.get());
            reports_ << percent;
        };
    }

    QStringList rows()
    {
        return testing::column(*connection_, "SELECT ID || ':' || COALESCE(S, '') FROM T ORDER BY ID");
    }

    TestDatabase db_{QStringLiteral("UTF8")};
    std::unique_ptr<TFbConnection> connection_;
    std::unique_ptr<TFbDump> dump_;
    QList<int> reports_;
};

TEST_F(DumpRestore, EmptyLinesRunNothingAndReportNothing)
{
    dump_->Restore();
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    dump_->RestoreFromStream(empty);
    EXPECT_TRUE(reports_.isEmpty());
    EXPECT_FALSE(connection_->InTransaction());
}

TEST_F(DumpRestore, LineListReportsRiseToNinetyNineAndNoHundred)
{
    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << QStringLiteral("INSERT INTO T VALUES (%1, 'row %1');").arg(i);
    dump_->SetSQL(lines);
    dump_->Restore();
    ASSERT_EQ(reports_.size(), 10);
    for (qsizetype i = 1; i < reports_.size(); ++i)
        EXPECT_GT(reports_[i], reports_[i - 1]);
    EXPECT_EQ(reports_.last(), 99);
    connection_->Commit(); // the restore leaves its statements uncommitted
    EXPECT_EQ(rows().size(), 10);
}

TEST_F(DumpRestore, FileWrittenByBackupToFileEndsWithAFinalHundred)
{
    db_.execute({"INSERT INTO T VALUES (1, 'caf\u00e9')", "INSERT INTO T VALUES (2, NULL)"}, QStringLiteral("UTF8"),
                true);
    const QString file = db_.folder() + QStringLiteral("/quorra.sql");
    TFbDump backup(connection_.get());
    backup.BackupToFile(file);
    dump_->RestoreFromFile(file);
    ASSERT_FALSE(reports_.isEmpty());
    EXPECT_EQ(reports_.last(), 100);
    EXPECT_EQ(reports_.count(100), 1);
    connection_->Commit();
    EXPECT_EQ(rows(), (QStringList{"1:caf\u00e9", "2:"}));
}

TEST_F(DumpRestore, Utf8FileWithNonAsciiTextStaysBelowAHundred)
{
    QFile out(db_.folder() + QStringLiteral("/utf8.sql"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("\xEF\xBB\xBF"
              "INSERT INTO T VALUES (1, '\xC5\x81\xC3\xB3\x64\xC5\xBA');\r\n");
    out.close();
    dump_->RestoreFromFile(out.fileName());
    ASSERT_FALSE(reports_.isEmpty());
    EXPECT_LT(reports_.last(), 100);
    connection_->Commit();
    EXPECT_EQ(rows(), QStringList{QStringLiteral("1:\u0141\u00f3d\u017a")});
}

// The file read a block at a time as UTF-8 runs what its lines loaded as
// UTF-8 run (a lone LF inside a value comes back as CR LF, text without a
// mark is UTF-8), with the same reports, and counts the same statements.
// An unmarked UTF-8 file with line breaks of every kind, inside values too:
// the same statements and progress as its lines run by Restore, and every
// value reloaded with its line breaks as the file holds them.
TEST_F(DumpRestore, Utf8FileRunsAsItsLinesAndKeepsLineBreaksInValues)
{
    const QString path = db_.folder() + QStringLiteral("/unmarked.sql");
    QByteArray bytes = "-- header\r\n\r\nDELETE FROM T;\n";
    for (int i = 1; i <= 30; ++i)
        bytes += QStringLiteral("INSERT INTO T VALUES (%1, '\u0141\u00f3d\u017a\n%1\r\n.\r.');\r\n").arg(i).toUtf8();
    writeFileBytes(path, bytes);

    dump_->SetSQL(QStringList{QString::fromUtf8(bytes)});
    dump_->Restore();
    const QList<int> fromLines = reports_;
    const qint64 statements = dump_->RestoredStatements();
    connection_->Commit();
    const QStringList rowsFromLines = rows();
    ASSERT_EQ(rowsFromLines.size(), 30);
    EXPECT_EQ(rowsFromLines[0], QStringLiteral("1:\u0141\u00f3d\u017a\n1\r\n.\r."));

    reports_.clear();
    dump_->SetSQL({});
    dump_->RestoreUtf8File(path);
    EXPECT_EQ(dump_->RestoredStatements(), statements);
    EXPECT_EQ(statements, 31);
    EXPECT_EQ(reports_.size(), fromLines.size());
    connection_->Commit();
    EXPECT_EQ(rows(), rowsFromLines);
}

TEST_F(DumpRestore, StreamRunsFromItsFirstByteWhateverItsPosition)
{
    QBuffer buffer;
    buffer.setData("INSERT INTO T VALUES (1, 'a');\r\nINSERT INTO T VALUES (2, 'b');\r\n");
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(20);
    dump_->RestoreFromStream(buffer);
    connection_->Commit();
    EXPECT_EQ(rows(), (QStringList{"1:a", "2:b"}));
}

TEST_F(DumpRestore, EveryFailingStatementReachesTheErrorEventOnceAndTheRestGoesOn)
{
    QStringList failed;
    dump_->OnError = [&](TDataScript& sender, const Error&, const QString& sql, TErrorAction& action) {
        EXPECT_NE(static_cast<void*>(&sender), static_cast<void*>(dump_.get()));
        failed << sql;
        action = eaContinue;
    };
    dump_->SetSQL(
        {"INSERT INTO MISSING VALUES (1);", "INSERT INTO T VALUES (1, 'kept');", "INSERT INTO T VALUES ('x', 'y');"});
    dump_->Restore();
    connection_->Commit();
    EXPECT_EQ(failed, (QStringList{"INSERT INTO MISSING VALUES (1)", "INSERT INTO T VALUES ('x', 'y')"}));
    EXPECT_EQ(rows(), QStringList{"1:kept"});
}

// A break (a signal's, or the window's) stops the restore after the
// statement in progress; the restore then fails, so that its caller rolls
// back instead of committing part of the script, and never starts the
// script over.
TEST_F(DumpRestore, BreakStopsTheRestoreAndFailsIt)
{
    QStringList lines;
    for (int i = 1; i <= 6; ++i)
        lines << QStringLiteral("INSERT INTO T VALUES (%1, 'row');").arg(i);
    const QString file = db_.folder() + QStringLiteral("/quorra.sql");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    out.close();
    const std::function<void()> restores[] = {
        [&] {
            dump_->SetSQL(lines);
            dump_->Restore();
        },
        [&] { dump_->RestoreFromFile(file); },
        [&] { dump_->RestoreUtf8File(file); },
    };
    for (const auto& restore : restores) {
        reports_.clear();
        dump_->OnRestoreProgress = [this](TDataDump&, int percent) {
            reports_ << percent;
            if (reports_.size() == 2)
                dump_->BreakRestore();
        };
        EXPECT_THROW(restore(), Error);
        EXPECT_EQ(dump_->RestoredStatements(), 2);
        EXPECT_EQ(reports_.size(), 2);
        connection_->Rollback();
        EXPECT_EQ(rows(), QStringList{});
    }
    dump_->BreakRestore(); // between restores: nothing to stop
}

TEST_F(DumpRestore, ProcessorIsKeptAcrossConnectionsOfTheSameKind)
{
    TFbDump dump(connection_.get());
    dump.Backup();
    TDataDumpProcessor* first = dump.Processor();
    auto other = db_.connection();
    dump.SetConnection(other.get());
    dump.Backup();
    EXPECT_EQ(dump.Processor(), first);
}

// A writer that removes U+0000 (the "remove null" form) gets the NUL raw
// inside the quotes; any other gets it as UTF-8 bytes that keep it.
class NulDroppingSink : public TDumpLineSink {
public:
    void WriteLine(QStringView line) override { lines << line.toString().remove(QChar(0)); }
    bool RemovesNul() const override { return true; }
    QStringList lines;
};

TEST_F(DumpRestore, NulIsRawForASinkThatRemovesItAndKeptOtherwise)
{
    db_.execute({"INSERT INTO T VALUES (1, 'a' || ASCII_CHAR(0) || 'b')"}, QStringLiteral("UTF8"), true);
    NulDroppingSink sink;
    TFbDump backup(connection_.get());
    backup.Options().SetGenerateHeader(false);
    backup.BackupToSink(sink);
    EXPECT_EQ(sink.lines, (QStringList{"", "DELETE FROM T;", "INSERT INTO T VALUES (1, 'ab');"}));
    backup.Backup();
    EXPECT_EQ(backup.SQL().constLast(), u"INSERT INTO T VALUES (1, _UTF8 x'610062');");

    dump_->SetSQL(sink.lines);
    dump_->Restore();
    connection_->Commit();
    EXPECT_EQ(rows(), QStringList{"1:ab"});
    dump_->SetSQL(backup.SQL());
    dump_->Restore();
    connection_->Commit();
    EXPECT_EQ(rows(), QStringList{QStringLiteral("1:a") + QChar(0) + QStringLiteral("b")});
}

// CHAR columns and text BLOBs of character set NONE that the target keeps
// NONE go out as their stored bytes and come back as the same bytes through
// a UTF8 connection (a long BLOB as concatenated pieces); NONE VARCHAR
// columns, which the conversion makes UTF8, stay text. A sink that drops
// U+0000 drops the NUL bytes of kept NONE text alike.
TEST(DumpNoneBytes, KeptNoneTextGoesOutAsItsBytesAndReloadsAsThem)
{
    TestDatabase db;
    RECODEX_REQUIRE_DATABASE(db);
    db.execute({"CREATE TABLE N (ID INTEGER NOT NULL PRIMARY KEY, NC CHAR(4) CHARACTER SET NONE, "
                "NB BLOB SUB_TYPE TEXT CHARACTER SET NONE, NV VARCHAR(4) CHARACTER SET NONE)"});
    QByteArray blob;
    for (int i = 0; i < 70000; ++i)
        blob += static_cast<char>(i % 7 == 0 ? 0 : 0xC0 + i % 50);
    {
        auto writer = db.connection();
        writer->Connect();
        TFbQuery insert(*writer);
        insert.SQL() << QStringLiteral("INSERT INTO N VALUES (1, x'E9', :B, x'E9')");
        insert.Params().ParamByName("B").SetValue(blob);
        insert.ExecSQL();
        writer->Disconnect();
    }
    auto reader = db.connection(QStringLiteral("NONE"), false);
    reader->SetOption(QStringLiteral("DeclaredCharsets"), QStringLiteral("True"));
    reader->SetOption(QStringLiteral("NoneCharset"), QStringLiteral("WIN1251"));
    const auto keep = [](TFbDump& dump) {
        dump.Options().SetKeepNoneCharBytes(true);
        dump.Options().SetKeepNoneBlobBytes(true);
    };
    const QStringList lines = testing::dumpLines(*reader, keep);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].startsWith(u"INSERT INTO N VALUES (1, x'E9', (CAST(x'00C1C2"))
        << lines[2].left(60).toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("'), '\u0439');"))) << lines[2].right(60).toStdString();
    // Without the switches NONE text is text like any other.
    EXPECT_TRUE(testing::dumpLines(*reader)[2].startsWith(QStringLiteral("INSERT INTO N VALUES (1, '\u0439', ")));
    NulDroppingSink sink;
    TFbDump dropping(reader.get());
    dropping.Options().SetGenerateHeader(false);
    keep(dropping);
    dropping.BackupToSink(sink);
    reader->Disconnect();

    auto utf8 = db.connection(QStringLiteral("UTF8"), true);
    TFbDump restore(utf8.get());
    TFbQuery read(*utf8);
    read.SQL() << QStringLiteral("SELECT NC, NB FROM N");
    for (const QByteArray& expected : {blob, QByteArray(blob).replace('\0', QByteArray())}) {
        restore.SetSQL(expected.size() == blob.size() ? lines : sink.lines);
        restore.Restore();
        utf8->Commit();
        read.Open();
        EXPECT_EQ(read.Fields(0).AsBytes(), QByteArray("\xE9"));
        EXPECT_TRUE(read.Fields(1).AsBytes() == expected) << expected.size();
        read.Close();
    }
}

} // namespace
} // namespace recodex
