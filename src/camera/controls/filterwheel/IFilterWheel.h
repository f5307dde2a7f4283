#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"

namespace VexaCore {

// A camera's built-in filter wheel. Positions are the wheel's slots; results as for every
// control (0 success, 5 no such function, ...). The camera owns its wheel and deletes it
// through IDisposable.
class VEXA_API IFilterWheel : public IDisposable
{
public:
    virtual bool HasFilterWheel() const = 0;
    // The number of positions, whether the wheel moves (non-zero), where it is and where it goes.
    virtual int FilterWheelInfo(int* positions, int* moving, int* current, int* target) = 0;
    virtual int FilterWheelMove(int position) = 0;
    // A move to make later, once the wheel is free.
    virtual void SetWheelDelayedGoTo(int position) = 0;
    virtual int GetWheelDelayedGoTo() const = 0;

    // Whether FilterWheelInfo reports the wheel moving.
    bool IsMoving()
    {
        int positions = 0;
        int moving = 0;
        int current = 0;
        int target = 0;
        FilterWheelInfo(&positions, &moving, &current, &target);
        return moving != 0;
    }
};

}   // namespace VexaCore
