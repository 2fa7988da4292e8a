/*
 * Runs the converter, the FFT convolver and the oversampler on small signals and checks output
 * counts, delays, error texts and kernel choice against numbers worked out by hand. Most converter
 * tests follow one path: set up once, copy a block into a buffer, call processSrc, then append as
 * many samples as it reports, because that number can change from call to call. Impulses reveal
 * delays, sines reveal accuracy, and loud or silent stretches reveal leftovers in the ring.
 * Converters keep history between calls, so tests that need a clean start build a new one.
 */
#include "dsp/KYRFFTConvolver.h"
#include "dsp/KYROversampler.h"
#include "dsp/KYRSRC.h"
#include "tests/signals/AllocationCounter.h"
#include "vector/KYRInstructionSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Runs a mono signal through a converter in blocks of the given sizes (cycled) and returns the
// whole output.
template <typename T>
std::vector<float> convert (KYRSRC<T>& src, const std::vector<float>& input, const std::vector<unsigned>& blocks)
{
    // The converter must already be set up for one channel and at least the largest block. The
    // list needs a nonzero size, or the loop would never advance. The last block is cut to what is
    // left of the input.
    const unsigned maxBlock = *std::max_element (blocks.begin(), blocks.end());
    KYRAudioBuffer<float> in (1, maxBlock), out (1, src.getDestCapacity());
    std::vector<float> result;
    size_t pos = 0;
    for (size_t b = 0; pos < input.size(); ++b)
    {
        const unsigned n = unsigned (std::min<size_t> (blocks[b % blocks.size()], input.size() - pos));
        std::copy (input.begin() + long (pos), input.begin() + long (pos + n), in.getWritePointer (0));
        unsigned produced = 0;
        src.processSrc (in, n, out, &produced);
        result.insert (result.end(), out.getReadPointer (0), out.getReadPointer (0) + produced);
        pos += n;
    }
    return result;
}

std::vector<float> impulse (size_t length, size_t at)
{
    std::vector<float> x (length, 0.0f);
    x[at] = 1.0f;
    return x;
}

// Compares magnitudes, so a negative peak counts too; of equal peaks the first one wins.
size_t peakIndex (const std::vector<float>& y)
{
    return size_t (std::max_element (y.begin(), y.end(), [] (float a, float b) { return std::fabs (a) < std::fabs (b); })
                   - y.begin());
}

std::string errorText (const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "no exception";
}
} // namespace

TEST (KYRSRC, PassThroughCopiesAndReportsNoLatency)
{
    KYRSRC<double> src;
    src.setup (44100, 64, 44100, 2);
    EXPECT_EQ (src.getLatency(), 0.0);
    // The ramp goes into the second channel, so a copy that handled only the first would be
    // noticed. Sample 39 is the last of the 40 passed in.
    KYRAudioBuffer<float> in (2, 64), out (2, 64);
    for (unsigned i = 0; i < 64; ++i)
        in.getWritePointer (1)[i] = float (i);
    unsigned produced = 0;
    src.processSrc (in, 40, out, &produced);
    EXPECT_EQ (produced, 40u);
    EXPECT_EQ (out.getReadPointer (1)[39], 39.0f);
}

TEST (KYRSRC, IntegerUpSamplingTimingAndCounts)
{
    KYRSRC<double> up;
    up.setup (44100, 64, 88200, 1);
    EXPECT_EQ (up.getLatency(), 130.0);
    for (size_t n : { size_t (0), size_t (5), size_t (100) })
    {
        KYRSRC<double> conv;
        conv.setup (44100, 64, 88200, 1);
        KYRAudioBuffer<float> in (1, 64), out (1, conv.getDestCapacity());
        std::vector<float> y;
        const auto x = impulse (640, n);
        for (size_t pos = 0; pos < x.size(); pos += 64)
        {
            std::copy (x.begin() + long (pos), x.begin() + long (pos + 64), in.getWritePointer (0));
            unsigned produced = 0;
            conv.processSrc (in, 64, out, &produced);
            ASSERT_EQ (produced, 128u);
            y.insert (y.end(), out.getReadPointer (0), out.getReadPointer (0) + produced);
        }
        // The impulse follows 131 primed samples, so it sits at 2 (131 + n) = 262 + 2n in the
        // zero-stuffed stream. Output i is centred on i + 130, which puts the peak at 2n + 132,
        // two samples past the reported latency.
        EXPECT_EQ (peakIndex (y), 2 * n + 132) << n;
    }
}

