/*
 * Finds the unpacked Firebird releases named by environment variables and fills in the paths of
 * their client library and tools. It records in reason why a release cannot be used rather than
 * failing. kReleases is the table that each accessor reads by position.
 */
#include "support/FirebirdReleases.h"

#include <QFileInfo>

namespace recodex::testing {

namespace {

FirebirdRelease release(const QString& version, const char* variable, const QString& library)
{
    FirebirdRelease r;
    r.version = version;
    r.root = qEnvironmentVariable(variable);
    // An unset variable stops here, leaving every path empty.
    if (r.root.isEmpty()) {
        r.reason = QStringLiteral("Firebird %1 not available: %2 is not set (.ci/run sets it when "
                                  "shared/firebird is beside the checkout)")
                       .arg(version, QString::fromLatin1(variable));
        return r;
    }
    r.clientLibrary = r.root + QStringLiteral("/lib/") + library;
    r.gbak = r.root + QStringLiteral("/bin/gbak");
    r.gfix = r.root + QStringLiteral("/bin/gfix");
    r.isql = r.root + QStringLiteral("/bin/isql");
    r.gstat = r.root + QStringLiteral("/bin/gstat");
    // Checks the library, gbak, gfix and isql in that order, and the first one missing names the
    // reason.
    for (const QString& file : {r.clientLibrary, r.gbak, r.gfix, r.isql}) {
        if (!QFileInfo::exists(file)) {
            r.reason = QStringLiteral("Firebird %1 not usable: %2 is missing (%3=%4)")
                           .arg(version, file, QString::fromLatin1(variable), r.root);
            break;
        }
    }
    return r;
}

struct KnownRelease {
    const char* version;
    const char* variable;
    const char* library; // opens database files in-process
};

// Oldest first: firebird25 reads row 0 and firebird50 reads row 1, so inserting a row shifts those
// indexes.
constexpr KnownRelease kReleases[] = {
    {"2.5", "RECODEX_FIREBIRD_25", "libfbembed.so.2.5"},
    {"5.0", "RECODEX_FIREBIRD_50", "libfbclient.so.5"},
};

FirebirdRelease release(const KnownRelease& known)
{
    return release(QString::fromLatin1(known.version), known.variable, QString::fromLatin1(known.library));
}

} // namespace

FirebirdRelease firebird25() { return release(kReleases[0]); }

FirebirdRelease firebird50() { return release(kReleases[1]); }

std::vector<FirebirdRelease> firebirdReleases()
{
    std::vector<FirebirdRelease> releases;
    for (const KnownRelease& known : kReleases)
        releases.push_back(release(known));
    return releases;
}

} // namespace recodex::testing
