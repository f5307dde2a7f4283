/*
 * Drives the lens through request and answer bytes. An operation builds a request, LensCommunicate
 * runs it as a task under the I/O lock, and DoCommunicate packs it, sends it and unpacks the
 * answer. InitializeLens has to succeed first, because it sets the limits and the aperture
 * position on which later range checks and relative steps rest. The motor waits stay outside the
 * tasks.
 */
#include "camera/controls/lens/LensControlZelk.h"

#include <algorithm>

#include "camera/controls/ControlResult.h"
#include "camera/controls/OutValue.h"
#include "core/deferred/ICameraIO.h"
#include "core/deferred/Task.h"
#include "core/deferred/Task2.h"
#include "core/threading/ThreadSleeper.h"
#include "device/fx2/ICommandDevice.h"
#include "device/fx2/ISPIDevice.h"

namespace VexaCore {

namespace {

// The ready probe: lens byte L2 = 0x0A, every other byte 0; ready when A3 = 0xAA.
constexpr LensControlZelk::LensBytes ReadyProbe = {0, 0, 0x0A, 0, 0, 0, 0, 0};
constexpr unsigned char ReadyAnswer = 0xAA;
// The status after an end-stop drive, and the aperture-limit answer that asks for a repeat.
constexpr unsigned char DriveDone = 0x10;
constexpr unsigned char LimitsBusy = 0x88;
constexpr unsigned char FullyOpen = 0x80;
// L1 of an aperture step.
constexpr unsigned char ApertureStepSelect = 0x13;

LensControlZelk::LensBytes Request(unsigned char code, unsigned char one = 0, unsigned char two = 0)
{
    return {code, one, two, 0, 0, 0, 0, 0};
}

// The ends may come in either order, since limit One can lie above or below limit Two: ends 900
// and -200 accept 0. Both ends are included, so equal ends accept just that value.
bool Within(int value, int a, int b)
{
    return value >= std::min(a, b) && value <= std::max(a, b);
}

}   // namespace

LensControlZelk::LensControlZelk(ICameraIO* io, ISPIDevice* spi, ICommandDevice* commands)
    : io_(io), spi_(spi), commands_(commands)
{}

int LensControlZelk::DecodeFocus(unsigned char high, unsigned char low)
{
    const int value = high * 256 + low;
    // Bytes 0xFF and 0xFE give 65534 - 65535 = -1, while 0x80 and 0x00 stay at 32768.
    return value > 0x8000 ? value - 0xFFFF : value;
}

// --- Exchanges ---

bool LensControlZelk::DoCommunicate(const LensBytes& request, LensBytes* answer)
{
    // The initialiser also zeroes the bytes that the loop skips. For i = 3 the request byte goes
    // to raw[7], which is data byte 6 after the length byte.
    unsigned char raw[1 + ReplyBytes] = {ReplyBytes};
    for (int i = 0; i < ExchangeBytes; ++i)
        raw[1 + 2 * i] = request[static_cast<size_t>(i)];
    unsigned char reply[ReplyBytes] = {};
    if (commands_ == nullptr ||
        !commands_->SendCommandRawRead(LensCommand, raw, reply, ReplyBytes, -1))
        return false;
    for (int i = 0; i < ExchangeBytes; ++i)
        (*answer)[static_cast<size_t>(i)] = reply[2 * i];
    return true;
}

bool LensControlZelk::DoInitSpi()
{
    return spi_ != nullptr && spi_->Init(false, 1, 0);
}

bool LensControlZelk::LensCommunicate(const LensBytes& request, LensBytes* answer)
{
    // Takes the answer when the caller passes null, so DoCommunicate can write without a check.
    // The task holds a pointer to this local or to the caller's array, so it must finish before
    // this method returns.
    LensBytes scratch{};
    return ICameraIO::PerformTask(
        io_,
        new Task2<LensControlZelk, bool, LensBytes, LensBytes*>(
            this, &LensControlZelk::DoCommunicate, request, answer != nullptr ? answer : &scratch),
        true);
}

bool LensControlZelk::LensFocusCurrent(int* position)
{
    LensBytes answer{};
    if (!LensCommunicate(Request(FocusPosition), &answer))
        return false;
    *position = DecodeFocus(answer[1], answer[2]);
    return true;
}

bool LensControlZelk::LensFocusToEndStop(unsigned char k)
{
    LensBytes answer{};
    if (!LensCommunicate(Request(k), &answer))
        return false;
    ThreadSleeper::SleepMS(FocusWaitMs);
    // The answer to the drive request itself is not judged; the status, asked after the wait,
    // decides.
    return LensCommunicate(Request(Status), &answer) && answer[2] == DriveDone;
}

bool LensControlZelk::LensReady()
{
    // A failed exchange ends the probing at once; only an answer without 0xAA in A3 leads to
    // another probe, and that follows without a pause.
    for (int probe = 0; probe < ReadyProbes; ++probe) {
        LensBytes answer{};
        if (!LensCommunicate(ReadyProbe, &answer))
            return false;
        if (answer[3] == ReadyAnswer)
            return true;
    }
    return false;
}

bool LensControlZelk::LensGetFocusLimits()
{
    // The first end stop gives limit Two and the other gives limit One. The chain stops at the
    // first failure, so a failing second half leaves a new Two beside the old One.
    return LensFocusToEndStop(FirstEndStop) && LensReady() && LensFocusCurrent(&focusLimitTwo_) &&
        LensFocusToEndStop(OtherEndStop) && LensReady() && LensFocusCurrent(&focusLimitOne_);
}

bool LensControlZelk::LensGetApertureLimits()
{
    LensBytes answer{};
    if (!LensCommunicate(Request(ApertureLimits), &answer))
        return false;
    // The lens is still measuring: ask once more and take that answer, whatever it says (a
    // failed repeat keeps the first answer's limits).
    if (answer[1] == LimitsBusy)
        LensCommunicate(Request(ApertureLimits), &answer);
    // A2 belongs to limit Two and A3 to limit One; InitializeLens relies on this when it takes Two
    // as the open position.
    apertureLimitTwo_ = answer[2];
    apertureLimitOne_ = answer[3];
    return true;
}

// --- Operations ---

int LensControlZelk::InitializeLens()
{
    // Cleared first, so an early return leaves the other operations refused even if an earlier
    // initialisation had succeeded.
    initialised_ = false;
    ICameraIO::PerformTask(io_, new Task<LensControlZelk, bool>(this, &LensControlZelk::DoInitSpi),
                           true);
    if (!LensReady())
        return ControlResult::NotInitialised;

    // Makes the limits equal, so that values from an earlier initialisation cannot end the tries
    // below.
    focusLimitOne_ = 0;
    focusLimitTwo_ = 0;
    // A failing try counts as a try; a try that leaves the two limits apart ends them.
    for (int attempt = 0; attempt < FocusLimitTries; ++attempt) {
        // The result is dropped because the comparison decides. Limits still equal after the last
        // try do not fail the initialisation; SetLensFocus then accepts that single value.
        LensGetFocusLimits();
        if (focusLimitOne_ != focusLimitTwo_)
            break;
    }

    LensBytes answer{};
    if (!LensGetApertureLimits() || !LensCommunicate(Request(ApertureOpen, FullyOpen), &answer))
        return ControlResult::NotInitialised;
    // The lens has just been told to open fully, so limit Two becomes the base for the first
    // relative step.
    aperture_ = apertureLimitTwo_;
    initialised_ = true;
    return ControlResult::Success;
}

int LensControlZelk::SetLensAperture(int aperture)
{
    if (!initialised_)
        return ControlResult::NotInitialised;
    if (!Within(aperture, apertureLimitOne_, apertureLimitTwo_))
        return ControlResult::BadArgument;
    // The limits are bytes, so the step fits a signed byte.
    const int step = aperture - aperture_;
    LensBytes answer{};
    // From aperture 20, a request for 35 sends +15 as 0x0F; a following request for 30 sends -5 as
    // 0xFB.
    if (!LensCommunicate(
            Request(ApertureStep, ApertureStepSelect, static_cast<unsigned char>(step & 0xFF)),
            &answer)) {
        // After a failed exchange it is unknown whether the lens moved, so aperture_ no longer
        // serves as a base for steps until InitializeLens sets it again.
        initialised_ = false;
        return ControlResult::NoValidReply;
    }
    ThreadSleeper::SleepMS(ApertureWaitMs);
    aperture_ = aperture;
    return ControlResult::Success;
}

int LensControlZelk::GetLensAperture(int* aperture)
{
    if (!initialised_)
        return ControlResult::NotInitialised;
    SetOut(aperture, aperture_);
    return ControlResult::Success;
}

int LensControlZelk::SetLensFocus(int focus)
{
    if (!initialised_)
        return ControlResult::NotInitialised;
    if (!Within(focus, focusLimitOne_, focusLimitTwo_))
        return ControlResult::BadArgument;
    // The step starts from a fresh reading, so a failure here or below leaves initialised_ set:
    // the next call measures again.
    int position = 0;
    if (!LensFocusCurrent(&position))
        return ControlResult::NoValidReply;
    // The lens takes a 16-bit two's-complement step, high byte first.
    const unsigned step = static_cast<unsigned>(focus - position) & 0xFFFF;
    LensBytes answer{};
    // Moving from 300 to 100 is a step of -200, masked to 0xFF38: L1 is 0xFF and L2 is 0x38.
    if (!LensCommunicate(Request(FocusStep, static_cast<unsigned char>(step >> 8),
                                 static_cast<unsigned char>(step & 0xFF)),
                         &answer))
        return ControlResult::NoValidReply;
    // No status is asked after this wait, unlike in LensFocusToEndStop, so Success means that the
    // step was sent.
    ThreadSleeper::SleepMS(FocusWaitMs);
    return ControlResult::Success;
}

int LensControlZelk::GetLensFocus(int* focus)
{
    if (!initialised_)
        return ControlResult::NotInitialised;
    int position = 0;
    if (!LensFocusCurrent(&position))
        return ControlResult::NoValidReply;
    SetOut(focus, position);
    return ControlResult::Success;
}

int LensControlZelk::GetLensLimits(int* apertureLimitOne, int* apertureLimitTwo, int* focusLimitOne,
                                   int* focusLimitTwo)
{
    if (!initialised_)
        return ControlResult::NotInitialised;
    SetOut(apertureLimitOne, apertureLimitOne_);
    SetOut(apertureLimitTwo, apertureLimitTwo_);
    SetOut(focusLimitOne, focusLimitOne_);
    SetOut(focusLimitTwo, focusLimitTwo_);
    return ControlResult::Success;
}

}   // namespace VexaCore