TEST (KYRSRC, IntegerDownSamplingCarriesTheRemainder)
{
    KYRSRC<double> down;
    down.setup (88200, 65, 44100, 1);
    EXPECT_EQ (down.getLatency(), 65.0);
    KYRAudioBuffer<float> in (1, 65), out (1, down.getDestCapacity());
    unsigned produced = 0;
    // Only the counts matter here. The ring holds 261 + 65 = 326 samples, so (326 - 261) / 2 = 32
    // outputs use 64 inputs and one is carried. The next block makes 327, which gives 33 outputs
    // and leaves 261 again.
    down.processSrc (in, 65, out, &produced);
    EXPECT_EQ (produced, 32u);
    // the carried sample leaves the ring fuller than its priming; a full block still fits
    EXPECT_NO_THROW (down.processSrc (in, 65, out, &produced));
    EXPECT_EQ (produced, 33u);
    for (int i = 0; i < 50; ++i)
        ASSERT_NO_THROW (down.processSrc (in, 65, out, &produced));

    for (size_t m : { size_t (0), size_t (7), size_t (90) })
    {
        KYRSRC<double> d;
        d.setup (88200, 64, 44100, 1);
        const auto y = convert (d, impulse (1280, 2 * m), { 64 });
        // The impulse sits at 261 + 2m behind the priming, and output k is centred on 2k + 133, so
        // k = m + 64. That is one sample before the reported 65 and cancels the two high-rate
        // samples by which the up-sampler is late.
        EXPECT_EQ (peakIndex (y), m + 64) << m;
    }
}

TEST (KYRSRC, UpDownChainDelaysByTheSumOfLatencies)
{
    KYRSRC<double> up, down;
    up.setup (44100, 64, 88200, 1);
    down.setup (88200, up.getMaxDestLength(), 44100, 1);
    // The up-sampler's latency counts samples at 88.2 kHz, so it is halved before adding: 130 / 2
    // + 65 = 130 samples at 44.1 kHz.
    EXPECT_EQ (up.getLatency() / 2 + down.getLatency(), 130.0);

    // a test signal well inside the pass band
    std::vector<float> x (4096);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = double (i) / 44100.0;
        x[i] = float (0.3 * std::sin (2 * M_PI * 110.0 * t) + 0.3 * std::sin (2 * M_PI * 1234.5 * t + 1.0)
                      + 0.2 * std::sin (2 * M_PI * 7000.0 * t + 2.0) + 0.1 * std::sin (2 * M_PI * 15000.0 * t));
    }

    KYRAudioBuffer<float> in (1, 64), mid (1, up.getDestCapacity()), out (1, down.getDestCapacity());
    std::vector<float> y;
    for (size_t pos = 0; pos < x.size(); pos += 64)
    {
        std::copy (x.begin() + long (pos), x.begin() + long (pos + 64), in.getWritePointer (0));
        unsigned n1 = 0, n2 = 0;
        up.processSrc (in, 64, mid, &n1);
        down.processSrc (mid, n1, out, &n2);
        ASSERT_EQ (n2, 64u);
        y.insert (y.end(), out.getReadPointer (0), out.getReadPointer (0) + n2);
    }
    // Each filter spans 260 high-rate steps, so the pair reaches back 260 input samples. Starting
    // at 400 leaves the primed silence behind and keeps i - 130 from going below zero.
    double err = 0.0;
    for (size_t i = 400; i < x.size(); ++i)
        err = std::max (err, double (std::fabs (y[i] - x[i - 130])));
    EXPECT_LT (err, 1e-4);
}

