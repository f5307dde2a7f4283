#pragma once

#include <atomic>

#include "VexaExport.h"
#include "camera/controls/guiding/IGuidingControl.h"

namespace VexaCore {

class ICameraIO;

// The guide port of a camera whose relays are driven through its own transport. Every device
// step is one of the protected Do... members, run as a heap-made action through
// ICameraIO::PerformAction (deleted afterwards), so it holds the camera I/O lock and never
// interleaves with the camera's exposure, cooling or wheel traffic.
//
// A pulse is one action: close the relay, wait the given time, open it. The I/O lock is held
// for the whole pulse, so the camera's other traffic waits for its end; a pulse length is not
// capped. A negative length is refused (1) without traffic.
//
// Directions are 0 to 3, port bits 0 to 15. The guide state is -1 when idle, the direction
// being guided or pulsed, or -2 when set so from outside, which makes GuidePort a no-op. It is
// an atomic of this object: the facade's thread writes it and other threads read it without a
// lock. The steps answer nothing: a relay command that could not be sent still answers 0.
//
// The I/O lock and every device a transport adds are borrowed from the camera, which owns this
// control and outlives it. Copies share the borrowed pointers and start from the source's
// state.
class VEXA_API GuidingControlBase : public IGuidingControl
{
public:
    static constexpr int Idle = -1;
    static constexpr int PortDisabled = -2;
    static constexpr int Directions = 4;
    static constexpr int MaxPortBits = 0xF;

    explicit GuidingControlBase(ICameraIO* io);
    GuidingControlBase(const GuidingControlBase& other);
    GuidingControlBase& operator=(const GuidingControlBase& other);

    int Guide(int direction) override;
    int GuidePort(int bits) override;
    int PulseGuide(int direction, int milliseconds) override;
    int StopGuiding() override;
    bool HasGuidePort() const override;
    int GetGuideState() const override;
    void SetGuideState(int state) override;

protected:
    // Closes the relay of direction (0 to 3) until the next port change, stop or pulse end.
    virtual void DoGuide(int direction) = 0;
    // Sets the four relays to bits.
    virtual void DoGuidePort(int bits) = 0;
    // The start and the end of a pulse: by default DoGuide and DoStopGuiding.
    virtual void DoPulseGuide(int direction);
    virtual void DoStopPulse(int direction);
    // Opens every relay.
    virtual void DoStopGuiding() = 0;

    ICameraIO* GetIO() const { return io_; }

private:
    // The pulse under the I/O lock: its start, the wait, its end, with the state following.
    void DoTimedPulse(int direction, int milliseconds);

    ICameraIO* io_;
    std::atomic<int> state_{Idle};
};

}   // namespace VexaCore
