// Runs of same-shape INSERT statements; see FbInsertRun.h.
#include "script/firebird/FbInsertRun.h"

#include "common/Error.h"
#include "db/FbCharsets.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "sql/SqlParser.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace recodex {

namespace {

// The longest value a text parameter carries.
constexpr qsizetype kMaxTextParameter = std::numeric_limits<short>::max();

// Identifiers count as words, and so does any other positive code that is not a symbol. This lets
// keywords with codes of their own match as well as plain identifiers.
bool isWordCode(int code) { return code == TokenIdent || (code > 0 && !IsSymbolTokenCode(code)); }

bool isWord(int code, QStringView lexem, QStringView word)
{
    // Words are compared without case, because the lexer is set to leave case as written: "insert"
    // and "INSERT" both match.
    return isWordCode(code) && lexem.compare(word, Qt::CaseInsensitive) == 0;
}

bool isName(int code, QStringView lexem)
{
    // VALUES is refused as a name. So INSERT INTO VALUES (1), which has no table name, is not read
    // as a table called VALUES.
    return isWordCode(code) && !lexem.isEmpty() && !isWord(code, lexem, u"VALUES");
}

bool isSymbol(int code, QStringView lexem, char16_t symbol)
{
    // String and identifier tokens are excluded, so a one-character identifier or quoted token is
    // never taken for a symbol.
    return code != TokenString && code != TokenIdent && lexem.size() == 1 && lexem[0] == symbol;
}

// The significant tokens of a statement, with the offset where each begins.
class TTokens {
public:
    // Only a reference is held: the lexer must outlive this object and already have its text set.
    explicit TTokens(TParser& lexer) : lexer_(lexer) {}
    int Next()
    {
        // Blank and comment tokens still reach this loop because blank omission is off. They are
        // skipped here, and adjacency is judged by the Start/End offsets instead.
        for (;;) {
            code_ = lexer_.GetNextToken();
            if (code_ != TokenBlank && code_ != TokenComment)
                break;
        }
        lexem_ = lexer_.LexemView();
        end_ = lexer_.CurrPos();
        // The start is worked back from the end. For example, "INTO" ending at offset 11 starts at
        // 7.
        start_ = end_ - lexem_.size();
        return code_;
    }
    // The next token, tested: Is(word) or IsSymbol(c) after Next.
    bool NextIsWord(QStringView word)
    {
        // The test always advances first. On false, the token that failed the test is current, and
        // callers use this, for example by testing IsSymbol(')') after the column loop.
        Next();
        return IsWord(word);
    }
    bool NextIsSymbol(char16_t symbol)
    {
        Next();
        return IsSymbol(symbol);
    }
    bool NextIsName()
    {
        Next();
        return isName(code_, lexem_);
    }
    bool IsWord(QStringView word) const { return isWord(code_, lexem_, word); }
    bool IsSymbol(char16_t symbol) const { return isSymbol(code_, lexem_, symbol); }
    int Code() const { return code_; }
    QStringView Lexem() const { return lexem_; }
    qint64 Start() const { return start_; }
    qint64 End() const { return end_; }

private:
    TParser& lexer_;
    // TokenEnd until the first Next, so tests made before any Next fail.
    int code_ = TokenEnd;
    QStringView lexem_;
    qint64 start_ = 0, end_ = 0;
};

// A quoted literal's content; false for any other quoting (q'{..}'). The
// lexer reads a doubled quote as the end of one literal and the start of the
// next, so adjacent literals are one, joined by a quote.
bool readQuoted(TTokens& tokens, QString& out)
{
    // resize(0) empties the text while keeping its capacity for the next literal. This matters
    // because the value slots are reused from statement to statement.
    out.resize(0);
    bool first = true;
    while (tokens.Code() == TokenString) {
        const QStringView lexem = tokens.Lexem();
        // Each part must open and close with a plain quote. A lexem such as q'{..}' starts with q
        // and is refused.
        if (lexem.size() < 2 || lexem.front() != u'\'' || lexem.back() != u'\'')
            return false;
        if (!first)
            out += u'\'';
        out += lexem.sliced(1, lexem.size() - 2);
        first = false;
        const qint64 end = tokens.End();
        // Only a literal that starts exactly where the last one ended is joined. 'it''s' comes as
        // 'it' and 's', giving it's. 'a' 'b' stops after a, leaving 'b' current.
        if (tokens.Next() != TokenString || tokens.Start() != end)
            break;
    }
    return true;
}

// Decodes pairs of hex digits, high digit first; "0aFf" gives the bytes 0x0A and 0xFF. An odd
// count or a non-hex character gives false, and empty digits give an empty array.
bool readHex(QStringView digits, QByteArray& out)
{
    if (digits.size() % 2 != 0)
        return false;
    out.resize(digits.size() / 2);
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        int byte = 0;
        for (qsizetype j = i; j < i + 2; ++j) {
            const char16_t c = digits[j].unicode();
            int nibble;
            if (c >= u'0' && c <= u'9')
                nibble = c - u'0';
            else if (c >= u'a' && c <= u'f')
                nibble = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                nibble = c - u'A' + 10;
            else
                return false;
            byte = byte * 16 + nibble;
        }
        out[i / 2] = static_cast<char>(byte);
    }
    return true;
}

