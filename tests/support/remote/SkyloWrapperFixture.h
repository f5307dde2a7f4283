#pragma once

#include <memory>
#include <string>
#include <vector>

#include "remote/wrapper/SkyloWrapper.h"
#include "sim/remote/SimRemoteCameras.h"
#include "sim/remote/SimRemoteService.h"
#include "support/net/RemoteNetFixture.h"

namespace VexaTest {

// Base fixture of the remote wrapper tests: a simulated service with remote cameras on an
// ephemeral loopback port, wrappers that the fixture deletes before the descriptor count is
// checked, and the simulator rule: a test fails when the service saw protocol violations that it
// did not announce (AnnounceViolations).
class SkyloWrapperFixture : public RemoteNetFixture
{
protected:
    void TearDown() override;

    // Starts the service (with cameras installed) on an ephemeral port, or on port.
    void StartService(int port = 0);
    VexaSim::SimRemoteService& Service() { return *service_; }
    VexaSim::SimRemoteCameras& Cameras() { return *cameras_; }
    int Port() const { return service_->Port(); }

    // A wrapper the fixture deletes at the end (or earlier, through Delete).
    VexaCore::SkyloWrapper& NewWrapper();
    // A new wrapper given the service's address; its first connection attempt is let through.
    VexaCore::SkyloWrapper& ConnectedWrapper();
    // SetConnection to the fixture's service, the throttle moved back first.
    void Connect(VexaCore::SkyloWrapper& wrapper);
    void Delete(VexaCore::SkyloWrapper& wrapper);

    // The requests the service saw, the keep-alive's device-count polls left out.
    std::vector<VexaSim::SimRemoteRequest> Sent() const;
    std::vector<int> SentMethods() const;
    // Waits until Sent() holds at least count requests; false after timeoutMs without.
    bool WaitForSent(size_t count, int timeoutMs) const;

    // The test expects exactly count violations on the service.
    void AnnounceViolations(size_t count) { announced_ = count; }

private:
    std::unique_ptr<VexaSim::SimRemoteService> service_ =
        std::make_unique<VexaSim::SimRemoteService>();
    std::unique_ptr<VexaSim::SimRemoteCameras> cameras_ =
        std::make_unique<VexaSim::SimRemoteCameras>(*service_);
    std::vector<std::unique_ptr<VexaCore::SkyloWrapper>> wrappers_;
    size_t announced_ = 0;
};

}   // namespace VexaTest
