#pragma once

#include <mutex>
#include <string>

#include "exposure/threads/IWindowMessage.h"

namespace VexaTest {

class CallJournal;

// An exposure-ready target that records what it was given and how often it fired, and
// journals both when given a journal. Thread-safe.
class FakeWindowMessage : public VexaCore::IWindowMessage
{
public:
    struct Target
    {
        VexaCore::HWND window = nullptr;
        int message = 0;
        int wParam = 0;
        int lParam = 0;
    };

    explicit FakeWindowMessage(CallJournal* journal = nullptr, std::string label = "WindowMessage");
    ~FakeWindowMessage() = default;
    FakeWindowMessage(const FakeWindowMessage&) = delete;
    FakeWindowMessage& operator=(const FakeWindowMessage&) = delete;

    void Set(VexaCore::HWND window, int message, int wParam, int lParam) override;
    void Fire() override;

    Target LastSet() const;
    int SetCount() const;
    int FireCount() const;

private:
    CallJournal* journal_;
    std::string label_;
    mutable std::mutex mutex_;
    Target target_;
    int sets_ = 0;
    int fires_ = 0;
};

}   // namespace VexaTest
