// Deterministic script generators shared by the script tests and benchmark:
// a data script in the dump's layout, and random token soup for lexer
// properties. Same seed, same text, on every machine.
#pragma once

#include <QString>

#include <cstdint>
#include <random>

namespace recodex::testing {

// A data script as the dump writes it: for each table an empty line, a
// DELETE FROM statement, then one INSERT per row with accented text, numbers,
// dates and NULLs; lines end with CR LF. appendDumpTable adds one table's
// section (stopping after the row that reaches limitChars), so a large file
// can be written table by table.
inline void appendDumpTable(QString& out, std::mt19937& rng, int table, qint64 limitChars)
{
    static const char16_t* const words[] = {u"Café",     u"crème",  u"brûlée",  u"Zoë",    u"naïve",
                                            u"Ångström", u"façade", u"O'Brien", u"Müller", u"smörgåsbord",
                                            u"piñata",   u"Ærø",    u"Œuvre"};
    const QString name = QStringLiteral("\"TABLE_%1\"").arg(table);
    out += QStringLiteral("\r\nDELETE FROM %1;\r\n").arg(name);
    const int rows = 200 + int(rng() % 2000);
    for (int r = 1; r <= rows && out.size() < limitChars; ++r) {
        out += QStringLiteral("INSERT INTO ") + name + QStringLiteral(" VALUES (") + QString::number(r) +
               QStringLiteral(", '");
        const int n = 1 + int(rng() % 6);
        for (int w = 0; w < n; ++w) {
            if (w)
                out += u' ';
            QString word = QString::fromUtf16(words[rng() % (sizeof words / sizeof words[0])]);
            out += word.replace(u'\'', QStringLiteral("''"));
        }
        out += QStringLiteral("', ") + QString::number(double(rng() % 1000000) / 100.0, 'f', 2) +
               QStringLiteral(", '") +
               QStringLiteral("20%1-%2-%3")
                   .arg(10 + rng() % 15)
                   .arg(1 + rng() % 12, 2, 10, QChar(u'0'))
                   .arg(1 + rng() % 28, 2, 10, QChar(u'0')) +
               QStringLiteral("', ") + (rng() % 4 == 0 ? QStringLiteral("NULL") : QString::number(rng() % 100000)) +
               QStringLiteral(");\r\n");
    }
}

inline QString generateDumpScript(qint64 targetChars, std::uint32_t seed = 20240501)
{
    std::mt19937 rng(seed);
    QString out;
    out.reserve(targetChars + 1024);
    for (int table = 1; out.size() < targetChars; ++table)
        appendDumpTable(out, rng, table, targetChars);
    return out;
}

// Random SQL-ish text: names, keywords in any case, numbers with and without
// points, literals with doubled quotes and line breaks of every kind, quoted
// names, Firebird q-literals, comments of both forms (some unclosed at the
// very end), punctuation,
// "#" and "$" words, non-ASCII letters including a surrogate pair, and blanks.
inline QString generateTokenSoup(int pieces, std::uint32_t seed)
{
    static const char16_t* const samples[] = {
        u"select",
        u"SeLeCt",
        u"insert",
        u"INTO",
        u"values",
        u"set",
        u"term",
        u"name_1",
        u"a$b",
        u"#tmp",
        u"$x",
        u"über",
        u"Ωmega",
        u"𝄞clef",
        u"12",
        u"3.25",
        u"7.",
        u".5",
        u"0",
        u"'it''s'",
        u"''",
        u"'a\r\nb'",
        u"'c\rd\ne'",
        u"\"Q\"\"N\"",
        u"\"a b\"",
        u"-- line",
        u"/* b */",
        u"/*/",
        u"/**/",
        u"/*\r\n*/",
        u";",
        u",",
        u"(",
        u")",
        u"||",
        u"<>",
        u"-",
        u"+",
        u"*",
        u"/",
        u"^",
        u"!",
        u"~",
        u"{",
        u"}",
        u"=",
        u":",
        u"?",
        u"@",
        u"[",
        u"]",
        u"%",
        u"&",
        u"`",
        u"\\",
        u"é",
        // q-literals, after a blank so that no word before them takes the q
        u" q'{a;'b}'",
        u" Q'(x)y)'",
        u" q'!\r\n;!'",
        u" q'<'>'",
        u" q ",
    };
    static const char16_t* const blanks[] = {u" ", u"  ", u"\t", u"\r\n", u"\n", u"\r", u"\r\r\n", u" \n\t"};
    std::mt19937 rng(seed);
    QString out;
    for (int i = 0; i < pieces; ++i) {
        out += QString::fromUtf16(samples[rng() % (sizeof samples / sizeof samples[0])]);
        const unsigned r = rng() % 4;
        if (r == 0)
            out += QString::fromUtf16(blanks[rng() % (sizeof blanks / sizeof blanks[0])]);
        else if (r == 1)
            out += u' ';
        // otherwise pieces touch, which is where tokens merge or split
        if (out.endsWith(u"-- line"))
            out += u'\n';
    }
    switch (seed % 4) { // unclosed forms may only stand at the end
    case 0: out += u"'unclosed\r\nliteral"; break;
    case 1: out += u"/* unclosed"; break;
    case 2: out += u"\"unclosed"; break;
    default: break;
    }
    return out;
}

} // namespace recodex::testing
