#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace VexaSim {

// The line settings a handle applied to an FTDI device.
struct SimSerialLine
{
    int baud = 9600;
    int wordLength = 8;
    int stopBits = 0;   // D2XX numbering: 0 one stop bit
    int parity = 0;   // D2XX numbering: 0 none
    int readMs = 5000;
    int writeMs = 100;

    bool IsWheelLine() const
    {
        return baud == 9600 && wordLength == 8 && stopBits == 0 && parity == 0;
    }
};

// Bytes a device sends; late bytes reach the host only after the host's next read gave up.
struct SimSerialReply
{
    std::vector<unsigned char> bytes;
    bool late = false;
};

// A simulated FTDI USB-serial device (0x0403:0x6001): description, serial, and what it does
// with the bytes written to it. This plain form answers nothing and keeps what it received;
// SimSerialWheel speaks the wheel's frames. Thread-safe; SimFtdiPlatform calls it with its own
// lock held, so it must not call back.
class SimFtdiDevice
{
public:
    static constexpr uint16_t kVendorId = 0x0403;
    static constexpr uint16_t kProductId = 0x6001;

    SimFtdiDevice(std::string description, std::string serial);
    virtual ~SimFtdiDevice() = default;
    SimFtdiDevice(const SimFtdiDevice&) = delete;
    SimFtdiDevice& operator=(const SimFtdiDevice&) = delete;

    std::string Description() const;
    std::string Serial() const;

    // Takes written bytes under the given line; answers what the device sends back.
    virtual std::vector<SimSerialReply> OnBytes(const unsigned char* data, int n,
                                                const SimSerialLine& line,
                                                std::vector<std::string>* violations);
    // Forgets a partly received frame (a fresh open).
    virtual void ResetInput() {}

    std::vector<unsigned char> Received() const;

protected:
    void Keep(const unsigned char* data, int n);

    mutable std::mutex mutex_;

private:
    std::string description_;
    std::string serial_;
    std::vector<unsigned char> received_;
};

} // namespace VexaSim
