/*
 * Builds one exposure control over the fixture's fakes, feeds its parallel bus and turns the log
 * and journal into values a test can compare. A test calls Make, serves a frame, runs the control
 * and then reads the chunks or the traffic. The control keeps pointers to the fixture's members,
 * so it is destroyed before they are.
 */
#include "support/exposure/Fx2ExposureFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "exposure/fx2/ExposureControlBrivo.h"
#include "exposure/fx2/ExposureControlSonySci.h"
#include "exposure/fx2/ExposureControlStandard.h"
#include "exposure/fx2/ExposureControlZelk.h"

namespace VexaTest {

using VexaCore::VexaCameraType;

Fx2ExposureFixture::Fx2ExposureFixture() : clock(std::make_unique<SleepDrivenClock>(&journal))
{
    details.SetWidthAndHeight(SensorWidth, SensorHeight);
    // With a budget of 0, any read of at least one word comes up short and fails.
    ServeZeros(0);
}

void Fx2ExposureFixture::TearDown()
{
    // The control goes first, while its fakes still exist, so that calls made by its destructor
    // are covered by the violation check too.
    control.reset();
    journal.CheckViolations();
}

VexaCore::ExposureControlBase& Fx2ExposureFixture::Make(VexaCameraType type)
{
    using namespace VexaCore;
    // Without this reset the new control would be constructed while the old one still existed over
    // the same fakes.
    control.reset();
    switch (type) {
        case VexaCameraType::CameraTypeZelk:
            control = std::make_unique<ExposureControlZelk>(&details, &sensor, &commands, &fx2,
                                                            &par, &guiding, false);
            break;
        case VexaCameraType::CameraTypeBrivo:
            control = std::make_unique<ExposureControlBrivo>(&details, &sensor, &kv, &brivo, &fx2,
                                                             &commands, &par, &adc, &blackLevel,
                                                             &guiding, false);
            break;
        case VexaCameraType::CameraTypeSciCam:
            // The pin is high before the control is constructed, so even its constructor would see
            // it ready. The two Sony cases otherwise differ only in the bool after &par.
            fx2.SetInput(ExposureControlSonySci::ReadyPin, true);
            control = std::make_unique<ExposureControlSonySci>(
                &details, &sensor, &sci, &spi, &fx2, &commands, &par, true, &guiding, false);
            break;
        case VexaCameraType::CameraTypeSonySci:
            control = std::make_unique<ExposureControlSonySci>(
                &details, &sensor, &sci, &spi, &fx2, &commands, &par, false, &guiding, false);
            break;
        default:
            control = std::make_unique<ExposureControlStandard>(&details, &sensor, &commands, &fx2,
                                                                &par, &guiding, false);
            break;
    }
    return *control;
}

void Fx2ExposureFixture::ServeWords(std::vector<uint16_t> words)
{
    par.SetFrame(std::move(words));
}

void Fx2ExposureFixture::ServeBytes(const std::vector<uint8_t>& bytes)
{
    std::vector<uint16_t> words(bytes.size() / 2);
    // Low byte first: 0x34, 0x12 becomes 0x1234. A last odd byte is dropped by the halved size.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    ServeWords(std::move(words));
}

void Fx2ExposureFixture::ServeZeros(int64_t bytes)
{
    // The source is called after this function has returned, so the remaining budget lives on the
    // heap, shared by all copies of the lambda.
    auto left = std::make_shared<int64_t>(bytes);
    par.SetFrameSource([left](unsigned char* buffer, unsigned int count) {
        // The budget is in bytes but count is in 16-bit words. With 100 bytes, a first read of 32
        // words takes 64 and succeeds; the second finds 36, zeroes just those and returns false.
        const int64_t asked = 2 * int64_t{count};
        const int64_t n = std::min(asked, *left);
        std::memset(buffer, 0, static_cast<size_t>(n));
        *left -= n;
        return n == asked;
    });
}

std::vector<int> NumbersAfter(const RecordingLog& log, const std::string& text)
{
    std::vector<int> numbers;
    for (const std::string& line : log.Lines())
        if (line.rfind(text, 0) == 0)
            numbers.push_back(std::atoi(line.c_str() + text.size()));
    return numbers;
}

std::vector<int> Fx2ExposureFixture::ChunksAsked() const
{
    return NumbersAfter(log, "\tParInStart ");
}

std::vector<int> Fx2ExposureFixture::ChunksGot() const
{
    return NumbersAfter(log, "\tParInEnd ");
}

int64_t Fx2ExposureFixture::BytesGot() const
{
    int64_t sum = 0;
    for (int got : ChunksGot())
        sum += got;
    return sum;
}

std::vector<std::string> Fx2ExposureFixture::Traffic(const std::vector<std::string>& skip) const
{
    std::vector<std::string> traffic;
    for (const JournalEntry& entry : journal.Entries())
        if (std::find(skip.begin(), skip.end(), entry.fake) == skip.end())
            traffic.push_back(entry.Describe());
    return traffic;
}

}   // namespace VexaTest
