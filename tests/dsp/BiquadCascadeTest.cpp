/*
 * Runs noise and impulses through a biquad cascade, for one channel and for several, and compares
 * the output with cascades designed and run separately. Without a crossfade, a new design restarts
 * the filter from silence; with one, old and new responses are blended over 7200 samples and a
 * change made meanwhile waits for the fade to end. The first change after construction or a reset
 * takes effect at once. Coefficients are kept in rows of five, and the multichannel filter must
 * give each channel exactly what a single cascade would.
 */
#include "dsp/KYRBiquad.h"
#include "dsp/KYRBiquadDesigner.h"
#include "dsp/KYRResetter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
// The crossfade test relies on this size: its fade of 7200 samples is exactly 15 of these blocks.
constexpr unsigned kBlock = 480;

// The same seed gives the same signal, which is what makes exact comparisons between separate runs
// possible. The top 24 bits of the state are scaled to the range from -0.5 up to but not including
// 0.5.
std::vector<double> noise (size_t count, unsigned seed)
{
    std::vector<double> v (count);
    uint32_t x = seed * 2654435761u + 1;
    for (double& s : v)
    {
        x = x * 1664525u + 1013904223u;
        s = (double) (x >> 8) / (double) (1u << 24) - 0.5;
    }
    return v;
}

// Runs the filter over the signal in blocks; before[k] is called ahead of block k.
template <typename Filter, typename T>
std::vector<T> runBlocks (Filter& f, std::vector<T> signal, unsigned block,
                          const std::function<void (size_t)>& before = {})
{
    for (size_t start = 0, k = 0; start < signal.size(); start += block, ++k)
    {
        if (before)
            before (k);
        // Filters in place on the local copy, so the caller's input stays usable for comparison.
        // The last block may be short: 2000 samples in blocks of 333 end with one of 2.
        f.process (signal.data() + start, (unsigned) std::min<size_t> (block, signal.size() - start));
    }
    return signal;
}

TEST (BiquadCascade, FreshCascadesPassAudioBitExactly)
{
    const std::vector<double> input = noise (2000, 1);
    for (unsigned sections : { 1u, 4u })
        for (bool crossfade : { false, true })
        {
            KYRBiquad<double> f (KYRAudioSetup (kBlock, kRate), sections, crossfade);
            EXPECT_EQ (runBlocks (f, input, 333), input) << sections << " " << crossfade;
            f.setFilter (1000, 0, 1, 2, kKYRBiquadNone); // designs nothing: still a pass-through
            const std::vector<double> out = runBlocks (f, input, 333);
            if (! crossfade)
            {
                EXPECT_EQ (out, input);
            }
            for (size_t i = 0; i < out.size(); ++i) // a crossfade between equal signals only rounds
                ASSERT_NEAR (out[i], input[i], 1e-15) << i;
        }

    std::vector<float> floats (1000);
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = (float) input[i];
    KYRBiquad<float> f (KYRAudioSetup (kBlock, kRate));
    EXPECT_EQ (runBlocks (f, floats, 100), floats);
}

TEST (BiquadCascade, RowsAreNormalisedByA0)
{
    KYRBiquad<double> f (KYRAudioSetup (kBlock, kRate), 3, false);
    std::vector<KYRBiquadSection> s (2);
    // The numerator comes first, then the denominator starting with a0. Dividing by a0 = 2 turns
    // this into 1, 2, 3 and -0.5, 0.25; a0 itself is not stored, which leaves five numbers per
    // row.
    s[0] = { { 2, 4, 6 }, { 2, -1, 0.5 } };
    s[1] = { { 1, 0, 0 }, { 4, 0, 0 } };
    f.addSections (s, 2);
    f.addSections (s, 1);
    f.addSections (s, 2); // no room left: dropped
    ASSERT_EQ (f.getActiveSections(), 3u);
    // Row 1 is the second section divided by 4, so its b0 is 0.25. Row 2 is the first section
    // again, from the second call.
    const double expected[15] = { 1, 2, 3, -0.5, 0.25, 0.25, 0, 0, 0, 0, 1, 2, 3, -0.5, 0.25 };
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (f.getCoefficients()[i], expected[i]) << i;

    // impulse through one normalised section: b0, b1 - a1 b0, ...
    KYRBiquad<double> one (KYRAudioSetup (kBlock, kRate), 1, false);
    one.addSections (s, 1);
    std::vector<double> impulse (4, 0.0);
    impulse[0] = 1.0;
    one.process (impulse.data(), 4);
    EXPECT_DOUBLE_EQ (impulse[0], 1.0);
    // The second output is b1 x 1 - a1 x 1 = 2 + 0.5, so the sign of the feedback term is checked
    // as well.
    EXPECT_DOUBLE_EQ (impulse[1], 2.0 + 0.5);

    f.clearSections();
    EXPECT_EQ (f.getActiveSections(), 0u);
    // Cleared rows go back to b0 = 1 and zeros elsewhere, which passes audio through unchanged.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (f.getCoefficients()[i], i % 5 == 0 ? 1.0 : 0.0);
}

