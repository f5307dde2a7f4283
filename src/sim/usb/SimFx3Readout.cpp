/*
 * Turns camera commands into image frames pushed into the stream. Command latches window, edge and
 * exposure registers; its start command builds the frame from them at once, and the timing setting
 * decides whether it is pushed now, after the exposure time, on ReleaseExposure or not at all.
 * FireTrigger sends a frame outside that path. The mutex guards registers, records, held frame and
 * timer, and must be free when Push is called, because Push locks it. A generation number tells a
 * waiting timer thread that its exposure was replaced or stopped.
 */
#include "sim/usb/SimFx3Readout.h"

#include <chrono>

#include "sim/usb/ISimUsbPersonality.h"
#include "sim/usb/SimFx3Stream.h"

namespace VexaSim {

namespace {

// Reads a little-endian word at a byte offset; a word not wholly inside the arguments reads as 0,
// so short commands are tolerated.
uint16_t Word(const std::vector<unsigned char>& bytes, size_t at)
{
    if (at + 2 > bytes.size())
        return 0;
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void PutWord(std::vector<unsigned char>& out, unsigned value)
{
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

}   // namespace

SimFx3Readout::Model SimFx3Readout::PeldaModel()
{
    return Model{4096 + 64, 4096 + 22, 64, 22, EdgeMode::Exact};
}

SimFx3Readout::Model SimFx3Readout::SonyModel(int width, int height)
{
    return Model{width, height, 0, 0, EdgeMode::Pairs};
}

SimFx3Readout::Model SimFx3Readout::Imx455Model()
{
    return Model{9568 + 32, 6380, 16, 0, EdgeMode::Pairs};
}

SimFx3Readout::Model SimFx3Readout::E2vModel()
{
    return Model{528, 528, 0, 0, EdgeMode::Exact};
}

// Gives a repeatable value that varies with position. For (1, 2), v is 37 + 202 + 3 = 242, top is
// 243 and the low four bits are 3, giving 3891. Packed transfer drops those low bits and still
// sees a non-zero 243.
uint16_t SimFx3Readout::DefaultImage(int x, int y)
{
    const unsigned v = static_cast<unsigned>(x * 37 + y * 101 + (x ^ y));
    const unsigned top = v % 4095 + 1;   // 1 .. 4095: the top 12 bits never zero
    return static_cast<uint16_t>(top << 4 | (static_cast<unsigned>(x + y) & 0xF));
}

SimFx3Readout::SimFx3Readout(SimFx3Stream& stream) : stream_(stream)
{}

// The timer thread uses this object, so it must be joined before the members go.
SimFx3Readout::~SimFx3Readout()
{
    std::unique_lock<std::mutex> hold(mutex_);
    StopTimer(hold);
}

// Call with the lock held; it is held again on return, but was released in between, so other
// threads may have changed the state. A timer already past its generation check still pushes its
// frame before the join ends.
void SimFx3Readout::StopTimer(std::unique_lock<std::mutex>& hold)
{
    ++generation_;
    changed_.notify_all();
    if (!timer_.joinable())
        return;
    // Moved out and joined without the lock, because the thread needs the mutex to wake up and
    // finish; joining with it held would deadlock.
    std::thread timer = std::move(timer_);
    hold.unlock();
    timer.join();
    hold.lock();
}

void SimFx3Readout::SetModel(const Model& model)
{
    std::lock_guard<std::mutex> hold(mutex_);
    model_ = model;
}

void SimFx3Readout::SetImage(Image image)
{
    std::lock_guard<std::mutex> hold(mutex_);
    image_ = std::move(image);
}

void SimFx3Readout::SetTiming(Timing timing)
{
    std::lock_guard<std::mutex> hold(mutex_);
    timing_ = timing;
}

SimFx3Readout::Registers SimFx3Readout::Latched() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return registers_;
}

std::vector<std::string> SimFx3Readout::Records() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return records_;
}

int SimFx3Readout::FramesPushed() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return framesPushed_;
}

std::vector<unsigned char> SimFx3Readout::Frame(bool packed, SimDeviceLink* link) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return FrameLocked(registers_, packed, link);
}

// Needs the mutex held. The image function runs under it and so must not call back into this
// object.
std::vector<unsigned char> SimFx3Readout::FrameLocked(const Registers& r, bool packed,
                                                      SimDeviceLink* link) const
{
    const Image image = image_ ? image_ : Image(&SimFx3Readout::DefaultImage);
    auto s = [&](int column, int row) {
        // Converts sensor to image coordinates: with offsets 64 and 22, sensor position (64, 22)
        // is image position (0, 0), and earlier columns or rows come out negative.
        return image(column - model_.offsetX, row - model_.offsetY);
    };
    std::vector<unsigned char> out;
    const int firstRow = r.y + r.top;
    // Inclusive. With y 10, height 100, top 2 and bottom 3, rows 12 to 106 are sent, 95 in all.
    // Edges that use up the height give an empty frame.
    const int lastRow = r.y + r.height - r.bottom - 1;
    if (packed) {
        if ((r.left != 0 || r.right != 0) && link != nullptr)
            link->Violation("FX3 read-out: packed transfer with column edges");
        // Four 12-bit pixels fill three 16-bit words, so a width of 4096 needs 3072 words per row.
        if (r.rowWords != r.width * 3 / 4 && link != nullptr)
            link->Violation("FX3 read-out: packed row words " + std::to_string(r.rowWords) +
                            " for width " + std::to_string(r.width));
        for (int row = firstRow; row <= lastRow; ++row) {
            // Takes whole groups of four; up to three pixels left over at the end of a row are not
            // sent.
            for (int c = 0; c + 3 < r.width; c += 4) {
                const unsigned p0 = s(r.x + c, row) >> 4, p1 = s(r.x + c + 1, row) >> 4,
                               p2 = s(r.x + c + 2, row) >> 4, p3 = s(r.x + c + 3, row) >> 4;
                // Pixels 0x123, 0x456, 0x789 and 0xABC become the words 0x6123, 0x8945 and 0xABC7.
                PutWord(out, (p0 | (p1 & 0xF) << 12) & 0xFFFF);
                PutWord(out, (p1 >> 4 | (p2 & 0xFF) << 8) & 0xFFFF);
                PutWord(out, (p2 >> 8 | p3 << 4) & 0xFFFF);
            }
        }
        return out;
    }
    const bool pairs = model_.edges == EdgeMode::Pairs;
    // Pairs mode drops columns in twos, so an edge of 5 removes 4.
    const int dropLeft = pairs ? (r.left & ~1) : r.left;
    const int dropRight = pairs ? (r.right & ~1) : r.right;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = r.x + dropLeft; column < r.x + r.width - dropRight; ++column)
            PutWord(out, s(column, row));
    return out;
}

