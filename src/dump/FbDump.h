// The dump component on a Firebird connection: its processor is
// TFbDumpProcessor, its restores run through TFbScript, and its header names
// the program, the server and client versions, the date, the server and the
// database. Provider-specific options (SpecificOptions, name=value lines) are
// kept and handed to the processor; the Firebird provider defines none.
#pragma once

#include "dump/DataDump.h"

namespace recodex {

class TFbDump : public TDataDump {
public:
    TFbDump() = default;
    explicit TFbDump(TFbConnection* connection) { SetConnection(connection); }

    QString TableNames() const override;
    void SetTableNames(const QString& value) override;

    QStringList& SpecificOptions()
    {
        FSpecificOptionsChanged = true;
        return FSpecificOptions;
    }
    const QStringList& SpecificOptions() const { return FSpecificOptions; }

    // Also copies the specific options of another TFbDump.
    void Assign(const TDataDump& source) override;
    QString HeaderText() override;

protected:
    const TDataDumpProcessorClass& DumpProcessorClass() override;
    void AttachProcessor(std::unique_ptr<TDataDumpProcessor> processor) override;
    std::unique_ptr<TDataScript> MakeScript() override;
    void AcquireConnection() override;

private:
    void ApplySpecificOptions();
    QStringList FSpecificOptions;
    bool FSpecificOptionsChanged = false;
};

} // namespace recodex