TEST (KYRSRC, FractionalTotalsHoldForAnyBlockSequence)
{
    const unsigned l = 160, m = 147, n = 20875, p = 130;
    std::mt19937 rng (3);
    std::uniform_int_distribution<unsigned> sizes (1, 512);
    for (int run = 0; run < 3; ++run)
    {
        KYRSRC<float> src;
        src.setup (44100, 512, 48000, 1);
        KYRAudioBuffer<float> in (1, 512), out (1, src.getDestCapacity());
        uint64_t total = 0, inputs = 0;
        for (int b = 0; b < 200; ++b)
        {
            const unsigned s = sizes (rng);
            unsigned produced = 0;
            src.processSrc (in, s, out, &produced);
            total += produced;
            inputs += s;
            // An output is due once its whole window has arrived, which makes the total (160 (130
            // + inputs) - 20875) / 147 rounded up. With 512 inputs that is 81845 / 147, so 557.
            // Comparing running totals means a rounding slip in one block would show in later ones
            // too.
            const int64_t expected = (int64_t (l) * int64_t (p + inputs) - n + m - 1) / m;
            ASSERT_EQ (int64_t (total), std::max<int64_t> (0, expected)) << "after " << inputs << " inputs";
        }
    }
}

TEST (KYRSRC, FractionalConversionKeepsASineAcrossTheCounterWrap)
{
    // 1 kHz sine at 44.1 kHz; beyond one second of output the position counters wrap
    KYRSRC<double> src;
    src.setup (44100, 441, 48000, 1);
    std::vector<float> x (44100 * 3 / 2);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float (std::sin (2.0 * M_PI * 1000.0 * double (i) / 44100.0));
    const auto y = convert (src, x, { 441, 300, 17 });
    ASSERT_GT (y.size(), size_t (48000 + 4000));

    // Output o is centred on input position (o M + (N - 1) / 2) / L, less the primed samples.
    double worst = 0.0;
    // Output 0 is centred on 10437 / 160 - 130, about -65, which lies in the primed silence. By
    // output 2000 the centre is near input 1773 and the window holds nothing but the sine.
    for (size_t o = 2000; o < y.size(); ++o)
    {
        const double inputPos = (double (o) * 147.0 + 10437.0) / 160.0 - 130.0;
        const double expected = std::sin (2.0 * M_PI * 1000.0 * inputPos / 44100.0);
        worst = std::max (worst, std::fabs (double (y[o]) - expected));
    }
    EXPECT_LT (worst, 1e-4) << "the output must follow the sine, also where the counters wrap";
}

TEST (KYRSRC, DownSamplerNeverReadsStaleInput)
{
    // A loud block followed by silence: once the window has passed the loud block the output is
    // exactly zero, also when the ring has wrapped and the loud samples still sit in its storage.
    KYRSRC<double> down;
    down.setup (88200, 64, 44100, 1);
    std::vector<float> x (64 * 40, 0.0f);
    // The loud samples take stream positions 261 to 324, and output k reads from 2k + 3 on, so
    // none is left in the window from output 161. The check starts at 164. The huge level makes a
    // stale sample visible even through a small tap.
    std::fill (x.begin(), x.begin() + 64, 1.0e6f);
    const auto y = convert (down, x, { 64 });
    ASSERT_EQ (y.size(), x.size() / 2);
    // input index i (after the 261 primed samples) leaves the window of every output past (i + 261) / 2
    for (size_t k = (64 + 261) / 2 + 2; k < y.size(); ++k)
        ASSERT_EQ (y[k], 0.0f) << "output " << k;
}

TEST (KYRSRC, SilenceSkippingOutputsTheTailThenExactZeros)
{
    KYRSRC<float> up (KYRSRCProfile::host);
    up.setup (44100, 64, 88200, 1);
    std::vector<float> x (64 * 20, 0.0f);
    x[10] = 1.0f;
    const auto y = convert (up, x, { 64 });
    // the impulse's response spans the filter length around 2 x 10 + 132
    EXPECT_GT (std::fabs (y[20 + 132]), 0.5f);
    // The response covers outputs 22 to 282. Outputs from 128 on come from blocks that are silent
    // themselves, so 252 is nonzero only if the tail is still computed; the exact zeros are
    // checked from 292.
    EXPECT_NE (y[20 + 132 + 100], 0.0f);
    for (size_t i = 20 + 132 + 140; i < y.size(); ++i)
        ASSERT_EQ (y[i], 0.0f) << i;
}

