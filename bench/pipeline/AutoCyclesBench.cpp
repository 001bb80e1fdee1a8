// Benchmark of the whole conversion as a user runs it, measured in cycles of
// gbak -b + gbak -c of the same database in the same run.
//
//   auto_cycles_bench [--scale LIST] [--auto-only] [--fb ROOT] [CUSTOMERS [ORDERS]]
//
// ROOT is a Firebird tree (lib/libfbclient.so, bin/gbak) that fb/ takes in
// place of the build's, such as the 5.0 users convert to; the gbak cycle and
// step 1 keep the installed 3.0 tools.
// CUSTOMERS and ORDERS (default 500,000 and 250,000) are the rows of the shop
// database of bench/support; LIST is a comma-separated list of factors for
// both counts (default 1): "--scale 1,4" measures the default size and four
// times it, one after the other, and ends with each size's ratio and the
// quotient of the last ratio to the first (whether the cost grows with the
// rows or faster). For each size:
//   - the database, ISO8859_1, forced writes on as Firebird creates one;
//   - one gbak -b + gbak -c cycle of it with the installed tools: the unit of
//     every time printed, and the plain restore the converted file's size is
//     held against;
//   - `recodex convert --steps auto` on a copy, run as a process of the built
//     program copied into a program directory laid out as the tests lay one
//     out (fb/ as the build lays it out, settings.ini for the installed 3.0
//     tools): its time, the time of each part of it by the arrival of its log
//     lines, and its peak resident memory;
//   - the converted file's size against the plain restore's and against a
//     gbak cycle of the converted file; the records, back versions, data and
//     index pages fbstat -r counts in them (the converted file read right
//     after auto), the header's transaction counters; and how long
//     gfix -sweep takes on the converted file and on the plain restore;
//   - unless --auto-only is given (for sizes where a second conversion takes
//     too long; auto's log lines still time each of its parts):
//     `--steps 1` to `--steps 5`, each a process of its own, one after the
//     other on another copy, then `recodex check` of the database and
//     `recodex verify` of auto's result against the original auto kept.
// The goals: auto within 5 gbak cycles at the first size, its peak RSS
// within 100 MB at every size, and with several sizes, the last size's
// cycles within 10% of the first's. Exit status 0 when
// everything ran and all goals hold, 3 when a goal is missed, 1 when a
// program failed, 2 for a wrong command line or a missing tool. POSIX only
// (fork, /proc, wait4).
#include "BenchDatabase.h"
#include "MeasuredRun.h"

#include "db/FbConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace recodex;
using bench::MeasuredRun;

