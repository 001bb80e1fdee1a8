// What isql's own commands set for the rest of a run, shared by a script and
// the scripts its INPUT commands run: how SELECT results are shown and where
// they go (SET LIST, HEADING, COUNT, BLOB, MAXROWS, WIDTH, OUTPUT), whether
// statements only get prepared (SET PLANONLY), whether the first error ends
// the run (SET BAIL), and how the run ended (EXIT, QUIT, a bail-out).
//
// Ownership: scripts share the session through a shared pointer; the session
// owns the file OUTPUT opened.
#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;

namespace recodex {

class TFbScript;

struct TIsqlSession {
    // SET BLOB: the text BLOB sub-type shown whole, or one of these.
    static constexpr int kBlobAll = -1;
    static constexpr int kBlobOff = -2;

    bool list = false;
    bool heading = true;
    bool count = false;
    bool planOnly = false;
    bool bail = false;
    int blobDisplay = 1;
    qint64 maxRows = 0;         // 0: every row
    QHash<QString, int> widths; // SET WIDTH, by column name as isql folds it

    enum class End { Running, Exit, Quit, Bail };
    End end = End::Running;
    // A statement of an INPUT file failed (the outer run's own failures are
    // counted by its runner).
    bool nestedFailed = false;

    // Where results go unless OUTPUT named a file; without it SELECT results
    // are not read at all, as in a conversion's scripts.
    std::function<void(QByteArrayView utf8)> output;
    std::unique_ptr<QFile> outputFile;
    bool Shows() const { return outputFile || output; }
    void Write(QByteArrayView utf8)
    {
        if (outputFile)
            outputFile->write(utf8.data(), utf8.size());
        else if (output)
            output(utf8);
    }

    // The encoding of an INPUT file without a byte-order mark (empty: the
    // ANSI code page), and how its statements run: by the caller's runner,
    // so that failures are reported as the outer script's are. Returns false
    // when a statement failed; without it the file just runs.
    QString encoding;
    std::function<bool(TFbScript& nested, QIODevice& stream)> runNested;

    // The script files being run, outermost first (canonical paths; the
    // outermost is there when its caller named it): an INPUT of a file
    // already among them is a cycle, refused, as is nesting deeper than
    // kMaxInputDepth.
    QStringList inputChain;
    static constexpr int kMaxInputDepth = 32;
};

} // namespace recodex
