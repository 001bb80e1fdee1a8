// The switches of a dump's script: the comment header, the DELETE line
// before each table's rows, quoting every name, the column list in every
// INSERT, and NONE text kept as bytes. Owned by its dump component (the
// owner is a back reference that assignment does not copy).
#pragma once

namespace recodex {

class TDataDump;

class TDataDumpOptions {
public:
    explicit TDataDumpOptions(TDataDump* owner = nullptr) : FOwner(owner) {}
    TDataDumpOptions(const TDataDumpOptions&) = delete;
    TDataDumpOptions& operator=(const TDataDumpOptions&) = delete;

    // Copies the switches, not the owner.
    void Assign(const TDataDumpOptions& source);

    TDataDump* Owner() const { return FOwner; }
    bool GenerateHeader() const { return FGenerateHeader; }
    void SetGenerateHeader(bool value) { FGenerateHeader = value; }
    bool AddDrop() const { return FAddDrop; }
    void SetAddDrop(bool value) { FAddDrop = value; }
    bool QuoteNames() const { return FQuoteNames; }
    void SetQuoteNames(bool value) { FQuoteNames = value; }
    bool CompleteInsert() const { return FCompleteInsert; }
    void SetCompleteInsert(bool value) { FCompleteInsert = value; }
    // CHAR columns (KeepNoneCharBytes) and text BLOBs (KeepNoneBlobBytes) of
    // character set NONE written as their stored bytes (x'..'), for a target
    // where they stay NONE: their readers then find the bytes they always
    // found, not those of UTF-8. VARCHAR columns, which the conversion makes
    // UTF8, are text as always.
    bool KeepNoneCharBytes() const { return FKeepNoneCharBytes; }
    void SetKeepNoneCharBytes(bool value) { FKeepNoneCharBytes = value; }
    bool KeepNoneBlobBytes() const { return FKeepNoneBlobBytes; }
    void SetKeepNoneBlobBytes(bool value) { FKeepNoneBlobBytes = value; }

private:
    TDataDump* FOwner;
    bool FGenerateHeader = true;
    bool FAddDrop = true;
    bool FQuoteNames = false;
    bool FCompleteInsert = false;
    bool FKeepNoneCharBytes = false;
    bool FKeepNoneBlobBytes = false;
};

} // namespace recodex
