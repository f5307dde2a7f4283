/*
 * Programs a camera from a text file by exchanging small command frames over SPI. DoUploadFirmware
 * checks the first line, erases the program area, then walks the remaining lines, sending each
 * data line through SendProgramLine and passing over EEPROM sections. CheckPing paces the whole
 * exchange: the next command goes out only after the device has echoed a fresh value. The first
 * failure ends the upload, and frames already sent are not undone.
 */
#include "device/firmware/FirmwareUploaderSonySci.h"

#include <cstring>
#include <vector>

#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "core/util/BytesHelper.h"
#include "device/eeprom/IEEPDevice.h"
#include "device/firmware/FirmwareTextReader.h"
#include "device/fx2/ISPIDevice.h"

namespace VexaCore {

namespace {

constexpr unsigned char Prefix[3] = {0x43, 0x4D, 0x44};   // "CMD"
constexpr unsigned char EraseCode = 0xFC;
constexpr unsigned char PingCode = 0xFD;
constexpr unsigned char ProgramCode = 0xFF;
constexpr int FirstEraseAddress = 0x800;
constexpr int LastEraseAddress = 0x2E00;
constexpr int EraseStep = 0x200;
constexpr int EepromAddress = 0x51;

// Fills bytes 0 to 3, so a frame's payload starts at byte 4.
void PutPrefix(unsigned char* frame, unsigned char code)
{
    std::memcpy(frame, Prefix, sizeof Prefix);
    frame[3] = code;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::random_device::result_type Seed()
{
    std::random_device device;
    return device();
}

} // namespace

FirmwareUploaderSonySci::FirmwareUploaderSonySci(ISPIDevice* spi, IEEPDevice* eeprom,
                                                 std::function<int()> pingValues)
    : FirmwareUploaderBase(true),
      spi_(spi),
      eeprom_(eeprom),
      pingValues_(std::move(pingValues)),
      generator_(Seed())
{
}

// Stores the low 16 bits of the number, so the result lies in 0 to 65535 even for a negative
// field: " -1 " gives 65535. An empty field or trailing text is refused, and value is then left
// unchanged.
bool FirmwareUploaderSonySci::ParseField(const std::string& field, int& value)
{
    size_t i = 0;
    while (i < field.size() && IsBlank(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    size_t digits = i;
    unsigned int number = 0;   // only the low 16 bits go on the wire
    // Masking at each digit gives the same low 16 bits as masking at the end, and a long number
    // cannot overflow: 70000 becomes 70000 - 65536 = 4464.
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        number = (number * 10u + static_cast<unsigned int>(field[i] - '0')) & 0xFFFFu;
    if (i == digits)
        return false;
    while (i < field.size() && IsBlank(field[i]))
        ++i;
    if (i != field.size())
        return false;
    value = static_cast<int>(negative ? (0u - number) & 0xFFFFu : number);
    return true;
}

int FirmwareUploaderSonySci::NextPingValue()
{
    if (pingValues_)
        return pingValues_();
    // Starting at 1 keeps 0 out, so an answer left all zero in CheckPing cannot pass for an echo.
    std::uniform_int_distribution<int> values(1, 50000);
    return values(generator_);
}

// A wrong echo is tried again with a new value, so a late answer to an earlier ping is unlikely to
// match. A failed transfer is not retried and ends the check at once.
bool FirmwareUploaderSonySci::CheckPing()
{
    for (int attempt = 1; attempt <= PingTries; ++attempt) {
        ThreadSleeper::SleepMS(1);
        int value = NextPingValue();
        unsigned char frame[PingFrameBytes] = {};
        unsigned char answer[PingFrameBytes] = {};
        PutPrefix(frame, PingCode);
        BytesHelper::SetUInt16(frame, 4, static_cast<unsigned short>(value), true);
        if (!spi_->Transfer(frame, answer, PingFrameBytes)) {
            DebugHelper::App()->WriteLine("UploadFirmware Failed: Check Ping");
            return false;
        }
        // The value goes out at byte 4 and is expected back at byte 6 of the same exchange, read
        // with the same byte-order flag.
        if (BytesHelper::GetUInt16(answer, 6, true) == static_cast<unsigned short>(value)) {
            DebugHelper::App()->WriteLine("Tries %d", attempt);
            return true;
        }
    }
    return false;
}

int FirmwareUploaderSonySci::DoUploadFirmware(const char* path)
{
    const IVexaDebug* log = DebugHelper::App();
    FirmwareTextReader reader(path);

    std::string line;
    reader.Next(line);
    // This test comes before the first erase frame, so a file of another kind leaves the program
    // area as it was.
    if (!FirmwareTextReader::IsFirstLine(line)) {
        log->WriteLine("UploadFirmware Failed: %s", line.c_str());
        return Failed;
    }

    // Sends 20 erase frames, (0x2E00 - 0x800) / 0x200 + 1, with the last address included. The
    // high address word is 0 throughout this range.
    for (int address = FirstEraseAddress; address <= LastEraseAddress; address += EraseStep) {
        if (!CheckPing()) {
            log->WriteLine("UploadFirmware Failed: Check Ping Clearing Memory %x", address);
            return Failed;
        }
        unsigned char erase[8];
        PutPrefix(erase, EraseCode);
        BytesHelper::SetUInt16(erase, 4, static_cast<unsigned short>(address >> 16), true);
        BytesHelper::SetUInt16(erase, 6, static_cast<unsigned short>(address & 0xFFFF), true);
        if (!spi_->Transfer(erase, nullptr, 8)) {
            log->WriteLine("UploadFirmware Failed: Clearing Memory Transfer %x", address);
            return Failed;
        }
    }
    // The loop pings before each erase, so the last erase needs its own check before programming
    // starts.
    if (!CheckPing()) {
        log->WriteLine("UploadFirmware Failed: Check Ping Before Upload");
        return Failed;
    }

    reader.Next(line);   // line 2 carries nothing the upload needs
    // The frame starts zeroed once per upload: places a line does not reach keep the values of
    // earlier lines.
    unsigned char frame[FrameBytes] = {};
    PutPrefix(frame, ProgramCode);
    int handled = 0;     // program frames and EEPROM sections so far
    while (reader.Next(line)) {
        if (line.empty())
            continue;
        if (line == "EEPROM") {
            if (!SkipEepromSection(reader)) {
                log->WriteLine("UploadFirmware Failed: EEPROM section not closed");
                return Failed;
            }
        } else {
            int result = SendProgramLine(frame, line, reader.LineNumber(), handled);
            if (result != Success)
                return result;
        }
        ++handled;
    }
    log->WriteLine("UploadFirmware Succeded");
    return Success;
}

// Consumes the lines up to and including "/EEPROM", so that they are not sent as program data.
// Sharing the caller's reader keeps the line numbers in later messages right.
bool FirmwareUploaderSonySci::SkipEepromSection(FirmwareTextReader& reader)
{
    // This family's sections are not written; the memory is only selected.
    eeprom_->SetAddr(EepromAddress);
    std::string line;
    while (reader.Next(line))
        if (line == "/EEPROM")
            return true;
    return false;
}

// Sends one data line as a program frame. The whole line is parsed before the frame is changed, so
// a bad line sends nothing. The handled count serves only the log message.
int FirmwareUploaderSonySci::SendProgramLine(unsigned char* frame, const std::string& line,
                                             int lineNumber, int handled)
{
    const IVexaDebug* log = DebugHelper::App();
    std::vector<std::string> fields = FirmwareTextReader::Fields(line);
    std::vector<int> values;
    for (const std::string& field : fields) {
        int value = 0;
        if (values.size() >= static_cast<size_t>(FirmwareTextReader::MaxValues) ||
            !ParseField(field, value)) {
            log->WriteLine("UploadFirmware Failed: Bad Line %d", lineNumber);
            return Failed;
        }
        values.push_back(value);
    }
    // Values fill the frame from byte 4, two bytes each: 131 values end at byte 265, which leaves
    // byte 266 for the answer. A line of 3 values changes only bytes 4 to 9.
    int pos = 4;
    for (int value : values)
        pos = BytesHelper::SetUInt16(frame, pos, static_cast<unsigned short>(value), true);

    unsigned char answer[FrameBytes] = {};
    if (!spi_->Transfer(frame, answer, FrameBytes)) {
        log->WriteLine("UploadFirmware Failed: Upload Transfer");
        return Failed;
    }
    // The device's verdict arrives in the last byte of the same transfer; anything but
    // ProgramAnswer counts as a programming error.
    if (answer[FrameBytes - 1] != ProgramAnswer) {
        log->WriteLine("UploadFirmware Failed: Prog Error");
        return Failed;
    }
    if (!CheckPing()) {
        log->WriteLine("UploadFirmware Failed: Check Ping Upload %d", handled);
        return Failed;
    }
    return Success;
}

} // namespace VexaCore
