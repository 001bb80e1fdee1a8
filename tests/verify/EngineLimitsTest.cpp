// The engine figures the check relies on, measured on the real engines: for
// each layout the record length and the index key length computed from the
// catalog's own description put a column exactly at the limit, where the
// engine must accept it, and one character past it, where it must refuse.
// Run on the installed release and, when it is there, on Firebird 5.0.
#include "db/FbConnection.h"
#include "db/FbError.h"
#include "verify/Catalog.h"
#include "verify/EngineLimits.h"

#include "VerifyFixtures.h"
#include "support/FirebirdReleases.h"

#include <gtest/gtest.h>

namespace recodex {
namespace {

using namespace recodex::testing;

// A test parameter: the name printed for the instance and a function that returns the release to
// run on; a null function makes SetUp use Installed().
struct Engine {
    const char* name;
    FirebirdRelease (*release)(); // null: the installed one
};

// Googletest finds this overload by argument-dependent lookup and uses it in failure messages, so
// a failing instance shows "Installed" or "Firebird50" rather than the raw bytes of the struct.
void PrintTo(const Engine& e, std::ostream* os) { *os << e.name; }

// The installed release as a FirebirdRelease: version "3.0", the installed client library, and
// whatever InstalledFirebirdMissing() returns as its reason.
FirebirdRelease Installed()
{
    FirebirdRelease r;
    r.version = QStringLiteral("3.0");
    r.clientLibrary = kInstalledClientLibrary;
    r.reason = InstalledFirebirdMissing();
    return r;
}

class EngineLimitsTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // The parameter's own release when it has one, otherwise the installed one; either way the
        // check below gets a fully filled release.
        release_ = GetParam().release ? GetParam().release() : Installed();
        RECODEX_REQUIRE_RELEASE(release_);
        ASSERT_TRUE(dir_.isValid());
    }

    // A new database with pages of this size, connected.
    std::unique_ptr<TFbConnection> Database(int pageSize)
    {
        auto db = std::make_unique<TFbConnection>();
        // Each call takes a new file, limits1.fdb, limits2.fdb and so on, so databases made in one
        // test never meet; the connection uses character set NONE and the release's own client
        // library.
        Profile(dir_.filePath(QStringLiteral("limits%1.fdb").arg(++count_)), QStringLiteral("NONE"), false,
                release_.clientLibrary)
            .ApplyTo(*db);
        // The files live in the temporary directory and are thrown away, so writes need not be
        // forced to disk.
        db->SetOption(QStringLiteral("ForcedWrites"), QStringLiteral("False"));
        // The page size goes into the database because the index key limit depends on it; the
        // default character set makes a column without its own set take one byte per character.
        db->CreateDatabase(QStringLiteral("USER 'SYSDBA' PASSWORD 'masterkey' PAGE_SIZE %1 "
                                          "DEFAULT CHARACTER SET ISO8859_1")
                               .arg(pageSize));
        return db;
    }

    // A refused statement leaves its transaction open (the refusal comes at
    // commit) and the attachment's view of the metadata stale: both go.
    static bool Accepted(TFbConnection& db, const QString& ddl)
    {
        try {
            db.ExecuteDirect(ddl);
            return true;
        } catch (const EFbError&) {
            db.Disconnect();
            db.Connect();
            return false;
        }
    }

    // The columns of a table as the catalog describes them, by field id.
    static std::vector<TColumn> Columns(TFbConnection& db, const QString& table)
    {
        // The catalog is read afresh on each call, after any reconnect that Accepted has made.
        const TCatalog catalog = TCatalog::Read(db);
        std::vector<TColumn> columns = catalog.FindRelation(table)->Columns;
        std::sort(columns.begin(), columns.end(),
                  [](const TColumn& a, const TColumn& b) { return a.FieldId < b.FieldId; });
        return columns;
    }

    FirebirdRelease release_;
    // Holds every database the test makes and is removed with the fixture.
    QTemporaryDir dir_;
    int count_ = 0;
};

