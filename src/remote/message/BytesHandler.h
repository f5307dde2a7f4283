#pragma once

#include "VexaExport.h"
#include "core/containers/OwnedEntryList.h"
#include "remote/message/IBytesHandler.h"

namespace VexaCore {

// The ordered callback list for received bytes; it owns its entries and deletes them when it
// is destroyed. Handle passes the bytes to every entry in the order of addition, on the calling
// thread. Nothing here locks: the owner drives a list from one thread at a time.
class VEXA_API BytesHandler : public IBytesHandler
{
public:
    void Add(IBytesHandlerInfo* entry) override;
    void Remove(const IBytesHandlerInfo* entry) override;

    void Handle(const char* bytes, int count);
    int Count() const { return entries_.Count(); }

private:
    OwnedEntryList<IBytesHandlerInfo> entries_;
};

}   // namespace VexaCore
