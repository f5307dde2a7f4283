#pragma once

#include <memory>

#include "core/events/IDisposable.h"

namespace VexaCore {

// Lets a camera own, in its list of parts, an object that is not an IDisposable (an EEPROM
// device, a command setter, sender or reader, a command device, a firmware uploader): the
// adapter owns the object and deletes it when the adapter is deleted. T needs a virtual
// destructor when the object is held through an interface.
template <class T>
class OwnedObject : public IDisposable
{
public:
    explicit OwnedObject(T* object) : object_(object) {}
    T* Get() const { return object_.get(); }

private:
    std::unique_ptr<T> object_;
};

}   // namespace VexaCore