// A number as the engine types it in dialect 3: digits with an optional
// point are an exact numeric whose scale is the number of decimals; with an
// exponent it is a DOUBLE PRECISION literal. An exact magnitude beyond 64 bits
// is refused (only -2^63 fits, with its sign).
bool readExact(QStringView lexem, bool negative, TInsertLiteral& value)
{
    // The digits are gathered into one unsigned magnitude, and each digit after the point raises
    // the scale. For example, "12.50" gives magnitude 1250 with 2 decimals.
    quint64 magnitude = 0;
    short decimals = 0;
    bool point = false, digits = false;
    for (QChar ch : lexem) {
        const char16_t c = ch.unicode();
        if (c == u'.') {
            if (point)
                return false;
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        digits = true;
        const unsigned digit = c - u'0';
        // This is checked before multiplying, so magnitude * 10 + digit can never wrap past the
        // quint64 maximum.
        if (magnitude > (std::numeric_limits<quint64>::max() - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
        if (point)
            ++decimals;
    }
    constexpr quint64 kMaxPositive = static_cast<quint64>(std::numeric_limits<qint64>::max());
    // A lone "." has no digits and is refused. The limit is one higher for a negative value, so
    // 9223372036854775808 is accepted only after a minus sign.
    if (!digits || decimals > 18 || magnitude > kMaxPositive + (negative ? 1 : 0))
        return false;
    value.kind = TInsertLiteral::Exact;
    value.decimals = decimals;
    // Subtracting in unsigned arithmetic and then casting gives the negative value, including
    // -2^63, whose magnitude has no positive qint64.
    value.scaled = negative ? static_cast<qint64>(0 - magnitude) : static_cast<qint64>(magnitude);
    return true;
}

// Empty text is not digits, so an empty exponent or mantissa is refused.
bool isDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The number at the current token, its exponent read from the adjacent
// tokens the lexer cuts it into ("1.5" "e3", "1" "e" "-" "300"); leaves the
// token after it current.
bool readNumber(TTokens& tokens, bool negative, TInsertLiteral& value)
{
    // The sign is kept in the text so that an approximate literal carries it. For example, "1.5"
    // "e3" gives "1.5e3", and "-" "1" "e" "-" "300" gives "-1e-300".
    QString text = negative ? QStringLiteral("-") : QString();
    text += tokens.Lexem();
    qint64 end = tokens.End();
    tokens.Next();
    // The exponent must start right at the end of the number. "1.5 e3" with a blank is not read as
    // an exponent.
    if (tokens.Start() == end && tokens.Code() == TokenIdent &&
        (tokens.Lexem().front() == u'e' || tokens.Lexem().front() == u'E')) {
        const QStringView rest = tokens.Lexem().sliced(1);
        text += u'e';
        if (rest.isEmpty()) {
            end = tokens.End();
            tokens.Next();
            if (tokens.Start() == end &&
                (isSymbol(tokens.Code(), tokens.Lexem(), u'-') || isSymbol(tokens.Code(), tokens.Lexem(), u'+'))) {
                text += tokens.Lexem();
                end = tokens.End();
                tokens.Next();
            }
            // After a bare "e" and an optional adjacent sign, the exponent digits must follow
            // directly as a number token.
            if (tokens.Start() != end || tokens.Code() != TokenNumber || !isDigits(tokens.Lexem()))
                return false;
            text += tokens.Lexem();
        } else if (isDigits(rest)) {
            text += rest;
        } else {
            return false;
        }
        tokens.Next();
        value.kind = TInsertLiteral::Approximate;
        value.text = text;
        return true;
    }
    // The next token is already current. readExact only works on the text, with the sign stripped
    // because negative is passed on its own.
    return readExact(QStringView(text).sliced(negative ? 1 : 0), negative, value);
}

// CAST([-]M AS DOUBLE PRECISION) [* 2^k | / 2^k]..., the current token being
// CAST; leaves the token after it current.
bool readExactDouble(TTokens& tokens, TInsertLiteral& value)
{
    // Mantissas up to 2^53 convert to double exactly. For example, CAST(3 AS DOUBLE PRECISION) * 4
    // / 2 gives 6.0.
    constexpr quint64 kMaxMantissa = quint64(1) << 53;
    if (!tokens.NextIsSymbol(u'('))
        return false;
    bool negative = false;
    // If no minus follows, NextIsSymbol has already moved onto the mantissa. After a minus, Next
    // moves there.
    if (tokens.NextIsSymbol(u'-')) {
        negative = true;
        tokens.Next();
    }
    TInsertLiteral mantissa;
    // isDigits rules out a decimal point, so the mantissa is a whole number with no scale.
    if (tokens.Code() != TokenNumber || !isDigits(tokens.Lexem()) || !readExact(tokens.Lexem(), false, mantissa) ||
        static_cast<quint64>(mantissa.scaled) > kMaxMantissa)
        return false;
    if (!tokens.NextIsWord(u"AS") || !tokens.NextIsWord(u"DOUBLE") || !tokens.NextIsWord(u"PRECISION") ||
        !tokens.NextIsSymbol(u')'))
        return false;
    double result = static_cast<double>(mantissa.scaled);
    if (negative)
        result = -result;
    for (tokens.Next(); tokens.IsSymbol(u'*') || tokens.IsSymbol(u'/'); tokens.Next()) {
        const bool multiply = tokens.IsSymbol(u'*');
        TInsertLiteral factor;
        if (tokens.Next() != TokenNumber || !isDigits(tokens.Lexem()) || !readExact(tokens.Lexem(), false, factor))
            return false;
        const auto power = static_cast<quint64>(factor.scaled);
        // Only powers of two are allowed as factors: 8 & 7 is 0, while 6 & 5 is 4 and is refused.
        // Zero is refused as well.
        if (power == 0 || (power & (power - 1)) != 0)
            return false;
        // A power of two up to 2^63 converts to double exactly.
        const double operand = static_cast<double>(power);
        const double next = multiply ? result * operand : result / operand;
        // Only steps that lose nothing: the engine reaches the same double.
        if (!std::isfinite(next) || (multiply ? next / operand : next * operand) != result)
            return false;
        result = next;
    }
    value.kind = TInsertLiteral::Double;
    value.real = result;
    return true;
}

// The literal at the current token; leaves the token after it current.
bool readValue(TTokens& tokens, TInsertLiteral& value)
{
    const int code = tokens.Code();
    const QStringView lexem = tokens.Lexem();
    // CAST is tested before the word literals and takes over the whole cast expression.
    if (isWord(code, lexem, u"CAST"))
        return readExactDouble(tokens, value);
    if (code == TokenString) {
        value.kind = TInsertLiteral::Text;
        return readQuoted(tokens, value.text);
    }
    if (isSymbol(code, lexem, u'-')) {
        // Blanks are skipped, so "- 5" is read as -5. A minus before anything but a number makes
        // the statement not plain.
        return tokens.Next() == TokenNumber && readNumber(tokens, true, value);
    }
    if (code == TokenNumber)
        return readNumber(tokens, false, value);
    // Only an x or X identifier followed directly by a quoted literal is binary. "x 'ab'" with a
    // blank is refused.
    if (code == TokenIdent && (lexem == u"x" || lexem == u"X")) {
        // x'..': the quote follows the x directly.
        const qint64 end = tokens.End();
        if (tokens.Next() != TokenString || tokens.Start() != end)
            return false;
        value.kind = TInsertLiteral::Binary;
        // The literal's content, the hex digits, is kept in text and decoded into bytes. Bad
        // digits make the statement not plain.
        return readQuoted(tokens, value.text) && readHex(value.text, value.bytes);
    }
    // NULL, TRUE and FALSE are single words, so the only step left is to move past them.
    if (isWord(code, lexem, u"NULL"))
        value.kind = TInsertLiteral::Null;
    else if (isWord(code, lexem, u"TRUE"))
        value.kind = TInsertLiteral::True;
    else if (isWord(code, lexem, u"FALSE"))
        value.kind = TInsertLiteral::False;
    else
        return false;
    tokens.Next();
    return true;
}

} // namespace

// Reads INSERT INTO name [(names)] VALUES (literals) and nothing else. Any statement starting with
// INSERT but not of this form, such as one with expressions, a SELECT or trailing clauses, is
// NotPlain. A statement not starting with INSERT, or one the lexer rejects, is NotInsert. The
// lexer and shape are the caller's, and they are reused across calls.
TInsertRead ReadLiteralInsert(const QString& sql, std::unique_ptr<TFbParser>& lexer, TInsertShape& shape)
{
    if (!lexer) {
        lexer = std::make_unique<TFbParser>(sql);
    } else {
        lexer->SetText(sql);
    }
    // These options are set on each call, for a reused lexer too. Quoted literals arrive as string
    // tokens, and case is left as written.
    lexer->SetOmitBlank(false);
    lexer->SetUppered(false);
    lexer->SetQuotedString(true);
    lexer->SetAdvancedStringParsing(true);
    try {
        TTokens tokens(*lexer);
        if (!tokens.NextIsWord(u"INSERT"))
            return TInsertRead::NotInsert;
        // The head starts at INSERT itself, so leading blanks or comments are not part of it.
        const qint64 headStart = tokens.Start();
        if (!tokens.NextIsWord(u"INTO") || !tokens.NextIsName())
            return TInsertRead::NotPlain;
        // The column list is optional, and it may hold only plain names.
        if (tokens.NextIsSymbol(u'(')) {
            do {
                if (!tokens.NextIsName())
                    return TInsertRead::NotPlain;
            } while (tokens.NextIsSymbol(u','));
            if (!tokens.IsSymbol(u')'))
                return TInsertRead::NotPlain;
            tokens.Next();
        }
        if (!tokens.IsWord(u"VALUES"))
            return TInsertRead::NotPlain;
        // The head is the text from INSERT through VALUES exactly as written, for example "INSERT
        // INTO T (A, B) VALUES". A difference in spacing makes a different head.
        shape.head = sql.mid(headStart, tokens.End() - headStart);
        if (!tokens.NextIsSymbol(u'('))
            return TInsertRead::NotPlain;
        std::size_t count = 0;
        do {
            tokens.Next();
            // Value slots are added only when needed and are reused from earlier calls. The resize
            // afterwards drops slots left over from a longer statement.
            if (count == shape.values.size())
                shape.values.emplace_back();
            if (!readValue(tokens, shape.values[count]))
                return TInsertRead::NotPlain;
            ++count;
        } while (tokens.IsSymbol(u','));
        shape.values.resize(count);
        // Nothing may follow the closing parenthesis.
        const bool plain = tokens.IsSymbol(u')') && tokens.Next() == TokenEnd;
        return plain ? TInsertRead::Plain : TInsertRead::NotPlain;
    } catch (const Error&) {
        // Text the lexer rejects is the engine's to report.
        return TInsertRead::NotInsert;
    }
}

TFbInsertRun::TFbInsertRun() = default;

TFbInsertRun::~TFbInsertRun() = default;

// Drops every prepared statement and forgets the connection, so the next Find queries the
// character set again.
void TFbInsertRun::End()
{
    FPrepared.clear();
    FConnection = nullptr;
}

// False means this statement was not run here and must be run the usual way. True means it ran,
// and rows holds the count. A read that is not plain ends the run only when the statement is no
// INSERT.
bool TFbInsertRun::TryExecute(const QString& sql, TFbConnection& connection, TFbTransaction* transaction,
                              bool autoCommit, int& rows)
{
    const TInsertRead read = ReadLiteralInsert(sql, FLexer, FShape);
    if (read != TInsertRead::Plain) {
        // Another INSERT keeps the run; any other statement may be one that
        // the prepared statements would be in the way of, or that changes
        // what they were compiled for.
        if (read == TInsertRead::NotInsert)
            End();
        return false;
    }
    // Literals are typed as dialect 3 types them, so any other dialect ends the run.
    if (connection.Dialect() != 3) {
        End();
        return false;
    }
    // A failed prepare gives null. The statement is then left to the caller, and the run goes on.
    TPrepared* prepared = Find(connection, transaction, FShape);
    if (!prepared)
        return false;
    TFbQuery& query = *prepared->query;
    // The prepared query is shared by statements that may run under different transactions and
    // commit settings, so both are set on each execution.
    query.SetTransaction(transaction);
    query.SetAutoCommit(autoCommit);
    // Bind refuses values it cannot bind as the engine would type them, for example TRUE for a
    // column that is not boolean, or text that is too long.
    if (!Bind(*prepared, FShape) || !query.TryExecuteBound())
        return false;
    rows = query.RowsAffected();
    return true;
}

TFbInsertRun::TPrepared* TFbInsertRun::Find(TFbConnection& connection, TFbTransaction* transaction,
                                            const TInsertShape& shape)
{
    // Statements lost with their attachment (a reconnect, SET NAMES) may
    // have left a connection of another character set.
    const bool lost = std::any_of(FPrepared.begin(), FPrepared.end(),
                                  [](const auto& p) { return !p->query->BoundPrepared(); });
    // A different connection object, or any statement whose attachment was lost, empties the whole
    // cache.
    if (&connection != FConnection || lost)
        End();
    if (!FConnection) {
        FConnection = &connection;
        // A text literal has the connection's character set; its bytes are
        // bound with that set, so the engine transliterates them alike.
        TFbQuery probe(connection);
        probe.SetTransaction(transaction);
        probe.SetAutoCommit(false);
        probe.SetParamCheck(false);
        probe.SQL() = QStringList{QStringLiteral(
            "SELECT MON$CHARACTER_SET_ID FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION")};
        probe.ExecSQL();
        // No row leaves the character set as none.
        FCharsetId = probe.Eof() ? short{kCharsetIdNone} : static_cast<short>(probe.Fields(0).AsInteger());
        probe.Close();
    }
    // The cache is keyed by head and value count. "INSERT INTO T VALUES" with 3 values and with 4
    // values are two statements.
    const auto found = std::find_if(FPrepared.begin(), FPrepared.end(), [&](const auto& p) {
        return p->count == shape.values.size() && p->head == shape.head;
    });
    if (found != FPrepared.end()) {
        (*found)->used = ++FUses;
        return found->get();
    }

    // When the cache is full, the least recently used statement is dropped before a new one is
    // prepared.
    if (FPrepared.size() >= kKeptStatements) {
        const auto oldest = std::min_element(FPrepared.begin(), FPrepared.end(),
                                             [](const auto& a, const auto& b) { return a->used < b->used; });
        FPrepared.erase(oldest);
    }
    auto prepared = std::make_unique<TPrepared>();
    prepared->query = std::make_unique<TFbQuery>(connection);
    prepared->query->SetParamCheck(false);
    // A head of "INSERT INTO T VALUES" with 3 values becomes "INSERT INTO T VALUES (?, ?, ?)".
    QString text = shape.head + QStringLiteral(" (");
    for (std::size_t i = 0; i < shape.values.size(); ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    text += u')';
    prepared->query->SetTransaction(transaction);
    // On failure the new query is discarded, while any eviction already made stands.
    if (!prepared->query->TryPrepareBound(text))
        return nullptr;
    XSQLDA* in = prepared->query->BoundInput();
    // The engine must describe exactly one parameter per literal, or binding would index beyond
    // its parameters.
    if (static_cast<std::size_t>(in->sqld) != shape.values.size())
        return nullptr;
    prepared->head = shape.head;
    prepared->count = shape.values.size();
    prepared->described.resize(prepared->count);
    for (std::size_t i = 0; i < prepared->count; ++i)
        prepared->described[i] = static_cast<short>(in->sqlvar[i].sqltype & ~1);
    prepared->used = ++FUses;
    FPrepared.push_back(std::move(prepared));
    return FPrepared.back().get();
}

// Each parameter's type is replaced by the literal's own type, and the engine converts it to the
// column. The data and null flags live in FBuffers and FNulls, which must not change until
// execution. FBuffers only grows. A false return may leave earlier parameters already rebound.
bool TFbInsertRun::Bind(TPrepared& prepared, const TInsertShape& shape)
{
    XSQLDA* in = prepared.query->BoundInput();
    const std::size_t count = prepared.count;
    if (FBuffers.size() < count)
        FBuffers.resize(count);
    FNulls.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        XSQLVAR& var = in->sqlvar[i];
        const TInsertLiteral& value = shape.values[i];
        const short described = prepared.described[i];
        std::vector<char>& buffer = FBuffers[i];
        var.sqlind = &FNulls[i];
        FNulls[i] = 0;
        auto set = [&](short type, const void* data, std::size_t size, short scale, short subType) {
            buffer.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
            // The extra zero byte is not counted in sqllen.
            buffer.push_back(0); // never an empty buffer
            // The low bit marks the parameter nullable, so the engine reads sqlind.
            var.sqltype = static_cast<short>(type | 1);
            var.sqllen = static_cast<short>(size);
            var.sqlscale = scale;
            var.sqlsubtype = subType;
            var.sqldata = buffer.data();
        };
        auto setText = [&](const QByteArray& bytes, short charset) {
            if (bytes.size() > kMaxTextParameter)
                return false;
            set(SQL_TEXT, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0, charset);
            return true;
        };
        switch (value.kind) {
        case TInsertLiteral::Null: {
            // A NULL sets its indicator to -1 and carries a zero-length text.
            FNulls[i] = -1;
            const char zero = 0;
            set(SQL_TEXT, &zero, 0, 0, kCharsetIdNone);
            break;
        }
        case TInsertLiteral::Exact: {
            const ISC_INT64 scaled = value.scaled;
            set(SQL_INT64, &scaled, sizeof scaled, static_cast<short>(-value.decimals), 0);
            break;
        }
        case TInsertLiteral::Approximate:
            // An approximate literal is bound only to floating-point columns, as its text with no
            // character set, for the engine to convert. For any other column, the statement runs
            // as written.
            if (described != SQL_DOUBLE && described != SQL_FLOAT && described != SQL_D_FLOAT)
                return false;
            if (!setText(value.text.toLatin1(), kCharsetIdNone))
                return false;
            break;
        case TInsertLiteral::Text:
            // Text is encoded by the connection and tagged with the attachment's character set
            // read in Find.
            if (!setText(FConnection->EncodeText(value.text), FCharsetId))
                return false;
            break;
        case TInsertLiteral::Binary:
            if (!setText(value.bytes, kCharsetIdOctets))
                return false;
            break;
        case TInsertLiteral::Double: {
            const double real = value.real;
            set(SQL_DOUBLE, &real, sizeof real, 0, 0);
            break;
        }
        case TInsertLiteral::True:
        case TInsertLiteral::False: {
            // TRUE and FALSE bind only to boolean columns. Anything else falls back to running the
            // statement as written.
            if (described != SQL_BOOLEAN)
                return false;
            const unsigned char flag = value.kind == TInsertLiteral::True ? 1 : 0;
            set(SQL_BOOLEAN, &flag, 1, 0, 0);
            break;
        }
        }
    }
    return true;
}

} // namespace recodex
