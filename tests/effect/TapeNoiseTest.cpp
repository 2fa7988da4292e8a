/*
 * Measures the tape's two noises without the rest of the stage. Each block takes the parameter
 * changes, processes a sine in place and then adds hiss to a separate buffer, so the difference
 * between output and input is the modulation noise alone. Levels glide over many blocks, so tests
 * first run long enough for them to settle and then compare the level values or one more block.
 * The order of the calls in a block matters, since the hiss step also moves the hiss level on.
 */
#include "TapeTestSignals.h"
#include "effect/tape/KYR6102TapeModeSpec.h"
#include "effect/tape/KYR6102TapeNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace KYR6102AnalogTape;

namespace
{
constexpr unsigned kBlock = 480;
constexpr float kMinusInf = -std::numeric_limits<float>::infinity();

// A noise object on a hand-filled stage map, driven block by block as the stage drives it.
struct NoiseRig
{
    // The noise takes the address of the map, so the map is declared before it and is built first.
    // A copied rig would have its noise still reading the old rig's map.
    explicit NoiseRig (double rate = 48000.0, unsigned channels = 2)
        : rate (rate), noise (KYRAudioSetupM (channels, kBlock, rate), &map, nullptr), x (channels, kBlock)
    {
        initTapeParameters (map);
    }

    // One block of a 1 kHz sine at amplitude a; returns the peak of what the noise added.
    double block (double a)
    {
        // The changes must be read before they are cleared, or a key set between blocks would be
        // lost.
        noise.updateParameters();
        map.clearChanges();
        // The running sample position keeps the sine's phase continuous across blocks.
        TapeTest::fillSine (x, kBlock, a, 1000.0, rate, sample);
        KYRAudioBuffer<double> dry (x);
        noise.process (x, kBlock);
        noise.addHiss (hiss, kBlock); // the stage's hiss step, which advances the hiss level
        sample += kBlock;
        double added = 0.0;
        for (unsigned c = 0; c < x.getNumChannels(); ++c)
            for (unsigned i = 0; i < kBlock; ++i)
                added = std::max (added, std::abs (x.getReadPointer (c)[i] - dry.getReadPointer (c)[i]));
        return added;
    }

    double run (double seconds, double a)
    {
        double last = 0.0;
        // The block count is cut to a whole number: 0.5 s at 48 kHz is 24000 / 480 = 50 blocks. A
        // time shorter than one block runs nothing and returns 0.
        for (unsigned b = 0; b < unsigned (seconds * rate / kBlock); ++b)
            last = block (a);
        return last;
    }

    double rate;
    TapeParameterMap map;
    TapeNoise noise;
    KYRAudioBuffer<double> x;
    KYRAudioBuffer<double> hiss { 2, kBlock };
    uint64_t sample = 0;
};
} // namespace

TEST (TapeNoiseTest, NoiseOffReachesSilenceWithinHalfASecond)
{
    for (int mode : { 0, 1, 6 })
    {
        NoiseRig rig;
        rig.map.set (kTapeMode, float (mode));
        EXPECT_GT (rig.run (0.5, 0.5), 0.0) << mode;
        EXPECT_GT (rig.noise.getHissLevel().mOutput, 0.0);

        rig.map.set (kTapeNoiseDb, kMinusInf);
        rig.run (0.5, 0.5);
        // The result must be exactly 0, meaning the output equals the input sample for sample, and
        // not merely very quiet.
        EXPECT_EQ (rig.block (0.5), 0.0) << mode;
        EXPECT_EQ (rig.noise.getHissLevel().mOutput, 0.0);
    }
}

TEST (TapeNoiseTest, NoiseAboveZeroDbRaisesOnlyTheHiss)
{
    NoiseRig at0, at12;
    at12.map.set (kTapeNoiseDb, 12.0f);
    at0.run (0.6, 0.5);
    at12.run (0.6, 0.5);
    // A rise of 12 dB is a factor of about 3.98 on the hiss.
    EXPECT_NEAR (at12.noise.getHissLevel().mOutput / at0.noise.getHissLevel().mOutput, std::pow (10.0, 12.0 / 20.0),
                 1e-9);
    EXPECT_DOUBLE_EQ (at12.noise.getModulationLevel().mOutput, at0.noise.getModulationLevel().mOutput);

    // below 0 dB both follow the key, down to the modulation noise's -96 dB floor
    NoiseRig down;
    down.map.set (kTapeNoiseDb, -12.0f);
    down.run (0.6, 0.5);
    EXPECT_NEAR (down.noise.getModulationLevel().mOutput / at0.noise.getModulationLevel().mOutput,
                 std::pow (10.0, -12.0 / 20.0), 1e-9);
}

TEST (TapeNoiseTest, AmountOrMixZeroSilencesBothNoises)
{
    struct Case
    {
        float amount, mix;
    };
    for (const Case k : { Case { 0.0f, 1.0f }, Case { 1.0f, 0.0f }, Case { 0.0f, 0.0f } })
    {
        NoiseRig rig;
        // The levels rise first, so the test sees them fall to 0 from a running state instead of
        // starting there.
        rig.run (0.3, 0.5);
        rig.map.set (kTapeAmount, k.amount);
        rig.map.set (kTapeMix, k.mix);
        rig.run (0.5, 0.5);
        EXPECT_EQ (rig.block (0.5), 0.0) << k.amount << " " << k.mix;
        EXPECT_EQ (rig.noise.getHissLevel().mOutput, 0.0);
    }
}