void SimFx3Readout::Push(std::vector<unsigned char> frame, const std::string& what)
{
    {
        // Recorded and counted before the stream gets the frame, so whoever receives it finds it
        // already in the records.
        std::lock_guard<std::mutex> hold(mutex_);
        records_.push_back(what + " " + std::to_string(frame.size()) + " bytes");
        ++framesPushed_;
    }
    stream_.Push(frame);
}

bool SimFx3Readout::ReleaseExposure()
{
    std::vector<unsigned char> frame;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!heldWaiting_)
            return false;
        // Cleared under the lock together with taking the frame, so one held exposure is released
        // once.
        heldWaiting_ = false;
        frame = std::move(held_);
    }
    Push(std::move(frame), "frame");
    return true;
}

void SimFx3Readout::FireTrigger()
{
    std::vector<unsigned char> frame;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_.push_back("trigger");
        Registers r = registers_;
        // Without a latched window the whole sensor is sent. This works on a copy, so the real
        // registers stay as they were.
        if (!r.windowLatched) {
            r = Registers{};
            r.width = static_cast<uint16_t>(model_.width);
            r.height = static_cast<uint16_t>(model_.height);
        }
        frame = FrameLocked(r, false, nullptr);
    }
    Push(std::move(frame), "triggered frame");
}

void SimFx3Readout::Command(uint16_t code, const std::vector<unsigned char>& a, bool powered,
                            bool packed, SimDeviceLink* link)
{
    std::unique_lock<std::mutex> hold(mutex_);
    Registers& r = registers_;
    switch (code) {
        case 0x310:
            // Low word first: the words 0x86A0 and 0x0001 give 100000 ms.
            r.exposureMs =
                static_cast<uint32_t>(Word(a, 0)) | static_cast<uint32_t>(Word(a, 2)) << 16;
            records_.push_back("0x310 " + std::to_string(r.exposureMs));
            return;
        case 0x401:
            r.x = Word(a, 0), r.width = Word(a, 2), r.y = Word(a, 4), r.height = Word(a, 6);
            r.windowLatched = true;
            records_.push_back("0x401");
            return;
        case 0x402:
            r.rowWords = Word(a, 0);
            records_.push_back("0x402");
            return;
        case 0x403:
            r.left = Word(a, 0), r.right = Word(a, 2), r.top = Word(a, 4), r.bottom = Word(a, 6);
            records_.push_back("0x403");
            return;
        case 0x532:
            r.binningOn = Word(a, 0);
            records_.push_back("0x532");
            return;
        case 0x533:
            r.binningFactor = Word(a, 0);
            records_.push_back("0x533");
            return;
        case 0x302:
            records_.push_back("0x302");
            // The held frame is dropped before StopTimer, which releases the lock for a while;
            // ReleaseExposure then finds nothing to send.
            heldWaiting_ = false;
            held_.clear();
            StopTimer(hold);
            return;
        case 0x301:
            break;
        default:
            return;
    }
    records_.push_back(packed ? "0x301 packed" : "0x301");
    // The start is already recorded, but no frame is built and an exposure in progress keeps
    // running.
    if (!powered) {
        hold.unlock();
        if (link != nullptr)
            link->Violation("FX3 read-out: exposure started without the sensor supply");
        return;
    }
    if (timing_ == Timing::Silent)
        return;
    // Built at the start of the exposure, so register changes made while it runs do not affect
    // this frame.
    std::vector<unsigned char> frame = FrameLocked(r, packed, link);
    // A new start replaces a timed exposure still waiting. It also leaves timer_ free for the
    // assignment below, since assigning to a joinable std::thread ends the program.
    StopTimer(hold);
    if (timing_ == Timing::Held) {
        held_ = std::move(frame);
        heldWaiting_ = true;
        return;
    }
    if (timing_ == Timing::Instant) {
        hold.unlock();
        Push(std::move(frame), "frame");
        return;
    }
    // Taken after StopTimer has raised the number, so that only a later stop or start cancels this
    // exposure.
    const uint64_t generation = generation_;
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(r.exposureMs);
    timer_ = std::thread([this, generation, due, frame = std::move(frame)]() mutable {
        std::unique_lock<std::mutex> wait(mutex_);
        // Ends at the due time or as soon as the generation changes; the condition also keeps a
        // spurious wake-up from sending the frame early.
        changed_.wait_until(wait, due, [&] { return generation_ != generation; });
        if (generation_ != generation)
            return;
        wait.unlock();
        Push(std::move(frame), "frame");
    });
}

}   // namespace VexaSim
