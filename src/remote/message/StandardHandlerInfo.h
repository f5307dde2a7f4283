#pragma once

#include "core/diagnostics/ErrorReporter.h"
#include "remote/message/IStandardHandlerInfo.h"

namespace VexaCore {

// Calls one member function of one object (borrowed) with each value. A null object makes it a
// no-op. An exception thrown by the member ends here as an error report
// ("StandardHandlerInfo-Handle"), so that one failing listener neither stops the others nor
// unwinds into the code that delivers.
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
            ErrorReporter::App.WriteError("StandardHandlerInfo-Handle");
        }
    }

    // No entry matches another, so a list never removes one of these.
    bool IsTheSameAs(const IStandardHandlerInfo<T>*) const override { return false; }

private:
    C* object_;
    Member member_;
};

}   // namespace VexaCore
