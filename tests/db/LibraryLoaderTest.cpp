// Loading a client library by path (LoadLibraryExW on Windows, dlopen on
// POSIX) without a database: with stand-in libraries (StandInClient.cpp)
// copied into folders whose names hold blanks, as Windows installation
// folders do. What a user must be told when the file named in the settings
// is missing, is no library, needs a library that is not there, or lacks a
// function; that a client finds the libraries it needs beside itself; and
// that two copies under two paths live side by side.
#include "db/FbClientLibrary.h"

#include "common/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace recodex;

namespace {

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "db_loader_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

QString standIn(const char* fileName)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/stand-in-client/") + QLatin1String(fileName);
}

#ifdef Q_OS_WIN
const QString kClientName = QStringLiteral("fbclient.dll");
#else
const QString kClientName = QStringLiteral("libfbclient.so");
#endif

class LibraryLoader : public ::testing::Test {
public:
    void SetUp() override
    {
        application();
        ASSERT_TRUE(dir.isValid());
        for (const char* file : {STAND_IN_CLIENT, STAND_IN_DEPENDENCY, STAND_IN_NEEDY, STAND_IN_PARTIAL})
            ASSERT_TRUE(QFile::exists(standIn(file))) << standIn(file).toStdString();
    }
    // A folder "<name>" in the temporary folder holding the given stand-ins,
    // the first under the client library's name; returns the client's path.
    QString install(const QString& folder, const QStringList& files) const
    {
        const QString target = dir.filePath(folder);
        EXPECT_TRUE(QDir().mkpath(target));
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString name = i == 0 ? kClientName : files[i];
            EXPECT_TRUE(QFile::copy(standIn(files[i].toUtf8().constData()), target + u'/' + name));
        }
        return QDir::toNativeSeparators(target + u'/' + kClientName);
    }
    QString inTemp(const QString& name) const { return QDir::toNativeSeparators(dir.filePath(name)); }
    static QString loadError(const QString& path)
    {
        try {
            FbClientLibrary::load(path);
        } catch (const Error& e) {
            return e.message();
        }
        return QStringLiteral("<loaded>");
    }

    QTemporaryDir dir;
};

struct FailureRow {
    const char* name;
    std::function<QString(const LibraryLoader&)> place; // returns the path to load
    // The message after "Cannot load client library: <path>"; "(*)" stands
    // for any reason in parentheses.
    QString after;
};

void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }

class LibraryLoadFailure : public LibraryLoader, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(LibraryLoadFailure, NamesThePathAndWhatIsWrong)
{
    const QString path = GetParam().place(*this);
    const QString message = loadError(path);
    const QString prefix = QStringLiteral("Cannot load client library: ") + path;
    ASSERT_TRUE(message.startsWith(prefix)) << message.toStdString();
    const QString after = message.mid(prefix.size());
    if (GetParam().after == QLatin1String("(*)")) {
        EXPECT_TRUE(after.startsWith(QLatin1String(" (")) && after.endsWith(u')') && after.size() > 3)
            << "no reason given: " << message.toStdString();
    } else {
        EXPECT_EQ(after, GetParam().after);
    }
    // Not cached: the same answer again, not a library that half loaded.
    EXPECT_EQ(loadError(path), message);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LibraryLoadFailure,
    ::testing::Values(
        // The path alone says it all when there is no such file.
        FailureRow{"no_such_file",
                   [](const LibraryLoader& fixture) { return fixture.inTemp("Firebird 2_5/bin/" + kClientName); }, ""},
        // Such as a 32-bit client named in a 64-bit program's settings: the file
        // is there, so the reason must be told.
        FailureRow{"file_that_is_no_library",
                   [](const LibraryLoader& fixture) {
                       const QString path = fixture.inTemp(kClientName);
                       QFile file(path);
                       if (file.open(QIODevice::WriteOnly))
                           file.write(QByteArray("MZ") + QByteArray(4096, '\x90'));
                       return path;
                   },
                   "(*)"},
        FailureRow{"library_it_needs_is_missing",
                   [](const LibraryLoader& fixture) { return fixture.install("no dependency", {STAND_IN_NEEDY}); },
                   "(*)"},
        FailureRow{"function_is_missing",
                   [](const LibraryLoader& fixture) { return fixture.install("partial", {STAND_IN_PARTIAL}); },
                   " (missing function isc_detach_database)"}),
    [](const ::testing::TestParamInfo<FailureRow>& row) { return std::string(row.param.name); });

// A client needs libraries of its own release (Windows: the runtime and ICU
// beside fbclient.dll), found beside it, not beside this program.
TEST_F(LibraryLoader, ClientFindsTheLibrariesItNeedsBesideItself)
{
    const QString path = install("Firebird 5_0 (x64)", {STAND_IN_CLIENT, STAND_IN_DEPENDENCY});
    const FbClientLibrary* library = nullptr;
    try {
        library = &FbClientLibrary::load(path);
    } catch (const Error& e) {
        FAIL() << e.what();
    }
    EXPECT_EQ(library->path(), path);
    char version[128] = {};
    library->api().isc_get_client_version(version);
    EXPECT_STREQ(version, "stand-in client with its dependency");
    EXPECT_EQ(&FbClientLibrary::load(path), library) << "loaded once, kept";
}

// The two connections of a conversion use two clients under two paths (the
// installed release and fb's); each must be its own.
TEST_F(LibraryLoader, TwoCopiesUnderTwoPathsLoadSideBySide)
{
    const QString first = install("release one", {STAND_IN_CLIENT, STAND_IN_DEPENDENCY});
    const QString second = install("release two", {STAND_IN_CLIENT, STAND_IN_DEPENDENCY});
    const FbClientLibrary& one = FbClientLibrary::load(first);
    const FbClientLibrary& two = FbClientLibrary::load(second);
    EXPECT_NE(&one, &two);
    EXPECT_NE(reinterpret_cast<void*>(one.api().isc_attach_database),
              reinterpret_cast<void*>(two.api().isc_attach_database))
        << "the second path gave the first copy";
}

} // namespace
