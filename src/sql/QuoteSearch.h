// The inner loop of quoted runs, shared by the scanner and its run skipping:
// finding the closing quote or the next line break four characters at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace recodex::lexer_detail {

// The first quote, CR or LF in [p, end), or end. Literals are most of a data
// script, so four characters are tested at a time: (v - n) & ~v has a
// 16-bit lane's top bit set when that lane of v is below n; a lane above
// such a one may be flagged too, through the borrow, but the lowest flagged
// lane is exact. Lanes equal to the quote or below U+000E are flagged, and
// the few control characters among them other than CR and LF are stepped over.
inline const char16_t* findQuoteOrBreak(const char16_t* p, const char16_t* end, char16_t quote)
{
    constexpr std::uint64_t ones = 0x0001000100010001u;
    constexpr std::uint64_t tops = 0x8000800080008000u;
    const std::uint64_t q = ones * quote;
    for (;;) {
        while (end - p >= 4) {
            std::uint64_t v;
            std::memcpy(&v, p, sizeof v);
            const std::uint64_t eq = v ^ q;
            const std::uint64_t hits = (((eq - ones) & ~eq) | ((v - ones * 0x0E) & ~v)) & tops;
            if (hits) {
                // Memory order is lane order on a little-endian machine only.
                if constexpr (std::endian::native == std::endian::little)
                    p += std::countr_zero(hits) / 16;
                break;
            }
            p += 4;
        }
        while (p < end && *p != quote && *p >= 0x0E)
            ++p;
        if (p == end || *p == quote || *p == u'\r' || *p == u'\n')
            return p;
        ++p; // another control character
    }
}

} // namespace recodex::lexer_detail
