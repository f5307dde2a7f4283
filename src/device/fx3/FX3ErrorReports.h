#pragma once

#include <memory>
#include <vector>

#include "VexaExport.h"
#include "device/fx3/FX3ErrorReport.h"
#include "device/fx3/IFX3ErrorReports.h"

namespace VexaCore {

class IFX3Device;

// The 26 error records of the bridge firmware, in the order of the bridge's answer to request
// 0xB2 (record i at byte 10 x i: int32, int32, uint16, little-endian).
//
// Owns its records (deleted with the list) and borrows the device it reads through, which is
// normally its own FX3 device. Takes no lock of its own: its one request is locked by VendorIn.
class VEXA_API FX3ErrorReports : public IFX3ErrorReports
{
public:
    static constexpr int RecordCount = 26;
    static constexpr int RecordSize = 10;
    static constexpr int AnswerSize = RecordCount * RecordSize;
    static constexpr unsigned char Request = 0xB2;

    explicit FX3ErrorReports(IFX3Device* device);
    ~FX3ErrorReports();
    FX3ErrorReports(const FX3ErrorReports&) = delete;
    FX3ErrorReports& operator=(const FX3ErrorReports&) = delete;

    // Logs "FX3ErrorReports:", reads the records and logs one line per record. A failed read
    // is not examined: the records take whatever the buffer holds, so they keep the values of
    // the previous read.
    void Print() override;
    int NmrReport() const override;
    const IFX3ErrorReport* GetReport(int index) const override;

private:
    IFX3Device* device_;
    std::vector<std::unique_ptr<FX3ErrorReport>> reports_;
    unsigned char buffer_[AnswerSize] = {};
};

} // namespace VexaCore
