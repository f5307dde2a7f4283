/*
 * Turns each camera command into a locked transaction: take lock_, let the sender build and
 * deliver the frame, pause, then fetch the answer through the reader. Plain sends return the
 * sender's result, while most reads return whether the answer came whole. ReadAll, ReadWordInto
 * and Wait take no lock themselves, so they are called only from methods that already hold it.
 * That also protects word_, the scratch buffer shared by the word reads.
 */
#include "device/fx2/CommandDevice.h"

#include "core/threading/ScopedLock.h"
#include "core/threading/ThreadSleeper.h"
#include "device/fx2/ICommandSender.h"
#include "device/fx2/IDeviceReader.h"

namespace VexaCore {

CommandDevice::CommandDevice(ICommandSender* sender, IDeviceReader* reader)
    : sender_(sender), reader_(reader)
{
}

void CommandDevice::Wait(int waitMs)
{
    // Zero still reaches SleepMS; only a negative value skips the call.
    if (waitMs >= 0)
        ThreadSleeper::SleepMS(waitMs);
}

bool CommandDevice::ReadAll(unsigned char* buffer, int n)
{
    // A failed read arrives as -1 cast to uint32_t, 4294967295, which no non-negative n can equal.
    // With n = 0 a count of 0 counts as success.
    return n >= 0 && reader_->GetResponse(buffer, n) == static_cast<uint32_t>(n);
}

bool CommandDevice::ReadWordInto(int* out)
{
    if (!ReadAll(word_, 2))
        return false;
    // The low byte comes first: 0x34, 0x12 gives 52 + 18 * 256 = 4660 (0x1234). A null out still
    // consumes the answer, so the caller can discard a word.
    if (out != nullptr)
        *out = word_[0] + word_[1] * 256;
    return true;
}

// Except for the raw read, the send's result does not decide whether the answer is read: a
// camera that took the command may still answer although the send reported a failure.

bool CommandDevice::SendCommandRead(int command, unsigned char* buffer, int n, int waitMs)
{
    ScopedLock<VexaLock> hold(lock_);
    sender_->SendCommand(command);
    Wait(waitMs);
    return ReadAll(buffer, n);
}

bool CommandDevice::SendCommand(int command)
{
    ScopedLock<VexaLock> hold(lock_);
    return sender_->SendCommand(command);
}

bool CommandDevice::SendCommandByte(int command, int byte)
{
    ScopedLock<VexaLock> hold(lock_);
    return sender_->SendCommandByte(command, byte);
}

bool CommandDevice::SendCommandWordRead(int command, int word, unsigned char* buffer, int n,
                                        int waitMs)
{
    ScopedLock<VexaLock> hold(lock_);
    sender_->SendCommandWord(command, word);
    Wait(waitMs);
    return ReadAll(buffer, n);
}

bool CommandDevice::SendCommandWord(int command, int word)
{
    ScopedLock<VexaLock> hold(lock_);
    return sender_->SendCommandWord(command, word);
}

bool CommandDevice::SendCommandWordSwap(int command, int word)
{
    ScopedLock<VexaLock> hold(lock_);
    return sender_->SendCommandWordSwap(command, word);
}

bool CommandDevice::SendCommandInt(int command, int value)
{
    ScopedLock<VexaLock> hold(lock_);
    return sender_->SendCommandInt(command, value);
}

bool CommandDevice::SendCommandRawRead(int command, const unsigned char* raw,
                                       unsigned char* buffer, int n, int waitMs)
{
    ScopedLock<VexaLock> hold(lock_);
    // The raw argument can be refused before anything is sent, and then there is no answer to wait
    // for.
    if (!sender_->SendCommandRaw(command, raw))
        return false;
    Wait(waitMs);
    return ReadAll(buffer, n);
}

bool CommandDevice::SendCommandRaw(int command, const unsigned char* raw)
{
    ScopedLock<VexaLock> hold(lock_);
    return sender_->SendCommandRaw(command, raw);
}

bool CommandDevice::SendCommandBuffer()
{
    ScopedLock<VexaLock> hold(lock_);
    return sender_->SendCommandBuffer();
}

bool CommandDevice::SendSerialExchange(int address, const unsigned char* exchange)
{
    ScopedLock<VexaLock> hold(lock_);
    return sender_->SendSerialExchange(address, exchange);
}

bool CommandDevice::SendCommandReadWord(int command, int* out, int waitMs)
{
    ScopedLock<VexaLock> hold(lock_);
    sender_->SendCommand(command);
    Wait(waitMs);
    return ReadWordInto(out);
}

bool CommandDevice::SendCommandReadTwoWords(int command, int* out1, int* out2, int waitMs)
{
    ScopedLock<VexaLock> hold(lock_);
    sender_->SendCommand(command);
    Wait(waitMs);
    if (!ReadWordInto(out1))
        return false;
    // The second word gets its own pause and read. If that read fails, out1 has already been
    // written although the result is false.
    Wait(waitMs);
    return ReadWordInto(out2);
}

bool CommandDevice::SendCommandRead(int command, char* buffer, int n, int waitMs)
{
    // No lock here, because the overload called takes it.
    return SendCommandRead(command, reinterpret_cast<unsigned char*>(buffer), n, waitMs);
}

bool CommandDevice::ReadResponse(unsigned char* buffer, int n)
{
    ScopedLock<VexaLock> hold(lock_);
    return ReadAll(buffer, n);
}

bool CommandDevice::SendCommandBytePoll(int command, int byte, uint32_t expected, int tries,
                                        int n, int waitMs)
{
    // Checked before the send, so a size that answer cannot hold causes no traffic.
    if (n < 0 || n > MaxPollBytes)
        return false;
    ScopedLock<VexaLock> hold(lock_);
    sender_->SendCommandByte(command, byte);
    // Bytes beyond n stay zero, so a short answer compares as a zero-extended number: with n = 2,
    // bytes 0x01, 0x02 give 0x0201 = 513.
    unsigned char answer[MaxPollBytes] = {};
    // The command is sent once before the loop, and each turn only reads again. With tries of zero
    // or less the command still goes out, but the result is false.
    for (int i = 0; i < tries; ++i) {
        if (ReadAll(answer, n)) {
            // The top byte is cast before its shift because 0x80 or more, shifted by 24 as an int,
            // would not fit a signed 32-bit value.
            const uint32_t value = answer[0] | answer[1] << 8 | answer[2] << 16 |
                                   static_cast<uint32_t>(answer[3]) << 24;
            if (value == expected)
                return true;
        }
        // Follows a failed read as well as a wrong value, and also the last try.
        Wait(waitMs);
    }
    return false;
}

bool CommandDevice::SendCommandReadUSB(int command, unsigned char* buffer, int n,
                                       int* countRead, int waitMs)
{
    ScopedLock<VexaLock> hold(lock_);
    sender_->SendCommand(command);
    Wait(waitMs);
    // Hands back the reader's own result and count instead of comparing the count with n.
    return reader_->ReadUSB(buffer, n, countRead);
}

} // namespace VexaCore
