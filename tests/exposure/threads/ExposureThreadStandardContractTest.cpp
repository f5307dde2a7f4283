/*
 * Runs the shared exposure thread contract suite against the standard thread, through its adapter.
 */
#include "support/exposure/ExposureThreadContract.h"

#include "support/exposure/ExposureThreadStandardAdapter.h"

namespace VexaTest {

INSTANTIATE_TYPED_TEST_SUITE_P(Standard, ExposureThreadContract,
                               ::testing::Types<ExposureThreadStandardAdapter>);

}   // namespace VexaTest
