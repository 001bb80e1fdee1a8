/*
 * Maps a legacy collation to a UTF8 one in three ways: one that orders by bytes becomes UTF8's
 * default, one named after a language (directly or through its base) becomes a created UNICODE
 * collation with an ICU locale, and the rest become a built-in UNICODE variant. CollationLocale
 * looks names up in the fixed Locales table. Utf8CollationFor builds the TUtf8Collation, which
 * Description labels and CreateUtf8CollationStatement turns into DDL. The static table is the only
 * shared state.
 */
#include "pipeline/CollationMap.h"

#include <QHash>

namespace recodex {

namespace {

// The language of each named collation of Firebird's legacy character sets.
// ICU's Norwegian is nb (2.5 and 3.0 know no no_NO) and it has no Bosnian
// rules of its own in the releases concerned: Croatian sorts the same letters.
const QHash<QString, QString>& Locales()
{
    // Built on the first call and only read after that. Its keys are upper case because
    // CollationLocale upper-cases before the lookup. Several collations share one locale: PXW_CSY,
    // WIN_CZ and DB_CSY all give cs_CZ.
    static const QHash<QString, QString> table{
        // ISO8859_1
        {QStringLiteral("DA_DA"), QStringLiteral("da_DK")},
        {QStringLiteral("DU_NL"), QStringLiteral("nl_NL")},
        {QStringLiteral("FI_FI"), QStringLiteral("fi_FI")},
        {QStringLiteral("FR_FR"), QStringLiteral("fr_FR")},
        {QStringLiteral("FR_CA"), QStringLiteral("fr_CA")},
        {QStringLiteral("DE_DE"), QStringLiteral("de_DE")},
        {QStringLiteral("IS_IS"), QStringLiteral("is_IS")},
        {QStringLiteral("IT_IT"), QStringLiteral("it_IT")},
        {QStringLiteral("NO_NO"), QStringLiteral("nb_NO")},
        {QStringLiteral("ES_ES"), QStringLiteral("es_ES")},
        {QStringLiteral("SV_SV"), QStringLiteral("sv_SE")},
        {QStringLiteral("EN_UK"), QStringLiteral("en_GB")},
        {QStringLiteral("EN_US"), QStringLiteral("en_US")},
        {QStringLiteral("PT_PT"), QStringLiteral("pt_PT")},
        {QStringLiteral("PT_BR"), QStringLiteral("pt_BR")},
        {QStringLiteral("ES_ES_CI_AI"), QStringLiteral("es_ES")},
        {QStringLiteral("FR_FR_CI_AI"), QStringLiteral("fr_FR")},
        // ISO8859_2, ISO8859_13, KOI8
        {QStringLiteral("CS_CZ"), QStringLiteral("cs_CZ")},
        {QStringLiteral("ISO_HUN"), QStringLiteral("hu_HU")},
        {QStringLiteral("ISO_PLK"), QStringLiteral("pl_PL")},
        {QStringLiteral("LT_LT"), QStringLiteral("lt_LT")},
        {QStringLiteral("KOI8R_RU"), QStringLiteral("ru_RU")},
        {QStringLiteral("KOI8U_UA"), QStringLiteral("uk_UA")},
        // WIN1250 to WIN1257
        {QStringLiteral("PXW_CSY"), QStringLiteral("cs_CZ")},
        {QStringLiteral("PXW_HUNDC"), QStringLiteral("hu_HU")},
        {QStringLiteral("PXW_PLK"), QStringLiteral("pl_PL")},
        {QStringLiteral("PXW_SLOV"), QStringLiteral("sl_SI")},
        {QStringLiteral("PXW_HUN"), QStringLiteral("hu_HU")},
        {QStringLiteral("BS_BA"), QStringLiteral("hr_HR")},
        {QStringLiteral("WIN_CZ"), QStringLiteral("cs_CZ")},
        {QStringLiteral("WIN_CZ_CI_AI"), QStringLiteral("cs_CZ")},
        {QStringLiteral("PXW_CYRL"), QStringLiteral("ru_RU")},
        {QStringLiteral("WIN1251_UA"), QStringLiteral("uk_UA")},
        {QStringLiteral("PXW_NORDAN4"), QStringLiteral("nb_NO")},
        {QStringLiteral("PXW_SPAN"), QStringLiteral("es_ES")},
        {QStringLiteral("PXW_SWEDFIN"), QStringLiteral("sv_SE")},
        {QStringLiteral("WIN_PTBR"), QStringLiteral("pt_BR")},
        {QStringLiteral("PXW_GREEK"), QStringLiteral("el_GR")},
        {QStringLiteral("PXW_TURK"), QStringLiteral("tr_TR")},
        {QStringLiteral("WIN1257_EE"), QStringLiteral("et_EE")},
        {QStringLiteral("WIN1257_LT"), QStringLiteral("lt_LT")},
        {QStringLiteral("WIN1257_LV"), QStringLiteral("lv_LV")},
        // DOS code pages
        {QStringLiteral("DB_RUS"), QStringLiteral("ru_RU")},
        {QStringLiteral("PDOX_CYRL"), QStringLiteral("ru_RU")},
        {QStringLiteral("PDOX_SWEDFIN"), QStringLiteral("sv_SE")},
        {QStringLiteral("DB_DEU437"), QStringLiteral("de_DE")},
        {QStringLiteral("DB_ESP437"), QStringLiteral("es_ES")},
        {QStringLiteral("DB_FIN437"), QStringLiteral("fi_FI")},
        {QStringLiteral("DB_FRA437"), QStringLiteral("fr_FR")},
        {QStringLiteral("DB_ITA437"), QStringLiteral("it_IT")},
        {QStringLiteral("DB_NLD437"), QStringLiteral("nl_NL")},
        {QStringLiteral("DB_SVE437"), QStringLiteral("sv_SE")},
        {QStringLiteral("DB_UK437"), QStringLiteral("en_GB")},
        {QStringLiteral("DB_US437"), QStringLiteral("en_US")},
        {QStringLiteral("DB_FRC850"), QStringLiteral("fr_CA")},
        {QStringLiteral("DB_DEU850"), QStringLiteral("de_DE")},
        {QStringLiteral("DB_ESP850"), QStringLiteral("es_ES")},
        {QStringLiteral("DB_FRA850"), QStringLiteral("fr_FR")},
        {QStringLiteral("DB_ITA850"), QStringLiteral("it_IT")},
        {QStringLiteral("DB_NLD850"), QStringLiteral("nl_NL")},
        {QStringLiteral("DB_PTB850"), QStringLiteral("pt_PT")},
        {QStringLiteral("DB_SVE850"), QStringLiteral("sv_SE")},
        {QStringLiteral("DB_UK850"), QStringLiteral("en_GB")},
        {QStringLiteral("DB_US850"), QStringLiteral("en_US")},
        {QStringLiteral("DB_CSY"), QStringLiteral("cs_CZ")},
        {QStringLiteral("DB_PLK"), QStringLiteral("pl_PL")},
        {QStringLiteral("DB_SLO"), QStringLiteral("sl_SI")},
        {QStringLiteral("PDOX_CSY"), QStringLiteral("cs_CZ")},
        {QStringLiteral("PDOX_PLK"), QStringLiteral("pl_PL")},
        {QStringLiteral("PDOX_HUN"), QStringLiteral("hu_HU")},
        {QStringLiteral("PDOX_SLO"), QStringLiteral("sl_SI")},
        {QStringLiteral("DB_TRK"), QStringLiteral("tr_TR")},
        {QStringLiteral("DB_PTG860"), QStringLiteral("pt_PT")},
        {QStringLiteral("PDOX_ISL"), QStringLiteral("is_IS")},
        {QStringLiteral("DB_FRC863"), QStringLiteral("fr_CA")},
        {QStringLiteral("PDOX_NORDAN4"), QStringLiteral("nb_NO")},
        {QStringLiteral("DB_DAN865"), QStringLiteral("da_DK")},
        {QStringLiteral("DB_NOR865"), QStringLiteral("nb_NO")},
        // NeXT, Korean
        {QStringLiteral("NXT_US"), QStringLiteral("en_US")},
        {QStringLiteral("NXT_DEU"), QStringLiteral("de_DE")},
        {QStringLiteral("NXT_FRA"), QStringLiteral("fr_FR")},
        {QStringLiteral("NXT_ITA"), QStringLiteral("it_IT")},
        {QStringLiteral("NXT_ESP"), QStringLiteral("es_ES")},
        {QStringLiteral("KSC_DICTIONARY"), QStringLiteral("ko_KR")},
    };
    return table;
}

} // namespace

// With trimming and upper-casing, "de_de " finds DE_DE and yields de_DE. QHash::value gives an
// empty QString for any name not in the table, and callers read that as a collation that names no
// language.
QString CollationLocale(const QString& collationName) { return Locales().value(collationName.trimmed().toUpper()); }

QString TUtf8Collation::Description() const
{
    // Tested before BuiltIn, because a default target also has BuiltIn true.
    if (IsDefault())
        return QStringLiteral("UTF8 default");
    if (BuiltIn)
        return Name;
    // For a created one the clauses are shown: Name UNICODE_DE_DE, case-insensitive only, Locale
    // de_DE gives UNICODE_DE_DE (FOR UTF8 FROM UNICODE CASE INSENSITIVE 'LOCALE=de_DE').
    return QStringLiteral("%1 (FOR UTF8 FROM UNICODE%2%3 'LOCALE=%4')")
        .arg(Name, CaseInsensitive ? QStringLiteral(" CASE INSENSITIVE") : QString(),
             AccentInsensitive ? QStringLiteral(" ACCENT INSENSITIVE") : QString(), Locale);
}

// Decides in this order: insensitivity from the attribute bits, locale from the name or else the
// base name, then the binary fallback, then built-in or created. Worked case: DE_DE with
// Attributes 1, id 2, no base, charset ISO8859_1 has no CI/AI bits, gets locale de_DE, is not
// binary, and so becomes UNICODE_DE_DE, not built in.
TUtf8Collation Utf8CollationFor(const TLegacyCollation& collation)
{
    TUtf8Collation target;
    // The engine knows accent insensitivity only together with case
    // insensitivity: an accent-insensitive collation keeps both.
    target.AccentInsensitive = (collation.Attributes & kCollationAccentInsensitive) != 0;
    // Attributes 4 alone therefore sets both flags, and the suffix below becomes _CI_AI.
    target.CaseInsensitive = target.AccentInsensitive || (collation.Attributes & kCollationCaseInsensitive) != 0;
    target.Locale = CollationLocale(collation.Name);
    // A derived collation whose own name is not in the table takes its base's locale: say MY_DE
    // based on DE_DE gets de_DE.
    if (target.Locale.isEmpty() && !collation.BaseName.trimmed().isEmpty())
        target.Locale = CollationLocale(collation.BaseName);

    // A character set's default collation, and one derived from it that
    // changes nothing, order by the bytes: so does UTF8's default.
    const bool binary = collation.CollationId == 0 ||
                        (!collation.CharsetName.isEmpty() &&
                         collation.BaseName.trimmed().compare(collation.CharsetName.trimmed(), Qt::CaseInsensitive) ==
                             0);
    // Only a case-sensitive binary collation becomes the default. One derived from the character
    // set with the CI bit falls through: ISO8859_1_CI based on ISO8859_1, with neither name in the
    // table, becomes UNICODE_CI. With CharsetName empty, only id 0 counts as binary.
    if (binary && !target.CaseInsensitive)
        return TUtf8Collation{};

    // The suffix is empty, _CI or _CI_AI; _AI never appears alone because AccentInsensitive forces
    // CaseInsensitive above.
    const QString suffix = QString(target.CaseInsensitive ? QStringLiteral("_CI") : QString()) +
                           (target.AccentInsensitive ? QStringLiteral("_AI") : QString());
    // No locale came from either name, so the result is the built-in UNICODE, UNICODE_CI or
    // UNICODE_CI_AI, and Locale stays empty.
    if (target.Locale.isEmpty()) {
        target.Name = QStringLiteral("UNICODE") + suffix;
        target.BuiltIn = true;
        return target;
    }
    // The name comes from the locale in upper case: nb_NO with both flags gives
    // UNICODE_NB_NO_CI_AI. BuiltIn false marks a collation that does not exist until it is
    // created.
    target.Name = QStringLiteral("UNICODE_") + target.Locale.toUpper() + suffix;
    target.BuiltIn = false;
    return target;
}

// Appends the clauses in a fixed order, CASE before ACCENT. For example, writtenName
// "UNICODE_FR_FR_CI_AI" with both flags and Locale fr_FR gives CREATE COLLATION
// "UNICODE_FR_FR_CI_AI" FOR UTF8 FROM UNICODE CASE INSENSITIVE ACCENT INSENSITIVE 'LOCALE=fr_FR'.
// writtenName is inserted exactly as given.
QString CreateUtf8CollationStatement(const TUtf8Collation& collation, const QString& writtenName)
{
    QString sql = QStringLiteral("CREATE COLLATION %1 FOR UTF8 FROM UNICODE").arg(writtenName);
    if (collation.CaseInsensitive)
        sql += QStringLiteral(" CASE INSENSITIVE");
    if (collation.AccentInsensitive)
        sql += QStringLiteral(" ACCENT INSENSITIVE");
    // The locale comes from the fixed table above, never from the database.
    sql += QStringLiteral(" 'LOCALE=%1'").arg(collation.Locale);
    return sql;
}

} // namespace recodex
