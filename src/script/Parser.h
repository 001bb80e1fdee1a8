// The SQL lexer: cuts SQL text into tokens (code, lexeme, position), reading
// either a string in memory or a byte stream decoded block by block so that a
// script of any size is scanned with bounded memory.
//
// TParser holds the machinery and a neutral vocabulary; TSQLParser adds the SQL
// character classes, comment forms, keywords and clause list. The lexer knows
// nothing of statements: terminators and statement kinds are its callers'
// business (DataScriptProcessor.h and the Firebird dialect).
//
// Character classes, symbols, keywords and clause lists are data tables built
// once per process and shared read-only by every lexer instance, so lexers may
// be created on any thread; one lexer instance is used by one thread at a time.
#pragma once

#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;

namespace recodex {

// Token classes (below 0) and the end of text; codes above 0 come from tables.
inline constexpr int TokenEnd = 0;
inline constexpr int TokenSymbol = -102;
inline constexpr int TokenIdent = -103;
inline constexpr int TokenNumber = -105;
inline constexpr int TokenString = -106;
inline constexpr int TokenBlank = -107;
inline constexpr int TokenComment = -108;

// Codes of the SQL symbol table and keywords that callers compare against.
inline constexpr int CodeOpenParen = 8;
inline constexpr int CodeCloseParen = 9;
inline constexpr int CodeSlash = 15;

// A table of (text, code) pairs, sorted case-insensitively, with an index per
// text length. Lookups compare an ASCII-upper-cased candidate by character code,
// so a keyword matches in any mix of ASCII case and never with other letters.
class TLexemList {
public:
    TLexemList(std::initializer_list<std::pair<const char*, int>> entries);
    TLexemList(const TLexemList& base, std::initializer_list<std::pair<const char*, int>> more);

    // Code of the entry equal to text[0..length), 0 when none; *found receives
    // the table's own text on a hit.
    int find(const QChar* text, qsizetype length, const QString** found = nullptr) const
    {
        if (length <= 0 || length > maxLength_)
            return 0;
        if (length == 1)
            return findSingle(text[0].unicode(), found);
        return length < qsizetype(groupStart_.size()) ? findGrouped(text, length, found)
                                                       : findLong(text, length, found);
    }
    int maxLength() const noexcept { return maxLength_; }
    // Text of the first entry (in sorted order) with the code, or empty.
    QString textOfCode(int code) const;
    qsizetype count() const noexcept { return entries_.size(); }

private:
    void build();
    static char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
    int findSingle(char16_t c, const QString** found) const
    {
        c = upper(c);
        const int at = c < 128 ? singleChar_[c] : 0;
        if (!at)
            return 0;
        if (found)
            *found = &entries_[size_t(at - 1)].text;
        return entries_[size_t(at - 1)].code;
    }
    int findGrouped(const QChar* text, qsizetype length, const QString** found) const;
    int findLong(const QChar* text, qsizetype length, const QString** found) const;

    struct Entry {
        QString text;
        int code;
    };
    std::vector<Entry> entries_;
    std::vector<std::vector<int>> byLength_; // entry positions per text length
    // Per length, where the entries of each first character (ASCII) begin in
    // byLength_: a lookup compares only the few entries sharing both.
    std::vector<std::array<std::uint16_t, 129>> firstCharStart_;
    // The same grouping for the usual lengths (up to 16), flattened: the
    // entries of length L and first character c are grouped_[k] for k from
    // groupStart_[L][c] to groupStart_[L][c + 1]. A group holds a handful of
    // entries at most, so a lookup compares them in turn.
    std::vector<int> grouped_;
    std::vector<std::array<std::uint32_t, 129>> groupStart_;
    // One-character ASCII entries, the common case of symbols: entry + 1, or 0.
    std::array<std::uint16_t, 128> singleChar_{};
    int maxLength_ = 0;
};

// An ordered list of keyword codes that open a clause of a query.
using TClauseList = std::vector<int>;

// Character classes of the 128 ASCII codes; everything from U+0080 up is a
// word character in every dialect.
enum CharClassBit : std::uint8_t {
    ccBlank = 1,
    ccWord = 2, // may start an identifier
    ccDigit = 4,
    ccPunctuation = 8,
    ccLiteralQuote = 16,
    ccNameQuote = 32,
};
using TCharClassTable = std::array<std::uint8_t, 128>;

// Encoding of a script stream. Ansi is the system's ANSI code page.
enum class StreamEncoding { Ansi, Utf8, Utf16LE };

class TParser;

// A lexer class as a value: what a script processor names as its LexerClass.
struct TParserClass {
    std::unique_ptr<TParser> (*createText)(const QString& text);
    std::unique_ptr<TParser> (*createStream)(QIODevice* stream, qint64 size, StreamEncoding encoding);

