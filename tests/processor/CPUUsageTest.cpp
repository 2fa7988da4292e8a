/*
 * Checks the CPU meter against a clock that the test moves by hand. The meter reads time through a
 * lambda over a FakeClock, and measure() advances that clock between start and stop, so the
 * expected load is exact: elapsed time as a percentage of the block's own duration at its sample
 * rate.
 */
#include "processor/QMXCPUUsage.h"

#include <gtest/gtest.h>

namespace
{
struct FakeClock
{
    std::int64_t now = 0;
};

// Measures one block of duration nanoseconds.
void measure (QMXCPUUsage& meter, FakeClock& clock, std::int64_t nanoseconds, int samples, double rate)
{
    meter.start();
    clock.now += nanoseconds;
    meter.stop (samples, rate);
}
} // namespace

TEST (CPUUsage, OneMillisecondOverFortyEightSamplesAtFortyEightKilohertzIsFullLoad)
{
    // Declared before the meter, whose lambda keeps a reference to it.
    FakeClock clock;
    QMXCPUUsage meter ([&clock] { return clock.now; });
    meter.setEnabled (true);
    EXPECT_FALSE (meter.read().isValid());

    measure (meter, clock, 1'000'000, 48, 48000.0);
    ASSERT_TRUE (meter.read().isValid());
    EXPECT_FLOAT_EQ (meter.read().get(), 100.0f);

    // The mean of 100 % and 50 %.
    measure (meter, clock, 500'000, 48, 48000.0);
    EXPECT_FLOAT_EQ (meter.read().get(), 75.0f);
}

TEST (CPUUsage, RestartMakesTheNextValueThatSingleMeasurement)
{
    FakeClock clock;
    QMXCPUUsage meter ([&clock] { return clock.now; });
    meter.setEnabled (true);
    for (int i = 0; i < 5; ++i)
        measure (meter, clock, 1'000'000, 48, 48000.0);

    meter.restart();
    EXPECT_FALSE (meter.read().isValid());
    // A quarter of the 1 ms block gives 25 %; with the five earlier values still in the mean it
    // would be 87.5 %.
    measure (meter, clock, 250'000, 48, 48000.0);
    EXPECT_FLOAT_EQ (meter.read().get(), 25.0f);
}

TEST (CPUUsage, MeasuresNothingWhileDisabledOrForAnEmptyBlock)
{
    FakeClock clock;
    QMXCPUUsage meter ([&clock] { return clock.now; });
    measure (meter, clock, 1'000'000, 48, 48000.0);
    EXPECT_FALSE (meter.read().isValid());

    meter.setEnabled (true);
    // Zero samples or a zero rate gives no block duration to divide by.
    measure (meter, clock, 1'000'000, 0, 48000.0);
    measure (meter, clock, 1'000'000, 48, 0.0);
    EXPECT_FALSE (meter.read().isValid());
    // stop without start changes nothing.
    meter.stop (48, 48000.0);
    EXPECT_FALSE (meter.read().isValid());

    measure (meter, clock, 2'000'000, 96, 48000.0);
    EXPECT_FLOAT_EQ (meter.read().get(), 100.0f);
}
