#pragma once

#include <atomic>

#include "VexaExport.h"
#include "core/diagnostics/VexaFileWriter.h"

namespace VexaCore {

class IFX3Device;
class IVexaCameraDetails;

// The per-thread FX3 report: counts the downloads of one FX3 exposure thread (passed, no data,
// with zeros) and rewrites a text file with them, the bridge's SPI failure counts and its
// error records. The file lives in "Vexa/CorvanVymService/VexaPelda" under the data root and is
// named after the camera's serial number (any character but letters, digits, "-", "_" and "."
// becomes "_", so the serial cannot leave the folder), the bridge and FPGA versions and the
// construction time; a name that would not fit is not written at all (logged once).
//
// The process-wide switch (SetEnabled, off at load) decides whether Print writes; the folders
// are made whatever it says. Borrows the details and the device, which outlive it; used by its
// exposure thread alone.
class VEXA_API ExposureThreadFX3Report
{
public:
    static constexpr int PathSize = 256;
    static constexpr int VersionRequest = 0xC2;

    ExposureThreadFX3Report(IVexaCameraDetails* details, IFX3Device* device);
    ExposureThreadFX3Report(const ExposureThreadFX3Report&) = delete;
    ExposureThreadFX3Report& operator=(const ExposureThreadFX3Report&) = delete;

    void AddPass() { ++pass_; }
    void AddFailNoData() { ++failNoData_; }
    void AddFailHasZeros() { ++failHasZeros_; }
    // Rewrites the file while the switch is on, then logs the counters.
    void Print();

    // The file's path; empty when it would not fit.
    const char* Path() const { return path_; }
    int Pass() const { return pass_; }
    int FailNoData() const { return failNoData_; }
    int FailHasZeros() const { return failHasZeros_; }

    static void SetEnabled(bool on) { enabled.store(on); }
    static bool IsEnabled() { return enabled.load(); }

private:
    void WriteFile();

    static std::atomic<bool> enabled;

    char path_[PathSize] = {};
    VexaFileWriter writer_;
    IFX3Device* device_;
    int pass_ = 0;
    int failNoData_ = 0;
    int failHasZeros_ = 0;
};

}   // namespace VexaCore