// Layouts whose column V takes the rest of the record.
const char* const kRecordLayouts[] = {
    "C CHAR(1), X SMALLINT, W VARCHAR(32765), V VARCHAR(%1)",
    "C CHAR(1), X INTEGER, W VARCHAR(32765), V VARCHAR(%1)",
    "C CHAR(1), X BIGINT, W VARCHAR(32765), V VARCHAR(%1)",
    "C CHAR(1), X DOUBLE PRECISION, W VARCHAR(32765), V VARCHAR(%1)",
    "C CHAR(1), X TIMESTAMP, W VARCHAR(32765), V VARCHAR(%1)",
    "C CHAR(1), X DATE, Y TIME, W VARCHAR(32765), V VARCHAR(%1)",
    "C CHAR(1), X BLOB SUB_TYPE TEXT, W VARCHAR(32765), V VARCHAR(%1)",
    "C CHAR(1), X INTEGER[3], W VARCHAR(32765), V VARCHAR(%1)",
    "C CHAR(3), X NUMERIC(4,1), W VARCHAR(32765), V VARCHAR(%1)",
    "C CHAR(1), Z COMPUTED BY (C || C), W VARCHAR(32765), V VARCHAR(%1)",
    "S1 SMALLINT, S2 SMALLINT, S3 SMALLINT, S4 SMALLINT, S5 SMALLINT, S6 SMALLINT, S7 SMALLINT, S8 SMALLINT, "
    "S9 SMALLINT, S10 SMALLINT, S11 SMALLINT, S12 SMALLINT, S13 SMALLINT, S14 SMALLINT, S15 SMALLINT, "
    "S16 SMALLINT, S17 SMALLINT, S18 SMALLINT, S19 SMALLINT, S20 SMALLINT, S21 SMALLINT, S22 SMALLINT, "
    "S23 SMALLINT, S24 SMALLINT, S25 SMALLINT, S26 SMALLINT, S27 SMALLINT, S28 SMALLINT, S29 SMALLINT, "
    "S30 SMALLINT, S31 SMALLINT, S32 SMALLINT, S33 SMALLINT, W VARCHAR(32765), V VARCHAR(%1)",
    "A VARCHAR(8000) CHARACTER SET UTF8, B VARCHAR(8000) CHARACTER SET UTF8, V VARCHAR(%1) CHARACTER SET UTF8",
};

TEST_P(EngineLimitsTest, RecordLengthMeetsTheEnginesLimitExactly)
{
    // One database serves every layout; the table names R1, R1_FITS, R1_PAST, R2 and so on keep
    // them apart.
    auto db = Database(8192);
    int table = 0;
    for (const char* layout : kRecordLayouts) {
        SCOPED_TRACE(layout);
        const QString columns = QString::fromLatin1(layout);
        const QString probe = QStringLiteral("R%1").arg(++table);
        // V is first made one character long so that the catalog shows each column's stored type.
        ASSERT_TRUE(Accepted(*db, QStringLiteral("CREATE TABLE %1 (%2)").arg(probe, columns.arg(1))));
        std::vector<TColumn> described = Columns(*db, probe);
        auto variable = std::find_if(described.begin(), described.end(),
                                     [](const TColumn& c) { return c.Name == QLatin1String("V"); });
        ASSERT_NE(variable, described.end());
        // At one character the stored length is the width of one character: 1 for the ISO8859_1
        // default, 4 for the UTF8 V of the last layout.
        const int bytesPerCharacter = variable->Type.FieldLength;
        // Rewrites V's length in place and sums the whole row with the same RecordLength the check
        // uses, so the engine below judges that computation and not a copy of it.
        const auto lengthWith = [&](int characters) {
            variable->Type.FieldLength = characters * bytesPerCharacter;
            std::vector<TColumnType> types;
            for (const TColumn& column : described)
                types.push_back(column.Type);
            return RecordLength(types);
        };
        // Counts up from 1 until one more character would pass kMaxRecordBytes; fits ends as the
        // largest length the computation allows.
        int fits = 1;
        while (lengthWith(fits + 1) <= kMaxRecordBytes)
            ++fits;
        EXPECT_TRUE(Accepted(*db, QStringLiteral("CREATE TABLE %1_FITS (%2)").arg(probe, columns.arg(fits))));
        // Both the limit and one past it go to the real engine: the computed figure is exact only
        // if the first is accepted and the second refused.
        EXPECT_FALSE(Accepted(*db, QStringLiteral("CREATE TABLE %1_PAST (%2)").arg(probe, columns.arg(fits + 1))));
    }
}

struct KeyLayout {
    // Every %1 takes the same length, so a layout with two growing columns grows both together.
    const char* columns; // %1: the length that grows
    // The index columns, separated by a comma and a blank; their order may differ from the
    // table's, as in "A, I".
    const char* segments;
};

const KeyLayout kKeyLayouts[] = {
    {"A VARCHAR(%1) CHARACTER SET UTF8", "A"},
    {"A VARCHAR(%1)", "A"},
    {"A CHAR(%1) CHARACTER SET UTF8", "A"},
    {"A VARCHAR(%1) CHARACTER SET UTF8, B VARCHAR(%1) CHARACTER SET UTF8", "A, B"},
    {"A VARCHAR(%1) CHARACTER SET UTF8, B VARCHAR(%1) CHARACTER SET UTF8, C VARCHAR(%1) CHARACTER SET UTF8", "A, B, C"},
    {"A VARCHAR(10) CHARACTER SET UTF8, B VARCHAR(%1) CHARACTER SET UTF8", "A, B"},
    {"I INTEGER, A VARCHAR(%1) CHARACTER SET UTF8", "I, A"},
    {"I BIGINT, A VARCHAR(%1) CHARACTER SET UTF8", "A, I"},
    {"I NUMERIC(18,2), A VARCHAR(%1) CHARACTER SET UTF8", "I, A"},
    {"I DATE, A VARCHAR(%1) CHARACTER SET UTF8", "I, A"},
    {"I TIMESTAMP, A VARCHAR(%1) CHARACTER SET UTF8", "I, A"},
    {"I DOUBLE PRECISION, A VARCHAR(%1) CHARACTER SET UTF8", "I, A"},
    {"I SMALLINT, A VARCHAR(%1)", "I, A"},
};

