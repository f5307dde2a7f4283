#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/VexaCameraDetails.h"
#include "camera/controls/blacklevel/BlackLevelControlBrivo.h"
#include "device/VexaCameraType.h"
#include "device/fx2/BrivoConfig.h"
#include "exposure/fx2/ExposureControlBase.h"
#include "exposure/records/DownloadInfo.h"
#include "support/common/CallJournal.h"
#include "support/common/FakeCameraIO.h"
#include "support/common/RecordingLog.h"
#include "support/devices/FakeCommandDevice.h"
#include "support/devices/FakeFX2Device.h"
#include "support/devices/FakeKvDevice.h"
#include "support/devices/FakeParDevice.h"
#include "support/devices/FakeSPIDevice.h"
#include "support/devices/FakeSciCamDevice.h"
#include "support/exposure/Fx2ExposureDoubles.h"

namespace VexaTest {

// An FX2 exposure control of a chosen family over the device fakes, for tests of its steps
// without a bus. Every fake, the sensor commands, the guide port and the ADC journal into one
// CallJournal bound to a FakeCameraIO (which the control gets only when a test gives it); a
// SleepDrivenClock makes the download's and the trigger's waits instant and exact; the log is
// recorded. The camera details are a 1000 x 800 sensor; the black level is a
// BlackLevelControlBrivo (adjustment off). SciCam's ready pin reads high. The parallel bus has
// nothing to read (every read fails) until a test serves a frame; a download then ends when
// the frame does (the drain's first read fails).
class Fx2ExposureFixture : public ::testing::Test
{
protected:
    static constexpr int SensorWidth = 1000;
    static constexpr int SensorHeight = 800;

    Fx2ExposureFixture();
    void TearDown() override;

    // The family's control, built as its camera builds it (heap buffers).
    VexaCore::ExposureControlBase& Make(VexaCore::VexaCameraType type);
    VexaCore::ExposureControlBase& Control() { return *control; }

    // The parallel bus serves these words in order; a read past their end is short (false).
    void ServeWords(std::vector<uint16_t> words);
    // The same for bytes (an even count).
    void ServeBytes(const std::vector<uint8_t>& bytes);
    // count zero words.
    void ServeZeros(int64_t bytes);

    // The byte counts the download's reads asked for and got (its "\tParInStart" and
    // "\tParInEnd" lines), in order.
    std::vector<int> ChunksAsked() const;
    std::vector<int> ChunksGot() const;
    int64_t BytesGot() const;
    // The journal's entries as "fake.op(ints)" in order, without the lines of fakes named in
    // skip ("Par", say).
    std::vector<std::string> Traffic(const std::vector<std::string>& skip = {}) const;
    size_t Count(const std::string& op) const { return journal.Count(op); }

    FakeCameraIO io;
    CallJournal journal{&io};
    FakeCommandDevice commands{&journal};
    FakeParDevice par{&journal};
    FakeFX2Device fx2{&journal};
    FakeSPIDevice spi{&journal};
    FakeSciCamDevice sci{&journal};
    FakeKvDevice kv{&journal};
    VexaCore::BrivoConfig brivo;
    SensorControlDouble sensor{&journal};
    GuidingDouble guiding{&journal};
    AdcDouble adc{&journal};
    VexaCore::BlackLevelControlBrivo blackLevel;
    VexaCore::VexaCameraDetails details;
    VexaCore::DownloadInfo info;
    RecordingLog log;
    std::unique_ptr<SleepDrivenClock> clock;
    std::unique_ptr<VexaCore::ExposureControlBase> control;
};

// Lines of the log that contain text, each made a number after it ("\tParInEnd 64" -> 64).
std::vector<int> NumbersAfter(const RecordingLog& log, const std::string& text);

}   // namespace VexaTest