namespace {

constexpr int kDefaultCustomers = 500000;
constexpr int kDefaultOrders = 250000;

struct Tools {
    QString gbak, gfix, fbstat;
};

struct Options {
    int customers = kDefaultCustomers;
    int orders = kDefaultOrders;
    std::vector<double> scales{1.0};
    bool autoOnly = false; // no steps alone, no check or verify of their own
    QString fbRoot;        // a Firebird tree for fb/ in place of the build's
};

struct SizeFigures {
    double scale = 1;
    int customers = 0, orders = 0;
    double cycle = 0, autoSeconds = 0;
    qint64 ownPeakKb = -1;
    double sizeRatio = 0;
};

// A program that failed stops the measurement of its size.
class Failed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

double megabytes(qint64 bytes) { return double(bytes) / (1 << 20); }

MeasuredRun mustRun(const char* what, const QString& program, const QStringList& arguments)
{
    MeasuredRun run = bench::runMeasured(program, arguments);
    if (!run.ok()) {
        QByteArray out;
        for (std::size_t i = run.lines.size() > 20 ? run.lines.size() - 20 : 0; i < run.lines.size(); ++i)
            out += run.lines[i].text + '\n';
        std::fprintf(stderr, "%s failed (exit %d)\n%s%s\n", what, run.exitCode, out.constData(),
                     run.errorTail.constData());
        throw Failed(what);
    }
    return run;
}

// The built program copied beside an fb/ that points where the build's does
// (or into the Firebird tree fbRoot: its client library and gbak, and a
// main.fdb that release creates), and a settings.ini naming the installed 3.0
// tools, as the tests lay it out.
QString layOutProgram(const QString& dir, const Tools& tools, const QString& fbRoot)
{
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/");
    const QString program = dir + QStringLiteral("recodex");
    const QString builtFb = built + QStringLiteral("fb/");
    const QString client = fbRoot.isEmpty() ? QFileInfo(builtFb + QStringLiteral("libfbclient.so")).symLinkTarget()
                                            : fbRoot + QStringLiteral("/lib/libfbclient.so");
    const QString gbak = fbRoot.isEmpty() ? QFileInfo(builtFb + QStringLiteral("gbak")).symLinkTarget()
                                          : fbRoot + QStringLiteral("/bin/gbak");
    if (!QDir().mkpath(dir + QStringLiteral("fb")) || !QFile::copy(built + QStringLiteral("recodex"), program) ||
        !QFile::link(client, dir + QStringLiteral("fb/libfbclient.so")) ||
        !QFile::link(gbak, dir + QStringLiteral("fb/gbak")))
        throw Failed("cannot lay out the program directory from " + built.toStdString());
    if (fbRoot.isEmpty()) {
        if (!QFile::copy(builtFb + QStringLiteral("main.fdb"), dir + QStringLiteral("fb/main.fdb")))
            throw Failed("cannot copy fb/main.fdb");
    } else {
        TFbConnection main;
        bench::configure(main, dir + QStringLiteral("fb/main.fdb"), QStringLiteral("UTF8"));
        main.SetOption(QStringLiteral("ClientLibrary"), client);
        main.CreateDatabase(QStringLiteral("USER 'SYSDBA' DEFAULT CHARACTER SET UTF8"));
        main.Disconnect();
    }
    const QByteArray settings = "[DB]\r\nusername=SYSDBA\r\npassword=masterkey\r\nlibrary=" +
                                bench::clientLibrary().toUtf8() + "\r\ngbak=" + tools.gbak.toUtf8() +
                                "\r\ngfix=" + tools.gfix.toUtf8() + "\r\n";
    if (!bench::writeFile(dir + QStringLiteral("settings.ini"), settings))
        throw Failed("cannot write settings.ini");
    return program;
}

void copyDatabase(const QString& from, const QString& folder, const QString& to)
{
    if (!QDir().mkpath(folder) || !QFile::copy(from, to))
        throw Failed("cannot copy the database to " + to.toStdString());
}

void printTime(const char* what, double seconds, double cycle)
{
    std::printf("  %-32s %8.1f s  %6.2f cycles\n", what, seconds, seconds / cycle);
}

// A run of the program: its time, and its peak RSS alone and with the tools
// it ran.
void printRun(const char* what, const MeasuredRun& run, double cycle)
{
    std::printf("  %-32s %8.1f s  %6.2f cycles  peak RSS %6.1f MB (with its tools %6.1f MB)\n", what, run.seconds,
                run.seconds / cycle, double(run.ownPeakKb) / 1024, double(run.treePeakKb) / 1024);
}

// The parts of auto by the log lines that end them.
void printAutoParts(const MeasuredRun& run, double cycle)
{
    const QRegularExpression checkEnd(QStringLiteral("^\\d+ errors?, \\d+ warnings?"));
    struct Part {
        const char* what;
        std::function<bool(const QByteArray&)> ends;
    };
    const auto startsWith = [](const char* prefix) {
        return [prefix](const QByteArray& line) { return line.startsWith(prefix); };
    };
    const std::vector<Part> parts{
        {"start-up, keeping the original", startsWith("The untouched original is kept as")},
        {"check", [&](const QByteArray& line) { return checkEnd.match(QString::fromUtf8(line)).hasMatch(); }},
        {"step 1", startsWith("pre convert succeed!")},
        {"step 2", startsWith("backup succeed!")},
        {"step 3", startsWith("utf8 succeed!")},
        {"step 4", startsWith("clean succeed!")},
        {"step 5", startsWith("restore succeed!")},
        {"verify", startsWith("verified: ")},
    };
    std::printf("  within auto, by its log lines:\n");
    std::size_t next = 0;
    double from = 0;
    for (const Part& part : parts) {
        while (next < run.lines.size() && !part.ends(run.lines[next].text))
            ++next;
        if (next == run.lines.size()) {
            std::printf("    %-30s (its last log line did not come)\n", part.what);
            return;
        }
        const double at = run.lines[next].seconds;
        std::printf("    %-30s %8.1f s  %6.2f cycles\n", part.what, at - from, (at - from) / cycle);
        from = at;
    }
    std::printf("    %-30s %8.1f s\n", "to the exit", run.seconds - from);
    std::printf("    %s\n", run.lines[next].text.constData());
    // The check's estimate of auto's time, held against the time auto took:
    // what the estimate's factor should be on this run.
    static const QRegularExpression estimate(
        QStringLiteral("about (.+): (\\d+) times the ([\\d.]+) s this check took"));
    for (const auto& line : run.lines) {
        const QRegularExpressionMatch match = estimate.match(QString::fromUtf8(line.text));
        if (!match.hasMatch())
            continue;
        const double scan = match.captured(3).toDouble();
        std::printf("    check's estimate: about %s (its read of the rows %.1f s); auto took %.1f s, %.1f times "
                    "that read\n",
                    match.captured(1).toUtf8().constData(), scan, run.seconds, scan > 0 ? run.seconds / scan : 0.0);
        break;
    }
}

struct Stat {
    qint64 records = 0, versions = 0, dataPages = 0, leafBuckets = 0;
    qint64 filePages = 0;
    qint64 oldest = -1, oldestActive = -1, next = -1;
    QByteArray attributes;
};

qint64 figureAfter(const QByteArray& text, const char* label)
{
    const qsizetype at = text.indexOf(label);
    if (at < 0)
        return -1;
    qsizetype i = at + qstrlen(label);
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    qsizetype end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    return text.mid(i, end - i).toLongLong();
}

// fbstat -r of the user tables and fbstat -h's transaction counters.
Stat statOf(const Tools& tools, const QString& database)
{
    Stat stat;
    const MeasuredRun header = mustRun("fbstat -h", tools.fbstat, {QStringLiteral("-h"), database});
    QByteArray headerText;
    for (const bench::TimedLine& line : header.lines)
        headerText += line.text + '\n';
    stat.oldest = figureAfter(headerText, "Oldest transaction");
    stat.oldestActive = figureAfter(headerText, "Oldest active");
    stat.next = figureAfter(headerText, "Next transaction");
    const qint64 pageSize = figureAfter(headerText, "Page size");
    if (pageSize > 0)
        stat.filePages = QFileInfo(database).size() / pageSize;
    for (const bench::TimedLine& line : header.lines)
        if (line.text.trimmed().startsWith("Attributes"))
            stat.attributes = line.text.trimmed().mid(10).trimmed();
    const MeasuredRun records = mustRun("fbstat -r", tools.fbstat, {QStringLiteral("-r"), database});
    bool user = false;
    for (const bench::TimedLine& line : records.lines) {
        if (!line.text.isEmpty() && line.text[0] != ' ' && line.text[0] != '\t' && line.text.endsWith(')'))
            user = line.text.startsWith("CUSTOMERS (") || line.text.startsWith("ORDERS (");
        if (!user)
            continue;
        if (line.text.contains("total records:"))
            stat.records += figureAfter(line.text, "total records:");
        if (line.text.contains("total versions:"))
            stat.versions += figureAfter(line.text, "total versions:");
        if (line.text.trimmed().startsWith("Data pages:"))
            stat.dataPages += figureAfter(line.text, "Data pages:");
        if (line.text.contains("leaf buckets:"))
            stat.leafBuckets += figureAfter(line.text, "leaf buckets:");
    }
    return stat;
}

void printStat(const char* what, const Stat& stat)
{
    std::printf("  %-22s records %lld, back versions %lld, data pages %lld, index leaf pages %lld (of %lld pages in "
                "the file); transactions: oldest %lld, oldest active %lld, next %lld; attributes: %s\n",
                what, static_cast<long long>(stat.records), static_cast<long long>(stat.versions),
                static_cast<long long>(stat.dataPages), static_cast<long long>(stat.leafBuckets),
                static_cast<long long>(stat.filePages), static_cast<long long>(stat.oldest),
                static_cast<long long>(stat.oldestActive), static_cast<long long>(stat.next),
                stat.attributes.isEmpty() ? "none" : stat.attributes.constData());
}

SizeFigures measure(const QString& root, const QString& program, const Tools& tools, double scale,
                    const Options& options)
{
    // The converted file has the on-disk structure of fb/'s release, which
    // only that release's tools read.
    const Tools converted = options.fbRoot.isEmpty() ? tools
                                                     : Tools{options.fbRoot + QStringLiteral("/bin/gbak"),
                                                             options.fbRoot + QStringLiteral("/bin/gfix"),
                                                             options.fbRoot + QStringLiteral("/bin/gstat")};
    SizeFigures figures;
    figures.scale = scale;
    figures.customers = int(std::lround(options.customers * scale));
    figures.orders = int(std::lround(options.orders * scale));
    std::printf("\n== %gx: %d customers, %d orders ==\n", scale, figures.customers, figures.orders);

    const QString source = root + QStringLiteral("source/shop.fdb");
    QDir().mkpath(root + QStringLiteral("source"));
    {
        const auto started = std::chrono::steady_clock::now();
        TFbConnection db;
        bench::configure(db, source);
        bench::createShopDatabase(db, figures.customers, figures.orders);
        mustRun("gfix -write sync", tools.gfix, {QStringLiteral("-write"), QStringLiteral("sync"), source});
        std::printf("  database %.1f MB, made in %.1f s\n", megabytes(QFileInfo(source).size()),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    std::fflush(stdout);

    // The unit: one cycle of the installed gbak.
    const QString reference = root + QStringLiteral("reference/");
    QDir().mkpath(reference);
    const QString restored = reference + QStringLiteral("restored.fdb");
    const MeasuredRun backup = mustRun("gbak -b", tools.gbak, {QStringLiteral("-b"), source, reference + "shop.fbk"});
    const MeasuredRun restore = mustRun("gbak -c", tools.gbak,
                                        {QStringLiteral("-c"), reference + "shop.fbk", restored});
    QFile::remove(reference + QStringLiteral("shop.fbk"));
    figures.cycle = backup.seconds + restore.seconds;
    std::printf("  %-32s %8.1f s  (-b %.1f s, -c %.1f s)\n", "gbak cycle", figures.cycle, backup.seconds,
                restore.seconds);
    std::fflush(stdout);

    // auto, as a user runs it.
    const QString autoDb = root + QStringLiteral("auto/shop.fdb");
    copyDatabase(source, root + QStringLiteral("auto"), autoDb);
    const MeasuredRun autoRun = mustRun("recodex convert --steps auto", program,
                                        {QStringLiteral("convert"), QStringLiteral("--steps"), QStringLiteral("auto"),
                                         autoDb});
    figures.autoSeconds = autoRun.seconds;
    figures.ownPeakKb = autoRun.ownPeakKb;
    printRun("auto", autoRun, figures.cycle);
    printAutoParts(autoRun, figures.cycle);
    // Before anything else reads the result, so that no later scan collects
    // what auto left behind.
    const Stat afterAuto = statOf(converted, autoDb);
    std::printf("  auto: %.1f gbak cycles\n", figures.autoSeconds / figures.cycle);
    std::fflush(stdout);

    // The result against a plain restore.
    const qint64 convertedBytes = QFileInfo(autoDb).size(), restoredBytes = QFileInfo(restored).size();
    figures.sizeRatio = double(convertedBytes) / double(restoredBytes);
    std::printf("  converted %.1f MB, plain gbak restore of the original %.1f MB: %.2fx\n", megabytes(convertedBytes),
                megabytes(restoredBytes), figures.sizeRatio);
    // What a rebuild of the converted file weighs: the share of the growth
    // that UTF8 itself costs, against what the reload leaves.
    const MeasuredRun rebackup = mustRun("gbak -b of the converted", converted.gbak,
                                         {QStringLiteral("-b"), autoDb, reference + "converted.fbk"});
    const MeasuredRun rerestore = mustRun("gbak -c of the converted", converted.gbak,
                                          {QStringLiteral("-c"), reference + "converted.fbk",
                                           reference + "rebuilt.fdb"});
    QFile::remove(reference + QStringLiteral("converted.fbk"));
    std::printf("  a gbak cycle of the converted file: %.1f MB (%.2fx the plain restore), in %.1f s\n",
                megabytes(QFileInfo(reference + "rebuilt.fdb").size()),
                double(QFileInfo(reference + "rebuilt.fdb").size()) / double(restoredBytes),
                rebackup.seconds + rerestore.seconds);
    std::printf("  user tables by fbstat -r (%d rows):\n", figures.customers + figures.orders);
    printStat("converted, after auto:", afterAuto);
    printStat("plain restore:", statOf(tools, restored));
    printStat("converted, rebuilt:", statOf(converted, reference + "rebuilt.fdb"));
    const MeasuredRun sweepConverted = mustRun("gfix -sweep", converted.gfix, {QStringLiteral("-sweep"), autoDb});
    const MeasuredRun sweepRestored = mustRun("gfix -sweep", tools.gfix, {QStringLiteral("-sweep"), restored});
    std::printf("  gfix -sweep: converted %.1f s, plain restore %.1f s\n", sweepConverted.seconds,
                sweepRestored.seconds);
    printStat("converted, swept:", statOf(converted, autoDb));
    std::fflush(stdout);

    if (options.autoOnly)
        return figures;

    // Each step alone, in order, on another copy.
    const QString stepsDb = root + QStringLiteral("steps/shop.fdb");
    copyDatabase(source, root + QStringLiteral("steps"), stepsDb);
    double sum = 0;
    for (int n = 1; n <= 5; ++n) {
        const QByteArray what = "step " + QByteArray::number(n) + " alone";
        const MeasuredRun step = mustRun(what.constData(), program,
                                         {QStringLiteral("convert"), QStringLiteral("--steps"), QString::number(n),
                                          stepsDb});
        sum += step.seconds;
        printRun(what.constData(), step, figures.cycle);
        std::fflush(stdout);
    }
    const MeasuredRun check = mustRun("recodex check", program, {QStringLiteral("check"), source});
    printRun("check", check, figures.cycle);
    const MeasuredRun verify = mustRun("recodex verify", program,
                                       {QStringLiteral("verify"), autoDb + QStringLiteral(".original"), autoDb});
    printRun("verify", verify, figures.cycle);
    for (const bench::TimedLine& line : verify.lines)
        if (line.text.startsWith("verified: "))
            std::printf("    %s\n", line.text.constData());
    printTime("steps 1-5 + check + verify", sum + check.seconds + verify.seconds, figures.cycle);
    std::fflush(stdout);
    return figures;
}

std::optional<Options> parse(const QStringList& args)
{
    Options options;
    std::vector<int> counts;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--scale") && i + 1 < args.size()) {
            options.scales.clear();
            for (const QString& part : args[++i].split(QLatin1Char(','))) {
                bool ok = false;
                const double scale = part.toDouble(&ok);
                if (!ok || scale <= 0)
                    return std::nullopt;
                options.scales.push_back(scale);
            }
            continue;
        }
        if (args[i] == QStringLiteral("--auto-only")) {
            options.autoOnly = true;
            continue;
        }
        if (args[i] == QStringLiteral("--fb") && i + 1 < args.size()) {
            options.fbRoot = args[++i];
            continue;
        }
        bool ok = false;
        const int count = args[i].toInt(&ok);
        if (!ok || count <= 0 || counts.size() == 2)
            return std::nullopt;
        counts.push_back(count);
    }
    if (!counts.empty())
        options.customers = counts[0];
    if (counts.size() > 1)
        options.orders = counts[1];
    return options;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("RECODEX_ANSI_CODEPAGE"))
        qputenv("RECODEX_ANSI_CODEPAGE", "1252");
    const std::optional<Options> options = parse(QCoreApplication::arguments());
    if (!options) {
        std::fprintf(stderr, "usage: auto_cycles_bench [--scale FACTOR[,FACTOR...]] [--auto-only] [--fb FIREBIRD_ROOT] "
                             "[CUSTOMERS [ORDERS]]\n");
        return 2;
    }
    const Tools tools{bench::findTool(QStringLiteral("gbak")), bench::findTool(QStringLiteral("gfix")),
                      bench::findTool(QStringLiteral("fbstat"))};
    if (tools.gbak.isEmpty() || tools.gfix.isEmpty() || tools.fbstat.isEmpty())
        return 2;
    std::vector<SizeFigures> sizes;
    try {
        QTemporaryDir dir;
        if (!dir.isValid())
            throw Failed("no temporary folder");
        const QString program = layOutProgram(dir.filePath(QStringLiteral("program/")), tools, options->fbRoot);
        for (const double scale : options->scales) {
            const QString root = dir.filePath(QStringLiteral("x%1/").arg(scale));
            sizes.push_back(measure(root, program, tools, scale, *options));
            QDir(root).removeRecursively();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "auto_cycles_bench: %s\n", e.what());
        return 1;
    }

