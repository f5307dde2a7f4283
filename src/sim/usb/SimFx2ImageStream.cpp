/*
 * Decodes each family's read-out command into one common record and plays a prebuilt byte vector
 * into the parallel-bus queue as the host asks for it. A handler registered with the controller
 * passes commands to OnReadOut, then Record, then Start, which turns an armed stream into a
 * running one. From there OnReadRequest moves position_ forward through the bytes until the stream
 * is used up. Arm or Rearm has to come before the read-out command, because Start does nothing
 * without armed_, and each arming serves one read-out.
 */
#include "sim/usb/SimFx2ImageStream.h"

#include <algorithm>

#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2Controller.h"

namespace VexaSim {

namespace {

constexpr uint8_t SonyLead[] = {0xA5, 0x5A};

// Does no bounds check, so callers test the argument count first. Bytes 34 12 give 0x1234.
int LittleWord(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8;
}

int BigWord(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes[at] << 8 | bytes[at + 1];
}

void PutWord(std::vector<uint8_t>& out, uint16_t word)
{
    out.push_back(static_cast<uint8_t>(word & 0xFF));
    out.push_back(static_cast<uint8_t>(word >> 8));
}

}   // namespace

// The step d shrinks near either end of the range, so neither outer sample wraps and the mean
// stays p. For p = 1000 the samples are 997, 1000, 1003; for p = 2 they are 0, 2, 4; for p =
// 0xFFFF all three are equal.
void SimFx2ImageStream::OverSamples(uint16_t p, uint16_t out[3])
{
    const int d = std::min({static_cast<int>(p), 0xFFFF - p, 3});
    out[0] = static_cast<uint16_t>(p - d);
    out[1] = p;
    out[2] = static_cast<uint16_t>(p + d);
}

SimFx2ImageStream::SimFx2ImageStream(SimFx2Board& board, SimFx2Controller& controller,
                                     SimFx2ViolationSink violation)
    : board_(board), controller_(controller), violation_(std::move(violation))
{
    // The handler holds this object's address, which is why the object must stay in place while
    // the controller can still call it. The empty vector means the command gets no reply bytes.
    const auto decode = [this](const SimFx2CameraCommand& command) {
        OnReadOut(command);
        return std::vector<uint8_t>{};
    };
    switch (controller.Family()) {
        case SimFx2Family::Vym:
            controller.Serve(SimFx2Transport::I2C, ReadOutCommand, decode);
            break;
        case SimFx2Family::Zelk:
            controller.Serve(SimFx2Transport::Parallel, ReadOutCommand, decode);
            break;
        case SimFx2Family::SciCam:
        case SimFx2Family::SonySci:
            controller.Serve(SimFx2Transport::Spi, ReadOutCommand, decode);
            break;
        // Both registers share one handler; OnReadOut tells them apart by the command number.
        case SimFx2Family::Brivo:
            controller.Serve(SimFx2Transport::Kv, BrivoModeRegister, decode);
            controller.Serve(SimFx2Transport::Kv, BrivoTimeRegister, decode);
            break;
    }
}

// --- Read-out requests ---

void SimFx2ImageStream::OnReadOut(const SimFx2CameraCommand& command)
{
    const std::vector<uint8_t>& a = command.arguments;
    SimFx2ReadOut readOut;
    switch (controller_.Family()) {
        case SimFx2Family::Vym:
            // The length test must precede the indexing below; a refused request is neither
            // recorded nor able to start a stream.
            if (a.size() != 13) {
                violation_("Vym camera: a read-out request of " + std::to_string(a.size()) +
                           " bytes, not 13");
                return;
            }
            readOut.time = a[0];
            readOut.xBin = a[1];
            readOut.yBin = a[2];
            readOut.xStart = LittleWord(a, 3);
            readOut.yStart = LittleWord(a, 5);
            // The frame carries an end, not a width: start 10 and end 110 give 100.
            readOut.width = LittleWord(a, 7) - readOut.xStart;
            readOut.height = LittleWord(a, 9) - readOut.yStart;
            readOut.flags = a[11] | a[12] << 8;
            break;
        case SimFx2Family::Zelk:
            if (a.size() != 16) {
                violation_("Zelk camera: a read-out request of " + std::to_string(a.size()) +
                           " bytes, not 16");
                return;
            }
            readOut.time = LittleWord(a, 0);
            readOut.xBin = LittleWord(a, 2);
            readOut.yBin = LittleWord(a, 4);
            readOut.xStart = LittleWord(a, 6);
            readOut.yStart = LittleWord(a, 8);
            readOut.width = LittleWord(a, 10);
            readOut.height = LittleWord(a, 12);
            readOut.flags = a[14] | a[15] << 8;
            break;
        case SimFx2Family::SciCam:
        case SimFx2Family::SonySci:
            // The slave knows the opcode's 16-byte payload, so a shorter frame never gets here
            // whole; check all the same.
            if (a.size() != 16) {
                violation_(std::string(SimFx2Controller::Name(controller_.Family())) +
                           " camera: a read-out request of " + std::to_string(a.size()) +
                           " bytes, not 16");
                return;
            }
            readOut.time = BigWord(a, 0);
            // Only the second byte of each two-byte bin field is read, so 00 02 gives 2.
            readOut.xBin = a[3];
            readOut.yBin = a[5];
            readOut.xStart = BigWord(a, 6);
            readOut.yStart = BigWord(a, 8);
            readOut.width = BigWord(a, 10);
            readOut.height = BigWord(a, 12);
            // Low byte first, unlike the big-endian words above: 01 80 gives 0x8001.
            readOut.flags = a[14] | a[15] << 8;
            break;
        case SimFx2Family::Brivo: {
            const int value = a.size() == 2 ? LittleWord(a, 0) : 0;
            // A mode write is only remembered; the time write that follows completes the read-out.
            if (command.command == BrivoModeRegister) {
                brivoMode_ = value;
                return;
            }
            // Register 5 also takes the clear's 0; only a write after a read mode is a read-out.
            if ((brivoMode_ & BrivoReadBit) == 0)
                return;
            readOut.time = value;
            readOut.flags = brivoMode_;
            // The mode is used up here, so a further time write is ignored until a new mode
            // arrives. Mode 0x80 and then time 50 record one read-out with time 50 and flags 0x80.
            brivoMode_ = 0;
            break;
        }
    }
    Record(command, readOut);
}

// The request is recorded even when no stream is armed, since Start then simply returns.
void SimFx2ImageStream::Record(const SimFx2CameraCommand& command, SimFx2ReadOut readOut)
{
    readOut.place = command.place;
    readOuts_.push_back(readOut);
    Start();
}

// --- The stream ---

std::shared_ptr<const std::vector<uint8_t>>
SimFx2ImageStream::Build(const SimFx2ImageSpec& spec) const
{
    const auto pattern = spec.pattern ? spec.pattern : DefaultPattern;
    auto out = std::make_shared<std::vector<uint8_t>>();
    const SimFx2Family family = controller_.Family();
    if (family == SimFx2Family::Brivo)
        PutWord(*out, ProbeWord);
    const size_t lead = out->size();
    if (family == SimFx2Family::SonySci)
        for (uint8_t b : SonyLead)
            out->push_back(b);
    size_t perPixel = 2;
    if (spec.form == SimFx2PixelForm::PreCharge)
        perPixel = 4;
    else if (spec.form == SimFx2PixelForm::EightBit)
        perPixel = 1;
    else if (spec.form == SimFx2PixelForm::OverSampled)
        perPixel = 6;
    // Clamping to 0 keeps a negative size from turning into a huge unsigned one. This is only a
    // capacity estimate: reference and trailing words may still make the vector grow.
    out->reserve(lead + 2 +
                 perPixel * static_cast<size_t>(std::max(spec.width, 0)) *
                     static_cast<size_t>(std::max(spec.height, 0)));
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            const uint16_t p = pattern(x, y);
            switch (spec.form) {
                case SimFx2PixelForm::Plain:
                    PutWord(*out, p);
                    break;
                case SimFx2PixelForm::PreCharge:
                    // Flipping the top bit puts the two words exactly 32768 apart: p = 0x0102 is
                    // sent as 0x8102, then 0x0102.
                    PutWord(*out, static_cast<uint16_t>(p ^ 0x8000));
                    PutWord(*out, p);
                    break;
                case SimFx2PixelForm::EightBit:
                    out->push_back(static_cast<uint8_t>(p & 0xFF));
                    break;
                case SimFx2PixelForm::OverSampled: {
                    uint16_t samples[3];
                    OverSamples(p, samples);
                    for (uint16_t s : samples)
                        PutWord(*out, s);
                    break;
                }
            }
        }
    }
    // Offsets the two lead bytes, so a plain 4 x 1 image still takes 2 + 8 - 2 = 8 bytes. It must
    // run before the words below are appended, or it would cut those instead of the image.
    if (family == SimFx2Family::SonySci)
        out->resize(out->size() >= sizeof SonyLead ? out->size() - sizeof SonyLead : 0);
    for (int r = 0; r < spec.referenceRows * spec.referenceLength; ++r)
        PutWord(*out, spec.referenceLevel);
    for (int w = 0; w < spec.trailingWords; ++w)
        PutWord(*out, TrailingWord);
    return out;
}

