#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/usb/ISimUsbPersonality.h"

namespace VexaSim {

// The FPGA behind a simulated FX3 camera's bridge, as the bridge's vendor requests show it:
// 0x31 resets it, 0x32 carries one chunk of bitstream (1 to 2,048 bytes), 0x30 answers the
// nine-byte status block: byte 0 is 0 when configured and 1 otherwise, then CS, the bytes taken
// since the last reset (32-bit little-endian), INIT_B, the flash configuration result and the
// bit-order flag.
//
// Configuration rule: a status read after data arrived since the last reset reports configured
// when the bytes on the wire hold 55 99 AA 66, which is what a .bit file in natural bit order
// becomes when it is sent with every byte reversed. With ExpectImage the wire must moreover
// carry exactly that image, each byte reversed; any other stream is a violation and leaves the
// FPGA unconfigured. Once configured, the FPGA stays so until the next reset.
//
// Violations: data with 0x31 (checked by the camera), an empty or oversized chunk, a chunk to a
// configured FPGA that was not reset since, a status read of another length than nine bytes.
// Written from the bridge's protocol; shares no code with the system. Thread-safe.
class SimFx3Fpga
{
public:
    using Bytes = std::vector<unsigned char>;

    static constexpr int MaxChunk = 2048;
    static constexpr int StatusLength = 9;
    static constexpr uint8_t GoodInitB = 0xDE;

    // --- Requests, from the camera's dispatcher ---
    int Status(SimControlRequest& request, SimDeviceLink* link);
    void Reset();
    int Data(const SimControlRequest& request, SimDeviceLink* link);

    // --- Behaviour ---
    // An FPGA that loaded itself from flash: configured before any request.
    void SetConfiguredAtStart(bool configured = true);
    // Never reports configured, whatever it is sent.
    void SetNeverConfigures(bool never = true);
    // The .bit file (natural bit order) the host is expected to send.
    void ExpectImage(Bytes image);
    void SetCS(uint8_t cs);
    void SetInitB(uint8_t initB);
    void SetFlashResult(uint8_t result);
    void SetSwapped(uint8_t swapped);
    // The count the status block reports instead of the bytes taken.
    void SetReportedCount(int32_t count);

    // --- What the host did ---
    bool IsConfigured() const;
    // The bytes and chunk lengths received since the last reset.
    Bytes Wire() const;
    int64_t Count() const;
    std::vector<int> Chunks() const;
    int Resets() const;

private:
    // Decides the configuration at a status read; mutex held. Answers a violation reason, or
    // "" when there is none.
    std::string Settle();
    static void Violation(SimDeviceLink* link, const std::string& reason);

    mutable std::mutex mutex_;
    bool configured_ = false;
    bool neverConfigures_ = false;
    bool pending_ = false;   // data arrived since the last reset and was not judged yet
    std::optional<Bytes> expected_;
    Bytes wire_;
    std::vector<int> chunks_;
    int resets_ = 0;
    uint8_t cs_ = 0;
    uint8_t initB_ = GoodInitB;
    uint8_t flashResult_ = 0;
    uint8_t swapped_ = 0;
    std::optional<int32_t> reportedCount_;
};

}   // namespace VexaSim
