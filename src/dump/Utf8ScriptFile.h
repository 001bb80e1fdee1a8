// A script file as UTF-8 text, whether or not it begins with a byte-order
// mark: a UTF-8 mark stands in front of the file's own bytes (its own mark,
// if it has one, is left out), so that the script engine, which picks the
// encoding by the mark, reads UTF-8. Nothing else changes: line breaks, also
// those inside a quoted value, reach the engine as the file holds them.
//
// Opening reads the file once to learn the text's length in UTF-16 code
// units (what a restore's progress divides by). Random access as the engine
// needs it (it rewinds to test the mark). Read-only; not sequential.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>

namespace recodex {

class TUtf8ScriptFile : public QIODevice {
public:
    explicit TUtf8ScriptFile(const QString& path);
    ~TUtf8ScriptFile() override;

    // ReadOnly only; false with errorString() when the file cannot be read.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    // The mark and the text, in bytes.
    qint64 size() const override { return size_; }
    bool seek(qint64 pos) override;

    // Length of the text in UTF-16 code units (the mark not counted).
    qint64 TextLength() const { return textLength_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void Rewind();
    // Refills pending_ from the file; false at the end of the text.
    bool Produce();
    bool Scan();

    QFile file_;
    qint64 size_ = 0;
    qint64 textLength_ = 0;
    qint64 at_ = 0;        // position in the bytes shown
    qint64 bodyStart_ = 0; // 3 when the file starts with its own mark
    QByteArray pending_;   // bytes made ready but not yet read
    qsizetype pendingAt_ = 0;
    bool ended_ = false;
};

} // namespace recodex
