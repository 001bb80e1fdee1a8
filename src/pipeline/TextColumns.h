// Which text columns step 3 makes UTF8, and which it leaves in their
// character set: one rule for step 3 itself, its log, the check and the
// verification. VARCHAR columns always; with the settings key AllText
// (convert --all-text) CHAR columns and text BLOBs too, a BLOB only up to
// ODS 11 (later engines refuse to change a BLOB's character set: "Changing
// datatype is not supported for BLOB or ARRAY columns") and never a NONE one
// (its bytes, declared UTF8, stop every backup with "Malformed string").
// Never the engine's own tables, system domains, OCTETS (bytes, not text) or
// ARRAYs other than VARCHAR ones.
//
// And the log lines of step 3 that name every text column it leaves in a
// legacy character set, with what step 5 writes into it.
#pragma once

#include <QString>

#include <functional>

namespace recodex {

class TFbConnection;
struct TEngineTraits;

// A column's text as the catalog describes it (its domain's row of
// RDB$FIELDS); -1 stands for a null figure.
struct TTextColumnKind {
    int FieldType = 0; // RDB$FIELD_TYPE
    int SubType = 0;   // RDB$FIELD_SUB_TYPE
    int CharsetId = -1;
    int Dimensions = 0; // > 0: an ARRAY
    bool SystemDomain = false;
    bool SystemRelation = false; // RDB$SYSTEM_FLAG of its table (SEC$USERS ...)
    bool FromView = false;
    QString Relation;
};

// What step 3 does with a column, and why it leaves one as it is.
enum class TConversionSkip {
    Converts,  // declared UTF8 by step 3
    NotListed, // not text, a view's, UTF8 already, or CHAR/BLOB without AllText: step 3 never sees it
    SystemDomain,
    SystemTable,
    Binary, // OCTETS
    Blob,   // where the system tables are read-only (ODS 12 on), or holding NONE text
    Array,  // a CHAR or BLOB ARRAY
};

// Whether it is text at all: CHAR, VARCHAR or a text BLOB.
bool IsTextColumn(const TTextColumnKind& kind);
// `engine`: the traits of the database's release (catalog/EngineTraits.h).
TConversionSkip ConversionSkip(const TTextColumnKind& kind, const TEngineTraits& engine, bool allText);
inline bool ConvertsToUtf8(const TTextColumnKind& kind, const TEngineTraits& engine, bool allText)
{
    return ConversionSkip(kind, engine, allText) == TConversionSkip::Converts;
}

// Logs "kept T C (CHAR(3) CHARACTER SET NONE): step 5 writes back the bytes
// it holds" for every stored text column of a user table that stays in a
// character set other than UTF8, UNICODE_FSS and OCTETS. Reads the catalog
// through `db` (connected); changes nothing.
void LogKeptTextColumns(TFbConnection& db, bool allText, const std::function<void(const QString&)>& log);

} // namespace recodex
