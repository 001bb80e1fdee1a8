// Stream mode under a multi-byte ANSI code page (Shift_JIS here): a double-byte
// character cut by a block edge decodes whole.
#include "TokenRecords.h"

#include "common/CodePage.h"
#include "sql/SqlParser.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace recodex;
using namespace recodex::testing;

TEST(StreamMultiByteAnsi, SameTokensAtEveryBlockEdge)
{
    // On a single-byte code page every character is one byte, so no block edge could ever fall
    // inside a character.
    if (AnsiCodec::system().isSingleByte())
        GTEST_SKIP() << "needs RECODEX_ANSI_CODEPAGE set to a multi-byte code page";
    const QString text = QStringLiteral("select '日本語\r\nテキスト' as 名前, 12.5 -- 注釈\r\nfrom 表 where x = 'ｶﾅ'");
    const QByteArray bytes = textToAnsi(text);
    // The text must survive the code page unchanged, or the stream run and the text run would lex
    // different characters.
    ASSERT_EQ(ansiToText(bytes), text);
    // Block sizes from 1 up to size + 1 put an edge after every byte offset, including between the
    // two bytes of each double-byte character; the largest size reads everything in one block.
    for (int blockBytes = 1; blockBytes <= bytes.size() + 1; ++blockBytes) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        TFbParser fromStream(&buffer, -1, StreamEncoding::Ansi);
        fromStream.SetBlockBytesForTesting(blockBytes);
        TFbParser fromText(text);
        readerOptions(fromStream);
        readerOptions(fromText);
        for (int n = 0;; ++n) {
            const TokenRecord s = nextRecord(fromStream);
            const TokenRecord t = nextRecord(fromText);
            ASSERT_EQ(s, t) << "block " << blockBytes << " token " << n;
            if (t.code == TokenEnd)
                break;
        }
    }
}
