#pragma once

#include "core/diagnostics/ErrorReporter.h"
#include "remote/message/IBytesHandlerInfo.h"

namespace VexaCore {

// Calls one member function of one object (borrowed) with each run of bytes. A null object
// makes it a no-op. An exception thrown by the member ends here as an error report
// ("BytesHandlerInfo-Handle"), so that one failing listener neither stops the others nor
// unwinds into the receiving socket.
template <class C>
class BytesHandlerInfo : public IBytesHandlerInfo
{
public:
    using Member = void (C::*)(const char*, int);

    BytesHandlerInfo(C* object, Member member) : object_(object), member_(member) {}

    void Handle(const char* bytes, int count) override
    {
        if (object_ == nullptr || member_ == nullptr)
            return;
        try {
            (object_->*member_)(bytes, count);
        } catch (...) {
            ErrorReporter::App.WriteError("BytesHandlerInfo-Handle");
        }
    }

    // No entry matches another, so a list never removes one of these.
    bool IsTheSameAs(const IBytesHandlerInfo*) const override { return false; }

private:
    C* object_;
    Member member_;
};

}   // namespace VexaCore
