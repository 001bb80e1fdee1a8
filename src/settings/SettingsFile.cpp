#include "settings/SettingsFile.h"

#include "common/TextLines.h"
#include "settings/SettingsFileCreate.h"

#include <QFileInfo>
#include <QStringList>

namespace recodex {

namespace {

char16_t asciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c; }

// True when `line` starts with `prefix`, folding only the ASCII letters A-Z:
// the file is shared with users who may write "[db]" or "PATH=", but a name
// with other letters must match exactly, whatever the locale thinks of case.
bool startsWithAsciiFolded(QStringView line, QStringView prefix)
{
    if (line.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (asciiLower(line[i].unicode()) != asciiLower(prefix[i].unicode()))
            return false;
    }
    return true;
}

} // namespace

void SettingsValue(const QString& fileName, const QString& section, const QString& key, const QString& value,
                   SettingsMode mode, QString& result)
{
    if (!QFileInfo::exists(fileName))
        createPrivateFile(fileName, kUtf8Bom);

    QStringList lines = loadLinesUtf8(fileName);

    if (mode == SettingsMode::Read)
        result = value;

    const QString header = u'[' + section + u']';
    const QString keyPrefix = key + u'=';

    // 0: the section has not been found yet; otherwise the index at which the
    // key line goes (right after the header, or where the old key line was).
    qsizetype marker = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (marker > 0 && line.startsWith(u'['))
            break;
        if (startsWithAsciiFolded(line, header))
            marker = i + 1;
        if (marker > 0 && startsWithAsciiFolded(line, keyPrefix)) {
            if (mode == SettingsMode::Read) {
                result = line.mid(keyPrefix.size());
                return;
            }
            lines.removeAt(i);
            marker = i;
            break;
        }
    }

    const QString keyLine = keyPrefix + value;
    if (marker == 0) {
        lines.append(header);
        lines.append(keyLine);
    } else {
        lines.insert(marker, keyLine);
    }
    // The file holds the password: a failed write must not leave it empty.
    replaceFileBytes(fileName, linesAsUtf8(lines));
}

} // namespace recodex
