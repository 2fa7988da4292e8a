/*
 * Checks a cascade of second-order filter sections against a plain scalar recurrence, demanding
 * identical bits rather than closeness. Random stable taps and a starting delay line go both to
 * the cascade and to the reference, the same samples run through each, and then outputs and delay
 * lines are compared. State carries over from block to block on both sides, so a wrong delay line
 * also spoils the blocks after it. The closing untyped tests cover configuration: no sections,
 * scaling by a0, reading and writing the delay line, and the capacity limit.
 */
#include "platform/BiquadCascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using kyr::platform::BiquadCascade;

namespace
{
// Random stable sections (poles inside the unit circle), six taps each with a0 = 1.
template <typename T>
std::vector<T> randomTaps (unsigned sections, std::mt19937& rng)
{
    // The poles are a conjugate pair at radius r and angle a, which gives a1 = -2 r cos(a) and a2
    // = r * r. Keeping r at or below 0.98 makes every section decay, so long blocks cannot grow
    // without bound.
    std::uniform_real_distribution<double> u (-1.0, 1.0), r (0.2, 0.98), a (0.0, M_PI);
    std::vector<T> taps;
    for (unsigned k = 0; k < sections; ++k)
    {
        const double radius = r (rng), angle = a (rng);
        taps.insert (taps.end(), { T (u (rng)), T (u (rng)), T (u (rng)), T (1),
                                   T (-2 * radius * std::cos (angle)), T (radius * radius) });
    }
    return taps;
}

// The defining recurrence, one sample and one section at a time.
template <typename T>
void referenceFilter (const std::vector<T>& taps, std::vector<T>& delay, T* data, unsigned n)
{
    // The section count comes from the delay line, two values per section, so the caller must size
    // it to match taps. The vector is updated in place and is the state for the next block.
    const size_t sections = delay.size() / 2;
    for (unsigned i = 0; i < n; ++i)
    {
        T x = data[i];
        for (size_t k = 0; k < sections; ++k)
        {
            const T* c = &taps[6 * k];
            T& s1 = delay[2 * k];
            T& s2 = delay[2 * k + 1];
            // The order matters: y needs the old s1, and the new s1 needs the old s2, so s2 is
            // written last. c[3] is not read, so the taps must already have a0 = 1.
            const T y = c[0] * x + s1;
            s1 = c[1] * x + s2 - c[4] * y;
            s2 = c[2] * x - c[5] * y;
            x = y;
        }
        data[i] = x;
    }
}

template <typename T>
bool sameBits (T a, T b)
{
    // Comparing bytes tells +0 from -0, which == would not. Two NaNs count as equal whatever their
    // sign or payload.
    return std::memcmp (&a, &b, sizeof (T)) == 0 || (std::isnan (a) && std::isnan (b));
}
} // namespace

template <typename T>
class PlatformBiquad : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE (PlatformBiquad, Precisions);

// Every section count (pipelined groups, uneven group splits, blocks shorter than a group) over a
// run of blocks of varied length: output and delay line equal the recurrence bit for bit.
TYPED_TEST (PlatformBiquad, BlocksEqualThePerSampleRecurrenceExactly)
{
    using T = TypeParam;
    // The fixed seed makes failures repeatable. One generator serves all section counts, so an
    // added or reordered draw changes the data of every later case.
    std::mt19937 rng (1234);
    std::normal_distribution<double> noise;
    // The empty block comes second, when the delay line is already in use, and must leave it
    // unchanged.
    const unsigned blockLengths[] = { 1, 0, 2, 3, 7, 8, 9, 16, 64, 5, 257, 4, 31 };
    for (unsigned sections = 1; sections <= 19; ++sections)
    {
        const auto taps = randomTaps<T> (sections, rng);
        std::vector<T> initial (2 * sections);
        for (auto& v : initial)
            v = T (0.1 * noise (rng));

        // Two sections of spare capacity, so the configured count and the capacity differ and
        // cannot be mistaken for each other.
        BiquadCascade<T> cascade (sections + 2);
        cascade.configure (taps.data(), sections, initial.data());
        std::vector<T> delay = initial;

        for (unsigned n : blockLengths)
        {
            std::vector<T> data (n);
            for (auto& v : data)
                v = T (noise (rng));
            std::vector<T> expected = data;
            referenceFilter (taps, delay, expected.data(), n);
            cascade.filter (data.data(), n);
            for (unsigned i = 0; i < n; ++i)
                ASSERT_TRUE (sameBits (data[i], expected[i]))
                    << sections << " sections, block " << n << ", sample " << i << ": " << data[i] << " vs " << expected[i];
            // Checked after every block, which pins a state error to the block that caused it.
            // Values lie as s1, s2 of section 0, then s1, s2 of section 1, and so on.
            std::vector<T> got (2 * sections);
            cascade.readDelayLine (got.data());
            for (unsigned j = 0; j < 2 * sections; ++j)
                ASSERT_TRUE (sameBits (got[j], delay[j])) << sections << " sections, block " << n << ", value " << j;
        }
    }
}