TEST (KYRSRC, ErrorsAndResetBeforeSetup)
{
    KYRSRC<float> src;
    // Longer than the block of 32 set up below, so 33 samples break the converter's limit and not
    // the buffer's.
    KYRAudioBuffer<float> buf (1, 64);
    unsigned produced = 0;
    EXPECT_EQ (src.reset (0.0f), 1);
    EXPECT_EQ (errorText ([&] { src.processSrc (buf, 8, buf, &produced); }), "KYRSRC: mSetupSuccess != true");
    src.setup (48000, 32, 96000, 1);
    EXPECT_EQ (src.reset (0.0f), 0);
    EXPECT_EQ (errorText ([&] { src.setup (48000, 32, 96000, 1); }), "KYRSRC: can't call setup twice");
    EXPECT_EQ (errorText ([&] { src.processSrc (buf, 33, buf, &produced); }), "KYRSRC: sourceLength is too big");
    KYRSRC<float> low;
    // A refused rate must leave the converter open to another setup, as the next call on the same
    // object shows.
    EXPECT_EQ (errorText ([&] { low.setup (7999, 32, 44100, 1); }), "KYRSRC: source Sr is out of bounds");
    EXPECT_EQ (errorText ([&] { low.setup (8000, 32, 44100, 1); }), "no exception");
}

TEST (KYRFFTConvolver, ThresholdsAndPathAgreement)
{
    struct Row { unsigned n, fftSize; int32_t tDouble, tFloat; };
    const Row rows[] = { { 261, 1024, 779, 518 }, { 169, 512, 623, 414 }, { 49, 128, 12192, 8108 }, { 45, 128, -4064, -2703 } };
    for (const auto& r : rows)
    {
        std::vector<double> taps (r.n, 0.01);
        std::vector<float> tapsF (r.n, 0.01f);
        KYRFFTConvolver<double> d (r.n);
        KYRFFTConvolver<float> f (r.n);
        d.setImpulse (taps.data(), r.n);
        f.setImpulse (tapsF.data(), r.n);
        EXPECT_EQ (d.fftSize(), r.fftSize);
        EXPECT_EQ (d.threshold(), r.tDouble) << r.n;
        EXPECT_EQ (f.threshold(), r.tFloat) << r.n;
    }

    // 261 taps in double: 778 outputs run the direct FIR, 779 the FFT blocks; both equal the sum
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    // Random taps are not symmetric, so applying them in reverse order would be caught here, which
    // the converters' own filters could not reveal.
    std::vector<double> taps (261);
    for (auto& t : taps)
        t = dist (rng);
    KYRFFTConvolver<double> conv (261);
    conv.setImpulse (taps.data(), 261);
    for (unsigned count : { 1u, 778u, 779u, 1500u, 2048u })
    {
        // Output t reads src[t] to src[t + 260], so count outputs need 260 samples more than they
        // produce.
        std::vector<double> src (count + 260), out (count);
        for (auto& s : src)
            s = dist (rng);
        conv.process (src.data(), out.data(), count);
        for (unsigned t = 0; t < count; ++t)
        {
            double ref = 0.0;
            for (unsigned k = 0; k < 261; ++k)
                ref += taps[k] * src[t + k];
            ASSERT_NEAR (out[t], ref, 1e-10) << "count " << count << " output " << t;
        }
    }
}

TEST (KYROversampler, FactorsTapsAndLatencies)
{
    struct Row { double rate; int factor; unsigned taps; int latency; };
    // Each rate times its factor is 705600 or 768000. The two filters delay by (taps - 1) / 2
    // high-rate samples each, so together by (taps - 1) / factor base samples: 384 / 16 = 24.
    const Row rows[] = { { 44100, 16, 385, 24 }, { 48000, 16, 353, 22 }, { 88200, 8, 145, 18 }, { 96000, 8, 129, 16 },
                         { 176400, 4, 65, 16 }, { 192000, 4, 65, 16 }, { 352800, 2, 29, 14 }, { 384000, 2, 29, 14 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.rate);
        KYROversampler os (64, r.rate, 2, unsigned (r.factor));
        EXPECT_EQ (os.up.getNumTaps(), r.taps);
        EXPECT_EQ (os.down.getNumTaps(), r.taps);
        EXPECT_EQ (os.latency, r.latency);
    }
}

