#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace VexaTest {

// A device listener of any transport (Listener is its listener interface, Device its device
// interface) that writes what it is offered and told into a journal shared by the listeners
// of a test, as "<name> add <id>" and "<name> remove <id>". The id is read from the device at
// each call, so a device that is reported after it was deleted shows under AddressSanitizer.
template <class Listener, class Device>
class JournalListener : public Listener
{
public:
    using Id = std::function<std::string(Device*)>;

    JournalListener(std::string name, std::vector<std::string>& journal, bool takes, Id id)
        : name_(std::move(name)), journal_(journal), takes_(takes), id_(std::move(id))
    {}

    bool AddDevice(Device* device) override
    {
        journal_.push_back(name_ + " add " + id_(device));
        offered.push_back(device);
        if (!takes_)
            return false;
        taken.push_back(device);
        return true;
    }
    bool RemoveDevice(Device* device) override
    {
        journal_.push_back(name_ + " remove " + id_(device));
        removed.push_back(device);
        return true;
    }

    void SetTakes(bool takes) { takes_ = takes; }

    std::vector<Device*> offered;
    std::vector<Device*> taken;
    std::vector<Device*> removed;

private:
    std::string name_;
    std::vector<std::string>& journal_;
    bool takes_;
    Id id_;
};

} // namespace VexaTest
