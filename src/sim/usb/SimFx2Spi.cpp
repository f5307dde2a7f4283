/*
 * Simulates the SPI side of the bridge one chunk at a time: the first chunk opens a transaction
 * and calls the slave's Begin, later ones exchange bytes with it, and Finish calls End and files
 * the record. Broken protocol rules go to the violation sink and the chunk is still processed. A
 * scripted stall instead ends the transaction as incomplete, before the chunk is recorded or
 * reaches Exchange.
 */
#include "sim/usb/SimFx2Spi.h"

#include <algorithm>

#include "sim/usb/SimFx2Bridge.h"

#include <string>

namespace VexaSim {

SimFx2Spi::SimFx2Spi(SimFx2ViolationSink violation) : violation_(std::move(violation))
{
}

void SimFx2Spi::Attach(int chipSelect, std::shared_ptr<ISimSpiSlave> slave)
{
    slaves_[chipSelect] = std::move(slave);
}

std::vector<SimFx2Spi::Transaction> SimFx2Spi::Transactions() const
{
    std::vector<Transaction> all = done_;
    // The open transaction is copied last with complete still false, so a chunk sequence without
    // its final flag is visible too.
    if (open_)
        all.push_back(current_);
    return all;
}

void SimFx2Spi::Finish(bool complete)
{
    current_.complete = complete;
    auto slave = slaves_.find(current_.chipSelect);
    if (slave != slaves_.end())
        slave->second->End();
    // The record is moved out, so current_ must be rebuilt before the next chunk appends to its
    // vectors.
    done_.push_back(std::move(current_));
    current_ = Transaction{};
    open_ = false;
}

SimFx2Answer SimFx2Spi::Chunk(const SimBridgeCommand& command, bool highSpeed)
{
    // Stalled chunks count as well, since this runs before the failure rules.
    ++chunks_;
    const int n = static_cast<int>(command.payload.size());
    const int limit = highSpeed ? HighSpeedChunk : FullSpeedChunk;
    if (n > limit)
        violation_("SPI chunk of " + std::to_string(n) + " bytes, above " +
                   std::to_string(limit));
    if (command.inLength != command.outLength)
        violation_("SPI chunk with in-length " + std::to_string(command.inLength) +
                   " and out-length " + std::to_string(command.outLength));
    if (command.value2 > 1)
        violation_("SPI chunk with value2 " + std::to_string(command.value2));

    // The low seven bits select the chip and the top bit is the mode: 0x82 gives chip select 2
    // with modeBit true.
    const int chipSelect = command.subCode & 0x7F;
    if (!open_) {
        open_ = true;
        subCode_ = command.subCode;
        current_.chipSelect = chipSelect;
        current_.modeBit = (command.subCode & 0x80) != 0;
        current_.clockCode = command.value;
        auto slave = slaves_.find(chipSelect);
        if (slave != slaves_.end())
            slave->second->Begin();
    } else if (command.subCode != subCode_ || command.value != current_.clockCode) {
        // The chunk still joins the open transaction and goes to the chip select that opened it.
        violation_("SPI sub-code or clock changed inside a transaction: " + DescribeCommand(command));
    }

    // With FailChunk(2) the next chunk lowers the count to 1 and passes, and the one after reaches
    // 0 and stalls.
    if (failCountdown_ > 0 && --failCountdown_ == 0) {
        Finish(false);
        return SimFx2Answer::Stall();
    }
    if (!stallPrefix_.empty() && stallTimes_ != 0 &&
        command.payload.size() >= stallPrefix_.size() &&
        std::equal(stallPrefix_.begin(), stallPrefix_.end(), command.payload.begin())) {
        // Only a positive count is used up; -1 stays as it is and keeps stalling.
        if (stallTimes_ > 0)
            --stallTimes_;
        Finish(false);
        return SimFx2Answer::Stall();
    }

    current_.chunks.push_back(n);
    current_.lastFlags.push_back(command.value2);
    current_.out.insert(current_.out.end(), command.payload.begin(), command.payload.end());
    std::vector<uint8_t> answer(static_cast<size_t>(n), 0);
    auto slave = slaves_.find(current_.chipSelect);
    if (slave != slaves_.end()) {
        for (int i = 0; i < n; ++i)
            answer[static_cast<size_t>(i)] =
                slave->second->Exchange(command.payload[static_cast<size_t>(i)]);
    }
    current_.in.insert(current_.in.end(), answer.begin(), answer.end());
    // Finish moves current_ away, so the reply must already be appended to it.
    if (command.value2 == 1)
        Finish(true);
    return SimFx2Answer::Bytes(std::move(answer));
}

} // namespace VexaSim
