// Remote device discovery over loopback: one full listing of four cameras that the lister has
// not seen, probes and constructors (six exchanges a camera, 24 in all), against the simulated
// service. The facade runs it under its own lock, so this is the time a device-level call may
// wait behind a listing. The column x_raw_exchanges is its time over that of 24 round trips of
// a small request and reply between two plain TCP sockets on loopback (no library code).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/BenchReference.h"
#include "bench/remote/RawLoopback.h"
#include "remote/devices/SkyloDeviceLister.h"
#include "remote/wrapper/SkyloWrapper.h"
#include "sim/remote/SimRemoteCameras.h"
#include "sim/remote/SimRemoteService.h"
#include "support/remote/SkyloWrapperTestAccess.h"

using namespace VexaCore;
using namespace VexaSim;

namespace {

constexpr int NmrCameras = 4;
constexpr int ExchangesPerCamera = 6;

void BM_RemoteListingFourCameras(benchmark::State& state)
{
    const int exchanges = NmrCameras * ExchangesPerCamera;
    double reference = 0;
    {
        // A text reply of a short name is about this size.
        VexaBench::RawLoopback raw(VexaBench::ReplyFrame(205, 24));
        if (raw.IsOpen()) {
            reference = VexaBench::BestSeconds([&] {
                for (int i = 0; i < exchanges; ++i)
                    raw.Exchange();
            });
        }
    }

    SimRemoteService service;
    SimRemoteCameras cameras{service};
    for (int index = 0; index < NmrCameras; ++index) {
        SimRemoteDevice device;
        device.name = "Remote camera";
        device.serial = "RC-" + std::to_string(index);
        cameras.SetDevice(index, device);
    }
    if (!service.Start()) {
        state.SkipWithError("the service could not listen");
        return;
    }
    auto wrapper = std::make_unique<SkyloWrapper>();
    SkyloWrapperTestAccess::MoveThrottleBack(*wrapper);
    wrapper->SetConnection("127.0.0.1", service.Port());

    int64_t listings = 0;
    VexaBench::LoopClock clock;
    for (auto _ : state) {
        // A new lister knows no camera: every listing makes four devices.
        SkyloDeviceLister lister(wrapper.get(), false);
        if (lister.ObtainDevices()->Count() != NmrCameras) {
            state.SkipWithError("the listing did not find the four cameras");
            break;
        }
        lister.FreeDevices();
        if (++listings % 256 == 0)
            service.ClearRecords();
    }
    clock.SetRatio(state, "x_raw_exchanges", reference);
    state.counters["exchanges"] = exchanges;
    wrapper->Shutdown(true);
    wrapper.reset();
    service.Stop();
}
BENCHMARK(BM_RemoteListingFourCameras)->Unit(benchmark::kMicrosecond)->UseRealTime();

}   // namespace
