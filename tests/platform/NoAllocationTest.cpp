// The per-block calls of the platform library must not allocate: every allocation the test program
// makes while a probe is open is counted, and the probe fails on any.
#include "platform/BiquadCascade.h"
#include "platform/FourierTransform.h"
#include "platform/VectorMath.h"

#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
struct AllocationProbe
{
    std::int64_t start = AllocationCounter::newCalls();
    std::int64_t count() const { return AllocationCounter::newCalls() - start; }
};
} // namespace

TEST (PlatformRealTime, BlockCallsDoNotAllocate)
{
    using kyr::platform::AlignedBlock;
    const unsigned n = 1024;
    kyr::platform::RealFourier<float> real (n);
    kyr::platform::SplitComplexFourier<double> complex (n);
    kyr::platform::BiquadCascade<double> cascade (8);
    AlignedBlock<float> x (n + 1), re (n / 2), im (n / 2);
    AlignedBlock<double> cr (n), ci (n + 1), block (n);
    std::vector<double> taps (48, 0.0);
    for (unsigned k = 0; k < 8; ++k)
        taps[6 * k] = taps[6 * k + 3] = 1.0;
    double delay[16] = {};

    AllocationProbe probe;
    real.forward (x.data(), re.data(), im.data());
    real.inverse (re.data(), im.data(), x.data() + 1); // the staging path too
    complex.forward (cr.data(), ci.data(), cr.data(), ci.data());
    complex.inverse (cr.data(), ci.data(), block.data(), ci.data() + 1);
    cascade.configure (taps.data(), 8, nullptr);
    cascade.filter (block.data(), n);
    cascade.readDelayLine (delay);
    cascade.writeDelayLine (delay);
    kyr::platform::naturalLog (block.data(), block.data(), n);
    kyr::platform::sineCosine (block.data(), cr.data(), ci.data(), n);
    EXPECT_EQ (probe.count(), 0);
}

// The probe itself works: a vector's storage is seen.
TEST (PlatformRealTime, ProbeSeesAnAllocation)
{
    AllocationProbe probe;
    auto* v = new std::vector<int> (10);
    EXPECT_EQ (probe.count(), 2);
    delete v;
}
