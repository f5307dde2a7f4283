/*
 * Records what an exposure control asks of its sensor, guide port and ADC, and replaces real time
 * with a counter that sleeps push forward. Calls go to a shared journal, which gives a test their
 * order across the doubles.
 */
#include "support/exposure/Fx2ExposureDoubles.h"

#include <cmath>

namespace VexaTest {

bool SensorControlDouble::SendReadCCD(VexaCore::IVexaCameraExposureDetails* details,
                                      float exposureTime, bool isBiasFrame, bool isMicroExposure,
                                      bool isOverlapped, bool isAwaitingTrigger)
{
    // Thousandths keep the journal entry an integer: 0.25 is entered as 250.
    journal_->Record("Sensor", "SendReadCCD",
                     {std::llround(exposureTime * 1000.0), isBiasFrame, isMicroExposure,
                      isOverlapped, isAwaitingTrigger});
    std::lock_guard<std::mutex> hold(mutex_);
    requests_.push_back({exposureTime, isBiasFrame, isMicroExposure, isOverlapped,
                         isAwaitingTrigger, details != nullptr ? details->GetXNum() : -1});
    return true;
}

std::vector<SensorControlDouble::ReadRequest> SensorControlDouble::Requests() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
}

int GuidingDouble::StopGuiding()
{
    journal_->Record("Guiding", "StopGuiding");
    return 0;
}

void AdcDouble::SetPreviewOffset(int offset)
{
    journal_->Record("ADC", "SetPreviewOffset", {offset});
    offset_.store(offset);
}

void AdcDouble::SetPreviewOffsetValue(int value)
{
    journal_->Record("ADC", "SetPreviewOffsetValue", {value});
}

int AdcDouble::GetPreviewOffsetAdjustment(int level) const
{
    journal_->Record("ADC", "GetPreviewOffsetAdjustment", {level});
    const int current = offset_.load();
    // Without a rule, offset 20 and level 35 give 20 + 3 = 23; levels from -9 to 9 change nothing.
    return rule_ ? rule_(current, level) : current + level / 10;
}

// The overrides capture this, so the clock must stay at its address. nowMs_ is declared before
// them and so outlives them. One millisecond is 1000000 counts, and the tick keeps the low 32
// bits.
SleepDrivenClock::SleepDrivenClock(CallJournal* journal)
    : counter_([this] { return nowMs_.load() * 1000000; }),
      tick_([this] { return static_cast<uint32_t>(nowMs_.load()); }),
      sleeps_([this, journal](int ms) {
          journal->Record("Platform", "Sleep", {ms});
          nowMs_.fetch_add(ms);
      })
{}

}   // namespace VexaTest
