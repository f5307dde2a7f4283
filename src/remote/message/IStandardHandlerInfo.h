#pragma once

namespace VexaCore {

// One entry of a callback list: receives a value of type T.
template <class T>
class IStandardHandlerInfo
{
public:
    virtual ~IStandardHandlerInfo() = default;
    virtual void Handle(T value) = 0;
    // Whether this entry stands for the same callback as other (Remove uses it).
    virtual bool IsTheSameAs(const IStandardHandlerInfo<T>* other) const = 0;
};

}   // namespace VexaCore
