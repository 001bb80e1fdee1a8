// The SQL lexer's scanner: cuts SQL text into tokens (code, lexeme, position)
// by the token rules of its vocabulary (TokenRules.h), reading from its source
// buffer (SourceBuffer.h), a text in memory or a stream decoded block by block.
//
// TParser holds the machinery and the neutral vocabulary; TSQLParser and
// TFbParser (SqlParser.h) install theirs. The lexer knows nothing
// of statements: terminators and statement kinds are its callers' business
// (the splitter and the dialect).
//
// Tables and rules are built once per process and shared read-only, so lexers
// may be created on any thread; one lexer instance is used by one thread at a
// time.
#pragma once

#include "sql/Lexicon.h"
#include "sql/SourceBuffer.h"
#include "sql/TokenCodes.h"
#include "sql/TokenRules.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

namespace recodex {

class TParser;

// A lexer class as a value: what a script processor names as its LexerClass.
struct TParserClass {
    std::unique_ptr<TParser> (*createText)(const QString& text);
    std::unique_ptr<TParser> (*createStream)(QIODevice* stream, qint64 size, StreamEncoding encoding);

    template <class P>
    static const TParserClass& of()
    {
        static const TParserClass cls{[](const QString& text) -> std::unique_ptr<TParser> {
                                          return std::make_unique<P>(text);
                                      },
                                      [](QIODevice* stream, qint64 size,
                                         StreamEncoding encoding) -> std::unique_ptr<TParser> {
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
        const qint64 k = pos_ - src_.BlockOffset();
        if (k >= 0 && k + 1 < src_.BlockSize() && src_.StoredLength() == 0) {
            const QChar* const data = src_.Data();
            const char16_t c = data[k].unicode();
            if (c < 128) {
                int code = 0;
                if (rules_.firstAction[c] == faSymbol) {
                    code = rules_.symbolCode[c];
                } else if (c == u' ' && !omitBlank_) {
                    const char16_t next = data[k + 1].unicode();
                    if (next >= 128 || rules_.firstAction[next] != faBlank)
                        code = TokenBlank;
                }
                if (code) {
                    BeginScan();
                    pos_ += 1;
                    lexem_ = QStringView(data + k, 1);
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

    static bool IsSymbolCode(int code) { return IsSymbolTokenCode(code); }
    QString GetSymbolByCode(int code) const;

    // Character tests of the vocabulary's rules (the scanner reads the same table).
    bool IsPunctuationChar(QChar c) const { return rules_.ClassOf(c) & ccPunctuation; }
    bool IsWordChar(QChar c) const { return rules_.ClassOf(c) & ccWord; }
    bool IsDigitChar(QChar c) const { return rules_.ClassOf(c) & ccDigit; }
    bool IsLiteralQuote(QChar c) const { return rules_.ClassOf(c) & ccLiteralQuote; }
    bool IsNameQuote(QChar c) const { return rules_.ClassOf(c) & ccNameQuote; }

    // 0-based absolute offsets, lines and columns.
    qint64 CurrPos() const { return src_.Offset() + pos_ - 1; }
    qint64 PrevPos() const { return src_.Offset() + oldPos_ - 1; }
    qint64 PrevPrevPos() const { return oldOldPos_ - 1; }
    qint64 CurrLine() const { return currLine_; }
    qint64 PrevLine() const { return prevLine_; }
    qint64 CurrCol() const { return pos_ - currBegLine_; }
    qint64 PrevCol() const { return oldPos_ - prevBegLine_; }

    int Token() const { return token_; }
    // The lexeme of the last token; LexemView is valid until the next scan.
    QString Lexem() const;
    QStringView LexemView() const { return lexem_; }

    StreamEncoding Encoding() const { return src_.Encoding(); }
    qint64 StartStreamPosition() const { return src_.StartStreamPosition(); }
    bool IsStreamMode() const { return src_.IsStream(); }
    // Characters of the source: exact in text mode and once a stream is read to
    // its end, before that an estimate from the bytes not yet decoded.
    qint64 StreamLength() const { return src_.StreamLength(); }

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
    QChar DecSeparator() const { return rules_.decSeparator; }
    void SetDecSeparator(QChar c);
    const QString& CommentBegin() const { return rules_.commentBegin; }
    void SetCommentBegin(const QString& s);
    const QString& CommentEnd() const { return rules_.commentEnd; }
    void SetCommentEnd(const QString& s) { rules_.commentEnd = s; }
    const TLexemList* SymbolLexems() const { return rules_.symbols; }
    void SetSymbolLexems(const TLexemList* t);
    const TLexemList* KeywordLexems() const { return rules_.keywords; }
    void SetKeywordLexems(const TLexemList* t) { rules_.keywords = t; }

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
    // character, a q-literal and at the block's end, always where a token
    // begins. It returns false, and runs are off, when a stop character could
    // stand inside a token (a word or digit character, the decimal separator)
    // or the symbol table has longer texts.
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
    void SetBlockBytesForTesting(int bytes) { src_.SetBlockBytesForTesting(bytes); }
    static constexpr int kBlockBytes = TSourceBuffer::kBlockBytes;

protected:
    // Installs the vocabulary's rules and resets the options. Each
    // constructor calls its own class's version, so the most derived class's
    // rules are the ones in force.
    void InitVocabulary();
    void InstallRules(const TTokenRules& rules);
    // True when a line comment starts at window position i.
    virtual bool StartsLineComment(qint64 i);

    void SetCharClasses(const TCharClassTable& table);
    void SetLineCommentOpener(QChar first, QChar second);
    // The character at window position i (1-based), U+0000 past the end.
    QChar CharAt(qint64 i)
    {
        const quint64 k = static_cast<quint64>(i - src_.BlockOffset());
        if (k < static_cast<quint64>(src_.BlockSize()))
            return src_.Data()[k];
        return src_.CharAtSlow(i);
    }
    bool PastEnd(qint64 i)
    {
        const quint64 k = static_cast<quint64>(i - src_.BlockOffset());
        if (k < static_cast<quint64>(src_.BlockSize()))
            return false;
        return src_.PastEndSlow(i);
    }

private:
    // What scanning a token does first: the previous scan's start and lines
    // become the ones before it.
    void BeginScan()
    {
        oldOldPos_ = oldPos_ + src_.Offset();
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
    int ScanAltQuotedOrWord();
    int ScanAcrossBlocksToken();
    int ScanAcrossBlocks();
    // A q-literal whose "q" stands at Pos (the general path).
    int ScanAltQuoted();
    // The code of the identifier in lexem_: a keyword's, or TokenIdent.
    int IdentCode();
    // Whether quoted runs count their line breaks.
    bool TracksQuotedLines() const { return advancedStringParsing_ || src_.IsStream(); }
    void RulesChanged();
    // Moves Pos over a quoted run that began with quote at Pos-1; stops after
    // the closing quote or at the end.
    void SkipQuoted(QChar quote);
    void SkipQuotedTracked(QChar quote);
    // Counts a line break at Pos (CR, LF or CR LF) and moves past it; false
    // when the character there is no line break.
    bool SkipLineBreak();
    // Moves Pos over one character, counting it when it ends a line.
    void StepCounting();
    // Moves Pos over the characters for which keep holds, a block at a time.
    template <class Keep>
    void SkipWhile(Keep keep);
    void SetLexemFromWindow(qint64 start, qint64 end);
    void DropConsumedBlocks();
    [[noreturn]] void RaiseUnknownSymbol(QChar c);

    // options
    bool omitBlank_ = true;
    bool omitComment_ = false;
    bool omitInlineComment_ = false;
    bool uppered_ = true;
    bool quotedString_ = false;
    bool advancedStringParsing_ = false;
    bool omitKeywords_ = false;
    // The vocabulary's rules, with this lexer's options applied.
    TTokenRules rules_;
    // What SkipRun does at each ASCII character; runsEnabled_ is false while
    // SetRunStops has not been called or refused its characters.
    enum RunAction : std::uint8_t { raPlain, raSymbol, raBreak, raQuote, raStop };
    std::array<std::uint8_t, 128> runAction_{};
    QString runStops_;
    bool runStopsSet_ = false;
    bool runsEnabled_ = false;
    void UpdateRunActions();

    // scan state; window positions are 1-based
    qint64 oldPos_ = 1;
    qint64 oldOldPos_ = 1;
    qint64 currLine_ = 0;
    qint64 prevLine_ = 0;
    qint64 currBegLine_ = 1;
    qint64 prevBegLine_ = 1;
    qint64 pos_ = 1;
    qint64 keepFrom_ = -1;
    int token_ = TokenBlank;
    QStringView lexem_;
    QString lexemBuffer_; // lexemes that are not a slice of the current block

    TSourceBuffer src_;
};

} // namespace recodex