// Build reads spec, so it must run before the move. Arming stops a stream in progress, but
// position_ and requests_ keep their old values until Start.
void SimFx2ImageStream::Arm(SimFx2ImageSpec spec)
{
    board_.Locked([&] {
        stream_ = Build(spec);
        spec_ = std::move(spec);
        armed_ = true;
        streaming_ = false;
    });
}

// Reuses the built bytes without calling the pattern again. It also works after Disarm, which
// keeps stream_; if nothing was ever armed, it leaves armed_ false.
void SimFx2ImageStream::Rearm()
{
    board_.Locked([this] {
        armed_ = stream_ != nullptr;
        streaming_ = false;
    });
}

void SimFx2ImageStream::Disarm()
{
    board_.Locked([this] {
        armed_ = false;
        streaming_ = false;
    });
}

bool SimFx2ImageStream::Armed() const
{
    return board_.Locked([this] { return armed_; });
}

bool SimFx2ImageStream::Streaming() const
{
    return board_.Locked([this] { return streaming_; });
}

size_t SimFx2ImageStream::Size() const
{
    return board_.Locked([this] { return stream_ != nullptr ? stream_->size() : 0; });
}

// Counts bytes put in the queue, whether or not the host has collected them yet.
size_t SimFx2ImageStream::Delivered() const
{
    return board_.Locked([this] { return position_; });
}