    template <class P>
    static const TParserClass& of()
    {
        static const TParserClass cls{
            [](const QString& text) -> std::unique_ptr<TParser> { return std::make_unique<P>(text); },
            [](QIODevice* stream, qint64 size, StreamEncoding encoding) -> std::unique_ptr<TParser> {
                return std::make_unique<P>(stream, size, encoding);
            }};
        return cls;
    }
};

class TParser {
public:
    // Text mode: the window is the whole text.
    explicit TParser(const QString& text);
    // Stream mode over size bytes from the stream's current position (-1: to
    // its end). The stream is not owned and must outlive the lexer.
    TParser(QIODevice* stream, qint64 size = -1, StreamEncoding encoding = StreamEncoding::Ansi);
    TParser(const TParser&) = delete;
    TParser& operator=(const TParser&) = delete;
    virtual ~TParser();

    // Text mode only: replaces the text and rewinds.
    void SetText(const QString& text);
    // Back to the first character; in stream mode the stream is read again
    // from where it stood when the lexer was created.
    virtual void ToBegin();

    int GetNextToken()
    {
        // Inline for one-character tokens inside the current block, about
        // half of a data script's: a symbol, or a blank the next character
        // ends. ScanToken takes the rest.
        const qint64 k = pos_ - blockOffset_;
        if (k >= 0 && k + 1 < blockSize_ && storedLength_ == 0) {
            const char16_t c = blockData_[k].unicode();
            if (c < 128) {
                int code = 0;
                if (firstAction_[c] == faSymbol) {
                    code = symbolCode_[c];
                } else if (c == u' ' && !omitBlank_) {
                    const char16_t next = blockData_[k + 1].unicode();
                    if (next >= 128 || firstAction_[next] != faBlank)
                        code = TokenBlank;
                }
                if (code) {
                    BeginScan();
                    pos_ += 1;
                    lexem_ = QStringView(blockData_ + k, 1);
                    token_ = code;
                    return code;
                }
            }
        }
        const int code = ScanToken();
        token_ = code;
        return code;
    }
    virtual int GetNext(QString& lexem);
    // Undoes the last scan (one step): Pos, the current line and its start go
    // back to where that scan began. Token and Lexem are not restored.
    void Back();
    int ToLexem(int code, bool skipSubQueries = false);
    int ToLexem(const std::vector<int>& codes, bool isNestedQuery = false);

    static bool IsSymbolCode(int code) { return code >= 1 && code <= 28; }
    QString GetSymbolByCode(int code) const;

    // Character tests of the dialect's table (the scanner reads the same table).
    bool IsPunctuationChar(QChar c) const { return classOf(c) & ccPunctuation; }
    bool IsWordChar(QChar c) const { return classOf(c) & ccWord; }
    bool IsDigitChar(QChar c) const { return classOf(c) & ccDigit; }
    bool IsLiteralQuote(QChar c) const { return classOf(c) & ccLiteralQuote; }
    bool IsNameQuote(QChar c) const { return classOf(c) & ccNameQuote; }

