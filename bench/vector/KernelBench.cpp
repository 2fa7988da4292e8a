// Throughput of representative kernels in every kernel class this processor supports, against a
// plain scalar loop compiled with the project's flags and against memcpy of the same bytes. Each
// array holds 4 KiB (all arrays in L1), 16 KiB (in L2), 1 MiB (beyond L2) or 32 MiB (beyond every
// cache) of floats. Bytes are all bytes read and
// written per call (inputs plus output), so the kernels and memcpy compare by bandwidth; items
// are elements.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vector/KYRInstructionSet.h"
#include "vector/KYRSIMD.h"

namespace
{
// One row of the comparison: the lowest instruction-set level that can run the class, and whether
// it also needs FMA. Both values gate registration and are then passed to KYRSIMD::create.
struct ClassEntry
{
    const char* name;
    int level;
    bool fma;
};

// AVX and AVXFMA share level 7, so only the fma flag tells them apart. The names become the first
// part of the benchmark names.
const ClassEntry kClasses[] = {
    { "SSE41", 5, false }, { "AVX", 7, false }, { "AVXFMA", 7, true }, { "AVX2FMA", 8, true }, { "AVX512F", 9, true },
};

struct AlignedFloats
{
    // std::aligned_alloc expects the byte count to be a multiple of the alignment, so n should be
    // a multiple of 16 floats; the smallest size registered here is 1024. Filling the array also
    // touches its pages before any timing starts. The values stay within -1.5 to 1.5.
    explicit AlignedFloats (size_t n) : data (static_cast<float*> (std::aligned_alloc (64, n * sizeof (float)))), size (n)
    {
        for (size_t i = 0; i < n; ++i)
            data[i] = float (std::sin (0.01 * double (i)) * 1.5);
    }
    ~AlignedFloats() { std::free (data); }
    // The destructor frees data, so a copy would free the same block twice.
    AlignedFloats (const AlignedFloats&) = delete;
    AlignedFloats& operator= (const AlignedFloats&) = delete;
    float* data;
    size_t size;
};

// Inputs a, b, c (c in [0, 1] for crossfade weights) and one output, each n floats.
struct Buffers
{
    explicit Buffers (size_t n) : a (n), b (n), c (n), out (n)
    {
        // Maps c from [-1.5, 1.5] to [0, 1]: -1.5 becomes 0.5 - 0.5 = 0, 0 becomes 0.5 and 1.5
        // becomes 1.
        for (size_t i = 0; i < n; ++i)
            c.data[i] = 0.5f + 0.5f * c.data[i] / 1.5f;
    }
    AlignedFloats a, b, c, out;
};

enum class Op { Add, MulAdd, Crossfade, Sum, SumOfSquares, Dot, Clip, SumDiff, Triangle, TableLookup, ComplexMulAcc };

struct OpInfo
{
    Op op;
    const char* name;
    unsigned arraysTouched; // arrays read plus arrays written per call
};

const OpInfo kOps[] = {
    { Op::Add, "add", 3 },  { Op::MulAdd, "mulAdd", 4 }, { Op::Crossfade, "crossfade", 4 },
    { Op::Sum, "sum", 1 },  { Op::SumOfSquares, "sumOfSquares", 1 }, { Op::Dot, "dot", 2 },
    { Op::Clip, "clip", 2 },    { Op::SumDiff, "sumDiff", 4 }, { Op::Triangle, "triangle", 2 },
    { Op::TableLookup, "tableLookup", 2 }, { Op::ComplexMulAcc, "complexMulAcc", 6 },
};

// tableLookup's table: 1024 entries addressed by x in [-1.5, 1.5] (and clamped beyond).
constexpr unsigned kTableLength = 1024;
// The slope is 1023 / 3 = 341 and the offset 511.5, so x = -1.5 lands on entry 0, x = 0 halfway
// between entries 511 and 512, and x = 1.5 on entry 1023.
constexpr float kTableSlope = float (kTableLength - 1) / 3.0f;
constexpr float kTableOffset = 1.5f * kTableSlope;

// The plain loops, as a caller without the kernel library would write them.
__attribute__ ((noinline)) void scalarAdd (const float* a, const float* b, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}
__attribute__ ((noinline)) void scalarMulAdd (const float* a, const float* b, const float* c, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = a[i] * b[i] + c[i];
}
__attribute__ ((noinline)) void scalarCrossfade (const float* a, const float* b, const float* t, float* out, unsigned n)
{
    // A weight of 1 gives a and a weight of 0 gives b, with one multiplication per element.
    for (unsigned i = 0; i < n; ++i)
        out[i] = b[i] + t[i] * (a[i] - b[i]);
}
// Float addition is not associative, so unless the build flags relax this, the compiler has to add
// in index order and cannot split the sum over vector lanes. The same holds for the two reductions
// below.
__attribute__ ((noinline)) float scalarSum (const float* x, unsigned n)
{
    float s = 0;
    for (unsigned i = 0; i < n; ++i)
        s += x[i];
    return s;
}
__attribute__ ((noinline)) float scalarSumOfSquares (const float* x, unsigned n)
{
    float s = 0;
    for (unsigned i = 0; i < n; ++i)
        s += x[i] * x[i];
    return s;
}
__attribute__ ((noinline)) float scalarDot (const float* a, const float* b, unsigned n)
{
    float s = 0;
    for (unsigned i = 0; i < n; ++i)
        s += a[i] * b[i];
    return s;
}
__attribute__ ((noinline)) void scalarClip (const float* x, float lo, float hi, float* out, unsigned n)
{
    // The input reaches 1.5 in both directions and the callers clip at -1 and 1, so both limits
    // are hit as well as the range between them.
    for (unsigned i = 0; i < n; ++i)
        out[i] = std::min (std::max (x[i], lo), hi);
}

__attribute__ ((noinline)) void scalarSumDiff (const float* a, const float* b, float* sum, float* diff, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        sum[i] = (a[i] + b[i]) * 0.5f;
        diff[i] = (a[i] - b[i]) * 0.5f;
    }
}
__attribute__ ((noinline)) void scalarTriangle (const float* x, float a, float b, float* out, unsigned n)
{
    // The distance from b * x to the nearest integer lies in 0 to 0.5, so the result runs from 0
    // to a. With a = 0.5 and b = 3, x = 0.5 gives 1.5, which rounds to 2, and the output is 2 *
    // 0.5 * 0.5 = 0.5.
    for (unsigned i = 0; i < n; ++i)
        out[i] = 2 * a * std::fabs (std::round (b * x[i]) - b * x[i]);
}
__attribute__ ((noinline)) void scalarTableLookup (const float* x, const float* table, float* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        const float t = std::min (std::max (x[i] * kTableSlope + kTableOffset, 0.0f), float (kTableLength - 1));
        // The index stops at 1022 so that table[j + 1] stays inside the table. At the top end t =
        // 1023 gives j = 1022 and f = 1, which yields exactly the last entry.
        const unsigned j = std::min (unsigned (t), kTableLength - 2);
        const float f = t - float (j);
        out[i] = table[j] + f * (table[j + 1] - table[j]);
    }
}
// Adds the product (ar + i ai)(br + i bi) to the accumulators. They are read as well as written,
// so their contents carry over from one call to the next.
__attribute__ ((noinline)) void scalarComplexMulAcc (const float* ar, const float* ai, const float* br, const float* bi,
                                                     float* accRe, float* accIm, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
    {
        accRe[i] += ar[i] * br[i] - ai[i] * bi[i];
        accIm[i] += ar[i] * bi[i] + ai[i] * br[i];
    }
}

