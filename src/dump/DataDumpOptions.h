// The four switches of a dump's script layout: the comment header, the
// DELETE line before each table's rows, quoting every name, and the column
// list in every INSERT. Owned by its dump component (the owner is a back
// reference that assignment does not copy).
#pragma once

namespace recodex {

class TDataDump;

class TDataDumpOptions {
public:
    explicit TDataDumpOptions(TDataDump* owner = nullptr) : FOwner(owner) {}
    TDataDumpOptions(const TDataDumpOptions&) = delete;
    TDataDumpOptions& operator=(const TDataDumpOptions&) = delete;

    // Copies the four switches, not the owner.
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

private:
    TDataDump* FOwner;
    bool FGenerateHeader = true;
    bool FAddDrop = true;
    bool FQuoteNames = false;
    bool FCompleteInsert = false;
};

} // namespace recodex
