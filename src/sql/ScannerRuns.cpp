// Passing over runs of plain tokens for the splitter; see Scanner.h.
#include "sql/Scanner.h"

#include "sql/QuoteSearch.h"

#include <algorithm>

namespace recodex {

using lexer_detail::findQuoteOrBreak;

bool TParser::SetRunStops(QStringView stops)
{
    runStops_ = stops.toString();
    runStopsSet_ = true;
    UpdateRunActions();
    return runsEnabled_;
}

void TParser::UpdateRunActions()
{
    runsEnabled_ = false;
    if (!runStopsSet_ || rules_.nonAsciiAction != faWord || rules_.longSymbols)
        return;
    for (char16_t c = 0; c < 128; ++c) {
        std::uint8_t action = raStop;
        switch (rules_.firstAction[c]) {
        case faSymbol: // a symbol that may continue a word or number ("$", the separator)
            action = (c == rules_.decSeparator.unicode() || (rules_.classes[c] & ccWordPart)) ? raPlain : raSymbol;
            break;
        case faBlank: action = (c == u'\r' || c == u'\n') ? raBreak : raPlain; break;
        case faWord:
        case faDigit:
        case faAltQuote: // a q-literal is told at its quote
            action = raPlain;
            break;
        case faQuote: action = raQuote; break;
        default: // comments, unknown characters
            break;
        }
        runAction_[c] = action;
    }
    // Inside a word or number only word, digit and "$" characters and the
    // decimal separator follow; a stop among them could stand mid-token.
    for (QChar s : runStops_) {
        const char16_t c = s.unicode();
        if (c >= 128 || (runAction_[c] != raSymbol && runAction_[c] != raStop))
            return;
        runAction_[c] = raStop;
    }
    runsEnabled_ = true;
}

// Tokens are not told apart here: words, numbers, blanks and symbols other
// than the stops only move Pos. A stop, a comment or an unknown character
// begins a token wherever it stands outside a quoted run; at the block's end
// the run ends after the last symbol or quoted run instead, where a token
// surely begins, and ScanToken takes the rest across the edge.
bool TParser::SkipRun(TRun& run)
{
    const qint64 k = pos_ - src_.BlockOffset();
    if (!runsEnabled_ || src_.StoredLength() != 0 || static_cast<quint64>(k) >= static_cast<quint64>(src_.BlockSize()))
        return false;
    const char16_t* const base = reinterpret_cast<const char16_t*>(src_.Data());
    const char16_t* const end = base + src_.BlockSize();
    const char16_t* const start = base + k;
    const std::uint8_t* const actions = runAction_.data();
    const TCharClassTable& classes = rules_.classes;
    const bool tracked = TracksQuotedLines();
    const char16_t* p = start;
    qint64 line = currLine_;
    const char16_t* lineStart = nullptr;
    // The last place known to begin a token, and the line state there.
    const char16_t* safe = start;
    qint64 safeLine = line;
    const char16_t* safeLineStart = nullptr;
    for (;;) {
        if (p == end)
            break;
        const char16_t c = *p;
        const std::uint8_t action = c < 128 ? actions[c] : std::uint8_t(raPlain);
        if (action == raPlain) {
            ++p;
            continue;
        }
        if (action == raSymbol) {
            safe = ++p;
            safeLine = line;
            safeLineStart = lineStart;
            continue;
        }
        if (action == raBreak) {
            if (c == u'\r') {
                if (p + 1 == end) // an LF may open the next block
                    break;
                if (p[1] == u'\n')
                    ++p;
            }
            ++p;
            ++line;
            lineStart = p;
            continue;
        }
        if (action == raQuote) {
            // A quote after a letter that opens q-literals may be one: the
            // run ends at the last place known to begin a token, before it.
            if (p > start && p[-1] < 128 && (classes[p[-1]] & ccAltQuote) && c == u'\'')
                break;
            safe = p;
            safeLine = line;
            safeLineStart = lineStart;
            const char16_t* q = p + 1;
            if (!tracked) {
                q = std::find(q, end, c);
                if (q == end)
                    break;
                ++q;
            } else {
                bool closed = false;
                while (!closed) {
                    q = findQuoteOrBreak(q, end, c);
                    if (q == end)
                        break;
                    const char16_t d = *q++;
                    if (d == c) {
                        closed = true;
                    } else {
                        if (d == u'\r') {
                            if (q == end)
                                break;
                            if (*q == u'\n')
                                ++q;
                        }
                        ++line;
                        lineStart = q;
                    }
                }
                if (!closed)
                    break;
            }
            p = safe = q;
            safeLine = line;
            safeLineStart = lineStart;
            continue;
        }
        // A stop: a token begins here.
        safe = p;
        safeLine = line;
        safeLineStart = lineStart;
        break;
    }
    if (safe == start)
        return false;
    BeginScan();
    pos_ = src_.BlockOffset() + (safe - base);
    currLine_ = safeLine;
    if (safeLineStart)
        currBegLine_ = src_.BlockOffset() + (safeLineStart - base);
    lexem_ = QStringView(start, safe - start);
    // The blanks that close the run, and whether they cross a line.
    const char16_t* b = safe;
    bool lineBreak = false;
    while (b > start && (b[-1] == u' ' || b[-1] == u'\t' || b[-1] == u'\r' || b[-1] == u'\n')) {
        --b;
        lineBreak = lineBreak || *b == u'\r' || *b == u'\n';
    }
    run.significant = b > start;
    run.lineBreak = lineBreak;
    return true;
}

} // namespace recodex