    // 0-based absolute offsets, lines and columns.
    qint64 CurrPos() const { return offset_ + pos_ - 1; }
    qint64 PrevPos() const { return offset_ + oldPos_ - 1; }
    qint64 PrevPrevPos() const { return oldOldPos_ - 1; }
    qint64 CurrLine() const { return currLine_; }
    qint64 PrevLine() const { return prevLine_; }
    qint64 CurrCol() const { return pos_ - currBegLine_; }
    qint64 PrevCol() const { return oldPos_ - prevBegLine_; }

    int Token() const { return token_; }
    // The lexeme of the last token; LexemView is valid until the next scan.
    QString Lexem() const;
    QStringView LexemView() const { return lexem_; }

    StreamEncoding Encoding() const { return encoding_; }
    qint64 StartStreamPosition() const { return startStreamPosition_; }
    bool IsStreamMode() const { return stream_ != nullptr; }
    // Characters of the source: exact in text mode and once a stream is read to
    // its end, before that an estimate from the bytes not yet decoded.
    qint64 StreamLength() const { return streamLength_; }

    bool OmitBlank() const { return omitBlank_; }
    void SetOmitBlank(bool v) { omitBlank_ = v; }
    bool OmitComment() const { return omitComment_; }
    void SetOmitComment(bool v) { omitComment_ = v; }
    bool OmitInlineComment() const { return omitInlineComment_; }
    void SetOmitInlineComment(bool v) { omitInlineComment_ = v; }
    bool OmitKeywords() const { return omitKeywords_; }
    void SetOmitKeywords(bool v) { omitKeywords_ = v; }
    bool Uppered() const { return uppered_; }
    void SetUppered(bool v) { uppered_ = v; }
    bool QuotedString() const { return quotedString_; }
    void SetQuotedString(bool v) { quotedString_ = v; }
    bool AdvancedStringParsing() const { return advancedStringParsing_; }
    void SetAdvancedStringParsing(bool v) { advancedStringParsing_ = v; }
    QChar DecSeparator() const { return decSeparator_; }
    void SetDecSeparator(QChar c)
    {
        decSeparator_ = c;
        UpdateRunActions();
    }
    const QString& CommentBegin() const { return commentBegin_; }
    void SetCommentBegin(const QString& s)
    {
        commentBegin_ = s;
        commentBegin0_ = s.isEmpty() ? QChar(0xFFFF) : s.at(0); // U+FFFF: no comment opens
        UpdateFirstActions();
    }
    const QString& CommentEnd() const { return commentEnd_; }
    void SetCommentEnd(const QString& s) { commentEnd_ = s; }
    const TLexemList* SymbolLexems() const { return symbolLexems_; }
    void SetSymbolLexems(const TLexemList* t)
    {
        symbolLexems_ = t;
        UpdateFirstActions();
    }
    const TLexemList* KeywordLexems() const { return keywordLexems_; }
    void SetKeywordLexems(const TLexemList* t) { keywordLexems_ = t; }

    // Keeps the source from the absolute offset on (-1: no such need), so that
    // TextBetween can cut a run of tokens in one piece; the splitter pins the
    // start of the statement it collects.
    void KeepFrom(qint64 absPos) { keepFrom_ = absPos; }
    // The source text between two absolute offsets still held.
    QString TextBetween(qint64 absStart, qint64 absEnd) const;
    void AppendBetween(QString& out, qint64 absStart, qint64 absEnd) const;

    // Passing over plain tokens. The splitter sees only the tokens that can
    // end or change a statement; the rest are passed over in one scan of the
    // current block that only tells quoted runs and line breaks apart.
    // SetRunStops names the characters such a run stops before (the
    // delimiter's, "/"); it also stops before a comment, an unknown or control
    // character and at the block's end, always where a token begins. It
    // returns false, and runs are off, when a stop character could stand
    // inside a token (a word or digit character, the decimal separator) or
    // the symbol table has longer texts.
    bool SetRunStops(QStringView stops);
    struct TRun {
        // It held a token other than a blank.
        bool significant = false;
        // A blank after its last significant token (anywhere, when none)
        // crossed a line.
        bool lineBreak = false;
    };
    // Moves over the run of plain tokens from Pos, as GetNextToken would, with
    // the positions and lines where the last of them ends; false, nothing
    // moved, when none lies ahead. Back then returns to where the run began;
    // Token is left as it was and Lexem is the run's text.
    bool SkipRun(TRun& run);

