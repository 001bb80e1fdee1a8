// The "remove null" form of the data script that step 2 saves: UTF-8 with a
// byte-order mark, every U+0000 removed, and every line break, also a lone CR
// or LF inside a value, written as CR LF. These are the bytes that joining the
// dump's lines with CR LF, removing the NULs, splitting the text at CR LF, CR
// or LF and saving the lines as UTF-8 give; the sink writes them as the lines
// come, so the script is never held whole. The NULs go before the text is
// split: CR, U+0000, LF is one line break.
#pragma once

#include "dump/DumpSink.h"

#include <QString>

namespace recodex {

// Removes every U+0000 from the text in place; the other characters keep
// their order.
void RemoveNulls(QString& text);

// Borrowed stream; Flush (or destruction) writes what is buffered, and the
// mark also when no line came.
class TRemoveNullSink : public TByteStreamSink {
public:
    explicit TRemoveNullSink(QIODevice& stream) : TByteStreamSink(stream) {}
    void WriteLine(QStringView line) override;
    bool RemovesNul() const override { return true; }
    void Flush() override;

private:
    void PutMark();
    // Text of the joined script, without NULs: breaks become CR LF.
    void PutText(QStringView text);
    bool mark_ = true;
    bool afterCr_ = false;
};

} // namespace recodex
