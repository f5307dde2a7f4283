#pragma once

#include "remote/message/IStandardHandlerInfo.h"

namespace VexaCore {

// Calls one member function of one object (borrowed) with each value. A null object makes it a
// no-op, and an exception thrown by the member is swallowed, so that one failing listener
// neither stops the others nor unwinds into the code that delivers.
template <class C, class T>
class StandardHandlerInfo : public IStandardHandlerInfo<T>
{
public:
    using Member = void (C::*)(T);

    StandardHandlerInfo(C* object, Member member) : object_(object), member_(member) {}

    void Handle(T value) override
    {
        if (object_ == nullptr || member_ == nullptr)
            return;
        try {
            (object_->*member_)(value);
        } catch (...) {
        }
    }

    // No entry matches another, so a list never removes one of these.
    bool IsTheSameAs(const IStandardHandlerInfo<T>*) const override { return false; }

private:
    C* object_;
    Member member_;
};

}   // namespace VexaCore
