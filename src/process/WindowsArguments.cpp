#include "process/WindowsArguments.h"

namespace recodex {

QStringList splitWindowsCommandLine(QStringView text)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    // Quotes seen in the current run: 1 means inside a quoted part. A third
    // quote in a row yields a literal quote and leaves the quoted part.
    int quotes = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (quotes == 0 && (c == u' ' || c == u'\t')) {
            if (inArgument) {
                arguments.append(current);
                current.clear();
                inArgument = false;
            }
            ++i;
            continue;
        }
        inArgument = true;
        if (c == u'\\') {
            qsizetype run = 0;
            while (i < n && text[i] == u'\\') {
                ++run;
                ++i;
            }
            if (i < n && text[i] == u'"') {
                current += QString(run / 2, u'\\');
                if (run % 2 == 1) {
                    current += u'"';
                    ++i;
                }
                // With an even run the quote is a quote; the next pass takes it.
            } else {
                current += QString(run, u'\\');
            }
            continue;
        }
        if (c == u'"') {
            ++quotes;
            ++i;
            while (i < n && text[i] == u'"') {
                if (++quotes == 3) {
                    current += u'"';
                    quotes = 0;
                }
                ++i;
            }
            if (quotes == 2)
                quotes = 0;
            continue;
        }
        current += c;
        ++i;
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

QString quoteWindowsArgument(QStringView argument)
{
    const bool plain = !argument.isEmpty() && !argument.contains(u' ') && !argument.contains(u'\t') &&
                       !argument.contains(u'\n') && !argument.contains(u'\v') && !argument.contains(u'"');
    if (plain)
        return argument.toString();
    QString quoted(1, u'"');
    const qsizetype n = argument.size();
    for (qsizetype i = 0;; ++i) {
        qsizetype backslashes = 0;
        while (i < n && argument[i] == u'\\') {
            ++backslashes;
            ++i;
        }
        if (i == n) {
            // Doubled, so that the closing quote stays a quote.
            quoted += QString(backslashes * 2, u'\\');
            break;
        }
        if (argument[i] == u'"') {
            quoted += QString(backslashes * 2 + 1, u'\\');
            quoted += u'"';
        } else {
            quoted += QString(backslashes, u'\\');
            quoted += argument[i];
        }
    }
    quoted += u'"';
    return quoted;
}

} // namespace recodex