TEST (TapeNoiseTest, LevelsScaleWithTheSquareRootOfTheRate)
{
    NoiseRig at48 (48000.0), at96 (96000.0);
    at48.run (0.6, 0.5);
    at96.run (0.6, 0.5);
    // The level at 48 kHz is sqrt (48000 / 96000) = 0.707 of that at 96 kHz. White noise spreads
    // over a band twice as wide at twice the rate, so this keeps its density the same.
    EXPECT_NEAR (at48.noise.getHissLevel().mOutput / at96.noise.getHissLevel().mOutput, std::sqrt (0.5), 1e-12);
    EXPECT_NEAR (at48.noise.getModulationLevel().mOutput / at96.noise.getModulationLevel().mOutput, std::sqrt (0.5),
                 1e-12);
    // at 96 kHz the level is the row's dB value itself (key 1 at 0 dB, amount and mix 1)
    EXPECT_NEAR (at96.noise.getHissLevel().mOutput, std::pow (10.0, tapeModeSpec (0).hissDb / 20.0), 1e-12);
}

TEST (TapeNoiseTest, ModulationNoiseIsZeroOnSilenceAndFollowsTheSignal)
{
    NoiseRig rig;
    rig.run (0.6, 0.0);
    // The level itself is up even on silence; it is the zero signal it acts on that makes the
    // added noise 0.
    EXPECT_GT (rig.noise.getModulationLevel().mCurrent, 0.0);
    EXPECT_EQ (rig.block (0.0), 0.0);
    const double quiet = rig.block (0.01);
    const double loud = rig.block (0.5);
    EXPECT_GT (quiet, 0.0);
    // The input grows fifty times, but random peaks differ between blocks, so a factor of ten is
    // asked for.
    EXPECT_GT (loud, 10.0 * quiet);
}

TEST (TapeNoiseTest, HissIsAddedUntilItFadesOut)
{
    NoiseRig rig;
    rig.run (0.6, 0.0);
    // Hiss is added to what the buffer holds, and the run above has piled up 60 blocks in it.
    // Clearing it makes the peak that of one block.
    TapeTest::fill (rig.hiss, kBlock, 0.0);
    rig.block (0.0);
    EXPECT_GT (TapeTest::peak (rig.hiss, kBlock), 0.0);
    EXPECT_TRUE (rig.noise.isHissActive());

    rig.map.set (kTapeNoiseDb, kMinusInf);
    // Sixty blocks of 10 ms outlast the 500 ms fade, and the buffer is cleared for each, so the
    // peak below belongs to the last block.
    for (int b = 0; b < 60; ++b)
    {
        TapeTest::fill (rig.hiss, kBlock, 0.0);
        rig.block (0.0);
    }
    EXPECT_EQ (TapeTest::peak (rig.hiss, kBlock), 0.0);
    EXPECT_FALSE (rig.noise.isHissActive());
}

TEST (TapeNoiseTest, HissIsNotScaledByTheGainCompensation)
{
    TapeParameterMap map;
    initTapeParameters (map);
    auto compensation = std::make_shared<KYREasingFloat<double>> (kBlock, 48000.0);
    compensation->jumpTo (2.0);
    TapeNoise noise (KYRAudioSetupM (2, kBlock, 48000.0), &map, compensation);
    NoiseRig plain;
    for (int b = 0; b < 60; ++b)
    {
        noise.updateParameters();
        map.clearChanges();
        compensation->advance (kBlock);
        KYRAudioBuffer<double> out (2, kBlock);
        noise.addHiss (out, kBlock);
        plain.block (0.0);
    }
    // The hiss level is divided by the compensation, here 2, so a later gain of 2 would bring it
    // back to the plain level.
    EXPECT_NEAR (noise.getHissLevel().mOutput, plain.noise.getHissLevel().mOutput / 2.0, 1e-15);
}

// Noise is made while either level is above 0 or still moving, not once both rest at 0, and it comes
// back with the levels when the key rises again.
TEST (TapeNoiseTest, NoiseRestsOnlyAtZeroLevelsAndComesBack)
{
    NoiseRig rig, steady;
    rig.run (0.6, 0.5);
    EXPECT_FALSE (rig.noise.isSilent());

    rig.map.set (kTapeNoiseDb, kMinusInf);
    // Two blocks are just 20 ms into the fade, so noise must still be heard.
    rig.block (0.5);
    EXPECT_GT (rig.block (0.5), 0.0); // fading out over 500 ms
    EXPECT_FALSE (rig.noise.isSilent());
    rig.run (0.6, 0.5);
    EXPECT_TRUE (rig.noise.isSilent());
    EXPECT_EQ (rig.block (0.5), 0.0);

    rig.map.set (kTapeNoiseDb, 0.0f);
    // The first block after the key rises must already carry noise, so a resting noise has to
    // notice the change at once.
    EXPECT_GT (rig.block (0.5), 0.0);
    EXPECT_FALSE (rig.noise.isSilent());
    rig.run (0.6, 0.5);
    // The second rig was never switched off; equal levels show that the rest left no trace in
    // them.
    steady.run (0.6, 0.5);
    EXPECT_EQ (rig.noise.getModulationLevel().mOutput, steady.noise.getModulationLevel().mOutput);
    EXPECT_EQ (rig.noise.getHissLevel().mOutput, steady.noise.getHissLevel().mOutput);
    EXPECT_GT (rig.block (0.5), 0.0);
}
