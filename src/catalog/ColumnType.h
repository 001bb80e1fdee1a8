// A column's type as the catalog describes it: the figures of its domain's
// row of RDB$FIELDS and the codes of RDB$FIELD_TYPE, for every layer that
// reads or judges a column. What a type becomes once converted, and what
// the engine allows of it, are the layers' own.
#pragma once

namespace recodex {

// RDB$FIELDS.RDB$FIELD_TYPE codes.
enum TFieldTypeCode {
    kFtSmallint = 7,
    kFtInteger = 8,
    kFtQuad = 9,
    kFtFloat = 10,
    kFtDFloat = 11,
    kFtDate = 12,
    kFtTime = 13,
    kFtChar = 14,
    kFtBigint = 16,
    kFtBoolean = 23,
    kFtDecFloat16 = 24,
    kFtDecFloat34 = 25,
    kFtInt128 = 26,
    kFtDouble = 27,
    kFtTimeTz = 28,
    kFtTimestampTz = 29,
    kFtTimestamp = 35,
    kFtVarchar = 37,
    kFtCString = 40,
    kFtBlobId = 45,
    kFtBlob = 261
};

// A column's type as the catalog describes it (its domain's row of
// RDB$FIELDS). -1 stands for a null figure.
struct TColumnType {
    int FieldType = 0;
    int SubType = 0;
    int FieldLength = 0;      // bytes
    int CharacterLength = -1; // characters, text only
    int CharsetId = -1;
    int Scale = 0;
    int Dimensions = 0;    // > 0: an ARRAY of the type
    bool Computed = false; // COMPUTED BY: not stored

    bool IsText() const { return FieldType == kFtChar || FieldType == kFtVarchar || FieldType == kFtCString; }
    bool IsBlob() const { return FieldType == kFtBlob; }
    bool IsArray() const { return Dimensions > 0; }
};

} // namespace recodex
