// Whole conversions run as a user runs them: the built program copied into a
// program directory of its own, with fb/ laid out for Debian's 3.0 (as the
// build lays it out) or for 5.0 (through scripts/use-firebird.sh), its
// settings.ini written with the keys a user sets for the source release, and
// run as a process. Readers of the converted database go through fb/'s
// client library.
#pragma once

#include "support/CopiedProgram.h"
#include "db/FbConnection.h"
#include "support/ProgramDirFixture.h"
#include "support/FbTestDatabase.h"
#include "support/FirebirdReleases.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <utility>
#include <vector>

namespace recodex::testing {

class ConversionFixture : public ::testing::Test {
protected:
    // Copies the program and lays out fb/ for 5.0 or the installed 3.0;
    // skips when a release is missing. Callers check IsSkipped() and
    // HasFatalFailure() afterwards.
    void PrepareProgram(bool five)
    {
        legacy_ = firebird25();
        if (five) {
            five_ = firebird50();
            RECODEX_REQUIRE_RELEASE(five_);
        }
        const QString built = builtProgram();
        ASSERT_FALSE(built.isEmpty()) << "the program is not built";
        ASSERT_TRUE(program_.dir().isValid());
        executable_ = program_.cur() + "recodex";
        ASSERT_TRUE(QFile::copy(built, executable_));
        ASSERT_NO_FATAL_FAILURE(LayOutFb(five, QFileInfo(built).path() + "/fb/"));
        if (IsSkipped())
            return;
        data_ = program_.cur() + "data/";
        ASSERT_TRUE(QDir().mkpath(data_));
    }

    QString FbClient() const { return program_.fbPath("libfbclient.so"); }

    // settings.ini with these keys only: a first start writes the others
    // with their defaults.
    void WriteSettings(const std::vector<std::pair<QString, QString>>& keys)
    {
        QByteArray bytes = "[DB]\r\n";
        for (const auto& [key, value] : keys)
            bytes += (key + "=" + value).toUtf8() + "\r\n";
        program_.writeSettings(bytes);
    }

    // The keys README tells a user of a database of the 2.5 tree to set.
    std::vector<std::pair<QString, QString>> LegacyReleaseKeys() const
    {
        return {{"username", "SYSDBA"},
                {"password", "masterkey"},
                {"library", legacy_.clientLibrary},
                {"gbak", legacy_.gbak},
                {"gfix", legacy_.gfix}};
    }

    // Runs the program with these environment additions.
    ProcessRun Run(const QStringList& arguments, const std::vector<std::pair<QString, QString>>& environment) const
    {
        return runProgram(executable_, program_.cur(), arguments, environment);
    }

    // A connection to a database through fb/'s client (the converted one).
    void ConfigureConverted(TFbConnection& db, const QString& path) const
    {
        configureConnection(db, path, QStringLiteral("UTF8"), true);
        db.SetOption(QStringLiteral("ClientLibrary"), FbClient());
    }

    TOdsVersion OdsOf(const QString& path, const QString& library) const
    {
        TFbConnection db;
        configureConnection(db, path, QStringLiteral("UTF8"), true);
        db.SetOption(QStringLiteral("ClientLibrary"), library);
        db.Connect();
        const TOdsVersion ods = db.OdsVersion();
        db.Disconnect();
        return ods;
    }

    // Runs an isql script (bytes as they are) with a connection character set.
    static void RunIsql(const QString& isql, const QString& scriptPath, const QByteArray& script,
                        const QString& charset)
    {
        QFile file(scriptPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        QProcess process;
        process.start(isql, {"-q", "-ch", charset, "-i", scriptPath});
        ASSERT_TRUE(process.waitForFinished(120000));
        const QByteArray errors = process.readAllStandardError();
        // A dialect 1 script draws warnings (DATE is now called TIMESTAMP), no errors.
        ASSERT_TRUE(process.exitCode() == 0 && (errors.isEmpty() || errors.startsWith("SQL warning")))
            << errors.toStdString();
    }

    FirebirdRelease legacy_, five_;
    ProgramDirFixture program_;
    QString executable_, data_;

private:
    void LayOutFb(bool five, const QString& builtFb)
    {
        if (five) {
            QProcess use;
            use.start(qEnvironmentVariable("RECODEX_SOURCE_DIR") + "/scripts/use-firebird.sh",
                      {five_.root, program_.cur()});
            ASSERT_TRUE(use.waitForFinished(120000));
            ASSERT_EQ(use.exitCode(), 0) << use.readAllStandardError().toStdString();
            return;
        }
        if (!ProgramDirFixture::clientLibraryInstalled())
            GTEST_SKIP() << "no installed client library at " << kInstalledClient;
        ASSERT_TRUE(QFile::exists(builtFb + "main.fdb") && QFile::exists(builtFb + "libfbclient.so"))
            << "the build has not laid out " << builtFb.toStdString();
        ASSERT_TRUE(QDir().mkpath(program_.cur() + "fb"));
        ASSERT_TRUE(QFile::link(QFileInfo(builtFb + "libfbclient.so").symLinkTarget(), FbClient()));
        ASSERT_TRUE(QFile::link(QFileInfo(builtFb + "gbak").symLinkTarget(), program_.fbPath("gbak")));
        ASSERT_TRUE(QFile::copy(builtFb + "main.fdb", program_.fbPath("main.fdb")));
    }
};

} // namespace recodex::testing
