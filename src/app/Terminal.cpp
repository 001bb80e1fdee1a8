/*
 * Writes text as UTF-8, splits CR-joined messages into separate lines, and draws a one-line
 * progress display on standard error only when that stream is a terminal. drawn_ records whether a
 * line is on screen, so wipe and the destructor erase only what show actually wrote.
 */
#include "app/Terminal.h"

namespace recodex {

void writeUtf8(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

QString oneLinePerText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

TProgressLine::TProgressLine() : shown_(isTerminal(stderr)) {}

TProgressLine::~TProgressLine() { wipe(); }

void TProgressLine::show(const QString& text)
{
    if (!shown_)
        return;
    // \r moves back to column 0, and ESC[K erases anything a longer earlier line left to the
    // right.
    writeUtf8(stderr, QStringLiteral("\r%1\x1b[K").arg(text));
    drawn_ = true;
}

void TProgressLine::wipe()
{
    if (drawn_)
        writeUtf8(stderr, QStringLiteral("\r\x1b[K"));
    drawn_ = false;
}

} // namespace recodex