// Runs one kernel once over the shared buffers. The reductions leave their result in r, which is
// handed to DoNotOptimize so that it counts as used; the other operations leave r at 0 and write
// to the buffers, which the caller covers with ClobberMemory.
void runKernel (const KYRSIMD& k, Op op, Buffers& b, unsigned n)
{
    float r = 0;
    switch (op)
    {
        case Op::Add: k.vAdd (b.a.data, b.b.data, b.out.data, n); break;
        case Op::MulAdd: k.vMulAdd (b.a.data, b.b.data, b.c.data, b.out.data, n); break;
        case Op::Crossfade: k.vCrossfade (b.a.data, b.b.data, b.c.data, b.out.data, n); break;
        case Op::Sum: k.vMean (b.a.data, &r, n); break;
        case Op::SumOfSquares: k.vSumOfSquares (b.a.data, &r, n); break;
        case Op::Dot: k.vDot (b.a.data, b.b.data, &r, n); break;
        case Op::Clip: k.vClip (b.a.data, -1.0f, 1.0f, b.out.data, n); break;
        case Op::SumDiff: k.vSumDiff (b.a.data, b.b.data, b.c.data, b.out.data, n, true); break;
        case Op::Triangle: k.vTriangle (b.a.data, 0.5f, 3.0f, b.out.data, n); break;
        // Here b.b serves as the table, so every buffer must hold at least kTableLength floats.
        // The 4 KiB size holds exactly 1024.
        case Op::TableLookup:
            k.vTableLookup (b.a.data, kTableSlope, kTableOffset, b.b.data, kTableLength, b.out.data, n);
            break;
        case Op::ComplexMulAcc: k.vComplexMulAcc (b.a.data, b.b.data, b.b.data, b.a.data, b.c.data, b.out.data, n); break;
    }
    benchmark::DoNotOptimize (r);
}

