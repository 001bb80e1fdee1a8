/*
 * Computes record lengths and index key lengths from column types, for comparison with the
 * engine's limits. StorageOf gives each type's size and alignment. RecordLength lays the stored
 * columns out behind the null flags. IndexSegmentBytes, IndexKeyLength and IndexKeyLimit give a
 * key and its ceiling, and AsUtf8Varchar gives the type a converted column gets, which callers can
 * feed back into these.
 */
#include "verify/EngineLimits.h"

#include "db/FbCharsets.h"

#include <algorithm>

namespace recodex {

namespace {

struct TStorage {
    int size;
    int alignment;
};

// How a stored value of the type sits in a record.
TStorage StorageOf(const TColumnType& type)
{
    // Arrays and blobs sit in the record as an 8-byte id at 4-byte alignment, whatever their
    // element type or subtype.
    if (type.IsArray() || type.IsBlob() || type.FieldType == kFtBlobId || type.FieldType == kFtQuad)
        return {8, 4};
    switch (type.FieldType) {
    case kFtSmallint: return {2, 2};
    case kFtInteger: return {4, 4};
    case kFtBigint: return {8, 8};
    case kFtFloat: return {4, 4};
    case kFtDouble:
    case kFtDFloat: return {8, 8};
    case kFtDate:
    case kFtTime: return {4, 4};
    case kFtTimestamp: return {8, 4};
    case kFtTimeTz: return {8, 4};
    case kFtTimestampTz: return {12, 4};
    case kFtBoolean: return {1, 1};
    case kFtDecFloat16: return {8, 8};
    case kFtDecFloat34:
    case kFtInt128: return {16, 8};
    // Two bytes of length precede the text: a UTF8 VARCHAR(10), 40 bytes, takes 42.
    case kFtVarchar: return {type.FieldLength + 2, 2};
    case kFtChar:
    case kFtCString: return {type.FieldLength, 1};
    default: return {type.FieldLength, 1};
    }
}

int AlignUp(int offset, int alignment) { return (offset + alignment - 1) / alignment * alignment; }

} // namespace

TColumnType AsUtf8Varchar(const TColumnType& type)
{
    TColumnType converted = type;
    converted.FieldType = kFtVarchar;
    converted.CharsetId = kCharsetIdUtf8;
    // A negative character length counts as zero; 50 characters become a FieldLength of 200.
    const int characters = std::max(type.CharacterLength, 0);
    converted.FieldLength = characters * kUtf8BytesPerCharacter;
    return converted;
}

int RecordLength(const std::vector<TColumnType>& columnsByFieldId)
{
    // The null flags: one bit a field, rounded up to whole 32-bit words.
    const int fields = static_cast<int>(columnsByFieldId.size());
    // 3 fields need 4 bytes of flags and 40 fields need 8; computed columns count here although
    // they take no storage below.
    int offset = (fields + 32) / 32 * 4;
    for (const TColumnType& type : columnsByFieldId) {
        if (type.Computed)
            continue;
        const TStorage storage = StorageOf(type);
        // Pad to the alignment, then add the size: after 4 flag bytes a SMALLINT ends at 6, and a
        // following INTEGER starts at 8 and ends at 12.
        offset = AlignUp(offset, storage.alignment) + storage.size;
    }
    return offset;
}

int IndexSegmentBytes(const TColumnType& type)
{
    switch (type.FieldType) {
    // Exact numbers up to INTEGER and both floating types are keyed as doubles.
    case kFtSmallint:
    case kFtInteger:
    case kFtFloat:
    case kFtDouble:
    case kFtDFloat: return 8;
    case kFtBigint: return 10;
    case kFtDate:
    case kFtTime: return 4;
    case kFtTimestamp: return 8;
    case kFtBoolean: return 1;
    case kFtVarchar:
    case kFtChar:
    case kFtCString: return type.FieldLength;
    default: return StorageOf(type).size;
    }
}

int IndexKeyLength(const std::vector<int>& segmentBytes)
{
    if (segmentBytes.size() == 1)
        return segmentBytes.front();
    int length = 0;
    for (int bytes : segmentBytes)
        length += (bytes + 3) / 4 * 5;
    return length;
}

// On 4096-byte pages the limit is 1015 bytes for one segment and 1016 for several.
int IndexKeyLimit(int pageSize, int segments) { return pageSize / 4 - (segments == 1 ? 9 : 8); }

int TargetPageSize(int pageSize) { return std::max(pageSize, kMinTargetPageSize); }

} // namespace recodex
