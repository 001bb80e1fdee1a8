// Stream mode: the byte-order mark decides the encoding, and the lexer and
// the splitter give the same tokens and statements from a stream as from the
// same text in memory, wherever the block edges fall.
#include "RecordingScript.h"
#include "support/ScriptGenerators.h"
#include "TokenRecords.h"

#include "common/CodePage.h"
#include "common/TextLines.h"

#include <QBuffer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace recodex;
using namespace recodex::testing;

namespace {

QByteArray encode(const QString& text, StreamEncoding encoding)
{
    switch (encoding) {
    case StreamEncoding::Utf8: return text.toUtf8();
    case StreamEncoding::Utf16LE: {
        QStringEncoder enc(QStringConverter::Utf16LE);
        return enc.encode(text);
    }
    case StreamEncoding::Utf16BE: {
        QStringEncoder enc(QStringConverter::Utf16BE);
        return enc.encode(text);
    }
    case StreamEncoding::Ansi: return textToAnsi(text);
    }
    return {};
}

// Runs a stream lexer and a text lexer in lockstep; returns the first
// difference, or nothing when they agree to the end.
template <class Configure>
std::optional<std::string> compareLexers(QIODevice& stream, StreamEncoding encoding, const QString& text,
                                         int blockBytes, Configure configure)
{
    TFbParser fromStream(&stream, -1, encoding);
    if (blockBytes)
        fromStream.SetBlockBytesForTesting(blockBytes);
    TFbParser fromText(text);
    configure(fromStream);
    configure(fromText);
    for (qint64 n = 0;; ++n) {
        const TokenRecord s = nextRecord(fromStream);
        const TokenRecord t = nextRecord(fromText);
        if (!(s == t)) {
            std::ostringstream os;
            os << "token " << n << ": stream " << s << " text " << t;
            return os.str();
        }
        if (t.code == TokenEnd)
            break;
    }
    if (fromStream.StreamLength() != text.size())
        return "stream length " + std::to_string(fromStream.StreamLength());
    return std::nullopt;
}

// Every line-break kind, strings and comments across lines, and characters
// of one, two, three and four UTF-8 bytes (a surrogate pair in UTF-16).
const char16_t* const kFixture = u"select 'Café\r\ncrème' as \"Ä b\", 12.5, x$1 -- € note\r"
                                 u"from t /* über\ncomment */ where a<>'𝄞z''q' or b = q'<;\r\n'>'\n"
                                 u"/\r\nset term ^ ;\r\ninsert into t values ('ÿ;'); x^\r\n#tmp.$y^";

struct EncodingCase {
    const char* name;
    StreamEncoding encoding;
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class StreamAgreement : public ::testing::TestWithParam<EncodingCase> {};

// Block sizes from one byte up to the whole fixture put a block edge at every
// byte position, inside every multi-byte character and between CR and LF.
TEST_P(StreamAgreement, LexerGivesTheSameTokensAtEveryBlockEdge)
{
    const StreamEncoding encoding = GetParam().encoding;
    QString text = QString::fromUtf16(kFixture);
    if (encoding == StreamEncoding::Ansi) // only what the code page holds
        text = ansiToText(textToAnsi(text));
    const QByteArray bytes = encode(text, encoding);
    for (int blockBytes = 1; blockBytes <= bytes.size() + 1; ++blockBytes) {
        for (const bool readerSettings : {true, false}) {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            const auto diff = compareLexers(buffer, encoding, text, blockBytes, [&](TParser& p) {
                readerOptions(p);
                if (!readerSettings) { // the statement analyser's view
                    p.SetOmitBlank(true);
                    p.SetOmitComment(true);
                }
            });
            ASSERT_FALSE(diff) << "block " << blockBytes << " reader settings " << readerSettings << ": " << *diff;
        }
    }
}

TEST_P(StreamAgreement, SplitterGivesTheSameStatementsAtEveryBlockEdge)
{
    const StreamEncoding encoding = GetParam().encoding;
    QString text = QString::fromUtf16(kFixture);
    if (encoding == StreamEncoding::Ansi)
        text = ansiToText(textToAnsi(text));
    // The text run joins lines with CR LF; give the stream the same breaks.
    text = joinLines(splitLines(text)).trimmed();
    RecordingScript fromText(splitLines(text));
    while (fromText.ExecuteNext()) {}
    ASSERT_EQ(fromText.dispatched.size(), 4u);

    const QByteArray mark = encoding == StreamEncoding::Utf8      ? QByteArray("\xEF\xBB\xBF")
                            : encoding == StreamEncoding::Utf16LE ? QByteArray("\xFF\xFE")
                            : encoding == StreamEncoding::Utf16BE ? QByteArray("\xFE\xFF")
                                                                  : QByteArray();
    const QByteArray bytes = mark + encode(text, encoding);
    for (int blockBytes = 1; blockBytes <= bytes.size() + 1; ++blockBytes) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        RecordingScript fromStream;
        TDataScriptUtils::Open(fromStream, &buffer);
        fromStream.CheckProcessor();
        fromStream.Processor()->Init(&buffer);
        ASSERT_EQ(fromStream.Processor()->GetEncoding(), encoding);
        fromStream.Processor()->Reader()->SetBlockBytesForTesting(blockBytes);
        while (fromStream.ExecuteNext()) {}
        TDataScriptUtils::Close(fromStream);
        ASSERT_EQ(fromStream.dispatched, fromText.dispatched) << "block " << blockBytes;
    }
}

INSTANTIATE_TEST_SUITE_P(Stream, StreamAgreement,
                         ::testing::Values(EncodingCase{"utf8", StreamEncoding::Utf8},
                                           EncodingCase{"utf16le", StreamEncoding::Utf16LE},
                                           EncodingCase{"utf16be", StreamEncoding::Utf16BE},
                                           EncodingCase{"ansi", StreamEncoding::Ansi}),
                         CaseName());

struct MarkCase {
    const char* name;
    QByteArray bytes;
    StreamEncoding encoding;
    QStringList executed;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class ByteOrderMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(ByteOrderMark, ChoosesTheEncoding)
{
    const MarkCase& c = GetParam();
    QBuffer buffer;
    buffer.setData(c.bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(buffer.size()); // the reader goes back to the start itself
    RecordingScript script;
    TDataScriptUtils::Open(script, &buffer);
    script.CheckProcessor();
    script.Processor()->Init(&buffer);
    EXPECT_EQ(script.Processor()->GetEncoding(), c.encoding);
    while (script.ExecuteNext()) {}
    TDataScriptUtils::Close(script);
    EXPECT_EQ(script.executed, c.executed);
    if (!script.dispatched.empty()) {
        EXPECT_EQ(script.dispatched.front().startPos, 0) << "offsets count from after the mark";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stream, ByteOrderMark,
    ::testing::Values(
        MarkCase{"utf8_mark", QByteArray("\xEF\xBB\xBFselect '\xC3\xA9';"), StreamEncoding::Utf8, {"select 'é'"}},
        // EF BB before another byte is no mark: nothing is swallowed.
        MarkCase{"utf8_mark_cut_short_is_ansi",
                 QByteArray("\xEF\xBB"
                            "A;select 1;"),
                 StreamEncoding::Ansi,
                 {"ï»A", "select 1"}},
        MarkCase{"utf16le_mark",
                 QByteArray("\xFF\xFEs\0e\0l\0 \0'\0\xE9\0'\0;\0", 18),
                 StreamEncoding::Utf16LE,
                 {"sel 'é'"}},
        MarkCase{"no_mark_is_ansi", QByteArray("select '\xE9';"), StreamEncoding::Ansi, {"select 'é'"}},
        MarkCase{"utf16be_mark", QByteArray("\xFE\xFF\0x\0;\0y\0;", 10), StreamEncoding::Utf16BE, {"x", "y"}},
        MarkCase{"one_byte", QByteArray(";"), StreamEncoding::Ansi, {}},
        MarkCase{"empty", QByteArray(), StreamEncoding::Ansi, {}}),
    CaseName());

TEST(StreamBlocks, CharacterCutAtTheRealBlockEdgeDecodesWhole)
{
    // 65,535 ASCII bytes, then "é": its two bytes straddle the first edge.
    const QString text = QString(TParser::kBlockBytes - 1, u'a') + QStringLiteral("é b");
    QBuffer buffer;
    buffer.setData(text.toUtf8());
    buffer.open(QIODevice::ReadOnly);
    TFbParser p(&buffer, -1, StreamEncoding::Utf8);
    ASSERT_EQ(p.GetNextToken(), TokenIdent);
    EXPECT_EQ(p.Lexem(), text.left(TParser::kBlockBytes));
    EXPECT_EQ(p.GetNextToken(), TokenIdent);
    EXPECT_EQ(p.Lexem(), "b");
    EXPECT_EQ(p.PrevPos(), TParser::kBlockBytes);
}

// Bytes of a sequence cut by the end of the data decode as they do when the
// whole text is decoded at once.
TEST(StreamBlocks, SequenceCutByTheEndDecodesAsInText)
{
    for (const QByteArray& bytes : {QByteArray("a 'b\xE2\x82"), QByteArray("a \xF0\x9D"), QByteArray("x\xC3")}) {
        const QString text = QString::fromUtf8(bytes);
        for (int blockBytes = 1; blockBytes <= bytes.size() + 1; ++blockBytes) {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            const auto diff = compareLexers(buffer, StreamEncoding::Utf8, text, blockBytes,
                                            [](TParser& p) { readerOptions(p); });
            ASSERT_FALSE(diff) << bytes.toHex().constData() << " block " << blockBytes << ": " << *diff;
        }
    }
}

// Regression: dropping consumed blocks measured against a stale bound could
// drop the block holding the start of the current token, so Back() after a
// token spanning several blocks re-read an end of text or a cut lexeme.
TEST(StreamBlocks, BackAfterATokenSpanningSeveralBlocksReadsItAgain)
{
    const QString text = generateTokenSoup(3000, 1);
    QBuffer buffer;
    buffer.setData(text.toUtf8());
    buffer.open(QIODevice::ReadOnly);
    TFbParser fromStream(&buffer, -1, StreamEncoding::Utf8);
    fromStream.SetBlockBytesForTesting(7);
    TFbParser fromText(text);
    readerOptions(fromStream);
    readerOptions(fromText);
    for (qint64 n = 0;; ++n) {
        const TokenRecord first = nextRecord(fromStream);
        ASSERT_EQ(first, nextRecord(fromText)) << "token " << n;
        fromStream.Back();
        fromText.Back();
        const TokenRecord again = nextRecord(fromStream);
        ASSERT_EQ(again, nextRecord(fromText)) << "token " << n << " read again";
        ASSERT_EQ(again.lexem, first.lexem) << "token " << n;
        if (first.code == TokenEnd)
            break;
    }
}

TEST(StreamBlocks, ToBeginReadsTheStreamAgain)
{
    QBuffer buffer;
    buffer.setData("xx a b c");
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(3); // the lexer starts where the stream stands
    TFbParser p(&buffer, -1, StreamEncoding::Utf8);
    p.SetBlockBytesForTesting(2);
    while (p.GetNextToken() != TokenEnd) {}
    p.ToBegin();
    EXPECT_EQ(nextRecord(p), (TokenRecord{TokenIdent, "a", 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(p.StartStreamPosition(), 3);
}

TEST(StreamBlocks, SizeLimitsTheBytesRead)
{
    QBuffer buffer;
    buffer.setData("a b c");
    buffer.open(QIODevice::ReadOnly);
    TFbParser p(&buffer, 3, StreamEncoding::Utf8);
    EXPECT_EQ(p.GetNextToken(), TokenIdent);
    EXPECT_EQ(p.GetNextToken(), TokenIdent);
    EXPECT_EQ(p.Lexem(), "b");
    EXPECT_EQ(p.GetNextToken(), TokenEnd);
}

// A few megabytes of the dump's layout, written as a UTF-8 file with a mark,
// read at the real block size: the same tokens as the decoded text.
TEST(StreamLargeFile, AgreesWithTextModeAtTheRealBlockSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = generateDumpScript(3'000'000);
    const QString path = dir.filePath("data.sql");
    writeFileBytes(path, QByteArray(kUtf8Bom) + text.toUtf8());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    file.seek(3);
    const auto diff = compareLexers(file, StreamEncoding::Utf8, text, 0, [](TParser& p) { readerOptions(p); });
    ASSERT_FALSE(diff) << *diff;

    // And the splitter: the same statements and coordinates, in lockstep.
    file.seek(0);
    RecordingScript fromStream;
    TDataScriptUtils::Open(fromStream, &file);
    RecordingScript fromText(splitLines(text));
    qint64 statements = 0;
    for (;;) {
        const bool s = fromStream.ExecuteNext();
        const bool t = fromText.ExecuteNext();
        ASSERT_EQ(s, t);
        if (!t)
            break;
        ASSERT_EQ(fromStream.dispatched.back(), fromText.dispatched.back()) << "statement " << statements;
        fromStream.dispatched.clear();
        fromText.dispatched.clear();
        fromStream.executed.clear();
        fromText.executed.clear();
        ++statements;
    }
    TDataScriptUtils::Close(fromStream);
    EXPECT_GT(statements, 10000);
}

} // namespace