    std::printf("\n%-8s %10s %10s %10s %10s %10s %14s %12s\n", "size", "customers", "orders", "gbak cycle", "auto",
                "cycles", "peak RSS", "size/restore");
    for (const SizeFigures& size : sizes)
        std::printf("%-8s %10d %10d %8.1f s %8.1f s %10.2f %11.1f MB %11.2fx\n",
                    QStringLiteral("%1x").arg(size.scale).toUtf8().constData(), size.customers, size.orders, size.cycle,
                    size.autoSeconds, size.autoSeconds / size.cycle, double(size.ownPeakKb) / 1024, size.sizeRatio);
    constexpr double kCycleGoal = 5.0;
    constexpr double kGrowthGoal = 1.10;
    constexpr double kPeakGoalMb = 100.0;
    const double first = sizes.front().autoSeconds / sizes.front().cycle;
    bool missed = first > kCycleGoal;
    std::printf("auto at %gx: %.2f cycles (goal: within %.0f)%s\n", sizes.front().scale, first, kCycleGoal,
                first > kCycleGoal ? ": MISSED" : "");
    // Memory is held at every size: it must not grow with the rows.
    for (const SizeFigures& size : sizes) {
        const double peakMb = double(size.ownPeakKb) / 1024;
        const bool over = size.ownPeakKb < 0 || peakMb > kPeakGoalMb;
        missed = missed || over;
        std::printf("auto's peak RSS at %gx: %.1f MB (goal: within %.0f MB)%s\n", size.scale, peakMb, kPeakGoalMb,
                    over ? ": MISSED" : "");
    }
    if (sizes.size() > 1) {
        const double last = sizes.back().autoSeconds / sizes.back().cycle;
        missed = missed || last / first > kGrowthGoal;
        std::printf("auto's cycles at %gx / at %gx: %.2f (goal: within %.2f)%s\n", sizes.back().scale,
                    sizes.front().scale, last / first, kGrowthGoal, last / first > kGrowthGoal ? ": MISSED" : "");
    }
    return missed ? 3 : 0;
}
