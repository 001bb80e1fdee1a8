#include "db/FbCharsets.h"

#include "common/CodePage.h"
#include "common/Error.h"

namespace recodex {

namespace {

// RDB$CHARACTER_SETS as Firebird 2.5, 3.0 and 5.0 ship it (the ids are fixed
// in the engine's sources). The code pages are Windows' numbers for the same
// tables; CP943C is IBM's extension of Shift-JIS, which Windows' 932 covers.
// ISO8859_1 is read as its Windows superset 1252: the engine accepts every
// byte in it, and the bytes 0x80 to 0x9F that Windows applications wrote
// into it are "€", "„", "—" ..., never the C1 controls ISO 8859-1 gives them.
constexpr TFbCharset kCharsets[] = {
    {0, "NONE", 1, 0},           {1, "OCTETS", 1, 0},         {2, "ASCII", 1, 20127},      {3, "UNICODE_FSS", 3, 65001},
    {4, "UTF8", 4, 65001},       {5, "SJIS_0208", 2, 932},    {6, "EUCJ_0208", 2, 20932},  {9, "DOS737", 1, 737},
    {10, "DOS437", 1, 437},      {11, "DOS850", 1, 850},      {12, "DOS865", 1, 865},      {13, "DOS860", 1, 860},
    {14, "DOS863", 1, 863},      {15, "DOS775", 1, 775},      {16, "DOS858", 1, 858},      {17, "DOS862", 1, 862},
    {18, "DOS864", 1, 864},      {19, "NEXT", 1, 0},          {21, "ISO8859_1", 1, 1252},  {22, "ISO8859_2", 1, 28592},
    {23, "ISO8859_3", 1, 28593}, {34, "ISO8859_4", 1, 28594}, {35, "ISO8859_5", 1, 28595}, {36, "ISO8859_6", 1, 28596},
    {37, "ISO8859_7", 1, 28597}, {38, "ISO8859_8", 1, 28598}, {39, "ISO8859_9", 1, 28599}, {40, "ISO8859_13", 1, 28603},
    {44, "KSC_5601", 2, 949},    {45, "DOS852", 1, 852},      {46, "DOS857", 1, 857},      {47, "DOS861", 1, 861},
    {48, "DOS866", 1, 866},      {49, "DOS869", 1, 869},      {50, "CYRL", 1, 0},          {51, "WIN1250", 1, 1250},
    {52, "WIN1251", 1, 1251},    {53, "WIN1252", 1, 1252},    {54, "WIN1253", 1, 1253},    {55, "WIN1254", 1, 1254},
    {56, "BIG_5", 2, 950},       {57, "GB_2312", 2, 936},     {58, "WIN1255", 1, 1255},    {59, "WIN1256", 1, 1256},
    {60, "WIN1257", 1, 1257},    {63, "KOI8R", 1, 20866},     {64, "KOI8U", 1, 21866},     {65, "WIN1258", 1, 1258},
    {66, "TIS620", 1, 874},      {67, "GBK", 2, 936},         {68, "CP943C", 2, 932},      {69, "GB18030", 4, 54936},
};

} // namespace

const TFbCharset* FbCharsetById(int id)
{
    for (const TFbCharset& charset : kCharsets)
        if (charset.Id == id)
            return &charset;
    return nullptr;
}

const TFbCharset* FbCharsetByName(const QString& name)
{
    const QString wanted = name.trimmed();
    for (const TFbCharset& charset : kCharsets)
        if (wanted.compare(QLatin1String(charset.Name), Qt::CaseInsensitive) == 0)
            return &charset;
    return nullptr;
}

QString FbCharsetForCodePage(int codePage)
{
    switch (codePage) {
    // Where two sets share a code page, the one that holds all of it.
    case 65001: return QStringLiteral("UTF8");
    case 1252: return QStringLiteral("WIN1252");
    case 28591: return QStringLiteral("ISO8859_1");
    case 932: return QStringLiteral("SJIS_0208");
    case 936: return QStringLiteral("GBK");
    case 874: return QStringLiteral("TIS620"); // Firebird has no WIN874; TIS620 is its core
    default: break;
    }
    for (const TFbCharset& charset : kCharsets)
        if (charset.CodePage == codePage && codePage != 0)
            return QString::fromLatin1(charset.Name);
    return QString();
}

TNoneTextReading ResolveNoneText(const QString& setting, const QString& databaseDefaultCharset, int ansiCodePage)
{
    TNoneTextReading reading;
    if (!setting.trimmed().isEmpty()) {
        const TFbCharset* named = FbCharsetByName(setting);
        if (!named)
            throw Error(QStringLiteral("unknown character set %1 (settings key NoneCharset)").arg(setting.trimmed()));
        if (named->CodePage == 0)
            throw Error(QStringLiteral("NONE text cannot be read as %1 (settings key NoneCharset): name a character "
                                       "set with a code page, such as WIN1252, WIN1251 or UTF8")
                            .arg(QString::fromLatin1(named->Name)));
        reading.CodePage = named->CodePage;
        reading.Charset = named->Id == kCharsetIdIso8859_1 ? QStringLiteral("WIN1252")
                                                           : QString::fromLatin1(named->Name);
        reading.Origin = QStringLiteral("named by the settings key NoneCharset");
        return reading;
    }
    const TFbCharset* databaseDefault = FbCharsetByName(databaseDefaultCharset);
    if (databaseDefault && databaseDefault->CodePage != 0) {
        const bool latin1 = databaseDefault->Id == kCharsetIdIso8859_1;
        reading.CodePage = databaseDefault->CodePage;
        reading.Charset = latin1 ? QStringLiteral("WIN1252") : QString::fromLatin1(databaseDefault->Name);
        reading.Origin = latin1 ? QStringLiteral("the Windows form of the database's default character set ISO8859_1")
                                : QStringLiteral("the database's default character set");
        return reading;
    }
    reading.CodePage = ansiCodePage;
    reading.Charset = FbCharsetForCodePage(ansiCodePage);
    reading.Origin = QStringLiteral("the ANSI code page %1").arg(ansiCodePage);
    return reading;
}

} // namespace recodex