// Two cascades run together (each its own taps, delay line and signal) give each one's recurrence
// bit for bit, for every section count and block length; cascades of different lengths too.
TYPED_TEST (PlatformBiquad, PairsEqualEachCascadesRecurrence)
{
    using T = TypeParam;
    std::mt19937 rng (99);
    std::normal_distribution<double> noise;
    const unsigned blockLengths[] = { 1, 0, 2, 3, 7, 8, 9, 64, 5, 257, 31 };
    for (unsigned sections = 1; sections <= 17; ++sections)
        for (unsigned other : { sections, sections + 1 })
        {
            const unsigned counts[2] = { sections, other };
            // Both get the larger capacity, so in the unequal case the first cascade has one
            // section to spare.
            BiquadCascade<T> a (other), b (other);
            BiquadCascade<T>* cascades[2] = { &a, &b };
            std::vector<T> taps[2], delay[2];
            for (int p = 0; p < 2; ++p)
            {
                taps[p] = randomTaps<T> (counts[p], rng);
                delay[p].resize (2 * counts[p]);
                for (auto& v : delay[p])
                    v = T (0.1 * noise (rng));
                cascades[p]->configure (taps[p].data(), counts[p], delay[p].data());
            }
            for (unsigned n : blockLengths)
            {
                std::vector<T> data[2], expected[2];
                for (int p = 0; p < 2; ++p)
                {
                    data[p].resize (n);
                    for (auto& v : data[p])
                        v = T (noise (rng));
                    expected[p] = data[p];
                    // The reference advances delay[p] here, before the pair runs, so the later
                    // comparison is between two states that have both seen this block.
                    referenceFilter (taps[p], delay[p], expected[p].data(), n);
                }
                BiquadCascade<T>::filterPair (a, data[0].data(), b, data[1].data(), n);
                for (int p = 0; p < 2; ++p)
                {
                    for (unsigned i = 0; i < n; ++i)
                        ASSERT_TRUE (sameBits (data[p][i], expected[p][i]))
                            << counts[p] << " sections, signal " << p << ", block " << n << ", sample " << i;
                    std::vector<T> got (2 * counts[p]);
                    cascades[p]->readDelayLine (got.data());
                    for (unsigned j = 0; j < 2 * counts[p]; ++j)
                        ASSERT_TRUE (sameBits (got[j], delay[p][j])) << counts[p] << " sections, value " << j;
                }
            }
        }
}

