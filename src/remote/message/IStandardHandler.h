#pragma once

#include "remote/message/IStandardHandlerInfo.h"

namespace VexaCore {

// An ordered callback list for values of type T. The list owns the entries added to it.
template <class T>
class IStandardHandler
{
public:
    virtual ~IStandardHandler() = default;
    // Takes ownership of entry.
    virtual void Add(IStandardHandlerInfo<T>* entry) = 0;
    // Removes and deletes the first entry that matches; entry itself stays the caller's.
    virtual void Remove(const IStandardHandlerInfo<T>* entry) = 0;
};

}   // namespace VexaCore
