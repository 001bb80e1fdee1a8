// The system's ANSI code page and the conversions through it.
//
// Eight-bit text from the database or from files is widened to Unicode through
// the ANSI code page, as Windows does it. On Windows the code page is GetACP();
// elsewhere it is the code page Windows would pick for the locale's language,
// or the number in the environment variable RECODEX_ANSI_CODEPAGE.
// This module converts; it does not guess encodings (see TextFile.h for that).
#pragma once

#include "common/CodePageConverter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <memory>

namespace recodex {

// Name of the environment variable that overrides the code page on POSIX.
inline constexpr const char* kAnsiCodePageVariable = "RECODEX_ANSI_CODEPAGE";

// The process's ANSI code page; computed once and cached.
int systemAnsiCodePage();

// The ANSI code page Windows uses for a locale's language (1252 for C/POSIX).
int ansiCodePageForLocale(const QLocale& locale);

// Converts between bytes of one Windows code page and text. Single-byte code
// pages go through 256-entry tables (the hot path of row fetching), built from
// the platform's converter (CodePageConverter.h); multi-byte ones through that
// converter. Characters the code page cannot hold become "?", as
// WideCharToMultiByte writes them. Instances are immutable and shared.
class AnsiCodec {
public:
    // Throws Error for a code page that this platform cannot convert.
    static const AnsiCodec& forCodePage(int codePage);
    // The codec of systemAnsiCodePage().
    static const AnsiCodec& system();

    int codePage() const noexcept { return codePage_; }
    bool isSingleByte() const noexcept { return singleByte_; }
    // Qt's name of the code page ("windows-1252", "Shift_JIS", ...).
    const QByteArray& qtName() const noexcept { return name_; }
    // A new decoder of the code page.
    CodePageDecoder decoder(CodePageDecoder::Input input = CodePageDecoder::Input::Pieces) const;

    QString decode(QByteArrayView bytes) const;
    // The same into `out`, reusing its buffer (the hot path of row fetching).
    void decodeInto(QByteArrayView bytes, QString& out) const;
    QByteArray encode(QStringView text) const;

    AnsiCodec(const AnsiCodec&) = delete;
    AnsiCodec& operator=(const AnsiCodec&) = delete;
    ~AnsiCodec();

private:
    explicit AnsiCodec(int codePage);

    int codePage_;
    bool singleByte_ = false;
    QByteArray name_;
    char16_t toUnicode_[256] = {};
    struct Reverse;
    std::unique_ptr<Reverse> reverse_;
};

// Shorthands through the system code page.
inline QString ansiToText(QByteArrayView bytes) { return AnsiCodec::system().decode(bytes); }
inline QByteArray textToAnsi(QStringView text) { return AnsiCodec::system().encode(text); }

} // namespace recodex