// An infinite or NaN sample must give exactly what the recurrence gives, and the idle lanes of a
// partly filled pipeline must not leak anything into the active sections afterwards.
TYPED_TEST (PlatformBiquad, NonFiniteSamplesBehaveAsInTheRecurrence)
{
    using T = TypeParam;
    std::mt19937 rng (77);
    for (unsigned sections : { 3u, 5u })
    {
        const auto taps = randomTaps<T> (sections, rng);
        BiquadCascade<T> cascade (sections);
        // A null delay line means zeros, matching the reference's zero-filled one below.
        cascade.configure (taps.data(), sections, nullptr);
        std::vector<T> delay (2 * sections, T (0));
        std::vector<T> data (40, T (0.5));
        // Once a NaN appears in a section's output it feeds back through a1 and a2, and that
        // section stays NaN to the end of the block. The reference does the same, and sameBits
        // accepts the pair.
        data[10] = std::numeric_limits<T>::infinity();
        data[20] = -std::numeric_limits<T>::infinity();
        std::vector<T> expected = data;
        referenceFilter (taps, delay, expected.data(), 40);
        cascade.filter (data.data(), 40);
        for (unsigned i = 0; i < 40; ++i)
            EXPECT_TRUE (sameBits (data[i], expected[i])) << sections << " sample " << i;

        // a fresh delay line: finite input must come out finite again
        cascade.configure (taps.data(), sections, nullptr);
        std::vector<T> clean (40, T (0.25));
        // The reference state still holds what the non-finite samples left, so it has to be
        // cleared just as configure clears the cascade's.
        delay.assign (2 * sections, T (0));
        std::vector<T> cleanExpected = clean;
        referenceFilter (taps, delay, cleanExpected.data(), 40);
        cascade.filter (clean.data(), 40);
        for (unsigned i = 0; i < 40; ++i)
            EXPECT_TRUE (sameBits (clean[i], cleanExpected[i])) << sections << " sample " << i;
    }
}

TEST (PlatformBiquadConfig, NoSectionsPassesThroughAndTapsAreDividedByA0)
{
    // Never configured, so it has capacity for four sections but none active.
    BiquadCascade<double> cascade (4);
    std::vector<double> data { 1.0, -2.0, 3.5, 0.0 };
    const auto original = data;
    cascade.filter (data.data(), 4);
    EXPECT_EQ (data, original);

    // {2, 1, 0, 2, 1, 0.5} is {1, 0.5, 0, 1, 0.5, 0.25} after division by a0 = 2
    const double unnormalised[] = { 2, 1, 0, 2, 1, 0.5 };
    const double normalised[] = { 1, 0.5, 0, 1, 0.5, 0.25 };
    BiquadCascade<double> a (1), b (1);
    a.configure (unnormalised, 1, nullptr);
    b.configure (normalised, 1, nullptr);
    std::vector<double> x (16, 0.0), y (16, 0.0);
    // A unit impulse shows the taps directly: the output begins 1, 0, -0.25. Dividing by 2 is
    // exact in binary, so the two runs can be compared with ==.
    x[0] = y[0] = 1.0;
    a.filter (x.data(), 16);
    b.filter (y.data(), 16);
    EXPECT_EQ (x, y);
    EXPECT_EQ (x[1], 0.5 - 0.5); // b1 - a1 b0
}

TEST (PlatformBiquadConfig, DelayLineCanBeReadWrittenAndDefaultsToZero)
{
    // Three sections of six taps; the first configure call uses only two of them.
    const float taps[] = { 1, 0.5f, 0.25f, 1, -0.5f, 0.25f, 0.5f, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0 };
    BiquadCascade<float> cascade (3);
    EXPECT_EQ (cascade.capacity(), 3u);
    const float line[] = { 1, 2, 3, 4 };
    cascade.configure (taps, 2, line);
    EXPECT_EQ (cascade.sections(), 2u);
    float got[4] = {};
    cascade.readDelayLine (got);
    EXPECT_EQ (std::vector<float> (got, got + 4), std::vector<float> (line, line + 4));

    // with zero input the first output is s1 of section 0 through section 1 (gain 0.5, plus its s1 = 3)
    float sample = 0;
    cascade.filter (&sample, 1);
    EXPECT_EQ (sample, 0.5f * 1 + 3);

    // The filtered sample left nonzero values behind (s1 of section 0 is now 2 + 0.5 * 1 = 2.5),
    // so reading zeros proves that configure reset them.
    cascade.configure (taps, 2, nullptr);
    cascade.readDelayLine (got);
    for (float v : got)
        EXPECT_EQ (v, 0.0f);

    const float other[] = { -1, -2, -3, -4 };
    cascade.writeDelayLine (other);
    cascade.readDelayLine (got);
    EXPECT_EQ (std::vector<float> (got, got + 4), std::vector<float> (other, other + 4));

    // The array holds only three sections, so the count has to be cut before the taps are read;
    // nine would need 54 values.
    cascade.configure (taps, 9, nullptr); // more than the capacity is cut to it
    EXPECT_EQ (cascade.sections(), 3u);
}
