// The libusb layer's per-transfer cost: the transfer-lock look-up as the table grows with
// reconnects, and whole bridge-command round trips on the simulated bus.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "device/usb/LibUSBDeviceStandard.h"
#include "device/usb/LibUSBStandard.h"
#include "sim/usb/SimFx2Bridge.h"
#include "sim/usb/SimLibUSB.h"

namespace {

int LIBUSB_CALL InstantControl(libusb_device_handle*, uint8_t, uint8_t, uint16_t, uint16_t,
                               unsigned char*, uint16_t length, unsigned int)
{
    return length;
}

// ControlTransfer on the handle whose record is found last, with N records in the table.
void BM_LibUSBStandardControlTransfer(benchmark::State& state)
{
    VexaCore::LibUSBFunctions functions = VexaCore::LibUSBFunctions::Real();
    functions.control_transfer = InstantControl;
    VexaCore::LibUSBStandard usb(functions);
    const int records = static_cast<int>(state.range(0));
    std::vector<unsigned char> handles(static_cast<size_t>(records));   // distinct addresses
    unsigned char data[8] = {};
    libusb_device_handle* last = nullptr;
    for (unsigned char& slot : handles) {
        last = reinterpret_cast<libusb_device_handle*>(&slot);
        usb.ControlTransfer(last, 0xC0, 1, 0, 0, data, 8, 100);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(usb.ControlTransfer(last, 0xC0, 1, 0, 0, data, 8, 100));
    state.counters["records"] = usb.NmrDeviceLocks();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LibUSBStandardControlTransfer)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

// One bridge command with a 4-byte answer: write on 0x04, read of 8 bytes on 0x86.
void BM_BridgeCommandRoundTrip(benchmark::State& state)
{
    VexaSim::SimUsbBus bus;
    bus.SetTracing(false);
    auto bridge = std::make_shared<VexaSim::SimFx2Bridge>(0xF0C5, 0xDF29);
    bridge->SetRecording(false);
    int id = bus.Plug(bridge);
    VexaSim::SimLibUSB usb(bus);
    libusb_context* context = nullptr;
    usb.Init(&context);
    libusb_device* pointer = bus.DevicePointer(id, context);
    libusb_device_descriptor descriptor{};
    usb.GetDeviceDescriptor(pointer, &descriptor);
    {
        VexaCore::LibUSBDeviceStandard device(&usb, pointer, descriptor, "Zelk Camera 29",
                                              VexaCore::USBDeviceTypeZelk);
        device.Open();
        unsigned char out[6] = {0x80, 0x56, 0x79, 0x6D, 0x12, 0x34};
        unsigned char in[4];
        for (auto _ : state) {
            bool ok = device.BulkTransfer(0x04, true, 0, 0, 1, out, in, 6, 4, 1000);
            benchmark::DoNotOptimize(ok);
        }
    }
    usb.Exit(context);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BridgeCommandRoundTrip);

} // namespace
