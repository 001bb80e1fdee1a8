// The engine's limits that decide whether columns, rows and index keys still
// fit once their text is UTF8, and the record and key lengths computed the way
// the engine computes them from the catalog's figures.
//
// Pure arithmetic over catalog figures: nothing here reads a database. The
// figures were measured on Firebird 3.0 and 5.0 (the verify tests check them
// against the installed engine); they hold for pages of 4, 8 and 16 KB.
#pragma once

#include "catalog/ColumnType.h"

#include <vector>

namespace recodex {

inline constexpr int kUtf8BytesPerCharacter = 4;
// The longest CHAR or VARCHAR in bytes, whatever the character set; as UTF8
// that is 8,191 characters.
inline constexpr int kMaxStringBytes = 32765;
inline constexpr int kMaxUtf8Characters = kMaxStringBytes / kUtf8BytesPerCharacter;
// A table whose record would be longer is refused ("new record size of N
// bytes is too big").
inline constexpr int kMaxRecordBytes = 65535;
// The smallest page the releases of the fb folder create: a backup of a
// database with smaller pages is restored with pages of this size.
inline constexpr int kMinTargetPageSize = 4096;

// The same column declared VARCHAR(n) CHARACTER SET UTF8, as the conversion
// declares it (n its character length).
TColumnType AsUtf8Varchar(const TColumnType& type);

// Bytes a stored record of these columns takes, in the order of their field
// ids, as the engine lays it out: the null flags, then each stored column at
// its type's alignment. Computed columns take no space.
int RecordLength(const std::vector<TColumnType>& columnsByFieldId);

// Bytes one index segment of this type contributes to a key before packing
// (text: its byte length under a binary collation).
int IndexSegmentBytes(const TColumnType& type);
// The key length of an index over segments of these lengths: a single
// segment as it is; several packed in runs of four bytes, each with a byte of
// its own.
int IndexKeyLength(const std::vector<int>& segmentBytes);
// The longest key an index of `segments` segments may have on pages of this size.
int IndexKeyLimit(int pageSize, int segments);

// The page size a database of this page size gets when it is restored by a
// newer release.
int TargetPageSize(int pageSize);

} // namespace recodex
