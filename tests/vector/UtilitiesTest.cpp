#include "vector/KYRRandom.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
constexpr double two32 = 4294967296.0;
constexpr double two64 = two32 * two32;

// The words of the reference MT19937 stream for seed 5489 (its first outputs and, as every
// conforming implementation must give, 4123659995 as the 10000th).
constexpr uint32_t referenceWord1 = 3499211612u;
constexpr uint32_t referenceWord2 = 581869302u;
constexpr uint32_t referenceWord3 = 3890346734u;
constexpr uint32_t referenceWord4 = 3586334585u;
constexpr uint32_t referenceWord10000 = 4123659995u;
} // namespace

TEST (KYRRandom, FixedSeedGivesTheReferenceStream)
{
    KYRRandom random (5489u);
    // The first word of each pair is the low half of the 64-bit fraction.
    EXPECT_EQ (random.uniform (0.0, 1.0), (referenceWord1 + referenceWord2 * two32) / two64);
    EXPECT_EQ (random.uniform (0.0, 1.0), (referenceWord3 + referenceWord4 * two32) / two64);

    for (int i = 2; i < 4999; ++i)
        random.uniform (0.0, 1.0);
    // Draw 5000 takes words 9999 and 10000; the high word dominates the value.
    const double last = random.uniform (0.0, two64);
    EXPECT_NEAR (last / two32, double (referenceWord10000), 1.0);
}

TEST (KYRRandom, UniformMapsOntoTheRangeAndDegenerateRangeGivesItsEnd)
{
    KYRRandom random (33333u);
    EXPECT_EQ (random.uniform (5.0, 5.0), 5.0);
    for (int i = 0; i < 1000; ++i)
    {
        const double v = random.uniform (-2.0, 3.0);
        ASSERT_GE (v, -2.0);
        ASSERT_LE (v, 3.0);
    }
}

TEST (KYRRandom, SameSeedReproducesAndReseedingRestarts)
{
    KYRRandom a (33333u), b (33333u);
    std::vector<double> first (64), second (64);
    a.fill (first.data(), 64, -1.0, 1.0);
    for (auto& v : second)
        v = b.uniform (-1.0, 1.0);
    EXPECT_EQ (first, second); // fill is the sequence of uniform draws

    b.seed (33333u);
    std::vector<double> again (64);
    b.fill (again.data(), 64, -1.0, 1.0);
    EXPECT_EQ (first, again);

    KYRRandom c (33334u);
    EXPECT_NE (c.uniform (-1.0, 1.0), first[0]);
}

TEST (KYRRandom, DefaultConstructedSourcesDiffer)
{
    KYRRandom a, b;
    std::vector<double> x (8), y (8);
    a.fill (x.data(), 8, 0.0, 1.0);
    b.fill (y.data(), 8, 0.0, 1.0);
    EXPECT_NE (x, y);
}

TEST (KYRRandom, UsableThroughTheAbstractInterface)
{
    std::unique_ptr<KYRRandomGeneric> source = std::make_unique<KYRRandom> (5489u);
    KYRRandom direct (5489u);
    EXPECT_EQ (source->uniform (0.0, 1.0), direct.uniform (0.0, 1.0));
}