int SimFx2ImageStream::Requests() const
{
    return board_.Locked([this] { return requests_; });
}

// Returns a copy made under the lock, so later requests do not change what the caller holds.
std::vector<SimFx2ReadOut> SimFx2ImageStream::ReadOuts() const
{
    return board_.Locked([this] { return readOuts_; });
}

void SimFx2ImageStream::ClearReadOuts()
{
    board_.Locked([this] { readOuts_.clear(); });
}

// Clearing armed_ makes this one-shot: a second request or trigger during a stream returns early
// and does not rewind it.
void SimFx2ImageStream::Start()
{
    if (!armed_)
        return;
    armed_ = false;
    streaming_ = true;
    position_ = 0;
    requests_ = 0;
}

// Needs a non-null stream_. Callers ask only while streaming_ is set, which takes an armed and
// therefore built stream. A stop beyond the end is cut to the stream's size.
size_t SimFx2ImageStream::Limit() const
{
    const size_t size = stream_->size();
    if (spec_.stopAfterBytes < 0)
        return size;
    return std::min(size, static_cast<size_t>(spec_.stopAfterBytes));
}

void SimFx2ImageStream::OnReadRequest(uint32_t bytes)
{
    if (!streaming_)
        return;
    // Counted before the tests, so the first request is number 1. With silentReads = 2, requests 1
    // and 2 return here without moving position_, and request 3 gets the first bytes.
    ++requests_;
    if (requests_ <= spec_.silentReads)
        return;
    board_.WithGpif([&](SimFx2Gpif& gpif) {
        if (requests_ == spec_.badStatusRead)
            gpif.SetNextStatus(spec_.badStatus);
        const size_t queued = gpif.BytesQueued();
        // Bytes already queued count towards the request: 512 asked with 100 queued needs 412
        // more. The comparison keeps the unsigned subtraction from wrapping when more is queued
        // than asked.
        const size_t need = bytes > queued ? bytes - queued : 0;
        // The subtraction cannot wrap, because position_ starts at 0 and never grows by more than
        // what remains up to the limit.
        const size_t give = std::min(need, Limit() - position_);
        if (give == 0)
            return;
        const auto first = stream_->begin() + static_cast<std::ptrdiff_t>(position_);
        gpif.QueueBytes(std::vector<uint8_t>(first, first + static_cast<std::ptrdiff_t>(give)));
        position_ += give;
    });
    // Compares with the full size, not Limit: a 24-byte stream stopped after 10 stays streaming,
    // so later requests are still counted but get no bytes.
    if (position_ == stream_->size())
        streaming_ = false;
}

// Measures against Limit, so bytes withheld by stopAfterBytes are not reported: with 24 bytes, a
// stop at 10 and 6 delivered, it names 4.
std::vector<std::string> SimFx2ImageStream::Leftovers() const
{
    const std::string camera =
        std::string(SimFx2Controller::Name(controller_.Family())) + " camera: ";
    if (armed_)
        return {camera + "an image armed and never read out"};
    if (streaming_ && position_ < Limit())
        return {camera + std::to_string(Limit() - position_) + " image bytes never asked for"};
    return {};
}

}   // namespace VexaSim
