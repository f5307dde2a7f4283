#pragma once

#include <memory>

#include "VexaExport.h"
#include "camera/controls/filterwheel/IFilterWheel.h"
#include "core/deferred/Action.h"

namespace VexaCore {

class ICameraIO;

// The thread-less filter wheel, offered to hosts that poll: FilterWheelInfo first makes a
// stored delayed go-to (the move, then a 100 ms pause), then refreshes the status only if the
// camera I/O lock comes free within 10 ms (otherwise the last values are reported), and answers
// 7 until a status has been read. Positions pass through as the device reports them; a move
// sends whatever it is given. The delayed go-to's move waits for the I/O lock without a budget.
//
// No thread and no lock of its own: the state changes only inside FilterWheelInfo and
// FilterWheelMove, which the host serialises (under the camera lock). A copy is a wheel of its
// own over the same devices: it copies every value and builds its own refresh over itself, so
// the copies' refreshes never update each other and each deletes only its own. The io is
// borrowed and must outlive the wheel.
class VEXA_API FilterWheelBaseKyr : public IFilterWheel
{
public:
    static constexpr int TryBudgetMs = 10;
    static constexpr int GoToPauseMs = 100;

    FilterWheelBaseKyr(ICameraIO* io, bool hasWheel);
    FilterWheelBaseKyr(const FilterWheelBaseKyr& other);
    FilterWheelBaseKyr& operator=(const FilterWheelBaseKyr& other);
    ~FilterWheelBaseKyr() override;

    bool HasFilterWheel() const override;
    int FilterWheelInfo(int* positions, int* moving, int* current, int* target) override;
    // The family's move as a task under the I/O lock: accepted 0, else 7.
    int FilterWheelMove(int position) override;
    void SetWheelDelayedGoTo(int position) override;
    int GetWheelDelayedGoTo() const override;

protected:
    // Run under the camera I/O lock.
    virtual void DoUpdateFilterWheelInfo() = 0;
    virtual bool DoFilterWheelMove(int position) = 0;

    // Stores a status that was read and marks the wheel as read.
    void StoreWheelInfo(int positions, int moving, int current, int target);
    ICameraIO* IO() const { return io_; }

private:
    void CopyValues(const FilterWheelBaseKyr& other);

    ICameraIO* io_;
    int delayedGoTo_ = -1;
    bool hasWheel_;
    std::unique_ptr<Action<FilterWheelBaseKyr>> refresh_;
    bool statusRead_ = false;
    int positions_ = 0;
    int moving_ = 0;
    int current_ = -1;
    int target_ = -1;
};

}   // namespace VexaCore
