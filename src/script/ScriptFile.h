// A script file opened for the engine's stream reader, which takes the
// encoding from a byte-order mark and reads a script without one in the ANSI
// code page. The file's own mark always decides. Without a mark, an encoding
// named by the caller does: UTF-8 is read in place behind a mark added in
// front, any other encoding Qt knows is first copied into a temporary UTF-8
// file with a mark, a block at a time, so a script of any size is read with
// bounded memory either way. Before that the whole file is checked, a block
// at a time, to be valid text in its encoding (common/TextValidity.h): bytes
// that are not are refused, named by line and column, before anything of the
// script runs, rather than read as replacement characters. It neither splits
// nor runs the script.
#pragma once

#include "common/Error.h"

#include <QIODevice>
#include <QString>

#include <memory>

namespace recodex {

class EScriptFile : public Error {
public:
    enum Kind { UnknownEncoding, CannotRead, CannotOpen, InvalidText };
    EScriptFile(Kind kind, const QString& message) : Error(message), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

class TScriptFile {
public:
    // Opens the file for reading; an empty encoding means the ANSI code page
    // for a file without a mark. Raises EScriptFile: "unknown encoding "NAME""
    // (only when the file has no mark, so the name would be used), "cannot
    // read PATH: REASON" (while copying), "cannot open PATH: REASON",
    // "PATH: the byte E9 at line 3, column 12 is not valid UTF-8" (invalid
    // text).
    static std::unique_ptr<TScriptFile> Open(const QString& path, const QString& encoding = {});
    ~TScriptFile();
    TScriptFile(const TScriptFile&) = delete;
    TScriptFile& operator=(const TScriptFile&) = delete;

    // Random access, open for reading; the engine rewinds it to read the mark.
    QIODevice& Device() const { return *device_; }

private:
    TScriptFile() = default;
    std::unique_ptr<QIODevice> copy_; // the temporary UTF-8 copy, when one was made
    std::unique_ptr<QIODevice> device_;
};

} // namespace recodex
