/*
 * Loads a bitstream into the FPGA: an optional status check, a reset, the data in chunks, then a
 * status read that decides the result. Both Configure overloads share EndsBeforeReset and
 * SendBitstream, and the built-in bitstream takes the stream path through DoConfigureFromInfo,
 * which goes on to the sensor's power-up. Each chunk is read, reversed if needed and sent from the
 * one member buffer, so two configurations must not run at once on the same object.
 */
#include "device/fx3/FX3FPGA.h"

#include <array>
#include <utility>

#include "core/diagnostics/DebugHelper.h"
#include "core/io/IVexaStreamReader.h"
#include "core/io/VexaFileReader.h"
#include "core/io/VexaRawBytesReader.h"
#include "core/threading/ThreadSleeper.h"
#include "device/fx3/IFX3Device.h"
#include "device/fx3/IFX3FPGAPowerUp.h"
#include "device/usb/FX3DebugSettings.h"

namespace VexaCore {

namespace {

constexpr int SyncWordLength = 4;
constexpr unsigned char NaturalSync[SyncWordLength] = {0xAA, 0x99, 0x55, 0x66};
// NaturalSync with the bits of each byte reversed. AA and 55 turn into each other, while 99 and 66
// read the same both ways, so only the first and third bytes tell the two orders apart.
constexpr unsigned char ReversedSync[SyncWordLength] = {0x55, 0x99, 0xAA, 0x66};

constexpr std::array<unsigned char, 256> MakeReversedBytes()
{
    std::array<unsigned char, 256> table{};
    for (int value = 0; value < 256; ++value) {
        int reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            if ((value & (1 << bit)) != 0)
                reversed |= 1 << (7 - bit);
        table[static_cast<size_t>(value)] = static_cast<unsigned char>(reversed);
    }
    return table;
}

// Each byte with its bit order reversed: bit 7 becomes bit 0 and so on.
constexpr std::array<unsigned char, 256> ReversedBytes = MakeReversedBytes();
static_assert(ReversedBytes[0xAA] == 0x55 && ReversedBytes[0x99] == 0x99 &&
              ReversedBytes[0x01] == 0x80);

// Reads four bytes from the given pointer, so the caller must keep that many in range.
bool SyncAt(const unsigned char* bytes, const unsigned char (&sync)[SyncWordLength])
{
    for (int i = 0; i < SyncWordLength; ++i)
        if (bytes[i] != sync[i])
            return false;
    return true;
}

int ReadChunk(IVexaStreamReader* stream, unsigned char* buffer)
{
    return stream != nullptr ? stream->ReadBytes(buffer, FX3FPGA::FPGABufferSize) : 0;
}

}   // namespace

FX3FPGA::FX3FPGA(IFX3Device* device) : device_(device), state_(device)
{}

bool FX3FPGA::Configure(std::string path, bool force)
{
    bool result = false;
    if (EndsBeforeReset(force, result))
        return result;
    // A missing file must not cost a working FPGA its configuration: the reset comes only
    // once there is something to send.
    VexaFileReader file(std::move(path), false);
    if (!file.IsOpen()) {
        DebugHelper::App()->WriteLine("FPGAConfigure - Can't Open File");
        return false;
    }
    return SendBitstream(&file);
}

bool FX3FPGA::Configure(IVexaStreamReader* stream, bool force)
{
    bool result = false;
    if (EndsBeforeReset(force, result))
        return result;
    return SendBitstream(stream);
}

// Sets result only when it answers true, and the callers then return it at once. With force the
// status is not read at all.
bool FX3FPGA::EndsBeforeReset(bool force, bool& result)
{
    if (force)
        return false;
    if (!state_.Refresh()) {
        DebugHelper::App()->WriteLine("FPGAConfigure - Can't Refresh");
        result = false;
        return true;
    }
    if (state_.IsConfigured()) {
        DebugHelper::App()->WriteLine("FPGAConfigure - Is Configured");
        result = true;
        return true;
    }
    return false;
}

bool FX3FPGA::SendBitstream(IVexaStreamReader* stream)
{
    const IVexaDebug* log = DebugHelper::App();
    if (!ResetFPGA()) {
        log->WriteLine("FPGAConfigure - Can't Reset");
        return false;
    }
    int sent = 0;
    bool firstChunk = true;
    bool swap = false;
    // A 5,000-byte stream goes out as 2,048, 2,048 and 904 bytes if each read fills the buffer. A
    // count of 0 or less ends the loop.
    for (int n = ReadChunk(stream, buffer_); n > 0; n = ReadChunk(stream, buffer_)) {
        sent += n;
        if (firstChunk) {
            // The first chunk decides for the whole stream. A sync word that starts later, or
            // straddles the chunk's end, is not seen.
            swap = DetectBitstreamBitOrder(buffer_, n) == 1;
            firstChunk = false;
        }
        if (swap)
            SwapBits(buffer_, n);
        if (!device_->VendorOut(DataRequest, buffer_, static_cast<uint16_t>(n))) {
            log->WriteLine("FPGAConfigure - Failed to send data");
            return false;
        }
    }
    // The state still holds a reading from before the reset, so it must be read again before
    // IsConfigured can judge this bitstream.
    if (!state_.Refresh()) {
        log->WriteLine("FPGAConfigure - Can't Refresh 2");
        return false;
    }
    if (!state_.IsConfigured()) {
        log->WriteLine("FPGAConfigure - Not Configured");
        return false;
    }
    // This check and the next only warn: the FPGA reports itself configured, so the answer stays
    // true. A reported byte count of 0 is not compared.
    if (state_.NmrBytes() != 0 && state_.NmrBytes() != sent)
        log->WriteLine("FPGAConfigure - Possible FPGA configuration data loss: ");
    if (state_.InitB() != CrcGoodInitB)
        log->WriteLine("FPGAConfigure - Possible Bitstream CRC error: INIT_B_HIST=%d",
                       state_.InitB());
    return true;
}

bool FX3FPGA::ConfigureFromInfo()
{
    return DoConfigureFromInfo(FX3DebugSettings::FPGAConfigureIfConfigured.load(), 0);
}

bool FX3FPGA::ReconfigureFromInfo()
{
    return DoConfigureFromInfo(true, ReconfigurePowerUpDelayMs);
}

void FX3FPGA::SetConfigInfo(const unsigned char* bytes, int length)
{
    configInfo_ = ConfigInfo{true, bytes, length};
}

bool FX3FPGA::DoConfigureFromInfo(bool force, int delayMs)
{
    if (!configInfo_.valid)
        return false;
    VexaRawBytesReader reader(configInfo_.bytes, configInfo_.length);
    // Without force, an FPGA that is already configured answers true here too, so the power-up
    // below runs although nothing was sent.
    if (!Configure(&reader, force))
        return false;
    if (powerUp_ == nullptr)
        return true;
    ThreadSleeper::SleepMS(delayMs);
    // A set-up-first sensor is powered up by the exposure thread, with its registers.
    if (powerUp_->SetupFirst())
        return true;
    return powerUp_->PowerUp();
}

bool FX3FPGA::ResetFPGA()
{
    return device_->ResetFPGA();
}

int FX3FPGA::DetectBitstreamBitOrder(const unsigned char* bytes, int length)
{
    // With fewer than four bytes the loop does not run, and the data counts as having no sync
    // word.
    for (int at = 0; at + SyncWordLength <= length; ++at) {
        if (SyncAt(bytes + at, NaturalSync))
            return 1;
        if (SyncAt(bytes + at, ReversedSync))
            return 0;
    }
    DebugHelper::App()->WriteLine(
        "Warning: Unable to determine bitstream bit order: no signature found");
    return 0;
}

// Works in place and undoes itself when run twice, so each chunk must pass through exactly once.
void FX3FPGA::SwapBits(unsigned char* bytes, int length)
{
    for (int i = 0; i < length; ++i)
        bytes[i] = ReversedBytes[bytes[i]];
}

}   // namespace VexaCore