    // Test seam: bytes per stream block (65,536 in normal use). Set it before
    // the first token is read.
    void SetBlockBytesForTesting(int bytes);
    static constexpr int kBlockBytes = 65536;

protected:
    // Installs this class's vocabulary. Each constructor calls its own class's
    // version, so the most derived class's tables are the ones in force.
    void InitVocabulary();
    // True when a line comment starts at window position i.
    virtual bool StartsLineComment(qint64 i);

    void SetCharClasses(const TCharClassTable* table)
    {
        classes_ = table;
        UpdateFirstActions();
    }
    void SetLineCommentOpener(QChar first, QChar second)
    {
        lineComment1_ = first;
        lineComment2_ = second;
        UpdateFirstActions();
    }
    // The character at window position i (1-based), U+0000 past the end.
    QChar CharAt(qint64 i)
    {
        const quint64 k = static_cast<quint64>(i - blockOffset_);
        if (k < static_cast<quint64>(blockSize_))
            return blockData_[k];
        return CharAtSlow(i);
    }
    bool PastEnd(qint64 i)
    {
        const quint64 k = static_cast<quint64>(i - blockOffset_);
        if (k < static_cast<quint64>(blockSize_))
            return false;
        return PastEndSlow(i);
    }

private:
    std::uint8_t classOf(QChar c) const
    {
        const char16_t u = c.unicode();
        return u < 128 ? (*classes_)[u] : std::uint8_t(ccWord);
    }
    // What scanning a token does first: the previous scan's start and lines
    // become the ones before it.
    void BeginScan()
    {
        oldOldPos_ = oldPos_ + offset_;
        oldPos_ = pos_;
        prevLine_ = currLine_;
        prevBegLine_ = currBegLine_;
    }
    // Scans a token: the common kinds inside the current block through the
    // Scan*Run helpers, the rest in ScanOther.
    int ScanToken();
    int ScanOther();
    int ScanBlankRun();
    int ScanWordRun();
    int ScanNumberRun();
    int ScanQuotedRun();
    int ScanAcrossBlocksToken();
    int ScanAcrossBlocks();
    // The code of the identifier in lexem_: a keyword's, or TokenIdent.
    int IdentCode();
    // What the first character of a token starts, for ScanToken: the
    // character class table and the comment openers in one lookup.
    // faSymbol: a token of its own, code in symbolCode_; faLongSymbol: the
    // symbol table has longer texts, so the longest match is looked for.
    enum FirstAction : std::uint8_t {
        faSymbol,
        faLongSymbol,
        faBlank,
        faWord,
        faDigit,
        faQuote,
        faComment,
        faUnknown
    };
    void UpdateFirstActions();
    // Moves Pos over a quoted run that began with quote at Pos-1; stops after
    // the closing quote or at the end.
    void SkipQuoted(QChar quote);
    void SkipQuotedTracked(QChar quote);
    // Counts a line break at Pos (CR, LF or CR LF) and moves past it; false
    // when the character there is no line break.
    bool SkipLineBreak();
    // Moves Pos over the characters for which keep holds, a block at a time.
    template <class Keep>
    void SkipWhile(Keep keep);
    void SetLexemFromWindow(qint64 start, qint64 end);
    void AppendWindow(QString& out, qint64 start, qint64 end) const;
    [[noreturn]] void RaiseUnknownSymbol(QChar c);

    QChar CharAtSlow(qint64 i);
    bool PastEndSlow(qint64 i);
    bool LoadNextBlock();
    void DropConsumedBlocks();
    void SetCurrentBlock(QString block);
    void ResetStream();

