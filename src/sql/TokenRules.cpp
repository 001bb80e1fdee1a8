// The three vocabularies' token rules; see TokenRules.h.
#include "sql/TokenRules.h"

namespace recodex {

namespace {

// Tab, LF, CR and space are blank. ASCII letters and "_" start and continue words. Digits continue
// words but start numbers. Every other printable ASCII character and DEL is punctuation, and both
// quote characters open literals.
TCharClassTable neutralClasses()
{
    TCharClassTable t{};
    for (char16_t c : {u'\t', u'\n', u'\r', u' '})
        t[c] |= ccBlank;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        t[c] |= ccWord | ccWordPart;
    for (char16_t c = u'a'; c <= u'z'; ++c)
        t[c] |= ccWord | ccWordPart;
    t[u'_'] |= ccWord | ccWordPart;
    for (char16_t c = u'0'; c <= u'9'; ++c)
        t[c] |= ccDigit | ccWordPart;
    // "$" continues an identifier in every vocabulary, though it starts one
    // only in SQL.
    t[u'$'] |= ccWordPart;
    auto punct = [&t](char16_t from, char16_t to) {
        for (char16_t c = from; c <= to; ++c)
            t[c] |= ccPunctuation;
    };
    punct(0x21, 0x2F);
    punct(0x3A, 0x40);
    punct(0x5B, 0x5E);
    punct(0x60, 0x60);
    punct(0x7B, 0x7F);
    t[u'"'] |= ccLiteralQuote;
    t[u'\''] |= ccLiteralQuote;
    return t;
}

// SQL: "#" and "$" start words, the double quote opens a quoted name.
TCharClassTable sqlClasses()
{
    TCharClassTable t = neutralClasses();
    t[u'#'] |= ccWord | ccWordPart;
    t[u'$'] |= ccWord;
    // The double quote keeps its punctuation bit and trades the literal bit for the name bit. The
    // cast is needed because the bit expression is computed as int.
    t[u'"'] = std::uint8_t((t[u'"'] & ~ccLiteralQuote) | ccNameQuote);
    return t;
}

// Only the addresses of the symbol and keyword tables are kept, so those tables must outlive the
// rules. Both line-comment characters get the same value, so a line comment opens with that
// character twice.
TTokenRules makeRules(const TCharClassTable& classes, const TLexemList& symbols, const TLexemList& keywords,
                      QChar lineComment)
{
    TTokenRules r;
    r.classes = classes;
    r.symbols = &symbols;
    r.keywords = &keywords;
    r.commentBegin = QStringLiteral("/*");
    r.commentEnd = QStringLiteral("*/");
    r.lineComment1 = r.lineComment2 = lineComment;
    r.decSeparator = u'.';
    r.Derive();
    return r;
}

} // namespace

void TTokenRules::Derive()
{
    // U+FFFF stands for "no block comment". No code in the ASCII loop below equals it.
    commentBegin0 = commentBegin.isEmpty() ? QChar(0xFFFF) : commentBegin.at(0);
    longSymbols = symbols && symbols->maxLength() > 1;
    for (char16_t c = 0; c < 128; ++c) {
        const std::uint8_t cls = classes[c];
        // The order of the tests decides ties. In SQL, "-" is punctuation but equals lineComment1,
        // so it gets faComment. "$" has ccWord there, so it gets faWord. A control character with
        // no class bits gets faUnknown.
        std::uint8_t action = longSymbols ? faLongSymbol : faSymbol;
        if (cls & ccBlank)
            action = faBlank;
        else if (c == lineComment1.unicode() || c == commentBegin0.unicode())
            action = faComment;
        else if (cls & ccAltQuote)
            action = faAltQuote;
        else if (cls & ccWord)
            action = faWord;
        else if (cls & ccDigit)
            action = faDigit;
        else if (!(cls & ccPunctuation))
            action = faUnknown;
        else if (cls & (ccLiteralQuote | ccNameQuote))
            action = faQuote;
        firstAction[c] = action;
        // Comment openers are symbols too when no comment follows.
        int code = 0;
        // With long symbols, the code stays 0 here and becomes TokenSymbol, because the longest
        // match is looked up while scanning. Otherwise a lone "/" or "-" keeps its symbol code in
        // case no comment follows.
        if (symbols && !longSymbols)
            code = symbols->find(reinterpret_cast<const QChar*>(&c), 1);
        symbolCode[c] = code ? code : TokenSymbol;
    }
    // Characters from U+0080 up are word characters, unless one opens a comment.
    const bool opener = lineComment1.unicode() >= 128 || (commentBegin0.unicode() >= 128 && !commentBegin.isEmpty());
    nonAsciiAction = opener ? faComment : faWord;
}

const TTokenRules& neutralTokenRules()
{
    // This is built on the first call and shared after that. Function-local static initialisation
    // runs once.
    static const TTokenRules rules = makeRules(neutralClasses(), neutralSymbolLexems(), neutralKeywordLexems(), u'/');
    return rules;
}

const TTokenRules& sqlTokenRules()
{
    static const TTokenRules rules = makeRules(sqlClasses(), sqlSymbolLexems(), sqlKeywordLexems(), u'-');
    return rules;
}

// Firebird adds its keywords and the q'x...x' literal.
const TTokenRules& fbTokenRules()
{
    // A lambda is used because the class table must gain the q and Q bits before makeRules derives
    // the actions. The rules keep the SQL symbols but use the Firebird keyword table.
    static const TTokenRules rules = [] {
        TCharClassTable classes = sqlClasses();
        classes[u'q'] |= ccAltQuote;
        classes[u'Q'] |= ccAltQuote;
        return makeRules(classes, sqlSymbolLexems(), fbKeywordLexems(), u'-');
    }();
    return rules;
}

// For example, q'[abc]' closes at "]", and q'!abc!' closes at the same "!".
QChar altQuoteClosing(QChar open)
{
    switch (open.unicode()) {
    case u'(': return u')';
    case u'[': return u']';
    case u'{': return u'}';
    case u'<': return u'>';
    default: return open;
    }
}

} // namespace recodex
