#pragma once

#include "VexaExport.h"
#include "camera/fx2/VexaCameraFX2Base.h"

namespace VexaCore {

// The Zelk family: its controller hangs on the parallel bus, which carries both its command
// frames and its answers (one 16-bit word at a time, low byte first). The constructor runs the
// whole start-up (port and bus set-up, the echo handshake, the information block, the
// application start and the identity reply) and builds the parts; it never throws for device
// trouble: IsInit tells whether the camera is usable. Owns its parts (see VexaCameraBase); the
// command chain and the parts borrow the bridge devices and the camera itself as IUSBError, so
// the destructor tears the camera down first.
//
// Recovery (the sender's and reader's hook, on their thread, inside the lock it holds): the bus
// time-outs and the parallel mode again, then a drain; it takes no lock and always lets the
// transfer be repeated.
class VEXA_API VexaCameraZelk : public VexaCameraFX2Base
{
public:
    // A text that has no NUL within this many words fails the start-up.
    static constexpr int TextLimit = 256;

    VexaCameraZelk(void* handle, ILibUSBDevice* device);
    ~VexaCameraZelk() override;

protected:
    bool DoUSBRecoverFromError(bool force) override;

private:
    bool StartUp();
    bool EchoHandshake();
    // 1: contact; 0: no answer; -1: a wrong answer (what followed it already read).
    int Probe(int index);
    void DrainAfterFailedHandshake();
    bool ReadInformationBlock();
    bool ReadText(char* text, int size);
    void SetFixedDetails();
    void BuildParts();

    int capabilities_ = 0;
};

}   // namespace VexaCore
