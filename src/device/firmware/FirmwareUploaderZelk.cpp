/*
 * Programs a camera from a text file by writing packets of 16-bit words to a parallel bus, and
 * writes the file's EEPROM sections as it meets them. DoUploadFirmware checks the first line,
 * erases the program area, then handles the remaining lines in file order through
 * WriteEepromSection or SendProgramLine. Nothing is read back: success means that each write call
 * reported success. The first failure stops the upload, with earlier writes left in place.
 */
#include "device/firmware/FirmwareUploaderZelk.h"

#include <vector>

#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "core/util/BytesHelper.h"
#include "device/eeprom/IEEPDevice.h"
#include "device/firmware/FirmwareTextReader.h"
#include "device/fx2/IParDevice.h"

namespace VexaCore {

namespace {

// "CMD" as 16-bit words, as every Zelk frame begins.
constexpr uint16_t Prefix[3] = {0x0043, 0x004D, 0x0044};
constexpr uint16_t EraseCode = 0x00FC;
constexpr uint16_t ProgramCode = 0x00FF;
constexpr int FirstEraseAddress = 0x800;
constexpr int LastEraseAddress = 0x2E00;
constexpr int EraseStep = 0x200;

// Returns the position after the four words written, where the caller goes on with its payload.
int PutPrefix(unsigned char* packet, uint16_t code)
{
    int pos = 0;
    for (uint16_t word : Prefix)
        pos = BytesHelper::SetUInt16(packet, pos, word, false);
    return BytesHelper::SetUInt16(packet, pos, code, false);
}

} // namespace

FirmwareUploaderZelk::FirmwareUploaderZelk(IParDevice* bus, IEEPDevice* eeprom)
    : FirmwareUploaderBase(true), bus_(bus), eeprom_(eeprom)
{
}

// Cannot fail: it reads digits up to the first other character, so "12abc" gives 12, while an
// empty or signed text gives 0. Large numbers wrap as unsigned, and callers mask the result to the
// width they need.
unsigned int FirmwareUploaderZelk::ParseNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    unsigned int value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<unsigned int>(text[i] - '0');
    return value;
}

// Logs and returns Failed, so that callers can leave in one statement. A negative number means
// there is none to print.
int FirmwareUploaderZelk::Fail(const char* text, int number)
{
    if (number >= 0)
        DebugHelper::App()->WriteLine("%s %d", text, number);
    else
        DebugHelper::App()->WriteLine("%s", text);
    return Failed;
}

int FirmwareUploaderZelk::DoUploadFirmware(const char* path)
{
    const IVexaDebug* log = DebugHelper::App();
    log->WriteLine("DoUploadFirmware %s", path);
    FirmwareTextReader reader(path);

    std::string line;
    reader.Next(line);
    if (!FirmwareTextReader::IsFirstLine(line)) {
        log->WriteLine("UploadFirmware Failed 1 %s", line.c_str());
        return Failed;
    }
    reader.Next(line);   // line 2 carries nothing the upload needs

    // An erase frame takes 6 words: three of prefix, the code and the two address halves.
    // EraseWords must cover them.
    unsigned char erase[2 * EraseWords];
    for (int address = FirstEraseAddress; address <= LastEraseAddress; address += EraseStep) {
        int pos = PutPrefix(erase, EraseCode);
        pos = BytesHelper::SetUInt16(erase, pos, static_cast<unsigned short>(address >> 16), false);
        BytesHelper::SetUInt16(erase, pos, static_cast<unsigned short>(address & 0xFFFF), false);
        if (!bus_->Out(erase, EraseWords, true))
            return Fail("UploadFirmware Failed 1");
    }

    while (reader.Next(line)) {
        // Empty lines carry nothing; sending them would repeat the previous packet.
        if (line.empty())
            continue;
        int result = line == "EEPROM" ? WriteEepromSection(reader)
                                      : SendProgramLine(line, reader.LineNumber());
        if (result != Success)
            return result;
    }
    return Success;
}

// Writes each "address,value" line as one byte at once, so a bad line later in the section leaves
// the earlier bytes written.
int FirmwareUploaderZelk::WriteEepromSection(FirmwareTextReader& reader)
{
    std::string line;
    for (;;) {
        // A file that ends inside the section must not go on writing: stop here.
        if (!reader.Next(line))
            return Fail("UploadFirmware Failed: EEPROM section not closed");
        if (line == "/EEPROM")
            return Success;
        if (line.empty())
            continue;
        size_t comma = line.find(',');
        if (comma == std::string::npos)
            return Fail("UploadFirmware Failed: Bad Line", reader.LineNumber());
        // The mask keeps the address from turning negative as an int. The value keeps its low 8
        // bits, and a further comma ends it: "16,300,7" writes 300 - 256 = 44 to address 16.
        int address = static_cast<int>(ParseNumber(line.substr(0, comma)) & 0x7FFFFFFFu);
        unsigned char value = static_cast<unsigned char>(ParseNumber(line.substr(comma + 1)) & 0xFF);
        if (!eeprom_->WriteBytes(address, 1, &value, true))
            return Fail("UploadFirmware Failed 3");
        // Pauses after every byte, the last one included, before the next write or program packet.
        ThreadSleeper::SleepMS(EepromPauseMs);
    }
}

int FirmwareUploaderZelk::SendProgramLine(const std::string& line, int lineNumber)
{
    std::vector<std::string> fields = FirmwareTextReader::Fields(line);
    // Checked before the packet is built, so a line with too many values is refused and not cut
    // short.
    if (fields.size() > static_cast<size_t>(FirmwareTextReader::MaxValues))
        return Fail("UploadFirmware Failed: Bad Line", lineNumber);

    unsigned char packet[2 * PacketWords] = {};
    int pos = PutPrefix(packet, ProgramCode);
    uint16_t value = 0;
    // For "1,2,3" the words are 1, 2, 3 and then 128 more of 3. Fields returns at least one entry,
    // so value is set on the first pass. With the four prefix words this writes 135 words, which
    // PacketWords must cover.
    for (int i = 0; i < FirmwareTextReader::MaxValues; ++i) {
        // A short line repeats its last value to the end of the packet.
        if (static_cast<size_t>(i) < fields.size())
            value = static_cast<uint16_t>(ParseNumber(fields[static_cast<size_t>(i)]) & 0xFFFF);
        pos = BytesHelper::SetUInt16(packet, pos, value, false);
    }
    if (!bus_->Out(packet, PacketWords, true))
        return Fail("UploadFirmware Failed 4");
    return Success;
}

} // namespace VexaCore
