/*
 * Answers control and bulk transfers in full, with both kinds sharing one sent counter and one
 * written counter. Reads therefore continue one pattern across endpoints.
 */
#include "support/usb/PatternDevice.h"

namespace VexaTest {

PatternDevice::PatternDevice(uint16_t vendorID, uint16_t productID)
    : SimUsbPersonalityBase("pattern device", vendorID, productID)
{
}

int PatternDevice::Control(VexaSim::SimControlRequest& request)
{
    if (request.IsIn()) {
        // The atomic add reserves this read's range, so overlapping reads get separate stretches.
        // After a first read of 4 bytes (3, 10, 17, 24) the next starts at offset 4 with 31.
        uint64_t start = sent_.fetch_add(request.length);
        for (uint16_t i = 0; i < request.length; ++i)
            request.data[i] = PatternByte(start + i);
    } else {
        written_.fetch_add(request.length);
    }
    return request.length;
}

VexaSim::SimBulkResult PatternDevice::Bulk(VexaSim::SimBulkRequest& request)
{
    int room = request.Room();
    if (request.IsIn()) {
        uint64_t start = sent_.fetch_add(static_cast<uint64_t>(room));
        for (int i = 0; i < room; ++i)
            request.data[request.transferred + i] = PatternByte(start + static_cast<uint64_t>(i));
    } else {
        written_.fetch_add(static_cast<uint64_t>(room));
    }
    request.transferred += room;
    return VexaSim::SimBulkResult::Done();
}

} // namespace VexaTest
