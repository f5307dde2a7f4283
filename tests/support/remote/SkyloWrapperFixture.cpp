#include "support/remote/SkyloWrapperFixture.h"

#include <algorithm>

#include "support/remote/SkyloWrapperTestAccess.h"

namespace VexaTest {

using VexaCore::SkyloWrapper;
using VexaCore::SkyloWrapperTestAccess;

void SkyloWrapperFixture::TearDown()
{
    wrappers_.clear();
    cameras_.reset();
    service_->Stop();
    const auto violations = service_->Violations();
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
    EXPECT_TRUE(SkyloWrapperTestAccess::Client(wrapper).IsConnected());
    return wrapper;
}

void SkyloWrapperFixture::Delete(SkyloWrapper& wrapper)
{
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

std::vector<int> SkyloWrapperFixture::SentMethods() const
{
    std::vector<int> methods;
    for (const auto& request : Sent())
        methods.push_back(request.methodId);
    return methods;
}

}   // namespace VexaTest
