/*
 * Runs wrappers against a simulated service on the loopback address and takes both down in a fixed
 * order. A test starts the service, then creates wrappers, which wrappers_ owns, and connects them
 * to the service's port; StartService comes before Connect because Connect passes on Port(). Sent,
 * SentMethods and WaitForSent all read the service's own request record through one filter.
 */
#include "support/remote/SkyloWrapperFixture.h"

#include <algorithm>
#include <chrono>

#include "support/remote/SkyloWrapperTestAccess.h"

namespace VexaTest {

using VexaCore::SkyloWrapper;
using VexaCore::SkyloWrapperTestAccess;

void SkyloWrapperFixture::TearDown()
{
    // Wrappers go first, while the service they talk to still exists. The cameras were built on a
    // reference to the service, so they must go before it as well.
    wrappers_.clear();
    cameras_.reset();
    service_->Stop();
    const auto violations = service_->Violations();
    // The count must match exactly: with one violation announced, both zero and two fail the test.
    EXPECT_EQ(violations.size(), announced_) << "the simulated service saw violations";
    if (violations.size() != announced_) {
        for (const auto& violation : violations)
            ADD_FAILURE() << "violation: " << violation.reason << " on connection "
                          << violation.connection;
    }
    service_.reset();
    RemoteNetFixture::TearDown();
}

void SkyloWrapperFixture::StartService(int port)
{
    ASSERT_TRUE(service_->Start(port)) << "the simulated service could not listen";
}

SkyloWrapper& SkyloWrapperFixture::NewWrapper()
{
    // Each wrapper has its own allocation, so references handed out earlier survive growth of the
    // vector.
    wrappers_.push_back(std::make_unique<SkyloWrapper>());
    return *wrappers_.back();
}

void SkyloWrapperFixture::Connect(SkyloWrapper& wrapper)
{
    SkyloWrapperTestAccess::MoveThrottleBack(wrapper);
    wrapper.SetConnection("127.0.0.1", Port());
}

SkyloWrapper& SkyloWrapperFixture::ConnectedWrapper()
{
    SkyloWrapper& wrapper = NewWrapper();
    Connect(wrapper);
    // A failed connection is reported without stopping here, so the caller still gets a usable
    // reference.
    EXPECT_TRUE(SkyloWrapperTestAccess::Client(wrapper).IsConnected());
    return wrapper;
}

void SkyloWrapperFixture::Delete(SkyloWrapper& wrapper)
{
    // Ownership is matched by address, and the caller's reference dangles once the wrapper is
    // erased.
    std::erase_if(wrappers_, [&](const auto& owned) { return owned.get() == &wrapper; });
}

std::vector<VexaSim::SimRemoteRequest> SkyloWrapperFixture::Sent() const
{
    std::vector<VexaSim::SimRemoteRequest> sent;
    for (auto& request : service_->Requests())
        if (request.methodId != VexaSim::SimRemoteService::DeviceCountMethod)
            sent.push_back(std::move(request));
    return sent;
}

bool SkyloWrapperFixture::WaitForSent(size_t count, int timeoutMs) const
{
    // One deadline covers the whole wait, so device-count polls that wake the loop cannot extend
    // it. The count is checked before the time, so a request that arrived just at the end still
    // counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Sent().size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        service_->WaitForRequests(service_->RequestCount() + 1, static_cast<int>(left.count()));
    }
    return true;
}

std::vector<int> SkyloWrapperFixture::SentMethods() const
{
    std::vector<int> methods;
    for (const auto& request : Sent())
        methods.push_back(request.methodId);
    return methods;
}

}   // namespace VexaTest
