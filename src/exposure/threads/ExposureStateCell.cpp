/*
 * Moves an atomic state between values and raises the change event after the new state is stored.
 */
#include "exposure/threads/ExposureStateCell.h"

namespace VexaCore {

void ExposureStateCell::Set(ExposureState state)
{
    if (state_.exchange(static_cast<int>(state)) != static_cast<int>(state))
        changed_.Fire();
}

bool ExposureStateCell::Enter(ExposureState from, ExposureState to)
{
    int expected = static_cast<int>(from);
    if (!state_.compare_exchange_strong(expected, static_cast<int>(to)))
        return false;
    changed_.Fire();
    return true;
}

bool ExposureStateCell::Abort()
{
    // A failed exchange reloads current, so each round judges the newest state: if Exposing became
    // Idle meanwhile, the next round returns false.
    int current = state_.load();
    for (;;) {
        if (current == static_cast<int>(ExposureState::Idle))
            return false;
        if (current == static_cast<int>(ExposureState::Aborting) ||
            state_.compare_exchange_weak(current, static_cast<int>(ExposureState::Aborting)))
            break;
    }
    // After a successful exchange current still holds the replaced state; Aborting here means an
    // earlier cancel.
    if (current != static_cast<int>(ExposureState::Aborting))
        changed_.Fire();
    return true;
}

}   // namespace VexaCore
