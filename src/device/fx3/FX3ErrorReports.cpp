/*
 * Fetches the bridge's error counters in one vendor request and logs them as a table of named
 * rows. The constructor makes one record per name, so a record's index, its name and its offset in
 * the answer all follow the same order. Print updates those records in place, and GetReport lends
 * out pointers to the same objects.
 */
#include "device/fx3/FX3ErrorReports.h"

#include "core/diagnostics/DebugHelper.h"
#include "core/util/BytesHelper.h"
#include "device/fx3/IFX3Device.h"

namespace VexaCore {

namespace {

// The order of the records in the bridge's answer.
constexpr const char* RecordNames[FX3ErrorReports::RecordCount] = {
    "Sleep",
    "CreateMutex",
    "GetMutex",
    "ReleaseMutex",
    "InitGPIO",
    "InitGPIOPin",
    "InitGPIOPinInterupt",
    "InitGpioOverride",
    "SetGPIOPin",
    "GetGPIOPin",
    "OverrideGPIOPin",
    "EP0Send",
    "SetEpConfig",
    "UsbFlushEp",
    "DmaChannelCreate",
    "DmaChannelSetXfer",
    "DmaChannelGetBuffer",
    "DmaChannelCommitBuffer",
    "UsbSetDesc",
    "GpifLoad",
    "GpifSocketConfigure",
    "GpifSMStart",
    "GpifDisable",
    "PibInit",
    "DmaMultiChannelCreate",
    "DmaMultiChannelSetXfer",
};

} // namespace

FX3ErrorReports::FX3ErrorReports(IFX3Device* device) : device_(device)
{
    for (const char* name : RecordNames)
        reports_.push_back(std::make_unique<FX3ErrorReport>(name));
}

FX3ErrorReports::~FX3ErrorReports() = default;

void FX3ErrorReports::Print()
{
    const IVexaDebug* log = DebugHelper::App();
    log->WriteLine("FX3ErrorReports:");
    // Without a device the table is still logged, from a buffer that starts as zeros.
    if (device_ != nullptr)
        device_->VendorIn(Request, buffer_, AnswerSize);
    for (int i = 0; i < NmrReport(); ++i) {
        // Record 3 starts at byte 30: its int32 values lie at 30 and 34, its uint16 at 38. The
        // last record, 25, starts at 250 and ends with byte 259, the last of the buffer.
        int pos = i * RecordSize;
        FX3ErrorReport* report = reports_[static_cast<size_t>(i)].get();
        report->Set(BytesHelper::GetInt32(buffer_, pos), BytesHelper::GetInt32(buffer_, pos + 4),
                    BytesHelper::GetUInt16(buffer_, pos + 8, false));
        log->WriteLine("%s\t%d %d %d", report->Name(), report->Value1(), report->Value2(),
                       static_cast<int>(report->Value3()));
    }
}

int FX3ErrorReports::NmrReport() const
{
    return static_cast<int>(reports_.size());
}

const IFX3ErrorReport* FX3ErrorReports::GetReport(int index) const
{
    if (index < 0 || index >= NmrReport())
        return nullptr;
    return reports_[static_cast<size_t>(index)].get();
}

} // namespace VexaCore
