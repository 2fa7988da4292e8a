/*
 * Pins down the storage contract of KYRArray through typed tests over float, double, int and
 * uint8_t, plus a few tests on fixed element types. The typed tests follow the data pointer and
 * count through construction, copying, assignment, reallocation and checked access. The rule they
 * share is that an empty array has count 0 and a null pointer, and this must hold even after a
 * failed allocation. Alignment is judged against the kernel object chosen for the running
 * processor, so the required boundary varies with the machine.
 */
#include "vector/KYRArray.h"
#include "vector/KYRSIMD.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>

namespace
{
// Takes the address modulo the alignment of the process-wide kernel object. A null pointer also
// passes, so emptiness has to be checked separately.
template <typename T>
bool isKernelAligned (const T* p)
{
    return reinterpret_cast<std::uintptr_t> (p) % vKYR_simd()->alignment() == 0;
}

// True for an empty array, since the loop then never runs.
template <typename T>
bool allZero (const KYRArray<T>& a)
{
    for (unsigned i = 0; i < a.count; ++i)
        if (a.data[i] != T {})
            return false;
    return true;
}
} // namespace

template <typename T>
class KYRArrayTyped : public ::testing::Test
{
};

using ArrayTypes = ::testing::Types<float, double, int, uint8_t>;
TYPED_TEST_SUITE (KYRArrayTyped, ArrayTypes);

TYPED_TEST (KYRArrayTyped, EveryAllocationIsAlignedAndSizedConstructionZeroFills)
{
    // Odd sizes too: the start of each block must be aligned whatever the length.
    for (unsigned n : { 1u, 3u, 7u, 16u, 33u, 1000u })
    {
        KYRArray<TypeParam> a (n);
        ASSERT_EQ (a.count, n);
        EXPECT_TRUE (isKernelAligned (a.data)) << n;
        EXPECT_TRUE (allZero (a)) << n;

        KYRArray<TypeParam> copy (a);
        EXPECT_TRUE (isKernelAligned (copy.data)) << n;
        EXPECT_NE (copy.data, a.data);

        // One element longer than the source, so the assignment cannot take the equal-length path
        // that keeps the existing block.
        KYRArray<TypeParam> assigned (n + 1);
        assigned = a;
        EXPECT_TRUE (isKernelAligned (assigned.data)) << n;

        KYRArray<TypeParam> re;
        ASSERT_EQ (re.reallocate (n), 0);
        EXPECT_EQ (re.count, n);
        EXPECT_TRUE (isKernelAligned (re.data)) << n;
    }
}

TYPED_TEST (KYRArrayTyped, EmptyArraysHoldNoStorage)
{
    KYRArray<TypeParam> byDefault;
    KYRArray<TypeParam> sizedZero (0u);
    KYRArray<TypeParam> copyOfEmpty (byDefault);
    // Iterates over pointers so that the three arrays themselves are examined rather than fresh
    // copies of them.
    for (const auto* a : { &byDefault, &sizedZero, &copyOfEmpty })
    {
        EXPECT_EQ (a->count, 0u);
        EXPECT_EQ (a->data, nullptr);
    }

    // Assigning an empty array to a filled one must also drop the block, not merely set the count
    // to 0.
    KYRArray<TypeParam> full (8);
    full = byDefault;
    EXPECT_EQ (full.count, 0u);
    EXPECT_EQ (full.data, nullptr);

    KYRArray<TypeParam> r (4);
    // The return value tells the two outcomes apart: 1 here for a request of zero elements, 0 for
    // the successful sized requests above.
    EXPECT_EQ (r.reallocate (0), 1);
    EXPECT_EQ (r.count, 0u);
    EXPECT_EQ (r.data, nullptr);
}

TYPED_TEST (KYRArrayTyped, EqualLengthAssignmentKeepsStorageAndOverwrites)
{
    // Filled with 1 to 5, so no element is zero beforehand and a skipped overwrite would show up.
    KYRArray<TypeParam> a (5);
    for (unsigned i = 0; i < a.count; ++i)
        a.data[i] = static_cast<TypeParam> (i + 1);
    TypeParam* const storage = a.data;

    // The library's resize idiom: assign a fresh zero-filled temporary of the same length.
    a = KYRArray<TypeParam> (5);
    EXPECT_EQ (a.data, storage);
    EXPECT_TRUE (allZero (a));

    KYRArray<TypeParam> source (5);
    // Only the last element is set, so a copy that stops short of the full length is noticed.
    source.data[4] = static_cast<TypeParam> (9);
    a = source;
    EXPECT_EQ (a.data, storage);
    EXPECT_EQ (a.data[4], static_cast<TypeParam> (9));
    EXPECT_NE (a.data, source.data);
}