TEST (BiquadCascade, ChangeWithoutCrossfadeRestartsFromSilence)
{
    const std::vector<double> input = noise (4800, 2);
    KYRBiquad<double> f (KYRAudioSetup (kBlock, kRate), 2, false);
    const std::vector<double> out = runBlocks (f, input, kBlock, [&] (size_t k) {
        if (k == 0)
            f.setFilter (800, 0, 1, 4, kKYRBiquadButterworthLowPass);
        if (k == 5)
            f.setFilter (3000, 0, 1, 4, kKYRBiquadButterworthHighPass);
    });

    // This filter has not seen the first five blocks. Exact equality from block 5 on therefore
    // proves that no memory of the old design is left in the other one.
    KYRBiquad<double> fresh (KYRAudioSetup (kBlock, kRate), 2, false);
    fresh.setFilter (3000, 0, 1, 4, kKYRBiquadButterworthHighPass);
    const std::vector<double> tail (input.begin() + 5 * kBlock, input.end());
    const std::vector<double> expected = runBlocks (fresh, tail, kBlock);
    for (size_t i = 0; i < tail.size(); ++i)
        ASSERT_EQ (out[5 * kBlock + i], expected[i]) << i;
}

// Old and new designs of the crossfade tests, run alone as references.
struct Reference
{
    std::vector<double> input;
    // Runs one design from silence starting at the given sample and leaves zeros before it, so its
    // indices line up with the output under test. The start must be the sample where the new
    // cascade begins to run, because its memory is empty at that point.
    std::vector<double> design (double freq, KYRBiquadType type, size_t from) const
    {
        KYRBiquad<double> f (KYRAudioSetup (kBlock, kRate), 2, false);
        f.setFilter (freq, 0, 1, 4, type);
        std::vector<double> part (input.begin() + (long) from, input.end());
        part = runBlocks (f, part, kBlock);
        std::vector<double> full (input.size(), 0.0);
        std::copy (part.begin(), part.end(), full.begin() + (long) from);
        return full;
    }
};

TEST (BiquadCascade, CrossfadeLasts7200SamplesAndQueuesChangesMadeDuringIt)
{
    Reference ref { noise (48000, 3) };
    KYRBiquad<double> f (KYRAudioSetup (kBlock, kRate), 2, true);
    const size_t fadeA = 10 * kBlock;
    // The first fade covers samples 4800 to 11999, blocks 10 to 24. Block 25 makes the swap, so
    // the queued change starts to fade in at 4800 + 7200 + 480 = 12480, the start of block 26.
    const size_t fadeB = fadeA + 7200 + kBlock; // the fade ends with block 24; the swap block follows
    const std::vector<double> out = runBlocks (f, ref.input, kBlock, [&] (size_t k) {
        if (k == 0)
            f.setFilter (500, 0, 1, 4, kKYRBiquadButterworthLowPass); // first change after construction: no fade
        if (k == 10)
            f.setFilter (5000, 0, 1, 4, kKYRBiquadButterworthHighPass);
        if (k == 15)
            f.setFilter (2000, 0, 1, 4, kKYRBiquadButterworthLowPass); // during the fade: waits for its end
    });

    const std::vector<double> a = ref.design (500, kKYRBiquadButterworthLowPass, 0);
    const std::vector<double> b = ref.design (5000, kKYRBiquadButterworthHighPass, fadeA);
    // Starts at the second fade and not at block 15 where the change was requested, since the
    // queued design does not run before then.
    const std::vector<double> c = ref.design (2000, kKYRBiquadButterworthLowPass, fadeB);

    auto near = [] (double x, double y) { return std::abs (x - y) <= 1e-12; };
    for (size_t i = 0; i < fadeA; ++i)
        ASSERT_TRUE (near (out[i], a[i])) << i;
    for (size_t i = fadeA; i < fadeA + 7199; ++i)
    {
        // strictly between the two responses while the fade runs (where they differ)
        const double lo = std::min (a[i], b[i]), hi = std::max (a[i], b[i]);
        ASSERT_GE (out[i], lo - 1e-12) << i;
        ASSERT_LE (out[i], hi + 1e-12) << i;
    }
    // Offset 7198 is the last sample that still holds a trace of the old design; from offset 7199
    // on the output is the new one alone. The two checks together fix the length of the fade.
    EXPECT_FALSE (near (out[fadeA + 7198], b[fadeA + 7198]));
    // Includes the swap block, which must still sound like the second design.
    for (size_t i = fadeA + 7199; i < fadeB; ++i)
        ASSERT_TRUE (near (out[i], b[i])) << i;
    EXPECT_FALSE (near (out[fadeB + 7198], c[fadeB + 7198]));
    for (size_t i = fadeB + 7199; i < out.size(); ++i)
        ASSERT_TRUE (near (out[i], c[i])) << i;
}

