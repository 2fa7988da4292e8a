#pragma once
// Table-driven test harness for the array kernels: runs each row (one kernel, one element type)
// on every kernel class this processor supports, over counts around the class's main-loop step
// and over aligned, unaligned and mixed array placements, and compares every output element and
// a guard zone around it against a scalar reference that knows where the main part ends.
//
// Adding a kernel: write a KernelRow<T> (how to call it, how wide its vectors are, how many vectors
// per step, the reference) and pass the rows to runKernelRows from a TEST_P over kernelClasses().

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vector/KYRInstructionSet.h"
#include "vector/KYRSIMD.h"
#include "tests/vector/WideEmulationKernels.h"

namespace kernel_harness
{
// The five classes as the tests see them: selection inputs and the rules that change results.
struct KernelClassInfo
{
    const char* name;
    int level;
    bool fma;
    bool fuseVector; // products fused with the following addition in vector parts
    bool fuseScalar; // ... and in scalar remainders
    unsigned vectorBytes; // ordinary vectors
    unsigned wideBytes;   // the widest kernels (512-bit ones of KYRAVX512F)
    unsigned intBytes;    // int32 kernels
    KYRSIMD* (*make)();   // builds the object; null: KYRSIMD::create (level, fma)
};

inline const std::vector<KernelClassInfo>& kernelClasses()
{
    static const std::vector<KernelClassInfo> classes = {
        { "SSE41", 5, false, false, false, 16, 16, 16, nullptr },
        { "AVX", 7, false, false, false, 32, 32, 16, nullptr },
        { "AVXFMA", 7, true, true, false, 32, 32, 16, nullptr },
        { "AVX2FMA", 8, true, true, true, 32, 32, 32, nullptr },
        { "AVX512F", 9, true, true, true, 32, 64, 32, nullptr },
    };
    return classes;
}

// KYRAVX512F's generic kernels with each 512-bit vector emulated by two 256-bit halves, so the
// widest class's steps, folds and alignment choices run on processors without AVX-512. Add it to a
// suite's classes with INSTANTIATE_TEST_SUITE_P (WideEmulation, Suite, testing::Values (wideEmulationClass()), className).
inline KernelClassInfo wideEmulationClass()
{
    return { "AVX512F_emulated", 8, true, true, true, 32, 64, 32, &makeWideEmulationKernels };
}

inline bool isSupported (const KernelClassInfo& c)
{
    return vKYR_instructionSetLevel() >= c.level && (! c.fma || vKYR_hasFMA3());
}

inline std::unique_ptr<KYRSIMD> makeKernels (const KernelClassInfo& c)
{
    return std::unique_ptr<KYRSIMD> (c.make != nullptr ? c.make() : KYRSIMD::create (c.level, c.fma));
}

inline std::string className (const testing::TestParamInfo<KernelClassInfo>& info) { return info.param.name; }
inline void PrintTo (const KernelClassInfo& c, std::ostream* os) { *os << c.name; }

// Which vector a row's main loop uses in a class.
enum class Width
{
    Normal,        // the class's ordinary vector
    Wide,          // 512-bit in KYRAVX512F
    WideFloatOnly, // 512-bit in KYRAVX512F for float, ordinary for double
    Int,           // the class's int32 vector
};

template <class T>
unsigned vectorBytes (const KernelClassInfo& c, Width w)
{
    switch (w)
    {
        case Width::Normal: return c.vectorBytes;
        case Width::Wide: return c.wideBytes;
        case Width::WideFloatOnly: return std::is_same_v<T, float> ? c.wideBytes : c.vectorBytes;
        case Width::Int: return c.intBytes;
    }
    return c.vectorBytes;
}

// What a reference needs to know about the call it models.
struct RefInfo
{
    bool fuseVector;
    bool fuseScalar;
    unsigned lanes;     // elements per vector of the row's main loop
    unsigned vectors;   // vectors per step
    unsigned mainCount; // elements in the main part: n - n mod (lanes * vectors)
    bool wideFold;      // 512-bit lanes: the upper half is added onto the lower half first
};

// a * b + c rounded once or twice.
template <class T>
T mulAdd (T a, T b, T c, bool fused)
{
    return fused ? std::fma (a, b, c) : a * b + c;
}

// The lanes of one vector summed pairwise, as the kernels fold them.
template <class T>
T foldLanes (std::vector<T> l, bool wideFold)
{
    size_t count = l.size();
    if (wideFold)
    {
        count /= 2;
        for (size_t i = 0; i < count; ++i)
            l[i] = l[i] + l[i + count];
    }
    for (; count > 1; count /= 2)
        for (size_t i = 0; i < count / 2; ++i)
            l[i] = l[2 * i] + l[2 * i + 1];
    return l[0];
}

// The main part of a reduction of term (acc, i, fused) (which returns the new acc): `vectors`
// accumulators of `lanes` lanes (accumulator k takes the k-th vector of each step), added in
// order, then the lanes folded.
template <class T, class Term>
T referenceMainSum (const RefInfo& r, const Term& term)
{
    std::vector<std::vector<T>> acc (r.vectors, std::vector<T> (r.lanes, T (0)));
    for (unsigned i = 0; i < r.mainCount; ++i)
    {
        const unsigned k = (i / r.lanes) % r.vectors;
        acc[k][i % r.lanes] = term (acc[k][i % r.lanes], i, r.fuseVector);
    }
    std::vector<T> total = acc[0];
    for (unsigned k = 1; k < r.vectors; ++k)
        for (unsigned l = 0; l < r.lanes; ++l)
            total[l] = total[l] + acc[k][l];
    return foldLanes (total, r.wideFold);
}

// The whole reduction: the main part's sum plus the remainder summed separately from 0.
template <class T, class Term>
T referenceReduction (const RefInfo& r, unsigned n, const Term& term)
{
    T rest = 0;
    for (unsigned i = r.mainCount; i < n; ++i)
        rest = term (rest, i, r.fuseScalar);
    return referenceMainSum<T> (r, term) + rest;
}

// The arrays of one call. Inputs first, then outputs; int32 arrays for the integer kernels.
template <class T>
struct KernelArrays
{
    T* in[4] = {};
    T* out[4] = {};
    std::int32_t* intIn = nullptr;
    std::int32_t* intOut = nullptr;
    T s[4] = {}; // random scalars in [-4, 4]
};

template <class T>
struct KernelRow
{
    std::string name;
    Width width = Width::Normal;
    unsigned floatVectors = 1;  // vectors per main-loop step, float overload
    unsigned doubleVectors = 1; // ... double overload
    unsigned inputs = 0;        // T input arrays of n elements
    unsigned outputs = 0;       // T output arrays (n elements, or 1 when reduction)
    bool reduction = false;     // outputs are single values
    bool intInput = false;      // one int32 input array
    bool intOutput = false;     // one int32 output array
    bool inPlace = false;       // also run with out[0] being in[0]
    bool modifiesInputs = false; // the kernel writes its input arrays (vAddInPlace, vSwap ...)
    bool specials = false;      // inputs include 0, -0, infinities and NaN
    std::function<void (const KYRSIMD&, KernelArrays<T>&, unsigned)> run;
    // Writes the expected outputs into `expected` (its inputs are the same values as the call's).
    std::function<void (const RefInfo&, KernelArrays<T>& expected, unsigned)> reference;
    // Optional input generator replacing the default uniform [-4, 4] values.
    std::function<void (std::mt19937&, KernelArrays<T>&, unsigned)> fill;
};

// Equal bits, or both NaN (a NaN's sign and payload are not part of any kernel's contract).
template <class T>
bool sameValue (T a, T b)
{
    if (std::isnan (a) && std::isnan (b))
        return true;
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

// One block of memory per array, 64-byte aligned, with guard elements on both sides.
class ArrayBlock
{
public:
    static constexpr size_t kGuardBytes = 128;

    explicit ArrayBlock (size_t bytes)
        : mSize (bytes + 2 * kGuardBytes + 64),
          mData (static_cast<unsigned char*> (std::aligned_alloc (64, (mSize + 63) / 64 * 64)))
    {
    }
    ~ArrayBlock() { std::free (mData); }
    ArrayBlock (const ArrayBlock&) = delete;
    ArrayBlock& operator= (const ArrayBlock&) = delete;

    template <class E>
    E* at (size_t offsetBytes) const { return reinterpret_cast<E*> (mData + kGuardBytes + offsetBytes); }
    unsigned char* raw() const { return mData; }
    size_t size() const { return mSize; }

private:
    size_t mSize;
    unsigned char* mData;
};

struct Placement
{
    const char* name;
    unsigned firstOffset; // in elements (of the element type of the row) or bytes, see kind
    unsigned otherOffset;
    unsigned lastOffset;
    bool bytes; // offsets in bytes rather than elements
};

// Aligned; one element off everywhere; 16 and 32 bytes off (aligned for the narrower classes only);
// only the first or only the last array off (a kernel testing some of its arrays for alignment).
inline const std::vector<Placement>& placements()
{
    static const std::vector<Placement> p = {
        { "aligned", 0, 0, 0, true },          { "all+1", 1, 1, 1, false },
        { "all+16B", 16, 16, 16, true },       { "all+32B", 32, 32, 32, true },
        { "first+1", 1, 0, 0, false },         { "last+1", 0, 0, 1, false },
    };
    return p;
}

template <class T>
T sentinel()
{
    return T (12345.678);
}
constexpr std::int32_t kIntSentinel = 0x5A5A5A5A;

inline const char* typeName (float) { return "float"; }
inline const char* typeName (double) { return "double"; }

template <class T>
void fillDefault (std::mt19937& rng, KernelArrays<T>& a, unsigned inputs, unsigned n, bool specials)
{
    std::uniform_real_distribution<T> value (T (-4), T (4));
    std::uniform_int_distribution<int> pick (0, 7);
    const T special[] = { T (0), -T (0), INFINITY, -INFINITY, NAN, T (1e-30), T (-3) };
    for (unsigned k = 0; k < inputs; ++k)
        for (unsigned i = 0; i < n; ++i)
            a.in[k][i] = (specials && pick (rng) == 0) ? special[rng() % std::size (special)] : value (rng);
    if (a.intIn != nullptr)
    {
        std::uniform_int_distribution<std::int32_t> iv (-100000, 100000);
        for (unsigned i = 0; i < n; ++i)
            a.intIn[i] = iv (rng);
    }
}

// Runs one row in one class over every count and placement; reports the first mismatch of each call.
template <class T>
void runKernelRow (const KernelClassInfo& c, const KYRSIMD& simd, const KernelRow<T>& row)
{
    const unsigned lanes = vectorBytes<T> (c, row.width) / sizeof (T);
    const unsigned vectors = std::is_same_v<T, float> ? row.floatVectors : row.doubleVectors;
    const unsigned step = lanes * vectors;
    const unsigned counts[] = { 0, 1, step - 1, step, step + 1, 3 * step + 1 };
    const unsigned maxCount = 3 * step + 1;
    const unsigned arrays = row.inputs + row.outputs + (row.intInput ? 1 : 0) + (row.intOutput ? 1 : 0);

    std::vector<std::unique_ptr<ArrayBlock>> blocks;
    for (unsigned k = 0; k < arrays; ++k)
        blocks.push_back (std::make_unique<ArrayBlock> (maxCount * sizeof (T) + 64));

    for (const bool inPlace : { false, true })
    {
        if (inPlace && ! row.inPlace)
            continue;
        for (const Placement& p : placements())
            for (const unsigned n : counts)
            {
                SCOPED_TRACE (std::string (c.name) + " " + row.name + "<" + typeName (T()) + "> n=" + std::to_string (n)
                              + " " + p.name + (inPlace ? " in place" : ""));
                std::mt19937 rng (n * 7919u + row.inputs);

                // Lay out the arrays: inputs, int input, outputs, int output.
                KernelArrays<T> a;
                unsigned index = 0;
                auto offsetOf = [&] (unsigned k, size_t elementSize) {
                    const unsigned off = k == 0 ? p.firstOffset : (k + 1 == arrays ? p.lastOffset : p.otherOffset);
                    return p.bytes ? size_t (off) : off * elementSize;
                };
                for (unsigned k = 0; k < row.inputs; ++k, ++index)
                    a.in[k] = blocks[index]->template at<T> (offsetOf (index, sizeof (T)));
                if (row.intInput)
                    a.intIn = blocks[index]->template at<std::int32_t> (offsetOf (index, sizeof (std::int32_t))), ++index;
                const unsigned firstOutput = index;
                for (unsigned k = 0; k < row.outputs; ++k, ++index)
                    a.out[k] = blocks[index]->template at<T> (offsetOf (index, sizeof (T)));
                if (row.intOutput)
                    a.intOut = blocks[index]->template at<std::int32_t> (offsetOf (index, sizeof (std::int32_t))), ++index;
                if (inPlace)
                    a.out[0] = a.in[0];

                for (auto& b : blocks)
                    for (size_t i = 0; i + sizeof (T) <= b->size(); i += sizeof (T))
                    {
                        const T s = sentinel<T>();
                        std::memcpy (b->raw() + i, &s, sizeof (T));
                    }
                if (a.intOut != nullptr)
                    for (unsigned i = 0; i < maxCount + 16; ++i)
                        a.intOut[i] = kIntSentinel;
                std::uniform_real_distribution<T> scalar (T (-4), T (4));
                for (auto& s : a.s)
                    s = scalar (rng);
                if (row.fill)
                    row.fill (rng, a, n);
                else
                    fillDefault (rng, a, row.inputs, n, row.specials);

                // The expected picture: a copy of every block, outputs then written by the reference.
                std::vector<std::vector<unsigned char>> expectedBytes;
                for (auto& b : blocks)
                    expectedBytes.emplace_back (b->raw(), b->raw() + b->size());
                KernelArrays<T> e = a;
                auto rebase = [&] (auto* ptr) {
                    using P = std::remove_pointer_t<decltype (ptr)>;
                    if (ptr == nullptr)
                        return ptr;
                    for (size_t k = 0; k < blocks.size(); ++k)
                    {
                        auto* base = blocks[k]->raw();
                        auto* bp = reinterpret_cast<unsigned char*> (ptr);
                        if (bp >= base && bp < base + blocks[k]->size())
                            return reinterpret_cast<P*> (expectedBytes[k].data() + (bp - base));
                    }
                    return ptr;
                };
                for (auto& ptr : e.in)
                    ptr = rebase (ptr);
                for (auto& ptr : e.out)
                    ptr = rebase (ptr);
                e.intIn = rebase (e.intIn);
                e.intOut = rebase (e.intOut);

                const unsigned mainCount = n - n % step;
                const RefInfo info { c.fuseVector, c.fuseScalar, lanes, vectors, mainCount,
                                     lanes * sizeof (T) == 64 };
                row.reference (info, e, n);
                row.run (simd, a, n);

                // Every byte of every block must match: outputs as values, everything else unchanged.
                for (size_t k = 0; k < blocks.size(); ++k)
                {
                    const bool isOutput = k >= firstOutput || (inPlace && k == 0) || (row.modifiesInputs && k < row.inputs);
                    const auto* got = blocks[k]->raw();
                    const auto* want = expectedBytes[k].data();
                    if (! isOutput || (row.intOutput && k + 1 == blocks.size()))
                    {
                        const size_t diff = std::mismatch (got, got + blocks[k]->size(), want).first - got;
                        ASSERT_EQ (diff, blocks[k]->size()) << "array " << k << " differs at byte " << diff;
                        continue;
                    }
                    for (size_t i = 0; i + sizeof (T) <= blocks[k]->size(); i += sizeof (T))
                    {
                        T g, w;
                        std::memcpy (&g, got + i, sizeof (T));
                        std::memcpy (&w, want + i, sizeof (T));
                        ASSERT_TRUE (sameValue (g, w)) << "array " << k << " byte " << i << " (element "
                                                       << (long (i) - long (ArrayBlock::kGuardBytes)) / long (sizeof (T))
                                                       << " from the block start): got " << g << ", expected " << w;
                    }
                }
            }
    }
}

template <class T>
void runKernelRows (const KernelClassInfo& c, const std::vector<KernelRow<T>>& rows)
{
    auto simd = makeKernels (c);
    ASSERT_NE (simd, nullptr);
    for (const auto& row : rows)
        runKernelRow (c, *simd, row);
}
// Fixture of the per-class kernel tests: skips the classes this processor lacks and builds the
// kernel object of the class under test in mSimd.
class KernelClassTest : public testing::TestWithParam<KernelClassInfo>
{
protected:
    void SetUp() override
    {
        if (! isSupported (GetParam()))
            GTEST_SKIP() << "this processor lacks " << GetParam().name;
        mSimd = makeKernels (GetParam());
    }

    std::unique_ptr<KYRSIMD> mSimd;
};
} // namespace kernel_harness