    // options
    bool omitBlank_ = true;
    bool omitComment_ = false;
    bool omitInlineComment_ = false;
    bool uppered_ = true;
    bool quotedString_ = false;
    bool advancedStringParsing_ = false;
    bool omitKeywords_ = false;
    QChar decSeparator_ = u'.';
    QString commentBegin_;
    QChar commentBegin0_ = QChar(0xFFFF);
    QString commentEnd_;
    QChar lineComment1_ = u'/';
    QChar lineComment2_ = u'/';
    const TCharClassTable* classes_ = nullptr;
    std::array<std::uint8_t, 128> firstAction_{};
    std::array<int, 128> symbolCode_{};
    std::uint8_t nonAsciiAction_ = faWord;
    // What SkipRun does at each ASCII character; runsEnabled_ is false while
    // SetRunStops has not been called or refused its characters.
    enum RunAction : std::uint8_t { raPlain, raSymbol, raBreak, raQuote, raStop };
    std::array<std::uint8_t, 128> runAction_{};
    QString runStops_;
    bool runStopsSet_ = false;
    bool runsEnabled_ = false;
    void UpdateRunActions();
    const TLexemList* symbolLexems_ = nullptr;
    const TLexemList* keywordLexems_ = nullptr;

    // scan state; window positions are 1-based
    qint64 oldPos_ = 1;
    qint64 oldOldPos_ = 1;
    qint64 currLine_ = 0;
    qint64 prevLine_ = 0;
    qint64 currBegLine_ = 1;
    qint64 prevBegLine_ = 1;
    qint64 pos_ = 1;
    qint64 offset_ = 0;
    qint64 keepFrom_ = -1;
    int token_ = TokenBlank;
    QStringView lexem_;
    QString lexemBuffer_; // lexemes that are not a slice of the current block

    // source
    QString text_; // text mode: the whole text; stream mode: the current block
    const QChar* blockData_ = nullptr;
    qint64 blockOffset_ = 1;
    qint64 blockSize_ = 0;
    std::deque<QString> storedBlocks_; // stream mode: earlier blocks still needed
    qint64 storedLength_ = 0;
    QIODevice* stream_ = nullptr;
    StreamEncoding encoding_ = StreamEncoding::Ansi;
    qint64 startStreamPosition_ = 0;
    qint64 streamSize_ = 0;
    qint64 bytesLeft_ = 0;
    qint64 decodedChars_ = 0;
    qint64 streamLength_ = 0;
    bool exhausted_ = true;
    int blockBytes_ = kBlockBytes;
    QByteArray tmpBuffer_;
    std::unique_ptr<QStringDecoder> decoder_;
};

// SQL: "#" and "$" start words, only the single quote opens a literal, the
// double quote opens a quoted name, "--" opens a line comment, "." separates
// decimals; the SQL symbol and keyword tables and clause list.
class TSQLParser : public TParser {
public:
    explicit TSQLParser(const QString& text);
    TSQLParser(QIODevice* stream, qint64 size = -1, StreamEncoding encoding = StreamEncoding::Ansi);

    bool IsClauseLexem(int code) const;
    // -2 when either code is no clause; 1 when code2 stands before code1 in
    // the clause list, -1 when after, 0 when equal.
    int CompareClauseLexems(int code1, int code2) const;
    virtual bool IsMacroAllowed(int code) const { return code != TokenString; }
    virtual bool IsSelectModifier(int code) const { return code == 100 || code == 110; }
    virtual bool IsNumericMacroNameAllowed() const { return false; }
    virtual bool IsFunctionOrConst(const QString& upperedName) const { return upperedName == u"NULL"; }
    virtual bool IsQuasiColumn(const QString&) const { return false; }

    const TClauseList* Clauses() const { return clauses_; }

protected:
    void InitVocabulary();
    void SetClauses(const TClauseList* clauses) { clauses_ = clauses; }

private:
    const TClauseList* clauses_ = nullptr;
};

// The shared tables, for dialects that build on them.
const TLexemList& neutralSymbolLexems();
const TLexemList& neutralKeywordLexems();
const TLexemList& sqlSymbolLexems();
const TLexemList& sqlKeywordLexems();
const TClauseList& sqlClauses();

} // namespace recodex