TEST (BiquadCascade, AfterResetTheNextChangeJumpsToTheNewCascade)
{
    Reference ref { noise (9600, 4) };
    KYRBiquad<double> f (KYRAudioSetup (kBlock, kRate), 2, true);
    const std::vector<double> out = runBlocks (f, ref.input, kBlock, [&] (size_t k) {
        if (k == 0)
            f.setFilter (500, 0, 1, 4, kKYRBiquadButterworthLowPass);
        if (k == 4)
        {
            // Without the reset, the change on the next line would fade in over 7200 samples.
            // After it the new design has to match its reference from the first sample of block 4.
            f.reset();
            f.setFilter (4000, 0, 1, 4, kKYRBiquadButterworthHighPass);
        }
    });
    const std::vector<double> b = ref.design (4000, kKYRBiquadButterworthHighPass, 4 * kBlock);
    for (size_t i = 4 * kBlock; i < out.size(); ++i)
        ASSERT_NEAR (out[i], b[i], 1e-12) << i;
}

TEST (BiquadCascade, ResetterClearsTheFilterMemory)
{
    auto resetter = std::make_shared<KYRResetter>();
    // The filter is handed the resetter on construction, and resetAll reaches it without a direct
    // call to its own reset.
    KYRBiquad<double> f (1, kBlock, kRate, false, resetter);
    f.setFilter (100, 0, 1, 2, kKYRBiquadButterworthLowPass);
    std::vector<double> impulse (kBlock, 0.0);
    impulse[0] = 1.0;
    f.process (impulse.data(), kBlock);
    // Guards the test itself: if the impulse had already died away, silence afterwards would prove
    // nothing.
    ASSERT_NE (impulse.back(), 0.0); // still ringing
    resetter->resetAll();
    std::vector<double> silence (kBlock, 0.0);
    f.process (silence.data(), kBlock);
    EXPECT_EQ (silence, std::vector<double> (kBlock, 0.0));
}

TEST (BiquadCascadeM, ChannelsShareCoefficientsButNotState)
{
    const unsigned n = 1000;
    KYRBiquadM<double> m (KYRAudioSetupM (3, n, kRate), 4, false);
    m.setFilter (1500, 3, 1, 3, kKYRBiquadButterworthLowPass);
    for (unsigned c = 1; c < 3; ++c)
    {
        ASSERT_EQ (m.getChannel (c).getActiveSections(), 2u);
        // 20 numbers are four rows of five, so the two unused rows are compared along with the two
        // that the third-order filter fills.
        for (unsigned i = 0; i < 20; ++i)
            ASSERT_EQ (m.getChannel (c).getCoefficients()[i], m.getChannel (0).getCoefficients()[i]);
    }

    KYRAudioBuffer<double> buffer (3, n);
    const std::vector<double> in1 = noise (n, 5);
    // Any output on the silent neighbours would mean that state leaks from channel 1.
    std::copy (in1.begin(), in1.end(), buffer.getWritePointer (1)); // channels 0 and 2 silent
    m.process (buffer, n);

    KYRBiquad<double> single (KYRAudioSetup (n, kRate), 4, false);
    single.setFilter (1500, 3, 1, 3, kKYRBiquadButterworthLowPass);
    const std::vector<double> expected = runBlocks (single, in1, n);
    for (unsigned i = 0; i < n; ++i)
    {
        ASSERT_EQ (buffer.getReadPointer (1)[i], expected[i]);
        ASSERT_EQ (buffer.getReadPointer (0)[i], 0.0);
        ASSERT_EQ (buffer.getReadPointer (2)[i], 0.0);
    }
}

