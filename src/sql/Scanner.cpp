// The scanner: one token at a time by the vocabulary's rules; see Scanner.h.
#include "sql/Scanner.h"

#include "common/Error.h"
#include "sql/QuoteSearch.h"

#include <algorithm>

namespace recodex {

using lexer_detail::findQuoteOrBreak;

TParser::TParser(const QString& text)
{
    src_.SetText(text);
    // The qualified call runs this class's setup; during construction, a derived override would
    // not be dispatched to anyway.
    TParser::InitVocabulary();
}

TParser::TParser(QIODevice* stream, qint64 size, StreamEncoding encoding)
{
    src_.SetStream(stream, size, encoding);
    TParser::InitVocabulary();
}

TParser::~TParser() = default;

void TParser::InitVocabulary()
{
    InstallRules(neutralTokenRules());
    omitBlank_ = true;
    uppered_ = true;
    quotedString_ = false;
    // ToBegin comes last so that position and line counters are reset after the vocabulary is
    // installed.
    ToBegin();
}

void TParser::InstallRules(const TTokenRules& rules)
{
    rules_ = rules;
    // Every rule change is followed by UpdateRunActions, so the per-character fast-path actions
    // never lag behind the rules.
    UpdateRunActions();
}

void TParser::RulesChanged()
{
    // Derive recomputes values that depend on the edited fields before the run actions are
    // rebuilt.
    rules_.Derive();
    UpdateRunActions();
}

void TParser::SetDecSeparator(QChar c)
{
    // Only the run actions depend on the separator, so Derive is skipped here.
    rules_.decSeparator = c;
    UpdateRunActions();
}

void TParser::SetCommentBegin(const QString& s)
{
    rules_.commentBegin = s;
    RulesChanged();
}

void TParser::SetSymbolLexems(const TLexemList* t)
{
    rules_.symbols = t;
    RulesChanged();
}

void TParser::SetCharClasses(const TCharClassTable& table)
{
    rules_.classes = table;
    RulesChanged();
}

void TParser::SetLineCommentOpener(QChar first, QChar second)
{
    rules_.lineComment1 = first;
    rules_.lineComment2 = second;
    RulesChanged();
}

void TParser::SetText(const QString& text)
{
    // A stream-backed parser cannot switch to in-memory text.
    if (src_.IsStream())
        throw Error(QStringLiteral("Parser: SetText on a stream"));
    src_.SetText(text);
    ToBegin();
}

void TParser::ToBegin()
{
    // Positions are 1-based within the window, so 1 is the first character; line numbers start at
    // 0.
    pos_ = oldPos_ = oldOldPos_ = 1;
    currLine_ = prevLine_ = 0;
    currBegLine_ = prevBegLine_ = 1;
    token_ = TokenBlank;
    lexem_ = {};
    src_.Rewind();
}

void TParser::DropConsumedBlocks()
{
    // A block that ends before the scan's start is no longer needed, not even
    // by Back, nor one before the position the owner pinned.
    const qint64 scanStart = src_.Offset() + oldPos_;
    // For example, with Offset 1000 and oldPos_ 50, scanStart is 1050; a pin at keepFrom_ 1020
    // lowers keep to 1021.
    const qint64 keep = keepFrom_ < 0 ? scanStart : std::min(scanStart, keepFrom_ + 1);
    const qint64 d = src_.DropBefore(keep);
    // Window positions shift down by the number of characters dropped, so they keep pointing at
    // the same text.
    pos_ -= d;
    oldPos_ -= d;
    currBegLine_ -= d;
    prevBegLine_ -= d;
}

void TParser::SetLexemFromWindow(qint64 start, qint64 end)
{
    if (start >= src_.BlockOffset()) {
        // Inside the current block the lexeme is a view on block memory and is not copied.
        lexem_ = QStringView(src_.Data() + (start - src_.BlockOffset()), end - start);
        return;
    }
    // The token began in an earlier block: assemble it from the pieces.
    lexemBuffer_.resize(0);
    src_.AppendWindow(lexemBuffer_, start, end);
    // The view points into lexemBuffer_, so it stays valid only until the next assembly.
    lexem_ = lexemBuffer_;
}

void TParser::AppendBetween(QString& out, qint64 absStart, qint64 absEnd) const
{
    // Absolute positions become 1-based window positions: absolute minus Offset, plus one.
    src_.AppendWindow(out, absStart - src_.Offset() + 1, absEnd - src_.Offset() + 1);
}

QString TParser::TextBetween(qint64 absStart, qint64 absEnd) const
{
    QString out;
    const qint64 start = absStart - src_.Offset() + 1;
    const qint64 end = absEnd - src_.Offset() + 1;
    if (start >= src_.BlockOffset()) {
        out = QStringView(src_.Data() + (start - src_.BlockOffset()), end - start).toString();
    } else {
        out.reserve(end - start);
        src_.AppendWindow(out, start, end);
    }
    return out;
}

QString TParser::Lexem() const { return lexem_.toString(); }

template <class Keep>
void TParser::SkipWhile(Keep keep)
{
    for (;;) {
        const qint64 k = pos_ - src_.BlockOffset();
        if (k >= 0 && k < src_.BlockSize()) {
            const QChar* const data = src_.Data();
            const QChar* p = data + k;
            const QChar* const e = data + src_.BlockSize();
            // Fast path: raw pointers within the block. Returning here means a rejected character
            // was found inside the block.
            while (p < e && keep(*p))
                ++p;
            pos_ = src_.BlockOffset() + (p - data);
            if (p < e)
                return;
        }
        // At the block's end (or in an earlier block after Back): one step
        // through the general access, which loads the next block.
        if (PastEnd(pos_) || !keep(CharAt(pos_)))
            return;
        ++pos_;
    }
}

bool TParser::SkipLineBreak()
{
    const QChar c = CharAt(pos_);
    if (c == u'\n') {
        ++pos_;
    } else if (c == u'\r') {
        ++pos_;
        if (!PastEnd(pos_) && CharAt(pos_) == u'\n')
            ++pos_;
    } else {
        return false;
    }
    ++currLine_;
    currBegLine_ = pos_;
    return true;
}

void TParser::StepCounting()
{
    // A CR followed by LF is not counted, so the pair adds one line, at the LF.
    const QChar c = CharAt(pos_);
    ++pos_;
    // CR LF is one break, counted at its LF.
    if (c == u'\n' || (c == u'\r' && (PastEnd(pos_) || CharAt(pos_) != u'\n'))) {
        ++currLine_;
        currBegLine_ = pos_;
    }
}

bool TParser::StartsLineComment(qint64 i)
{
    return CharAt(i) == rules_.lineComment1 && !PastEnd(i + 1) && CharAt(i + 1) == rules_.lineComment2;
}

void TParser::SkipQuoted(QChar quote)
{
    if (!TracksQuotedLines()) {
        // Text mode: the window is the whole text.
        const qsizetype at = QStringView(src_.Data(), src_.BlockSize()).indexOf(quote, pos_ - 1);
        pos_ = at < 0 ? src_.BlockSize() + 1 : at + 2;
        return;
    }
    SkipQuotedTracked(quote);
}

void TParser::SkipQuotedTracked(QChar quote)
{
    for (;;) {
        // The scan stops at the quote or at a line break, so that SkipLineBreak can count the
        // line; an unclosed quote runs to the end.
        SkipWhile([quote](QChar c) { return c != quote && c != u'\r' && c != u'\n'; });
        if (PastEnd(pos_))
            return;
        if (CharAt(pos_) == quote) {
            ++pos_;
            return;
        }
        SkipLineBreak();
    }
}

void TParser::RaiseUnknownSymbol(QChar c)
{
    // The code is printed as four upper-case hex digits, so U+00A7 appears as $00A7.
    throw Error(QStringLiteral("Parser: The unknown symbol $%1  '%2'")
                    .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'))
                    .arg(c));
}

int TParser::IdentCode()
{
    if (omitKeywords_ || lexem_.isEmpty())
        return TokenIdent;
    const QString* text = nullptr;
    const int keyword = rules_.keywords->find(lexem_.data(), lexem_.size(), &text);
    if (!keyword)
        return TokenIdent;
    // With uppered_, a keyword typed as "select" takes the table's own spelling; without it, the
    // source spelling stays.
    if (uppered_)
        lexem_ = *text; // the table text is the lexeme upper-cased
    return keyword;
}

// The runs of the common token kinds are scanned by the Scan*Run helpers
// over raw pointers inside the current block; whatever might reach the
// block's end (where the next block, or the end of the text, decides) is left
// to ScanAcrossBlocks, from where the last committed run ended: the state is
// only written once a run is known to end inside the block.
int TParser::ScanToken()
{
    BeginScan();
    const qint64 k = pos_ - src_.BlockOffset();
    // The unsigned cast turns a negative k into a huge value, so one test rejects positions both
    // before and beyond the block. The fast path is taken only when StoredLength is 0.
    if (src_.StoredLength() == 0 && static_cast<quint64>(k) < static_cast<quint64>(src_.BlockSize())) {
        const char16_t c = src_.Data()[k].unicode();
        switch (c < 128 ? rules_.firstAction[c] : rules_.nonAsciiAction) {
        case faWord: return ScanWordRun();
        case faDigit: return ScanNumberRun();
        case faQuote: return ScanQuotedRun();
        case faAltQuote: return ScanAltQuotedOrWord();
        case faBlank:
            if (!omitBlank_)
                return ScanBlankRun();
            // An omitted blank falls through to ScanOther, which loops past it to the next token.
            break;
        default: break;
        }
    }
    return ScanOther();
}

// Omitted blanks, comments, unknown characters, longer symbols, and tokens at
// a block edge; BeginScan has run.
int TParser::ScanOther()
{
    if (src_.StoredLength() != 0)
        DropConsumedBlocks();
    lexem_ = {};
    for (;;) {
        const qint64 k = pos_ - src_.BlockOffset();
        if (static_cast<quint64>(k) >= static_cast<quint64>(src_.BlockSize()))
            return ScanAcrossBlocksToken();
        const char16_t* const base = reinterpret_cast<const char16_t*>(src_.Data());
        const char16_t* const end = base + src_.BlockSize();
        const char16_t* const start = base + k;
        const char16_t c = *start;
        std::uint8_t action = c < 128 ? rules_.firstAction[c] : rules_.nonAsciiAction;

        if (action == faComment) {
            if (c == rules_.lineComment1.unicode() && !omitInlineComment_) {
                if (start + 1 == end)
                    return ScanAcrossBlocksToken();
                // A dialect may override the test; one that reads past the
                // block has loaded the next one, and the general path takes over.
                const bool opens = StartsLineComment(pos_);
                // A changed Data pointer means StartsLineComment loaded another block, so base,
                // start and end are stale.
                if (src_.Data() != reinterpret_cast<const QChar*>(base))
                    return ScanAcrossBlocksToken();
                if (opens) {
                    const char16_t* p = start + 2;
                    while (p < end && *p != u'\r' && *p != u'\n')
                        ++p;
                    // A comment that reaches the block's end may go on in the next block.
                    if (p == end)
                        return ScanAcrossBlocksToken();
                    pos_ = src_.BlockOffset() + (p - base);
                    if (!omitComment_) {
                        lexem_ = QStringView(start, p - start);
                        return TokenComment;
                    }
                    continue;
                }
            }
            if (c == rules_.commentBegin0.unicode()) {
                // Block comments are rare; only tell them from the symbol here.
                const qsizetype n = rules_.commentBegin.size();
                // When the opener could extend past the block, or matches here, the general path
                // reads the comment; otherwise the character is classified again below, for
                // example as a symbol.
                if (n > end - start || QStringView(start, n) == rules_.commentBegin)
                    return ScanAcrossBlocksToken();
            }
            const std::uint8_t cls = rules_.ClassOf(QChar(c));
            // The order of the tests sets precedence: the q-literal class first, then word, then
            // digit. Any other character without the punctuation class is unknown.
            action = (cls & ccAltQuote)                       ? faAltQuote
                     : (cls & ccWord)                         ? faWord
                     : (cls & ccDigit)                        ? faDigit
                     : !(cls & ccPunctuation)                 ? faUnknown
                     : (cls & (ccLiteralQuote | ccNameQuote)) ? faQuote
                     : rules_.longSymbols                     ? faLongSymbol
                                                              : faSymbol;
        }

        switch (action) {
        case faBlank: {
            // Without a fallback, a run that ends in the block; omitted, the
            // next token follows. The fallback never returns an omitted blank.
            const int code = ScanBlankRun();
            if (code == TokenBlank && omitBlank_)
                continue;
            return code;
        }
        case faWord: return ScanWordRun();
        case faDigit: return ScanNumberRun();
        case faQuote: return ScanQuotedRun();
        case faAltQuote: return ScanAltQuotedOrWord();
        case faSymbol:
            // A one-character table text is the character itself.
            pos_ += 1;
            lexem_ = QStringView(start, 1);
            return rules_.symbolCode[c];
        default: // a longer symbol, or the unknown-character error, there
            return ScanAcrossBlocksToken();
        }
    }
}

// The Scan*Run helpers start at Pos, inside the current block, after the
// token's scan began (BeginScan).
int TParser::ScanBlankRun()
{
    const TCharClassTable& classes = rules_.classes;
    const char16_t* const base = reinterpret_cast<const char16_t*>(src_.Data());
    const char16_t* const end = base + src_.BlockSize();
    const char16_t* const start = base + (pos_ - src_.BlockOffset());
    const char16_t* p = start;
    // Line counters are kept locally and committed only once the run is known to end inside the
    // block, so a fallback restarts from a clean state.
    qint64 line = currLine_;
    const char16_t* lineStart = nullptr;
    for (; p < end; ++p) {
        const char16_t b = *p;
        if (b >= 128 || !(classes[b] & ccBlank))
            break;
        if (b == u'\r') {
            // A CR as the block's last character might pair with an LF in the next block, so the
            // count cannot be decided here.
            if (p + 1 == end) // an LF may open the next block
                return ScanAcrossBlocksToken();
            if (p[1] == u'\n')
                ++p;
        } else if (b != u'\n') {
            continue;
        }
        ++line;
        lineStart = p + 1;
    }
    if (p == end)
        return ScanAcrossBlocksToken();
    pos_ = src_.BlockOffset() + (p - base);
    currLine_ = line;
    if (lineStart)
        currBegLine_ = src_.BlockOffset() + (lineStart - base);
    lexem_ = QStringView(start, p - start);
    return TokenBlank;
}

int TParser::ScanWordRun()
{
    const TCharClassTable& classes = rules_.classes;
    const char16_t* const base = reinterpret_cast<const char16_t*>(src_.Data());
    const char16_t* const end = base + src_.BlockSize();
    const char16_t* const start = base + (pos_ - src_.BlockOffset());
    const char16_t* p = start + 1;
    while (p < end) {
        const char16_t d = *p;
        // A non-ASCII character continues a word; only an ASCII character without the word-part
        // class ends it.
        if (d < 128 && !(classes[d] & ccWordPart))
            break;
        ++p;
    }
    if (p == end)
        return ScanAcrossBlocksToken();
    pos_ = src_.BlockOffset() + (p - base);
    lexem_ = QStringView(start, p - start);
    return IdentCode();
}

int TParser::ScanNumberRun()
{
    const TCharClassTable& classes = rules_.classes;
    const auto isDigit = [&classes](char16_t d) { return d < 128 && (classes[d] & ccDigit); };
    const char16_t* const base = reinterpret_cast<const char16_t*>(src_.Data());
    const char16_t* const end = base + src_.BlockSize();
    const char16_t* const start = base + (pos_ - src_.BlockOffset());
    const char16_t* p = start + 1;
    while (p < end && isDigit(*p))
        ++p;
    // Both the separator and the digit after it must be visible. With "12." ending the block, the
    // next block decides whether "12.5" is one number.
    if (end - p < 2) // the separator and its digit must both be seen
        return ScanAcrossBlocksToken();
    if (*p == rules_.decSeparator.unicode() && isDigit(p[1])) {
        p += 2;
        while (p < end && isDigit(*p))
            ++p;
        if (p == end)
            return ScanAcrossBlocksToken();
    }
    pos_ = src_.BlockOffset() + (p - base);
    lexem_ = QStringView(start, p - start);
    return TokenNumber;
}

int TParser::ScanQuotedRun()
{
    const char16_t* const base = reinterpret_cast<const char16_t*>(src_.Data());
    const char16_t* const end = base + src_.BlockSize();
    const char16_t* const start = base + (pos_ - src_.BlockOffset());
    const char16_t quote = *start;
    const char16_t* p = start + 1;
    if (!TracksQuotedLines()) {
        // Without line tracking, the first matching quote closes the run.
        p = std::find(p, end, quote);
        if (p == end)
            return ScanAcrossBlocksToken();
        ++p;
    } else {
        qint64 line = currLine_;
        const char16_t* lineStart = nullptr;
        for (;;) {
            p = findQuoteOrBreak(p, end, quote);
            if (p == end)
                return ScanAcrossBlocksToken();
            const char16_t d = *p++;
            if (d == quote)
                break;
            if (d == u'\r') {
                if (p == end)
                    return ScanAcrossBlocksToken();
                if (*p == u'\n')
                    ++p;
            }
            // Each break counts once; lineStart marks where the new line begins, and currBegLine_
            // is set only if a break was seen.
            ++line;
            lineStart = p;
        }
        currLine_ = line;
        if (lineStart)
            currBegLine_ = src_.BlockOffset() + (lineStart - base);
    }
    pos_ = src_.BlockOffset() + (p - base);
    const std::uint8_t cls = rules_.classes[quote];
    // Name quotes, or quotedString_, keep the quotes in the lexeme; otherwise only the content is
    // kept, so 'abc' yields abc (length p - start - 2).
    if ((cls & ccNameQuote) || quotedString_)
        lexem_ = QStringView(start, p - start);
    else
        lexem_ = QStringView(start + 1, p - start - 2);
    return (cls & ccLiteralQuote) ? TokenString : TokenIdent;
}

// A "q" or "Q": a word, unless a single quote follows, which opens a q-literal.
int TParser::ScanAltQuotedOrWord()
{
    const char16_t* const base = reinterpret_cast<const char16_t*>(src_.Data());
    const char16_t* const end = base + src_.BlockSize();
    const char16_t* const start = base + (pos_ - src_.BlockOffset());
    // "q" followed by something other than an apostrophe is scanned as a word in the block. Both
    // "q'" and a q at the block's end go to the general path.
    if (end - start >= 2 && start[1] != u'\'')
        return ScanWordRun();
    // q-literals are rare: the general path reads them, and whatever stands
    // at the block's end.
    return ScanAcrossBlocksToken();
}

int TParser::ScanAcrossBlocksToken()
{
    lexem_ = {};
    const int code = ScanAcrossBlocks();
    // Words read on the general path get their keyword lookup here, as ScanWordRun does for its
    // own.
    return code == TokenIdent ? IdentCode() : code;
}

int TParser::ScanAltQuoted()
{
    const qint64 start = pos_;
    const bool tracked = TracksQuotedLines();
    pos_ += 2; // "q" and the quote
    // The closing character is derived from the opening delimiter; the literal ends at that
    // character followed by an apostrophe, so q'[ab]' has content ab.
    const QChar close = altQuoteClosing(CharAt(pos_));
    // With line tracking, every step goes through StepCounting, so breaks inside the literal
    // advance the line counters.
    tracked ? StepCounting() : void(++pos_); // the opening delimiter
    const qint64 contentStart = pos_;
    qint64 contentEnd = -1;
    while (!PastEnd(pos_)) {
        if (CharAt(pos_) == close && !PastEnd(pos_ + 1) && CharAt(pos_ + 1) == u'\'') {
            contentEnd = pos_;
            tracked ? StepCounting() : void(++pos_); // the closing delimiter, and the quote
            ++pos_;
            break;
        }
        tracked ? StepCounting() : void(++pos_);
    }
    // Unclosed, it runs to the end of the text, as other literals do.
    if (quotedString_)
        SetLexemFromWindow(start, pos_);
    else
        SetLexemFromWindow(contentStart, contentEnd < 0 ? pos_ : contentEnd);
    return TokenString;
}

int TParser::ScanAcrossBlocks()
{
    // Blanks and comments may alternate any number of times before a token;
    // each run is a token of its own unless omitted.
    const auto lineBlank = [this](QChar b) { return (rules_.ClassOf(b) & ccBlank) && b != u'\r' && b != u'\n'; };
    QChar c;
    for (;;) {
        if (PastEnd(pos_))
            return TokenEnd;
        const qint64 start = pos_;
        c = CharAt(pos_);
        if (rules_.ClassOf(c) & ccBlank) {
            // The loop alternates same-line blanks with line breaks, so blanks spanning several
            // lines form one token.
            do
                SkipWhile(lineBlank);
            while (SkipLineBreak());
            if (!omitBlank_) {
                SetLexemFromWindow(start, pos_);
                return TokenBlank;
            }
            continue;
        }
        bool comment = false;
        if (!omitInlineComment_ && c == rules_.lineComment1 && StartsLineComment(pos_)) {
            pos_ += 2;
            SkipWhile([](QChar b) { return b != u'\r' && b != u'\n'; });
            comment = true;
        } else if (c == rules_.commentBegin0 && !rules_.commentBegin.isEmpty()) {
            const QString& opener = rules_.commentBegin;
            const QString& closer = rules_.commentEnd;
            bool opens = true;
            for (qsizetype k = 1; k < opener.size() && opens; ++k)
                opens = !PastEnd(pos_ + k) && CharAt(pos_ + k) == opener.at(k);
            if (opens) {
                // The closer is searched from the opener's first character, so
                // "/*/" is already a whole comment.
                comment = true;
                // The closer search starts at the opener's own first character, so an opener and
                // closer may overlap.
                while (!PastEnd(pos_)) {
                    bool closes = !closer.isEmpty();
                    for (qsizetype k = 0; k < closer.size() && closes; ++k)
                        closes = !PastEnd(pos_ + k) && CharAt(pos_ + k) == closer.at(k);
                    if (closes) {
                        pos_ += closer.size();
                        break;
                    }
                    // Line breaks inside a block comment are counted as they are passed.
                    if (!SkipLineBreak())
                        ++pos_;
                }
            }
        }
        if (!comment)
            break;
        if (!omitComment_) {
            SetLexemFromWindow(start, pos_);
            return TokenComment;
        }
    }

    const qint64 start = pos_;
    const std::uint8_t cls = rules_.ClassOf(c);
    // pos_ + 2 must exist for the q, the apostrophe and the opening delimiter.
    if ((cls & ccAltQuote) && !PastEnd(pos_ + 2) && CharAt(pos_ + 1) == u'\'')
        return ScanAltQuoted();
    if (cls & ccWord) {
        ++pos_;
        SkipWhile([this](QChar d) { return (rules_.ClassOf(d) & ccWordPart) != 0; });
        SetLexemFromWindow(start, pos_);
        return TokenIdent;
    }
    if (cls & ccDigit) {
        const auto digit = [this](QChar d) { return (rules_.ClassOf(d) & ccDigit) != 0; };
        ++pos_;
        SkipWhile(digit);
        // A separator counts only with a digit after it, so "12." scans as 12 followed by a
        // symbol.
        if (!PastEnd(pos_ + 1) && CharAt(pos_) == rules_.decSeparator && digit(CharAt(pos_ + 1))) {
            pos_ += 2;
            SkipWhile(digit);
        }
        SetLexemFromWindow(start, pos_);
        return TokenNumber;
    }
    if (!(cls & ccPunctuation))
        RaiseUnknownSymbol(c);
    if (cls & (ccLiteralQuote | ccNameQuote)) {
        ++pos_;
        SkipQuoted(c);
        if ((cls & ccNameQuote) || quotedString_) {
            SetLexemFromWindow(start, pos_);
        } else {
            // pos_ - 1 > start keeps the opening quote from being taken as its own closer when the
            // literal is unclosed at the end.
            const bool closed = pos_ - 1 > start && CharAt(pos_ - 1) == c;
            SetLexemFromWindow(start + 1, closed ? pos_ - 1 : pos_);
        }
        return (cls & ccLiteralQuote) ? TokenString : TokenIdent;
    }

    // Symbol: the longest text of the symbol table that matches here.
    const TLexemList& symbols = *rules_.symbols;
    const int maxLength = symbols.maxLength();
    QChar candidate[16];
    int length = 0;
    int bestCode = 0;
    const QString* bestText = nullptr;
    qint64 bestEnd = start + 1;
    qint64 i = start;
    // The candidate grows while punctuation follows, and the last table match is remembered. For
    // "<=", "<" matches at length 1 and "<=" at length 2, so "<=" wins. At most 16 characters are
    // tried.
    while (length < maxLength && length < 16) {
        candidate[length++] = CharAt(i++);
        const QString* text = nullptr;
        if (const int code = symbols.find(candidate, length, &text)) {
            bestCode = code;
            bestText = text;
            bestEnd = i;
        }
        if (PastEnd(i) || !(rules_.ClassOf(CharAt(i)) & ccPunctuation))
            break;
    }
    pos_ = bestEnd;
    if (bestCode) {
        lexem_ = *bestText;
        return bestCode;
    }
    // With no table match, one character is consumed and returned as a plain symbol.
    SetLexemFromWindow(start, pos_);
    return TokenSymbol;
}

int TParser::GetNext(QString& lexem)
{
    const int code = GetNextToken();
    lexem = Lexem();
    return code;
}

void TParser::Back()
{
    // Only the state saved when the last scan began is restored, so a single token can be stepped
    // back.
    pos_ = oldPos_;
    currLine_ = prevLine_;
    currBegLine_ = prevBegLine_;
}

int TParser::ToLexem(int code, bool skipSubQueries)
{
    // Parentheses are counted only when skipping subqueries. A close parenthesis with no matching
    // open makes depth negative, after which the code no longer matches.
    int depth = 0;
    for (;;) {
        const int t = GetNextToken();
        if (t == TokenEnd)
            return t;
        if (t == code && (!skipSubQueries || depth == 0))
            return t;
        if (skipSubQueries) {
            if (t == symOpenParen)
                ++depth;
            else if (t == symCloseParen)
                --depth;
        }
    }
}

int TParser::ToLexem(const std::vector<int>& codes, bool isNestedQuery)
{
    int depth = 0;
    for (;;) {
        const int t = GetNextToken();
        if (t == TokenEnd)
            return t;
        if (depth == 0 && std::find(codes.begin(), codes.end(), t) != codes.end())
            return t;
        if (t == symOpenParen) {
            ++depth;
        } else if (t == symCloseParen) {
            // In a nested query, a close parenthesis that closes the enclosing one ends the
            // search, so "a) ORDER" returns at ")".
            if (--depth < 0 && isNestedQuery)
                return symCloseParen;
        }
    }
}

// Returns the first symbol text with the code in sorted order, or empty.
QString TParser::GetSymbolByCode(int code) const { return rules_.symbols->textOfCode(code); }

} // namespace recodex
