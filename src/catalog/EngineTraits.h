// What differs between the Firebird releases the conversion meets, keyed by
// the on-disk structure (ODS) of a database: one entry per release, so that
// the code asks for a named trait instead of comparing ODS numbers. A new
// release is one entry here and one in the tests' list of releases, whose
// test holds every entry to what that release's engine does.
//
// Knows no connection: the caller reads the ODS (TFbConnection::OdsVersion,
// MON$DATABASE) and asks for its traits. What is the same on every release
// (record, string and index key lengths) stays in verify/EngineLimits.h.
#pragma once

#include <span>

namespace recodex {

class TFbConnection;

struct TEngineTraits {
    const char* Release = ""; // "2.5", "3.0", "4.0", "5.0"
    int OdsMajor = 0;
    int OdsMinor = 0;
    // Up to ODS 11 the system tables take writes: step 3 rewrites a domain's
    // row of RDB$FIELDS, which changes a text BLOB's character set too and
    // carries a named collation as its UTF8 id. From ODS 12 on only ALTER
    // DOMAIN can change a domain, and it changes no BLOB's character set and
    // drops a collation UTF8 lacks.
    bool SystemTablesWritable = false;
    // The BOOLEAN type (RDB$FIELD_TYPE 23).
    bool HasBoolean = false;
    // MON$ATTACHMENTS.MON$SYSTEM_FLAG: the engine lists its own workers
    // (garbage collector, cache writer) as attachments, marked by this flag.
    bool HasAttachmentSystemFlag = false;
    // The longest name of a table, column or other object, in characters.
    int MaxIdentifierLength = 31;
    // The longest string or binary literal, and the longest statement, in
    // bytes. 0 where no script is written for the release: the fb folder,
    // which reloads the dump, holds 3.0 or newer.
    int MaxLiteralBytes = 0;
    int MaxStatementBytes = 0;
    // A read committed transaction reads in a snapshot of each statement
    // (READ CONSISTENCY, the default from 4.0 on, which takes no notice of
    // isc_tpb_rec_version). Such a transaction holds about 200 bytes of the
    // engine's memory for every statement that changed rows until it ends: a
    // reload of a statement a row grew by 20 MB every 100,000 rows, where a
    // snapshot transaction, and 3.0's read committed, stay flat.
    bool ReadConsistency = false;

    // The entry of the release that writes that ODS; an ODS between or
    // beyond the known ones gets the entry of the newest release at or below
    // it, one older than every entry the oldest entry.
    static constexpr const TEngineTraits& ForOds(int major, int minor = 0);
    // The oldest release a dump's script may be reloaded by: its literal and
    // statement limits are the ones the dump keeps to.
    static constexpr const TEngineTraits& OldestReloadTarget();
    // The traits of a connected database's ODS.
    static const TEngineTraits& Of(TFbConnection& db);
    // Every entry, oldest first.
    static std::span<const TEngineTraits> All();
};

inline constexpr TEngineTraits kEngineReleases[] = {
    {.Release = "2.5",
     .OdsMajor = 11,
     .OdsMinor = 2,
     .SystemTablesWritable = true,
     .HasBoolean = false,
     .MaxIdentifierLength = 31},
    {.Release = "3.0",
     .OdsMajor = 12,
     .OdsMinor = 0,
     .HasBoolean = true,
     .HasAttachmentSystemFlag = true,
     .MaxIdentifierLength = 31,
     .MaxLiteralBytes = 65535,
     .MaxStatementBytes = 10485760},
    {.Release = "4.0",
     .OdsMajor = 13,
     .OdsMinor = 0,
     .HasBoolean = true,
     .HasAttachmentSystemFlag = true,
     .MaxIdentifierLength = 63,
     .MaxLiteralBytes = 65535,
     .MaxStatementBytes = 10485760,
     .ReadConsistency = true},
    {.Release = "5.0",
     .OdsMajor = 13,
     .OdsMinor = 1,
     .HasBoolean = true,
     .HasAttachmentSystemFlag = true,
     .MaxIdentifierLength = 63,
     .MaxLiteralBytes = 65535,
     .MaxStatementBytes = 10485760,
     .ReadConsistency = true},
};

constexpr const TEngineTraits& TEngineTraits::ForOds(int major, int minor)
{
    const TEngineTraits* found = &kEngineReleases[0];
    for (const TEngineTraits& release : kEngineReleases)
        if (release.OdsMajor < major || (release.OdsMajor == major && release.OdsMinor <= minor))
            found = &release;
    return *found;
}

constexpr const TEngineTraits& TEngineTraits::OldestReloadTarget()
{
    for (const TEngineTraits& release : kEngineReleases)
        if (release.MaxStatementBytes > 0)
            return release;
    return kEngineReleases[0];
}

} // namespace recodex