// A stereo cascade runs its channels together in steady blocks; across design changes, crossfades and
// a reset each channel must still give what a one-channel cascade gives on its own signal.
TEST (BiquadCascadeM, ChannelsRunTogetherGiveEachChannelsOwnResult)
{
    for (const bool crossfade : { false, true })
    {
        const unsigned n = 300;
        KYRBiquadM<double> pair (KYRAudioSetupM (2, n, kRate), 3, crossfade);
        KYRBiquad<double> left (KYRAudioSetup (n, kRate), 3, crossfade), right (KYRAudioSetup (n, kRate), 3, crossfade);
        // Applies one change to both sides. The single filter gets its second stage as ready-made
        // sections, and the peak plus the two sections of the third-order high-pass fill the
        // capacity of 3.
        const auto design = [&] (double hz) {
            pair.setFilter (hz, 4, 0.8, 0, kKYRBiquadPeak);
            pair.addFilter (hz / 4, 0, 0.7, 3, kKYRBiquadButterworthHighPass);
            for (auto* one : { &left, &right })
            {
                one->setFilter (hz, 4, 0.8, 0, kKYRBiquadPeak);
                std::vector<KYRBiquadSection> sections (2);
                const unsigned count = designBiquadSections (sections, kRate, hz / 4, 0, 0.7, 3,
                                                             kKYRBiquadButterworthHighPass, false);
                one->addSections (sections, count);
            }
        };
        design (1000);
        const std::vector<double> a = noise (40 * n, 11), b = noise (40 * n, 12);
        KYRAudioBuffer<double> buffer (2, n);
        std::vector<double> x (n), y (n);
        for (unsigned block = 0; block < 40; ++block)
        {
            // 7200 samples are 24 blocks of 300, so the fade begun at block 5 is still running
            // when the reset arrives at block 20.
            if (block == 5 || block == 7 || block == 30)
                design (500.0 + 100.0 * block); // the one at block 7 arrives during the first crossfade
            if (block == 20)
            {
                // All three must reset before the same block, or their states would drift apart
                // and the exact comparison would fail.
                pair.reset();
                left.reset();
                right.reset();
            }
            std::copy_n (a.begin() + block * n, n, buffer.getWritePointer (0));
            std::copy_n (b.begin() + block * n, n, buffer.getWritePointer (1));
            // Processing overwrites its buffers, so both sides get their own copy of the input for
            // each block.
            std::copy_n (a.begin() + block * n, n, x.begin());
            std::copy_n (b.begin() + block * n, n, y.begin());
            pair.process (buffer, n);
            left.process (x.data(), n);
            right.process (y.data(), n);
            for (unsigned i = 0; i < n; ++i)
            {
                ASSERT_EQ (buffer.getReadPointer (0)[i], x[i]) << crossfade << " block " << block << " sample " << i;
                ASSERT_EQ (buffer.getReadPointer (1)[i], y[i]) << crossfade << " block " << block << " sample " << i;
            }
        }
    }
}

TEST (BiquadCascadeM, AddFilterBuildsTheSameCascadeOnEveryChannel)
{
    KYRBiquadM<double> m (2, 3, kBlock, kRate, false);
    m.addFilter (200, 6, 0.7, 0, kKYRBiquadLowShelf);
    m.addFilter (2000, -4, 2, 0, kKYRBiquadPeak);
    std::vector<KYRBiquadSection> design (2);
    designBiquadSections (design, kRate, 200, 6, 0.7, 0, kKYRBiquadLowShelf, false);
    // The peak is designed into its own vector and then copied to slot 1, because a design is
    // written from the first slot on and would overwrite the shelf.
    std::vector<KYRBiquadSection> peak (1);
    designBiquadSections (peak, kRate, 2000, -4, 2, 0, kKYRBiquadPeak, false);
    design[1] = peak[0];
    KYRBiquad<double> expected (KYRAudioSetup (kBlock, kRate), 3, false);
    expected.addSections (design, 2);
    for (unsigned c = 0; c < 2; ++c)
    {
        ASSERT_EQ (m.getChannel (c).getActiveSections(), 2u);
        for (unsigned i = 0; i < 10; ++i)
            EXPECT_EQ (m.getChannel (c).getCoefficients()[i], expected.getCoefficients()[i]) << c << " " << i;
    }

    m.addFilter (50, 0, 1, 4, kKYRBiquadLinkwitzRileyLowPass); // two more sections, room for one
    // A filter that is too long is cut and not refused as a whole: 2 sections plus 2 with room for
    // 3 ends at 3.
    EXPECT_EQ (m.getChannel (1).getActiveSections(), 3u);
    m.clearSections();
    EXPECT_EQ (m.getChannel (1).getActiveSections(), 0u);
}

TEST (BiquadCascadeM, FloatChannelsFilterEachChannel)
{
    KYRBiquadM<float> m (2, 64, kRate);
    // 10^(-6.0206 / 20) is 0.5. As the first change after construction it applies without a fade,
    // which at 64 samples would hardly have begun.
    m.setFilter (0, -6.0206, 1, 0, kKYRBiquadFlatGain); // flat gain of one half
    KYRAudioBuffer<float> buffer (2, 64);
    // The channels hold 1 and 2, so the results 0.5 and 1.0 also show that they are not mixed up.
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 64; ++i)
            buffer.getWritePointer (c)[i] = float (c + 1);
    m.process (buffer, 64);
    EXPECT_NEAR (buffer.getReadPointer (0)[63], 0.5f, 1e-4f);
    EXPECT_NEAR (buffer.getReadPointer (1)[63], 1.0f, 1e-4f);
}
} // namespace
