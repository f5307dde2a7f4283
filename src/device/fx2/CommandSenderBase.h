#pragma once

#include <memory>

#include "VexaExport.h"
#include "device/fx2/ICommandSender.h"

namespace VexaCore {

class ICommand;
class ICommandSetter;
class IUSBError;

// The send path shared by the families: the setter builds the frame, DoSendCommand delivers it
// (with the family's own retries), and a delivery that still fails gets one recovery through
// the camera and one more delivery before the camera is marked with SetUSBError(1).
//
// The setter and the camera's IUSBError are borrowed, unless AdoptSetter hands the setter over
// (the factory does), in which case the sender deletes it.
class VEXA_API CommandSenderBase : public ICommandSender
{
public:
    CommandSenderBase(ICommandSetter* setter, IUSBError* usbError);
    ~CommandSenderBase() override;
    CommandSenderBase(const CommandSenderBase&) = delete;
    CommandSenderBase& operator=(const CommandSenderBase&) = delete;

    bool SendCommand(int command) override;
    bool SendCommandByte(int command, int byte) override;
    bool SendCommandWord(int command, int word) override;
    bool SendCommandWordSwap(int command, int word) override;
    bool SendCommandInt(int command, int value) override;
    // A raw argument that does not fit into the frame is refused: false, no traffic.
    bool SendCommandRaw(int command, const unsigned char* raw) override;
    bool SendCommandBuffer() override;
    bool SendSerialExchange(int address, const unsigned char* exchange) override;
    bool HasBuffer() override;
    void ClearBuffer() override;

    // From now on the sender owns its setter.
    void AdoptSetter();

    ICommandSetter* Setter() const { return setter_; }

protected:
    // One delivery of the frame, with the family's retries.
    virtual bool DoSendCommand(const ICommand& command) = 0;

private:
    // A frame the setter built (or refused to build), then sent.
    bool SendBuilt(bool built);
    bool SendFrame();

    ICommandSetter* setter_;
    IUSBError* usbError_;
    std::unique_ptr<ICommandSetter> ownedSetter_;
};

} // namespace VexaCore
