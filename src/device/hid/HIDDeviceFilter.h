#pragma once

#include "VexaExport.h"
#include "core/containers/VexaList.h"
#include "device/hid/IHIDDeviceFilter.h"

namespace VexaCore {

// Allows a hardware ID that contains any of its texts, ignoring the case of ASCII letters.
// The texts are borrowed (string literals in practice) and must outlive the filter.
class VEXA_API HIDDeviceFilter : public IHIDDeviceFilter
{
public:
    HIDDeviceFilter() = default;
    virtual ~HIDDeviceFilter() = default;

    using IHIDDeviceFilter::IsAllowed;
    bool IsAllowed(const char* text, int length) override;

    void Add(const char* text) { texts_.Add(text); }

private:
    VexaList<const char*> texts_;
};

} // namespace VexaCore
