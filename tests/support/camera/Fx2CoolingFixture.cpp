/*
 * Attaches cooler and wheel models to a camera rig and turns its journal and log into short texts
 * that a test can compare. StartCamera builds the models on the rig's controller and board, so
 * EndCamera drops them before the rig ends. Steps reads the journal and TakeSteps also clears it,
 * which lets a test check one action at a time.
 */
#include "support/camera/Fx2CoolingFixture.h"

#include <cstdio>

namespace VexaTest {

Fx2CameraRig& Fx2CoolingFixture::StartCamera(VexaCore::VexaCameraType type)
{
    // This must come before Start, which would otherwise destroy the old rig while the models
    // still refer to it.
    EndCamera();
    Fx2CameraRig& rig = Start(type);
    const VexaSim::SimFx2ViolationSink sink = rig.Bridge().ViolationSink();
    cooler = std::make_unique<VexaSim::SimFx2CoolerModel>(rig.Controller(), rig.Board(), sink);
    wheel = std::make_unique<VexaSim::SimFx2WheelModel>(rig.Controller(), rig.Board(), sink);
    // A rig whose USB device failed to start has no devices, and eeprom then stays null.
    if (rig.devices != nullptr)
        eeprom = std::make_unique<VexaCore::EEPDevice>(&rig.devices->i2c);
    log.Clear();
    return rig;
}

void Fx2CoolingFixture::EndCamera()
{
    eeprom.reset();
    wheel.reset();
    cooler.reset();
    End();
}

void Fx2CoolingFixture::TearDown()
{
    EndCamera();
    Fx2CameraFixture::TearDown();
}

std::vector<std::string> Fx2CoolingFixture::Steps()
{
    std::vector<std::string> steps;
    for (const JournalEntry& entry : Rig().journal.Entries()) {
        char step[48];
        if (entry.op == "Sleep")
            std::snprintf(step, sizeof step, "Sleep %lld",
                          static_cast<long long>(entry.ints.at(0)));
        else if (entry.fake == "Camera")
            std::snprintf(step, sizeof step, "%s %02llX%s", entry.op.c_str(),
                          static_cast<unsigned long long>(entry.ints.at(0) & 0xFF),
                          entry.ioHeld ? "" : " unlocked");
        else
            continue;
        steps.push_back(step);
    }
    return steps;
}

std::vector<std::string> Fx2CoolingFixture::Lines() const
{
    static const char* const transport[] = {
        "ParDeviceLibUSB::", "DeviceReaderZelk::", "*** DeviceReaderBase::", "CommandSenderBase::",
        "VexaDeviceLibUSBBase::"};
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines()) {
        bool own = true;
        // rfind with position 0 matches only at the start of the line, so a prefix that appears
        // later in a line does not drop it.
        for (const char* prefix : transport)
            own = own && line.rfind(prefix, 0) != 0;
        if (own)
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Fx2CoolingFixture::TakeSteps()
{
    std::vector<std::string> steps = Steps();
    Rig().ClearTraffic();
    return steps;
}

}   // namespace VexaTest
