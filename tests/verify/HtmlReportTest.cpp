// The HTML reports: every text from a database escaped (names and values
// are untrusted), nothing loaded from elsewhere, and the page opened by a real
// headless Chromium, whose DOM must hold the hostile text as text and whose
// screenshot must come out. Skips the browser part when Chromium is absent.
#include "verify/HtmlReport.h"

#include "common/Error.h"

#include "VerifyFixtures.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace recodex {
namespace {

// Markup that would close a code element, run a script and load an outside image, ending in an
// entity that is already escaped.
const QString kHostile = QStringLiteral(
    "</code><script>alert('x')</script><img src=\"https://example.org/p.png\">&amp;");
// The expected text: each of the characters < > " ' & becomes an entity, and the escaped ampersand
// is escaped again to &amp;amp;, which shows escaping is applied to existing entities too.
const QString kHostileEscaped = QStringLiteral(
    "&lt;/code&gt;&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&lt;img src=&quot;https://example.org/"
    "p.png&quot;&gt;&amp;amp;");

// A check report with the hostile text in the database path, the reading and the fields of one
// finding, including a row key.
TCheckReport HostileCheck()
{
    TCheckReport report;
    report.Facts.Database = QStringLiteral("/data/") + kHostile + QStringLiteral(".fdb");
    report.Facts.Release = QStringLiteral("LI-V3.0.11.33703 Firebird 3.0");
    report.Facts.OdsMajor = 12;
    report.Facts.Dialect = 3;
    report.Facts.PageSize = 8192;
    report.Facts.DatabaseBytes = 1 << 20;
    report.Facts.Reading = QStringLiteral("each column in its own character set, NONE as ") + kHostile;
    // Findings are added in the order error, warning, note, one of each; the error lists two row
    // keys, one of them hostile.
    report.Add({TSeverity::Error,
                QStringLiteral("Index key too long for UTF8"),
                QStringLiteral("index IX of ") + kHostile,
                QStringLiteral("figure ") + kHostile,
                QStringLiteral("advice ") + kHostile,
                2,
                {QStringLiteral("ID=") + kHostile, QStringLiteral("ID=2")}});
    report.Add({TSeverity::Warning,
                QStringLiteral("UTF-8 text in an 8-bit column"),
                QStringLiteral("column T.C"),
                QStringLiteral("1 row"),
                QStringLiteral("repair"),
                1,
                {QStringLiteral("ID=1")}});
    // A note with no rows and an empty key list, so the page must also handle an empty finding.
    report.Add({TSeverity::Note,
                QStringLiteral("Free disk space"),
                QStringLiteral("/"),
                QStringLiteral("enough"),
                QStringLiteral("nothing"),
                0,
                {}});
    return report;
}

// A verify report with the hostile text as a table name and as a changed value.
TVerifyReport HostileVerify()
{
    TVerifyReport report;
    report.Original = QStringLiteral("/data/original.fdb");
    report.Converted = QStringLiteral("/data/converted.fdb");
    report.OriginalReading = QStringLiteral("ISO8859_1 through the ANSI code page 1252");
    report.ConvertedReading = QStringLiteral("UTF8");
    report.Tables.push_back({kHostile, 3, 2, 2, QStringLiteral("primary key (ID)"), true, QString()});
    report.Objects.push_back({QStringLiteral("triggers"), 1, 0, 1});
    report.Differences.push_back({TDifferenceKind::ValueChanged, kHostile, QStringLiteral("ID=1"),
                                  QStringLiteral("NAME"), QStringLiteral("'") + kHostile + QStringLiteral("'"),
                                  QStringLiteral("'x'")});
    report.Differences.push_back({TDifferenceKind::ObjectMissing, QStringLiteral("trigger T_BI"), QString(), QString(),
                                  QStringLiteral("present"), QStringLiteral("absent")});
    // One more than the two listed differences, so the page must tell the total apart from the
    // listed rows.
    report.DifferenceCount = 3;
    return report;
}

TEST(HtmlReport, EscapesEveryTextAndLoadsNothing)
{
    // Both kinds of page must pass the same assertions.
    for (const QString& html : {CheckReportHtml(HostileCheck()), VerifyReportHtml(HostileVerify())}) {
        EXPECT_FALSE(html.contains(QLatin1String("<script"), Qt::CaseInsensitive));
        EXPECT_FALSE(html.contains(QLatin1String("<img"), Qt::CaseInsensitive));
        EXPECT_TRUE(html.contains(kHostileEscaped));
        // A policy of default-src 'none' lets the page load nothing by default, even if some
        // markup slipped through.
        EXPECT_TRUE(html.contains(QLatin1String("Content-Security-Policy\" content=\"default-src 'none'")));
        // Nothing that names a resource outside the page.
        EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("<[^>]*\\b(src|href)\\s*=|@import|url\\("))));
    }
}