TEST (KYROversampler, OversampledPathDelaysByTheReportedLatency)
{
    KYROversampler os (64, 44100, 1, 16);
    KYRAudioBuffer<float> in (1, 64), high (1, os.up.getDestCapacity()), out (1, os.down.getDestCapacity());
    std::vector<float> y;
    for (int b = 0; b < 4; ++b)
    {
        // Cleared for each block, otherwise the impulse of the first block would be fed in again.
        std::fill (in.getWritePointer (0), in.getWritePointer (0) + 64, 0.0f);
        if (b == 0)
            in.getWritePointer (0)[5] = 1.0f;
        unsigned n1 = 0, n2 = 0;
        os.up.processSrc (in, 64, high, &n1);
        ASSERT_EQ (n1, 64u * 16u);
        os.down.processSrc (high, n1, out, &n2);
        ASSERT_EQ (n2, 64u);
        y.insert (y.end(), out.getReadPointer (0), out.getReadPointer (0) + n2);
    }
    EXPECT_EQ (peakIndex (y), 5u + unsigned (os.latency));
}

TEST (KYRSRC, ProcessingAllocatesNothing)
{
    KYRSRC<double> up, down, frac;
    KYRSRC<float> upFloat;
    up.setup (44100, 64, 88200, 2);
    down.setup (88200, 128, 44100, 2);
    frac.setup (44100, 64, 48000, 2);
    upFloat.setup (48000, 64, 96000, 2);
    KYRAudioBuffer<float> in (2, 128), out (2, 256);
    in.getWritePointer (0)[3] = 1.0f;
    unsigned produced = 0;

    // Read after all setups and buffers, which may allocate. The loop holds no assertions, so the
    // count covers processing and reset alone.
    const auto before = AllocationCounter::newCalls();
    for (int b = 0; b < 8; ++b)
    {
        up.processSrc (in, 64, out, &produced);
        down.processSrc (in, 128, out, &produced);
        frac.processSrc (in, 64, out, &produced);
        upFloat.processSrc (in, 64, out, &produced);
        up.reset (0.0);
    }
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}

TEST (KYRSRCKernels, TheWidestSetTheProcessorRunsIsChosen)
{
    struct Row { int level; bool fma; const char* name; unsigned floats, doubles; };
    // The wide set needs both level 8 and FMA: level 7 with FMA and level 8 without it fall back
    // to SSE2. The widths are elements per register, 16 bytes for SSE2 and 32 for AVX2.
    const Row rows[] = { { 2, false, "SSE2", 4, 2 }, { 7, true, "SSE2", 4, 2 }, { 8, false, "SSE2", 4, 2 },
                         { 8, true, "AVX2+FMA", 8, 4 }, { 10, true, "AVX2+FMA", 8, 4 } };
    for (const auto& r : rows)
    {
        EXPECT_STREQ (kyrSRCKernels<float> (r.level, r.fma).name, r.name) << r.level;
        EXPECT_STREQ (kyrSRCKernels<double> (r.level, r.fma).name, r.name) << r.level;
        EXPECT_EQ (kyrSRCKernels<float> (r.level, r.fma).width, r.floats) << r.level;
        EXPECT_EQ (kyrSRCKernels<double> (r.level, r.fma).width, r.doubles) << r.level;
    }
    KYRSRC<float> src (KYRSRCProfile::oversampler);
    src.setup (44100, 64, 176400, 2);
    // Compares addresses, not contents: the converter must refer to the very table that the
    // default lookup returns.
    EXPECT_EQ (&src.getKernels(), &kyrSRCKernels<float>());
    EXPECT_EQ (&kyrSRCKernels<float>(), &kyrSRCKernels<float> (vKYR_instructionSetLevel(), vKYR_hasFMA3()));
    EXPECT_EQ (errorText ([&] { src.setKernels (kyrSRCKernels<float> (2, false)); }),
               "KYRSRC: choose the kernels before setup");

    // the runs on an emulated processor (tests/dsp/CMakeLists.txt) name the set it must get
    if (const char* expected = std::getenv ("KYR_EXPECTED_SRC_KERNELS"))
    {
        EXPECT_STREQ (src.getKernels().name, expected);
    }
}
