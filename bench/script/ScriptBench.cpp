// Benchmark of the script reader over a data script in the dump's layout.
//
//   script_bench [MB]          runs itself twice, for MB and 10 x MB (default
//                              64), and compares the peak resident memory
//   script_bench --run MB      one measured run
//
// A run writes the script as UTF-8 with a byte-order mark into a temporary
// folder, table by table, then times (a) only reading and decoding it in
// 64 KiB blocks, (b) tokenizing it in stream mode, (c) splitting it into
// statements. Goals: split/read <= 3; peak memory of the larger run minus the
// smaller one < 16 MB, i.e. memory does not grow with the file. Exit status
// 3 when a goal is missed (bench/support/BenchGoals.h); a measured run exits
// with 3 itself when its ratio misses.
#include "support/ScriptGenerators.h"

#include "common/Error.h"
#include "script/DataScript.h"
#include "sql/SqlParser.h"

#include "BenchGoals.h"
#include "PeakMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

using namespace recodex;

namespace {

using recodex::bench::peakRssKb;

void writeScript(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(file.errorString());
    file.write("\xEF\xBB\xBF");
    std::mt19937 rng(20240501);
    QString chunk;
    for (int table = 1; file.size() < bytes; ++table) {
        chunk.resize(0);
        recodex::testing::appendDumpTable(chunk, rng, table, bytes - file.size());
        file.write(chunk.toUtf8());
    }
}

class CountingProcessor : public TDataScriptProcessor {
public:
    using TDataScriptProcessor::TDataScriptProcessor;
    const TParserClass& LexerClass() override { return TParserClass::of<TFbParser>(); }
};

class CountingScript : public TDataScript {
public:
    const TDataScriptProcessorClass& ProcessorClass() override
    {
        return TDataScriptProcessorClass::of<CountingProcessor>();
    }
    void ExecuteText(const QString& sql, TParams*, bool&) override
    {
        ++statements;
        chars += sql.size();
    }
    qint64 statements = 0;
    qint64 chars = 0;
};

int run(qint64 megabytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.sql");
    writeScript(path, megabytes << 20);
    const qint64 hwmAfterWrite = peakRssKb();

    // The machine may be shared: each phase runs several times, interleaved,
    // and the fastest run of each counts.
    const int reps = megabytes <= 100 ? 3 : 1;
    double readMs = 1e300, tokenizeMs = 1e300, splitMs = 1e300;
    qint64 decoded = 0, tokens = 0, statements = 0;
    for (int rep = 0; rep < reps; ++rep) {
        QElapsedTimer timer;
        // (a) read and decode only
        timer.start();
        decoded = 0;
        {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            file.seek(3);
            QStringDecoder decoder(QStringConverter::Utf8);
            QByteArray block(TParser::kBlockBytes, Qt::Uninitialized);
            for (qint64 got; (got = file.read(block.data(), block.size())) > 0;)
                decoded += QString(decoder.decode(QByteArrayView(block.constData(), got))).size();
        }
        readMs = std::min(readMs, double(timer.nsecsElapsed()) / 1e6);

        // (b) tokenize in stream mode with the splitter's reader settings
        timer.start();
        tokens = 0;
        {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            file.seek(3);
            TFbParser parser(&file, -1, StreamEncoding::Utf8);
            parser.SetOmitBlank(false);
            parser.SetUppered(false);
            parser.SetQuotedString(true);
            parser.SetAdvancedStringParsing(true);
            while (parser.GetNextToken() != TokenEnd)
                ++tokens;
        }
        tokenizeMs = std::min(tokenizeMs, double(timer.nsecsElapsed()) / 1e6);

        // (c) split into statements through the script component
        timer.start();
        CountingScript script;
        {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            script.ExecuteStream(&file);
        }
        splitMs = std::min(splitMs, double(timer.nsecsElapsed()) / 1e6);
        statements = script.statements;
    }

    std::printf("size_mb=%lld chars=%lld tokens=%lld statements=%lld\n", static_cast<long long>(megabytes),
                static_cast<long long>(decoded), static_cast<long long>(tokens), static_cast<long long>(statements));
    std::printf("read_ms=%.1f tokenize_ms=%.1f split_ms=%.1f\n", readMs, tokenizeMs, splitMs);
    bench::BenchGoals goals;
    std::printf("ratio tokenize/read=%.2f split/read=%.2f (goal <= 3)%s\n", tokenizeMs / readMs, splitMs / readMs,
                goals.mark(splitMs / readMs <= 3));
    std::printf("peak_rss_kb=%lld (after writing the file: %lld)\n", static_cast<long long>(peakRssKb()),
                static_cast<long long>(hwmAfterWrite));
    return goals.exitCode();
}

// The peak of a measured run, -1 when it failed; a run that missed its ratio
// counts as missed in the goals.
qint64 childPeak(const QString& program, qint64 megabytes, bench::BenchGoals& goals)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--run"), QString::number(megabytes)});
    child.waitForFinished(-1);
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    std::fputs(out.toUtf8().constData(), stdout);
    const qsizetype at = out.indexOf(QStringLiteral("peak_rss_kb="));
    if (child.exitCode() == bench::kGoalMissedExit)
        goals.mark(false);
    else if (child.exitCode() != 0)
        return -1;
    if (at < 0)
        return -1;
    return out.mid(at + 12).section(u' ', 0, 0).toLongLong();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() >= 3 && args[1] == u"--run")
            return run(args[2].toLongLong());
        const qint64 base = args.size() >= 2 ? args[1].toLongLong() : 64;
        bench::BenchGoals goals;
        const qint64 small = childPeak(app.applicationFilePath(), base, goals);
        const qint64 large = childPeak(app.applicationFilePath(), base * 10, goals);
        if (small < 0 || large < 0)
            return 1;
        std::printf("peak RSS %lld MB: %lld KB, %lld MB: %lld KB, difference %lld KB (goal < 16384)%s\n",
                    static_cast<long long>(base), static_cast<long long>(small), static_cast<long long>(base * 10),
                    static_cast<long long>(large), static_cast<long long>(large - small),
                    goals.mark(large - small < 16384));
        return goals.exitCode();
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
