#pragma once

#include <deque>
#include <string>
#include <vector>

#include "remote/devices/ISkyloDeviceListener.h"

namespace VexaCore {
class ISkyloDevice;
}

namespace VexaTest {

// A remote device listener that records every call it gets. AddDevice answers from a script
// (the next answers, in order), then the default answer; it can open each device it is
// offered before it answers, and still refuse it. Every call reads the device's name, serial
// and handle, so a device reported after it was deleted fails under AddressSanitizer.
//
// Each call is also written to a shared trail when given one, as "<label>.AddDevice(<name>/
// <serial>)" or "<label>.RemoveDevice(<name>/<serial>)". Borrows the devices it is given, as
// the registry does; one thread only.
class RecordingSkyloListener : public VexaCore::ISkyloDeviceListener
{
public:
    struct Call
    {
        bool add;   // AddDevice, else RemoveDevice
        VexaCore::ISkyloDevice* device;
        std::string name;
        std::string serial;
        void* handle;
        bool answer;
    };

    explicit RecordingSkyloListener(std::string label, bool takes = false,
                                    std::vector<std::string>* trail = nullptr);

    void SetTakes(bool takes) { takes_ = takes; }
    void Script(std::vector<bool> answers) { script_.assign(answers.begin(), answers.end()); }
    void SetOpensOffered(bool opens) { opensOffered_ = opens; }

    bool AddDevice(VexaCore::ISkyloDevice* device) override;
    bool RemoveDevice(VexaCore::ISkyloDevice* device) override;

    const std::vector<Call>& Calls() const { return calls_; }
    std::vector<VexaCore::ISkyloDevice*> Offered() const;
    std::vector<VexaCore::ISkyloDevice*> Taken() const;
    std::vector<VexaCore::ISkyloDevice*> Removed() const;
    void Clear() { calls_.clear(); }

    // "<name>/<serial>"
    static std::string Id(VexaCore::ISkyloDevice* device);

private:
    Call Record(bool add, VexaCore::ISkyloDevice* device);

    std::string label_;
    bool takes_;
    std::vector<std::string>* trail_;
    std::deque<bool> script_;
    bool opensOffered_ = false;
    std::vector<Call> calls_;
};

}   // namespace VexaTest
