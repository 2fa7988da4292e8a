#include "vector/KYRDenormalGuard.h"

#include <gtest/gtest.h>

#include <limits>
#include <xmmintrin.h>

namespace
{
constexpr unsigned flushBits = 0x8040u;
// The low six bits are sticky exception flags that arithmetic sets; the rest is the mode.
unsigned mode() { return _mm_getcsr() & ~0x3Fu; }

// Restores the thread's original control word whatever a test leaves behind.
struct ControlWordFixture : ::testing::Test
{
    unsigned original = _mm_getcsr();
    ~ControlWordFixture() override { _mm_setcsr (original); }
};

float halveSmallestNormal()
{
    volatile float x = std::numeric_limits<float>::min();
    volatile float half = 0.5f;
    return x * half; // a denormal unless flush-to-zero is on
}
} // namespace

using KYRDenormalGuardTest = ControlWordFixture;

TEST_F (KYRDenormalGuardTest, FlushesInsideAndRestoresOffOnExit)
{
    _mm_setcsr (original & ~flushBits);
    EXPECT_GT (halveSmallestNormal(), 0.0f);
    {
        KYRDenormalGuard guard;
        EXPECT_EQ (mode(), (original & ~0x3Fu) | flushBits);
        EXPECT_EQ (halveSmallestNormal(), 0.0f);
    }
    EXPECT_EQ (mode(), original & ~0x3Fu & ~flushBits);
    EXPECT_GT (halveSmallestNormal(), 0.0f);
}

TEST_F (KYRDenormalGuardTest, GuardThatFindsTheBitsOnLeavesThemOn)
{
    // Round-toward-zero is a mode bit that is clear by default, so a change made inside the guard is
    // visible: a guard that wrote its saved word back on exit would undo it.
    const unsigned start = (original | flushBits) & ~_MM_ROUND_MASK & ~0x3Fu;
    _mm_setcsr (start);
    {
        KYRDenormalGuard guard;
        EXPECT_EQ (mode(), start);
        _mm_setcsr (start | _MM_ROUND_TOWARD_ZERO);
    }
    EXPECT_EQ (mode(), start | _MM_ROUND_TOWARD_ZERO);
}

TEST_F (KYRDenormalGuardTest, NestedGuardsRestoreTheOriginalMode)
{
    // Only one of the two bits set: the outer guard must still restore exactly that word.
    const unsigned start = (original & ~flushBits) | 0x0040u;
    _mm_setcsr (start);
    {
        KYRDenormalGuard outer;
        EXPECT_EQ (_mm_getcsr(), start | flushBits);
        {
            KYRDenormalGuard inner;
            EXPECT_EQ (_mm_getcsr(), start | flushBits);
        }
        EXPECT_EQ (_mm_getcsr(), start | flushBits);
    }
    EXPECT_EQ (_mm_getcsr(), start);
}