TYPED_TEST (KYRArrayTyped, DifferentLengthAssignmentCopiesIntoNewLength)
{
    KYRArray<TypeParam> source (6);
    // Gives 1, 3, 5, 7, 9, 11: distinct values that fit uint8_t as well, so a misplaced element is
    // visible for each type.
    for (unsigned i = 0; i < source.count; ++i)
        source.data[i] = static_cast<TypeParam> (2 * i + 1);

    KYRArray<TypeParam> a (3);
    a = source;
    ASSERT_EQ (a.count, 6u);
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ (a.data[i], source.data[i]);

    a = a; // self-assignment leaves the contents alone
    ASSERT_EQ (a.count, 6u);
    EXPECT_EQ (a.data[5], static_cast<TypeParam> (11));
}

TYPED_TEST (KYRArrayTyped, AtChecksTheIndex)
{
    KYRArray<TypeParam> a (4);
    a.data[3] = static_cast<TypeParam> (7);
    EXPECT_EQ (a.at (3), static_cast<TypeParam> (7));
    EXPECT_EQ (&a.at (0), a.data);

    const auto& constant = a;
    // With count 4, index 4 is the first one outside; 0xFFFFFFFF would become -1 if the comparison
    // were signed.
    for (unsigned index : { 4u, 5u, 0xFFFFFFFFu })
    {
        try
        {
            (void) constant.at (index);
            FAIL() << "at(" << index << ") must throw";
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ (e.what(), "KYRArray::at() : index is out of range");
        }
    }

    KYRArray<TypeParam> empty;
    EXPECT_THROW ((void) empty.at (0), std::out_of_range);
}

TEST (KYRArray, FillWritesEveryElement)
{
    // 37 is no multiple of 4, 8 or 16 floats (remainders 1, 5 and 5), so elements are left over
    // after whole vectors of each width. The 19 doubles below do the same for 2, 4 and 8.
    KYRArray<float> f (37);
    f.fill (0.25f);
    for (unsigned i = 0; i < f.count; ++i)
        ASSERT_EQ (f.data[i], 0.25f) << i;

    KYRArray<double> d (19);
    d.fill (-3.5);
    for (unsigned i = 0; i < d.count; ++i)
        ASSERT_EQ (d.data[i], -3.5) << i;
}

#if ! defined(__SANITIZE_ADDRESS__)
// An element too large for any machine: every allocation of it fails.
struct Huge
{
    // 1 MiB per element, so 0xFFFFFFFF elements ask for nearly 4 PiB.
    uint8_t bytes[1 << 20];
};

TEST (KYRArray, FailedAllocationThrowsAndLeavesTheArrayEmpty)
{
    // Starts with a live block, so the checks after the throw show that the old count and pointer
    // were both reset.
    KYRArray<Huge> a (1);
    try
    {
        a.reallocate (0xFFFFFFFFu);
        FAIL() << "an impossible allocation must throw";
    }
    catch (const std::bad_alloc& e)
    {
        EXPECT_STREQ (e.what(), "bad allocation");
    }
    EXPECT_EQ (a.count, 0u);
    EXPECT_EQ (a.data, nullptr);

    KYRArray<Huge> b (2);
    // Assignment from an array claiming an impossible length: the old block is released once,
    // the array is left empty and its destructor frees nothing more.
    KYRArray<Huge> fake;
    // Only the count is forged; data stays null, so the allocation has to throw before any element
    // is read.
    fake.count = 0xFFFFFFFFu;
    EXPECT_THROW (b = fake, std::bad_alloc);
    EXPECT_EQ (b.count, 0u);
    EXPECT_EQ (b.data, nullptr);
    // Brings the count back in line with the null pointer before the destructor runs.
    fake.count = 0;
}
#endif
