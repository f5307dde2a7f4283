#include "support/exposure/ExposureThreadContract.h"

#include "support/exposure/FakeExposureThreadAdapter.h"

namespace VexaTest {

// The contract runs here on the fake that the other parts' tests use in place of a thread, so
// that the fake and the contract agree; the real threads instantiate it in their own binaries.
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, ExposureThreadContract,
                               ::testing::Types<FakeExposureThreadAdapter>);

}   // namespace VexaTest
