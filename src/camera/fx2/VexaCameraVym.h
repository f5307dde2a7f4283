#pragma once

#include "VexaExport.h"
#include "camera/fx2/VexaCameraFX2Base.h"

namespace VexaCore {

class IBlackLevelControl;

// The Vym family: its controller takes "Vym" command frames on I2C address 0x40 and answers on
// the parallel bus, one answer byte in the low half of each bus word. The constructor runs the
// whole start-up (port and bus set-up, the echo handshake, the information block, the
// application start and the identity reply) and builds the parts; it never throws for device
// trouble: IsInit tells whether the camera is usable. Owns its parts (see VexaCameraBase); the
// command chain and the parts borrow the bridge devices and the camera itself as IUSBError, so
// the destructor tears the camera down first.
//
// Recovery (the sender's and reader's hook, on their thread, inside their locks): re-sends the
// parallel mode and drains the bus, unless the camera's product ID forbids it (0xDF28) or the
// start-up has not got that far yet; it takes no lock and always lets the transfer be repeated.
class VEXA_API VexaCameraVym : public VexaCameraFX2Base
{
public:
    // The product whose recovery is not allowed and whose cooler has a window heater.
    static constexpr int HeaterProductID = 0xDF28;
    // A text longer than this many bytes without its NUL fails the start-up.
    static constexpr int TextLimit = 256;

    VexaCameraVym(void* handle, ILibUSBDevice* device);
    ~VexaCameraVym() override;

protected:
    bool DoUSBRecoverFromError(bool force) override;

private:
    bool StartUp();
    void SetFixedDetails();
    bool EchoHandshake();
    // 1: contact; 0: no answer; -1: a wrong answer (its stream already drained).
    int Probe(int index);
    bool ReadInformationBlock();
    bool ReadText(char* text, int size);
    void BuildParts();

    bool recoveryAllowed_ = false;
    IBlackLevelControl* blackLevel_ = nullptr;
};

}   // namespace VexaCore
