#include "vector/vKYR_biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace vKYR_biquad;

namespace
{
// {b0, b1, b2, a1, a2} per section, stable
std::vector<double> design (unsigned sections, double seed)
{
    std::vector<double> c;
    for (unsigned k = 0; k < sections; ++k)
    {
        const double r = 0.5 + 0.1 * k + 0.05 * seed, w = 0.3 + 0.4 * k + 0.1 * seed;
        c.insert (c.end(), { 0.4 + 0.1 * k, -0.3 + 0.05 * seed, 0.2, -2 * r * std::cos (w), r * r });
    }
    return c;
}

std::vector<double> noise (unsigned n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> d;
    std::vector<double> v (n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

// The defining recurrence with its own state, coefficients switchable between calls.
struct Reference
{
    std::vector<double> s;
    explicit Reference (unsigned sections) : s (2 * sections, 0.0) {}
    void run (const std::vector<double>& c, unsigned sections, double* data, unsigned n)
    {
        for (unsigned i = 0; i < n; ++i)
        {
            double x = data[i];
            for (unsigned k = 0; k < sections; ++k)
            {
                const double* q = &c[5 * k];
                const double y = q[0] * x + s[2 * k];
                s[2 * k] = q[1] * x + s[2 * k + 1] - q[3] * y;
                s[2 * k + 1] = q[2] * x - q[4] * y;
                x = y;
            }
            data[i] = x;
        }
    }
};

// Runs a cascade over data: blocks for Vectorized, single samples for the kernel-driven classes.
template <typename T>
void run (Biquad<T>& b, bool blocks, std::vector<T>& data)
{
    if (blocks)
        b.process (data.data(), unsigned (data.size()));
    else
        for (auto& x : data)
            b.processSample (x);
}

template <typename T>
std::vector<T> converted (const std::vector<double>& v)
{
    return std::vector<T> (v.begin(), v.end());
}
} // namespace

template <typename T>
class BiquadWrapper : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE (BiquadWrapper, Precisions);

// A fresh cascade and one given 0 sections pass audio through, in every form.
TYPED_TEST (BiquadWrapper, NoActiveSectionsPassesThrough)
{
    using T = TypeParam;
    const auto input = converted<T> (noise (37, 1));
    const auto c = design (2, 0);
    std::vector<std::unique_ptr<Biquad<T>>> cascades;
    cascades.emplace_back (new Biquad<T> (4));
    cascades.emplace_back (new Scalar<T> (4));
    cascades.emplace_back (new Vectorized<T> (4));
    for (auto& b : cascades)
    {
        for (int round = 0; round < 2; ++round)
        {
            auto data = input;
            b->process (data.data(), unsigned (data.size()));
            EXPECT_EQ (data, input);
            for (auto& x : data)
                b->processSample (x);
            EXPECT_EQ (data, input);
            b->setCoefficients (2, c.data()); // then back to none: a pass-through again
            auto filtered = input;
            run (*b, dynamic_cast<Vectorized<T>*> (b.get()) != nullptr, filtered);
            b->setCoefficients (0, c.data());
        }
    }
}

// One section {1, 0, 0, 0, 0} passes through, {0.5, 0, 0, 0, 0} halves; an impulse through a general
// section gives the textbook response b0, b1 - a1 b0, b2 - a1 h1 - a2 h0, then h[n] = -a1 h[n-1] - a2 h[n-2].
TYPED_TEST (BiquadWrapper, SingleSectionGainsAndImpulseResponse)
{
    using T = TypeParam;
    const double identity[] = { 1, 0, 0, 0, 0 }, half[] = { 0.5, 0, 0, 0, 0 };
    const auto input = converted<T> (noise (20, 2));
    for (bool blocks : { false, true })
    {
        std::unique_ptr<Biquad<T>> b (blocks ? new Vectorized<T> (1) : static_cast<Biquad<T>*> (new Scalar<T> (1)));
        b->setCoefficients (1, identity);
        auto data = input;
        run (*b, blocks, data);
        EXPECT_EQ (data, input);
        b->setCoefficients (1, half);
        run (*b, blocks, data);
        for (size_t i = 0; i < data.size(); ++i)
            EXPECT_EQ (data[i], input[i] * T (0.5));

        const double q[] = { 0.5, 0.25, -0.125, -0.9, 0.4 };
        b->setCoefficients (1, q);
        b->reset();
        std::vector<T> impulse (16, T (0));
        impulse[0] = T (1);
        run (*b, blocks, impulse);
        std::vector<double> h (16);
        for (int n = 0; n < 16; ++n)
        {
            const double x0 = n == 0, x1 = n == 1, x2 = n == 2;
            h[n] = q[0] * x0 + q[1] * x1 + q[2] * x2 - q[3] * (n >= 1 ? h[n - 1] : 0) - q[4] * (n >= 2 ? h[n - 2] : 0);
            EXPECT_NEAR (impulse[n], h[n], (std::is_same_v<T, float> ? 1e-6 : 1e-14)) << (blocks ? "block " : "sample ") << n;
        }
        EXPECT_NEAR (impulse[1], 0.25 - (-0.9) * 0.5, 1e-6);
    }
}

// A coefficient change between two blocks continues from the filter memory: the output equals the
// recurrence run with its state kept across the change.
TYPED_TEST (BiquadWrapper, VectorizedContinuesAcrossCoefficientChange)
{
    using T = TypeParam;
    const auto c1 = design (3, 0), c2 = design (3, 1);
    const auto input = noise (64, 3);
    Vectorized<T> v (4);
    Reference ref (3);
    std::vector<double> expected = input;
    ref.run (c1, 3, expected.data(), 32);
    ref.run (c2, 3, expected.data() + 32, 32);

    auto data = converted<T> (input);
    v.setCoefficients (3, c1.data());
    v.process (data.data(), 32);
    v.setCoefficients (3, c2.data());
    v.process (data.data() + 32, 32);
    for (unsigned i = 0; i < 64; ++i)
        EXPECT_NEAR (data[i], expected[i], (std::is_same_v<T, float> ? 1e-4 : 1e-12)) << i;
}

// 3 sections -> 1 -> 3: Vectorized resumes sections 2 and 3 from the memory they had when switched
// off; Scalar (and Biquad) restart them from zero.
TYPED_TEST (BiquadWrapper, ReactivatedSectionsResumeOnlyInVectorized)
{
    using T = TypeParam;
    const auto c = design (3, 0.5);
    const auto input = converted<T> (noise (40, 4));
    for (bool vectorized : { true, false })
    {
        std::unique_ptr<Biquad<T>> b (vectorized ? new Vectorized<T> (3) : static_cast<Biquad<T>*> (new Scalar<T> (3)));
        b->setCoefficients (3, c.data());
        auto data = input;
        run (*b, vectorized, data);
        T before[6];
        b->getState (before);
        ASSERT_NE (before[2], T (0));
        ASSERT_NE (before[5], T (0));

        b->setCoefficients (1, c.data());
        auto more = input;
        run (*b, vectorized, more);
        T single[2];
        b->getState (single);

        b->setCoefficients (3, c.data());
        T after[6];
        b->getState (after);
        EXPECT_EQ (after[0], single[0]);
        EXPECT_EQ (after[1], single[1]);
        for (int j = 2; j < 6; ++j)
            EXPECT_EQ (after[j], vectorized ? before[j] : T (0)) << (vectorized ? "vectorized " : "scalar ") << j;
    }
}

TYPED_TEST (BiquadWrapper, GetStateWithoutActiveSectionsWritesAllZeros)
{
    using T = TypeParam;
    const auto c = design (2, 0);
    Vectorized<T> v (3);
    Scalar<T> s (3);
    for (Biquad<T>* b : { static_cast<Biquad<T>*> (&v), static_cast<Biquad<T>*> (&s) })
    {
        T dst[7];
        std::fill (dst, dst + 7, T (9));
        b->getState (dst);
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ (dst[j], T (0)) << j;
        EXPECT_EQ (dst[6], T (9)); // exactly 2 x maxSections written
    }
    // after filtering and switching every section off as well
    v.setCoefficients (2, c.data());
    auto data = converted<T> (noise (16, 5));
    v.process (data.data(), 16);
    v.setCoefficients (0, c.data());
    T dst[6];
    std::fill (dst, dst + 6, T (9));
    v.getState (dst);
    for (T x : dst)
        EXPECT_EQ (x, T (0));
}

// Filter memory moves between a block cascade and a per-sample cascade of the same design without a
// step: switching engines mid-stream gives the same samples as staying on one.
TYPED_TEST (BiquadWrapper, StateMovesBetweenVectorizedAndScalarWithoutAStep)
{
    using T = TypeParam;
    const auto c = design (2, 0.2);
    const auto input = converted<T> (noise (90, 6));
    Vectorized<T> steady (2), v (2);
    Scalar<T> s (2);
    for (Biquad<T>* b : { static_cast<Biquad<T>*> (&steady), static_cast<Biquad<T>*> (&v), static_cast<Biquad<T>*> (&s) })
        b->setCoefficients (2, c.data());

    auto expected = input;
    steady.process (expected.data(), 90);

    auto data = input;
    v.process (data.data(), 30);
    s.copyStateFrom (v);
    for (int i = 30; i < 60; ++i)
        s.processSample (data[i]);
    v.copyStateFrom (s);
    v.process (data.data() + 60, 30);
    for (int i = 0; i < 90; ++i)
        EXPECT_EQ (data[i], expected[i]) << i;
}

// Copies carry coefficients and filter memory: a copy continues exactly like its original, also
// when assigned over a cascade of another capacity.
TYPED_TEST (BiquadWrapper, CopiesContinueLikeTheOriginal)
{
    using T = TypeParam;
    const auto c = design (3, 0.3);
    Vectorized<T> original (3);
    original.setCoefficients (3, c.data());
    auto warm = converted<T> (noise (25, 7));
    original.process (warm.data(), 25);

    Vectorized<T> copied (original);
    Vectorized<T> assigned (1);
    assigned = original;
    Scalar<T> scalar (3);
    scalar.setCoefficients (3, c.data());
    scalar.copyStateFrom (original);
    Scalar<T> scalarCopy (scalar);

    const auto input = converted<T> (noise (20, 8));
    auto a = input, b = input, d = input, e = input;
    original.process (a.data(), 20);
    copied.process (b.data(), 20);
    assigned.process (d.data(), 20);
    for (auto& x : e)
        scalarCopy.processSample (x);
    EXPECT_EQ (assigned.maxSections, 3u);
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ (b[i], a[i]) << i;
        EXPECT_EQ (d[i], a[i]) << i;
        EXPECT_EQ (e[i], a[i]) << i;
    }
}

// Block processing through the kernel and per-sample processing share one state, so they can be
// mixed freely; both follow the recurrence (the kernel may round differently where it fuses).
TYPED_TEST (BiquadWrapper, KernelBlocksAndSingleSamplesShareTheState)
{
    using T = TypeParam;
    const auto c = design (5, 0.7);
    const auto input = noise (100, 9);
    std::vector<double> expected = input;
    Reference ref (5);
    ref.run (c, 5, expected.data(), 100);

    for (int form = 0; form < 2; ++form)
    {
        std::unique_ptr<Biquad<T>> b (form == 0 ? new Biquad<T> (6) : new Scalar<T> (6));
        b->setCoefficients (5, c.data());
        auto data = converted<T> (input);
        b->process (data.data(), 37);
        for (int i = 37; i < 50; ++i)
            b->processSample (data[i]);
        b->process (data.data() + 50, 50);
        for (int i = 0; i < 100; ++i)
            EXPECT_NEAR (data[i], expected[i], (std::is_same_v<T, float> ? 1e-4 : 1e-12)) << form << " at " << i;
    }
}

// The kernel-driven cascade restarts re-activated sections from zero also on the block path.
TYPED_TEST (BiquadWrapper, KernelCascadeRestartsReactivatedSections)
{
    using T = TypeParam;
    const auto c = design (3, 0.1);
    Biquad<T> b (3);
    b.setCoefficients (3, c.data());
    auto data = converted<T> (noise (30, 10));
    b.process (data.data(), 30);
    b.setCoefficients (1, c.data());
    b.process (data.data(), 30);
    b.setCoefficients (3, c.data());
    T s[6];
    b.getState (s);
    EXPECT_NE (s[0], T (0));
    for (int j = 2; j < 6; ++j)
        EXPECT_EQ (s[j], T (0)) << j;
}
