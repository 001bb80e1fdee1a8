// The console as the command line needs it: whether a stream is a terminal
// and UTF-8 output whatever the locale (one implementation per platform), and
// the helpers every command writes through: UTF-8 text and the progress line
// on the last line of standard error.
#pragma once

#include <QString>

#include <cstdio>

namespace recodex {

bool isTerminal(std::FILE* stream);
// Makes the console show UTF-8 bytes as text (Windows' console code page);
// streams stay byte streams.
void prepareUtf8Console();

// Writes the text as UTF-8 and flushes, so that standard output and standard
// error keep their order on a terminal.
void writeUtf8(std::FILE* stream, const QString& text);

// Database messages join their status texts with CR, which a terminal would
// take as a return to the start of the line: one line per text instead.
QString oneLinePerText(QString text);

// A line that stands on the last line of standard error while it is a
// terminal, and is wiped before any other output so that lines reach the
// terminal whole. Off a terminal it shows nothing.
class TProgressLine {
public:
    TProgressLine();
    ~TProgressLine();
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    bool shown() const { return shown_; }
    void show(const QString& text);
    void wipe();

private:
    bool shown_;
    bool drawn_ = false;
};

} // namespace recodex
