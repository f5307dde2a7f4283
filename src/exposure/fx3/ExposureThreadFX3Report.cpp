/*
 * Writes a text report of one camera's image counts, SPI failures and FX3 error reports. The
 * constructor reads the versions, creates the folders and fixes the file path once; Print later
 * writes the current figures to that path and echoes the image counts to the debug log. An empty
 * path means no file is written, while the log line still appears. Missing device data is shown as
 * zeros or left out, so a report can be made without a device.
 */
#include "exposure/fx3/ExposureThreadFX3Report.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "camera/IVexaCameraDetails.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/io/DirectoryHelper.h"
#include "device/fx3/IFX3Device.h"
#include "device/fx3/IFX3ErrorReport.h"
#include "device/fx3/IFX3ErrorReports.h"

namespace VexaCore {

// One switch for all reports, off at the start; atomic so that it can be changed while another
// thread reads it.
std::atomic<bool> ExposureThreadFX3Report::enabled{false};

namespace {

// Six 16-bit numbers, low byte first: three for the FX3, then three for the FPGA.
constexpr int VersionBytes = 12;
constexpr int LineSize = 200;
// Parents come before children, since each is created in turn, and the last entry is the one the
// report goes into.
const char* const Folders[] = {"Vexa", "Vexa/CorvanVymService", "Vexa/CorvanVymService/VexaPelda"};

// A serial number as one file-name component.
std::string SafeSerial(const char* serial)
{
    std::string out = serial != nullptr ? serial : "";
    for (char& c : out) {
        // isalnum is undefined for negative values, which a plain char above 127 may be. Replacing
        // separators keeps the serial to one path level: "A/1 2" becomes "A_1_2".
        const unsigned char u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '-' && c != '_' && c != '.')
            c = '_';
    }
    return out;
}

// Reads a 16-bit value, low byte first, or 0 when it does not lie wholly within length. With
// length 36, offset 34 is read and offset 36 gives 0, so a 0 in the report may also mean no data.
int Word(const unsigned char* bytes, int length, int offset)
{
    if (bytes == nullptr || offset + 2 > length)
        return 0;
    return bytes[offset] | bytes[offset + 1] << 8;
}

}   // namespace

ExposureThreadFX3Report::ExposureThreadFX3Report(IVexaCameraDetails* details, IFX3Device* device)
    : device_(device)
{
    unsigned char bytes[VersionBytes] = {};
    // A failed request may have filled part of the buffer; clearing it makes every version 0
    // rather than a mixture.
    if (device_ == nullptr || !device_->VendorIn(VersionRequest, bytes, VersionBytes))
        std::memset(bytes, 0, sizeof bytes);
    int v[VersionBytes / 2];
    for (int i = 0; i < VersionBytes / 2; ++i)
        v[i] = bytes[2 * i] | bytes[2 * i + 1] << 8;

    char folder[DirectoryHelper::kPathSize] = {};
    for (const char* more : Folders) {
        DirectoryHelper::GetDataDir(more, folder);
        DirectoryHelper::Create(folder);
    }

    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the caller's own struct, so no other thread's time conversion can overwrite it.
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%I%M%S", &local);

    const std::string serial = SafeSerial(details != nullptr ? details->GetSerialNumber() : "");
    char path[2 * PathSize];
    const int n =
        std::snprintf(path, sizeof path, "%s/Serial %s FX3 %d-%d-%d FPGA %d-%d-%d Time %s.txt",
                      folder, serial.c_str(), v[0], v[1], v[2], v[3], v[4], v[5], stamp);
    // snprintf answers the full length without the terminator, so n may be at most PathSize - 1.
    if (n < 0 || n >= PathSize) {
        // A cut name could name another file; no report is better than a wrong one.
        DebugHelper::App()->WriteLine("FX3 report path too long: %d", n);
        return;
    }
    std::memcpy(path_, path, static_cast<size_t>(n) + 1);
}

void ExposureThreadFX3Report::WriteFile()
{
    if (path_[0] == '\0' || !writer_.Open(path_))
        return;
    char line[LineSize];
    writer_.WriteLine("--- Images: ---");
    std::snprintf(line, sizeof line, "Pass:        %d", pass_);
    writer_.WriteLine(line);
    std::snprintf(line, sizeof line, "FailNoData:  %d", failNoData_);
    writer_.WriteLine(line);
    std::snprintf(line, sizeof line, "FailHasZero: %d", failHasZeros_);
    writer_.WriteLine(line);
    writer_.WriteLine("");

    // Stays 0 without a device, which makes Word answer 0 for each entry below.
    int length = 0;
    const unsigned char* info = device_ != nullptr ? device_->GetDebugInfo(length) : nullptr;
    // Each format is passed to snprintf with a single int, so an added entry needs exactly one %d.
    const struct
    {
        const char* format;
        int offset;
    } spi[] = {{"AddressFailed: %d", 22}, {"ValueFailed:   %d", 24}, {"ResendFailed:  %d", 26},
               {"VFailed:\t\t %d", 28},   {"HFailed:\t\t %d", 30},   {"AGainFailed:   %d", 32},
               {"OtherFailed:   %d", 34}};
    writer_.WriteLine("--- SPI: ---");
    for (const auto& item : spi) {
        std::snprintf(line, sizeof line, item.format, Word(info, length, item.offset));
        writer_.WriteLine(line);
    }
    std::snprintf(line, sizeof line, "ErrorAddress:  %d %d", Word(info, length, 36),
                  Word(info, length, 38));
    writer_.WriteLine(line);
    writer_.WriteLine("");

    writer_.WriteLine("--- FX3: ---");
    IFX3ErrorReports* reports = device_ != nullptr ? device_->GetErrorReports() : nullptr;
    const int count = reports != nullptr ? reports->NmrReport() : 0;
    for (int i = 0; i < count; ++i) {
        const IFX3ErrorReport* report = reports->GetReport(i);
        if (report == nullptr)
            continue;
        const char* name = report->Name() != nullptr ? report->Name() : "";
        std::string text = std::string(name) + ":";
        // One tab fewer for every 8 characters of name: 11 characters give 3 tabs, 32 or more give
        // none. The check below keeps a negative count from turning into a huge size_t.
        const int tabs = 4 - static_cast<int>(std::strlen(name)) / 8;
        if (tabs > 0)
            text.append(static_cast<size_t>(tabs), '\t');
        std::snprintf(line, sizeof line, "%d\t%d\t%d", report->Value1(), report->Value2(),
                      static_cast<int>(report->Value3()));
        // The name is joined as a string, so only the three numbers have to fit in line.
        text += line;
        writer_.WriteLine(text.c_str());
    }
    writer_.Close();
}

void ExposureThreadFX3Report::Print()
{
    if (!IsEnabled())
        return;
    WriteFile();
    DebugHelper::App()->WriteLine("-- Images PassFail: %d %d %d", pass_, failNoData_,
                                  failHasZeros_);
}

}   // namespace VexaCore
