#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <libusb.h>

#include "camera/options/ICameraSpecificOptionFX3BoolListener.h"
#include "support/common/HexText.h"
#include "support/usb/SimFx3DeviceFixture.h"

namespace VexaTest {

// Camera-specific options on the system's FX3Device over a simulated FX3 camera, with the
// bridge traffic read back as a transcript and the faults the options meet.
class Fx3OptionsFixture : public SimFx3DeviceFixture
{
protected:
    static WireBytes Word(uint16_t word)
    {
        return {static_cast<unsigned char>(word & 0xFF), static_cast<unsigned char>(word >> 8)};
    }
    static WireBytes Words(std::initializer_list<uint16_t> words)
    {
        WireBytes bytes;
        for (uint16_t word : words) {
            WireBytes two = Word(word);
            bytes.insert(bytes.end(), two.begin(), two.end());
        }
        return bytes;
    }
    static std::string Spaced(const WireBytes& bytes) { return SpacedHex(bytes); }

    // The bridge traffic since the last ClearControls, one line per exchange: "C2" for the
    // version block, "read 0502 x6" for a value read (select and answer, with the bytes
    // asked), "send 02 05 0A 00" for a command (its bytes), "failed ..." when it failed.
    std::vector<std::string> Transcript()
    {
        std::vector<std::string> lines;
        char line[64];
        int selected = -1;
        for (const VexaSim::SimFx3Camera::ControlRecord& c : Camera().Controls()) {
            const std::string failed = c.result < 0 ? "failed " : "";
            if (c.request == 0x92 && c.data.size() == 2) {
                selected = c.data[0] | c.data[1] << 8;
                if (c.result < 0)
                    lines.push_back("failed select");
                continue;
            }
            if (c.request == 0x91) {
                std::snprintf(line, sizeof line, "read %04X x%d", selected, c.length);
                lines.push_back(failed + line);
            } else if (c.request == 0x90) {
                lines.push_back(failed + "send " + Spaced(c.data));
            } else {
                std::snprintf(line, sizeof line, "%02X", c.request);
                lines.push_back(failed + line);
            }
        }
        return lines;
    }
    void Forget()
    {
        Camera().ClearControls();
        Camera().ClearCommands();
        log.Clear();
    }
    size_t Requests() { return Camera().Controls().size(); }

    // Every read of the code fails from now on.
    void FailReads(uint16_t code)
    {
        Camera().OnAnswer(code, [](uint16_t, VexaSim::SimFx3Camera::Bytes&) {
            return static_cast<int>(LIBUSB_ERROR_PIPE);
        });
    }
    void HealReads(uint16_t code) { Camera().OnAnswer(code, nullptr); }
    // The version block: bridge major, minor, patch, then the FPGA's.
    void SetVersions(std::initializer_list<uint16_t> six) { Camera().SetBlock(0xC2, Words(six)); }
};

// Hears the values an option's listener is told.
class ListenerRecord : public VexaCore::ICameraSpecificOptionFX3BoolListener
{
public:
    void OnValueChanged(bool value) override { told.push_back(value); }
    std::vector<bool> told;
};

}   // namespace VexaTest
