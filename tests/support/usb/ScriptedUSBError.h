#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "device/usb/IUSBError.h"

namespace VexaTest {

// A camera's IUSBError for tests: records every call and answers recoveries as scripted (the
// queued answers in order, then the default). An optional action runs on each recovery, before
// it answers (for instance to clear a fault, as a camera that resets its bus would).
class ScriptedUSBError : public VexaCore::IUSBError
{
public:
    bool USBRecoverFromError(bool fromSend) override
    {
        recoveries.push_back(fromSend);
        if (onRecover)
            onRecover();
        if (answers.empty())
            return defaultAnswer;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void SetUSBError(int error) override { errors.push_back(error); }

    std::deque<bool> answers;
    bool defaultAnswer = false;
    std::function<void()> onRecover;

    std::vector<bool> recoveries;  // the argument of each recovery call
    std::vector<int> errors;       // each SetUSBError code
};

} // namespace VexaTest
