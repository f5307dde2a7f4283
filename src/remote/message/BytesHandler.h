#pragma once

#include "VexaExport.h"
#include "core/containers/CallbackList.h"
#include "remote/message/IBytesHandler.h"

namespace VexaCore {

// The ordered callback list for received bytes; it owns its entries and deletes them when it
// is destroyed. Handle passes the bytes to every entry in the order of addition, on the calling
// thread.
//
// Receivers may join and leave from any thread while a socket's thread delivers (see
// CallbackList): a small leaf lock guards the list, never held while an entry runs. A Handle
// delivers to the entries present when it starts, so a receiver added meanwhile gets the next
// run of bytes. A Remove returns only once no delivery is inside that entry, unless it is made
// from inside a delivery of this list on the same thread, which returns at once.
class VEXA_API BytesHandler : public IBytesHandler
{
public:
    void Add(IBytesHandlerInfo* entry) override;
    void Remove(const IBytesHandlerInfo* entry) override;

    void Handle(const char* bytes, int count);
    int Count() const { return entries_.Count(); }

private:
    CallbackList<IBytesHandlerInfo> entries_;
};

}   // namespace VexaCore