// The scalar counterpart of runKernel. Operands and constants must stay the same in both switches,
// or the rows of one operation no longer compare.
void runScalar (Op op, Buffers& b, unsigned n)
{
    float r = 0;
    switch (op)
    {
        case Op::Add: scalarAdd (b.a.data, b.b.data, b.out.data, n); break;
        case Op::MulAdd: scalarMulAdd (b.a.data, b.b.data, b.c.data, b.out.data, n); break;
        case Op::Crossfade: scalarCrossfade (b.a.data, b.b.data, b.c.data, b.out.data, n); break;
        case Op::Sum: r = scalarSum (b.a.data, n); break;
        case Op::SumOfSquares: r = scalarSumOfSquares (b.a.data, n); break;
        case Op::Dot: r = scalarDot (b.a.data, b.b.data, n); break;
        case Op::Clip: scalarClip (b.a.data, -1.0f, 1.0f, b.out.data, n); break;
        case Op::SumDiff: scalarSumDiff (b.a.data, b.b.data, b.c.data, b.out.data, n); break;
        case Op::Triangle: scalarTriangle (b.a.data, 0.5f, 3.0f, b.out.data, n); break;
        case Op::TableLookup: scalarTableLookup (b.a.data, b.b.data, b.out.data, n); break;
        // The inputs are passed crosswise, (a + ib)(b + ia), so the real products cancel and the
        // imaginary part gains a * a + b * b on every call.
        case Op::ComplexMulAcc: scalarComplexMulAcc (b.a.data, b.b.data, b.b.data, b.a.data, b.c.data, b.out.data, n); break;
    }
    benchmark::DoNotOptimize (r);
}

// The iteration count is widened first, so the whole product is computed in 64 bits. For add at 4
// KiB one call counts 1024 * 3 * 4 = 12288 bytes.
void report (benchmark::State& state, unsigned n, unsigned arrays)
{
    state.SetItemsProcessed (int64_t (state.iterations()) * n);
    state.SetBytesProcessed (int64_t (state.iterations()) * n * arrays * int64_t (sizeof (float)));
}

// Registers one benchmark per size, operation and usable class, plus the scalar loop for each
// operation and memcpy for each size. Names read class/operation/size, which lets a filter pick a
// row or a column.
void registerAll()
{
    const int level = vKYR_instructionSetLevel();
    const bool fma = vKYR_hasFMA3();
    for (const size_t bytes : { size_t (4) << 10, size_t (16) << 10, size_t (1) << 20, size_t (32) << 20 })
    {
        const unsigned n = unsigned (bytes / sizeof (float));
        const std::string size = bytes < (size_t (1) << 20) ? std::to_string (bytes >> 10) + "KiB"
                                                            : std::to_string (bytes >> 20) + "MiB";
        for (const OpInfo& op : kOps)
        {
            // The lambda runs long after this function has returned, so it captures op and n by
            // value.
            benchmark::RegisterBenchmark (("scalar/" + std::string (op.name) + "/" + size).c_str(),
                                          [op, n] (benchmark::State& state) {
                                              Buffers b (n);
                                              for (auto _ : state)
                                              {
                                                  runScalar (op.op, b, n);
                                                  benchmark::ClobberMemory();
                                              }
                                              report (state, n, op.arraysTouched);
                                          });
            for (const ClassEntry& c : kClasses)
            {
                // A class the processor lacks is left out of the list altogether, so its kernels
                // are never created or run.
                if (level < c.level || (c.fma && ! fma))
                    continue;
                benchmark::RegisterBenchmark ((std::string (c.name) + "/" + op.name + "/" + size).c_str(),
                                              [op, n, c] (benchmark::State& state) {
                                                  // Creating the kernels and filling the buffers
                                                  // happens before the loop and is not timed. The
                                                  // kernel object lives for this run only.
                                                  std::unique_ptr<KYRSIMD> k (KYRSIMD::create (c.level, c.fma));
                                                  Buffers b (n);
                                                  for (auto _ : state)
                                                  {
                                                      runKernel (*k, op.op, b, n);
                                                      benchmark::ClobberMemory();
                                                  }
                                                  report (state, n, op.arraysTouched);
                                              });
            }
        }
        // memcpy of one array into another: 2 arrays touched.
        benchmark::RegisterBenchmark (("memcpy/" + size).c_str(), [n] (benchmark::State& state) {
            Buffers b (n);
            for (auto _ : state)
            {
                std::memcpy (b.out.data, b.a.data, n * sizeof (float));
                benchmark::ClobberMemory();
            }
            report (state, n, 2);
        });
    }
}

// Initialising this constant runs registerAll before main, as the benchmarks must be registered
// before the library runs them. The comma expression only supplies a value.
const int kRegistered = (registerAll(), 0);
} // namespace