TEST_P(EngineLimitsTest, IndexKeyLengthMeetsTheEnginesLimitExactly)
{
    // Each page size gets its own database because the key limit IndexKeyLimit returns depends on
    // it.
    for (int pageSize : {4096, 8192, 16384}) {
        auto db = Database(pageSize);
        int table = 0;
        for (const KeyLayout& layout : kKeyLayouts) {
            const QString columns = QString::fromLatin1(layout.columns);
            const QString segments = QString::fromLatin1(layout.segments);
            SCOPED_TRACE(QStringLiteral("%1 on pages of %2").arg(columns, QString::number(pageSize)).toStdString());
            const QString probe = QStringLiteral("K%1").arg(++table);
            ASSERT_TRUE(Accepted(*db, QStringLiteral("CREATE TABLE %1 (%2)").arg(probe, columns.arg(1))));
            const std::vector<TColumn> described = Columns(*db, probe);
            // Builds each segment from its one-character type; only a column declared with the
            // growing VARCHAR(%1) or CHAR(%1) is scaled. In "A VARCHAR(10) ..., B VARCHAR(%1) ..."
            // only B grows and A keeps its ten characters.
            const auto keyWith = [&](int characters) {
                std::vector<int> bytes;
                for (const QString& name : segments.split(QStringLiteral(", "))) {
                    TColumnType type = std::find_if(described.begin(), described.end(), [&](const TColumn& c) {
                                           return c.Name == name;
                                       })->Type;
                    if (QString::fromLatin1(layout.columns).contains(name + QStringLiteral(" VARCHAR(%1)")) ||
                        QString::fromLatin1(layout.columns).contains(name + QStringLiteral(" CHAR(%1)")))
                        type.FieldLength *= characters;
                    bytes.push_back(IndexSegmentBytes(type));
                }
                return IndexKeyLength(bytes);
            };
            // The limit depends on both the page size and the number of segments, taken from the
            // same split that keyWith walks.
            const int limit = IndexKeyLimit(pageSize, static_cast<int>(segments.split(QStringLiteral(", ")).size()));
            int fits = 1;
            while (keyWith(fits + 1) <= limit)
                ++fits;
            for (const auto& [characters, accepted] : {std::pair{fits, true}, std::pair{fits + 1, false}}) {
                const QString name = QStringLiteral("%1_%2").arg(probe).arg(characters);
                // The table itself must be accepted at both lengths, so the only refusal left to
                // observe is the index's.
                ASSERT_TRUE(Accepted(*db, QStringLiteral("CREATE TABLE %1 (%2)").arg(name, columns.arg(characters))));
                // Names such as IX_K3_120 give each table its own index; at fits the engine must
                // accept it, at fits + 1 refuse it.
                EXPECT_EQ(Accepted(*db, QStringLiteral("CREATE INDEX IX_%1 ON %1 (%2)").arg(name, segments)), accepted)
                    << characters << " characters";
            }
        }
    }
}

TEST_P(EngineLimitsTest, Utf8ColumnsHoldAtMost8191Characters)
{
    auto db = Database(8192);
    for (const char* type : {"VARCHAR", "CHAR"}) {
        // U_ and V_ keep the accepted and the refused tables apart for both VARCHAR and CHAR.
        EXPECT_TRUE(Accepted(*db, QStringLiteral("CREATE TABLE U_%1 (A %1(%2) CHARACTER SET UTF8)")
                                      .arg(QLatin1String(type))
                                      .arg(kMaxUtf8Characters)));
        EXPECT_FALSE(Accepted(*db, QStringLiteral("CREATE TABLE V_%1 (A %1(%2) CHARACTER SET UTF8)")
                                       .arg(QLatin1String(type))
                                       .arg(kMaxUtf8Characters + 1)));
    }
    // With no character set the column takes the database's one-byte default, so here the limit is
    // counted in bytes.
    EXPECT_TRUE(Accepted(*db, QStringLiteral("CREATE TABLE L1 (A VARCHAR(%1))").arg(kMaxStringBytes)));
    EXPECT_FALSE(Accepted(*db, QStringLiteral("CREATE TABLE L2 (A VARCHAR(%1))").arg(kMaxStringBytes + 1)));
}

// Every test runs once per engine; the lambda names the instances after Engine::name, as in
// Releases/EngineLimitsTest.RecordLengthMeetsTheEnginesLimitExactly/Firebird50.
INSTANTIATE_TEST_SUITE_P(Releases, EngineLimitsTest,
                         ::testing::Values(Engine{"Installed", nullptr}, Engine{"Firebird50", &firebird50}),
                         [](const ::testing::TestParamInfo<Engine>& row) { return std::string(row.param.name); });

} // namespace
} // namespace recodex