TEST(HtmlReport, GroupsFindingsBySeverityAndListsDifferences)
{
    const QString check = CheckReportHtml(HostileCheck());
    const qsizetype errors = check.indexOf(QLatin1String("<section class=\"error\">"));
    const qsizetype warnings = check.indexOf(QLatin1String("<section class=\"warning\">"));
    const qsizetype notes = check.indexOf(QLatin1String("<section class=\"note\">"));
    EXPECT_GE(errors, 0);
    // indexOf returns -1 when a section is absent; since errors is at least 0, this chain also
    // fails when the warning or note section is missing or out of order.
    EXPECT_LT(errors, warnings);
    EXPECT_LT(warnings, notes);
    // One div for each of the three findings that HostileCheck adds.
    EXPECT_EQ(check.count(QLatin1String("<div class=\"finding\">")), 3);

    const QString verify = VerifyReportHtml(HostileVerify());
    // The heading shows DifferenceCount (3) while only two differences are listed.
    EXPECT_TRUE(verify.contains(QLatin1String("<h2>Differences (3)</h2>")));
    EXPECT_TRUE(verify.contains(QLatin1String("The first 2 are listed.")));
    EXPECT_TRUE(verify.contains(QLatin1String("<td class=\"kind\">value changed</td>")));
}

// Chromium as root needs --no-sandbox; the other switches keep it off the
// network and away from the user's profile.
QStringList ChromiumArguments(const QString& profile)
{
    // Returns the switches every Chromium run shares; the caller appends the action and the URL.
    return {QStringLiteral("--headless"),
            QStringLiteral("--no-sandbox"),
            QStringLiteral("--disable-gpu"),
            QStringLiteral("--disable-background-networking"),
            QStringLiteral("--disable-component-update"),
            QStringLiteral("--disable-sync"),
            QStringLiteral("--no-first-run"),
            QStringLiteral("--user-data-dir=") + profile};
}

TEST(HtmlReportInChromium, OpensWithTheHostileTextAsTextAndRenders)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "no Chromium for Windows here: the rendering check runs on Linux";
#endif
    // findExecutable searches PATH; an empty result means no browser, and the test skips.
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed (Debian package chromium; scripts/install-deps.sh adds it)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = dir.filePath(QStringLiteral("check.html"));
    WriteHtmlFile(page, CheckReportHtml(HostileCheck()));
    // A file URL for the written page, which both runs open.
    const QString url = QUrl::fromLocalFile(page).toString();

    QProcess dump;
    // --dump-dom makes Chromium print the DOM, as parsed after loading, to its standard output.
    dump.start(chromium, ChromiumArguments(dir.filePath(QStringLiteral("profile1")))
                             << QStringLiteral("--dump-dom") << url);
    // Allows two minutes; a browser that has not finished by then fails the test.
    ASSERT_TRUE(dump.waitForFinished(120000));
    const QString dom = QString::fromUtf8(dump.readAllStandardOutput());
    // The page's heading text in the DOM shows that the page was loaded; if it is absent,
    // Chromium's error output is shown instead.
    ASSERT_TRUE(dom.contains(QLatin1String("Recodex check"))) << dump.readAllStandardError().toStdString();
    EXPECT_FALSE(dom.contains(QLatin1String("<script"), Qt::CaseInsensitive));
    EXPECT_FALSE(dom.contains(QLatin1String("<img"), Qt::CaseInsensitive));
    // The browser serialises the text back escaped: it stayed text.
    EXPECT_TRUE(dom.contains(QLatin1String("&lt;script&gt;alert('x')&lt;/script&gt;")));
    EXPECT_EQ(dom.count(QLatin1String("class=\"finding\"")), 3);

    const QString shot = dir.filePath(QStringLiteral("check.png"));
    QProcess screenshot;
    // A second run with its own profile directory, a fixed window size and a file to write the
    // screenshot to.
    screenshot.start(chromium, ChromiumArguments(dir.filePath(QStringLiteral("profile2")))
                                   << QStringLiteral("--window-size=1200,1600")
                                   << QStringLiteral("--screenshot=") + shot << url);
    ASSERT_TRUE(screenshot.waitForFinished(120000));
    // QFileInfo reports size 0 for a missing file, so a screenshot that was never written fails
    // here too.
    EXPECT_GT(QFileInfo(shot).size(), 20000) << screenshot.readAllStandardError().toStdString();
}

TEST(HtmlReport, WritingToAnUnwritablePlaceFails)
{
    // The folder does not exist, so the file cannot be created, and WriteHtmlFile must throw Error
    // instead of returning quietly.
    EXPECT_THROW(WriteHtmlFile(QStringLiteral("/nonexistent-folder/report.html"), QStringLiteral("<html>")), Error);
}

} // namespace
} // namespace recodex
