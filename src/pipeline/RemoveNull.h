// The "remove null" form of the data script that step 2 saves: UTF-8 with a
// byte-order mark, every U+0000 removed and nothing else changed. Each line
// the dump hands over ends with CR LF; the line breaks inside a value (a
// note, an address) stay exactly as they are stored, so a multi-line value
// reloads byte for byte. The sink writes the lines as they come, so the
// script is never held whole.
#pragma once

#include "dump/DumpSink.h"

#include <QString>

namespace recodex {

// Removes every U+0000 from the text in place; the other characters keep
// their order.
void RemoveNulls(QString& text);

// Borrowed stream; Flush (or destruction) writes what is buffered, and the
// mark also when no line came.
class TRemoveNullSink : public TUtf8StreamSink {
public:
    explicit TRemoveNullSink(QIODevice& stream) : TUtf8StreamSink(stream, true) {}
    void WriteLine(QStringView line) override;
    bool RemovesNul() const override { return true; }
};

} // namespace recodex
