/*
 * Adds tube colour to a block in place: the signal is biased, scaled, equalised and sent through
 * one or two lookup tables, and the result is added to the unshaped signal. process first turns
 * parameter changes into ramps and mode switches, adds hiss, then runs processMain or the 12AX7
 * stage, or just a delay when the stage is off. computeBiasOffsets sends the bare bias through a
 * parallel chain so that processMain can subtract what it leaves behind. Setup and audio share the
 * ramps, tables and filters, so changes are applied before the block is shaped.
 */
#include "effect/tube/KYR6102AnalogTube.h"

#include "data/tube/KYRTubeModelData.h"
#include "dsp/KYRBiquadDesigner.h"
#include "effect/tube/KYR6102TubeLookup.h"
#include "effect/tube/KYR6102TubeOffset.h"
#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Data = KYRTubeModelData;

constexpr double kSqrtHalf = 0.7071067811865476;
constexpr double kStrengthFadeMs = 250.0;
constexpr double kModeFadeMs = 50.0;
// pre-gain: its 3 dB range in 250 ms
constexpr double kPreGainRangeDb = 3.0;
// hiss: -59.5 dB of full scale at 96 kHz, per integer step of the generator
constexpr double kNoiseScale = 0.0010592539329081774 * 9.313225754828403e-10;
constexpr double kNoiseLevelRange = 15.848931924611133;
// Twice the range per second, so a ramp over the full range takes half a second.
constexpr double kNoiseLevelPerSecond = 31.697863849222266;

// What setupMode and setupStrength need to know about one mode. The group, response and analyser
// fields select entries in the tube data; the others are gains, decibel amounts and bias
// asymmetry.
struct ModeConstants
{
    double scale;       // output scale g before the shaper
    double f;           // make-up per unit amount up to 100 %
    double c;           // make-up per unit amount above 100 %
    double m;           // level divisor
    double lPerS;       // level boost in dB per sqrt(amount above 100 %)
    double lFixed;      // level boost of the EL34 models, scaled by 0.25 s + 0.75
    int group;
    int response;
    int analyserSet;    // -1: none
    double curve3Db;
    double negative, positive;
};

// Indexed by the numeric value of TubeMode, so the rows must stay in that order. The level and
// make-up values of row 8 are not read, because setupStrength hands that mode to m12AX7.
const ModeConstants kModes[9] = {
    { 1.0, -0.0911409482359886, -0.4697152972221375, 1.0026863033213806, 12.96898947580245, 0.0, Data::kGroupA,
      Data::kResponseOthers, Data::kSetA, 0.0, -1.0, 1.0 },
    { 1.0, -0.2740871012210846, -2.9853696823120117, 0.9907984749713605, 21.671114414579375, 0.0, Data::kGroupB,
      Data::kResponseOthers, Data::kSetB, 0.0, 1.0, -1.0 },
    { 1.0, -0.3593439757823944, -2.951075315475464, 0.9907984749713605, 21.671114414579375, 0.0, Data::kGroupB,
      Data::kResponseMode2, Data::kSetB, 0.0, 1.0, -1.0 },
    { 0.707945784384138, 0.2189092636108398, 0.5372600555419922, 1.19, 6.492264457891471, 0.0, Data::kGroupC,
      Data::kResponseModes3to5, Data::kSetC, 6.0, 0.0, -1.0 },
    { 0.707945784384138, 0.2897884249687195, 0.6429663300514221, 1.19, 6.08635347151709, 0.0, Data::kGroupC,
      Data::kResponseModes3to5, Data::kSetC, 0.0, 0.0, 1.0 },
    { 0.707945784384138, 0.2943887710571289, 0.7422493100166321, 1.19, 7.1095262350592785, 0.0, Data::kGroupC,
      Data::kResponseModes3to5, Data::kSetC, 12.0, 0.0, 1.0 },
    { 0.17782794100389232, 0.711815595626831, 1.0299910306930542, 1.19, 0.0, 21.4503, Data::kGroupD,
      Data::kResponseModes6to7, -1, 0.0, 0.0, 1.0 },
    { 0.17782794100389232, 0.1205910593271255, 0.178808718919754, 0.99, 0.0, 18.740000000000002, Data::kGroupE,
      Data::kResponseModes6to7, -1, 0.0, -1.0, 1.0 },
    { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, Data::kGroupA, Data::kResponseOthers, -1, 0.0, 0.0, 1.0 },
};

int modeIndex (KYR6102AnalogTube::TubeMode mode) { return static_cast<int> (mode); }

// The pre-equaliser of a mode (the bias chain carries a copy).
void buildPreEq (KYRBiquadM<double>& eq, int mode)
{
    // addFilter appends, so without this a mode change would stack the new sections on the old
    // ones.
    eq.clearSections();
    switch (mode)
    {
        case 0:
        case 8:
            eq.addFilter (46.0, 3.0, kSqrtHalf, 2.0, kKYRBiquadLowShelf);
            eq.addFilter (1000.0, -1.6, kSqrtHalf, 2.0, kKYRBiquadFlatGain);
            break;
        case 1:
            eq.addFilter (125.0, -12.0, 0.5, 2.0, kKYRBiquadLowShelf);
            eq.addFilter (1000.0, -3.0, kSqrtHalf, 2.0, kKYRBiquadFlatGain);
            break;
        case 2:
        case 6:
        case 7:
            eq.addFilter (3000.0, 5.5, 0.6, 2.0, kKYRBiquadHighShelf);
            eq.addFilter (58.0, -5.5, 1.4, 2.0, kKYRBiquadLowShelf);
            eq.addFilter (1000.0, -1.25, kSqrtHalf, 2.0, kKYRBiquadFlatGain);
            break;
        default: // 3, 4, 5
            eq.addFilter (900.0, -6.5, 0.15, 2.0, kKYRBiquadPeak);
            eq.addFilter (400.0, 3.5, 0.65, 2.0, kKYRBiquadPeak);
            eq.addFilter (100.0, -6.0, 0.5, 2.0, kKYRBiquadLowShelf);
            // buildPostEq tests for mode 3 in the same way; the two must change together.
            if (mode != 3)
                eq.addFilter (68.0, 2.5, 2.0, 2.0, kKYRBiquadLowShelf);
            break;
    }
}

void buildPostEq (KYRBiquadM<double>& eq, int mode)
{
    eq.clearSections();
    if (mode == 1)
    {
        eq.addFilter (125.0, 12.0, 0.5, 2.0, kKYRBiquadLowShelf);
        eq.addFilter (500.0, -6.0, 0.25, 2.0, kKYRBiquadPeak);
    }
    else if (mode >= 3 && mode <= 5)
    {
        // Mirrors the pre-equaliser of modes 3 to 5, with the same frequencies and Qs and opposite
        // gains. The tables between them see a reshaped spectrum, while the overall tone stays
        // close to the input's.
        eq.addFilter (900.0, 6.5, 0.15, 2.0, kKYRBiquadPeak);
        eq.addFilter (400.0, -3.5, 0.65, 2.0, kKYRBiquadPeak);
        eq.addFilter (100.0, 6.0, 0.5, 2.0, kKYRBiquadLowShelf);
        if (mode != 3)
            eq.addFilter (68.0, -2.5, 2.0, 2.0, kKYRBiquadLowShelf);
    }
}

void buildHighPass (KYRBiquadM<double>& eq, int mode)
{
    // First order near 3 Hz unless the mode asks for a steeper cut. It takes out constant level
    // left in the sum of dry and shaped signal.
    double hz = 3.0, order = 1.0;
    if (mode == 2 || mode == 6 || mode == 7)
        hz = 2.7;
    else if (mode == 3)
        hz = 10.0, order = 2.0;
    else if (mode == 4 || mode == 5)
        hz = 21.0, order = 4.0;
    eq.setFilter (hz, 0.0, kSqrtHalf, order, kKYRBiquadButterworthHighPass);
}

double remainingMs (const KYREasingFloat<double>& ramp)
{
    // Also guards the unsigned subtraction below, which would wrap if the position had passed the
    // length. With 12000 samples left at 48 kHz the result is 250 ms.
    if (! ramp.mRamping || ramp.mPosition >= ramp.mLength)
        return 0.0;
    return double (ramp.mLength - ramp.mPosition) * 1000.0 / ramp.getSampleRate();
}

// The ramp covers its whole change in 250 ms, however large.
void rampOver250Ms (KYREasingFloat<double>& ramp, double target)
{
    // The range is set to the change itself and the step to 4 / sampleRate of it: a change of 0.5
    // at 48 kHz takes 12000 steps. With no change the old range and step stay, so neither becomes
    // zero.
    const double delta = std::fabs (target - ramp.mCurrent);
    if (delta > 0.0)
    {
        ramp.mRange = delta;
        ramp.mStep = 4.0 * delta / ramp.getSampleRate();
    }
    ramp.setTarget (target);
}

} // namespace

// mShape holds two channels per audio channel, the first half for table 1 and the second for table
// 2. Without oversampling both shapers stay null and the tables are read at the base rate. m12AX7
// borrows mThd and raw pointers to both shapers, so these must live as long as it does.
KYR6102AnalogTube::KYR6102AnalogTube (unsigned maxBlockSize, double sampleRate, unsigned numChannels,
                                      std::shared_ptr<KYRResetter> resetter, uint32_t seed, bool oversampled,
                                      std::shared_ptr<KYREasingFloat<double>> compensation)
    : KYRAudioBaseM (KYRAudioSetupM (numChannels, maxBlockSize, sampleRate, std::move (resetter))),
      mSeed (seed),
      mModeSwitch (maxBlockSize, sampleRate),
      mBinDb (0),
      mLevel (maxBlockSize, sampleRate),
      mAmount (maxBlockSize, sampleRate),
      mMakeUp (maxBlockSize, sampleRate),
      mPreGain (maxBlockSize, sampleRate),
      mDry (numChannels, maxBlockSize),
      mShape (2 * numChannels, maxBlockSize),
      mCurve2 (numChannels, maxBlockSize),
      mCurve3 (numChannels, maxBlockSize),
      mPreEq (numChannels, 4, maxBlockSize, sampleRate, false),
      mPostEq (numChannels, 3, maxBlockSize, sampleRate, false),
      mHighPass (numChannels, 2, maxBlockSize, sampleRate, false),
      mThd (maxBlockSize, sampleRate, numChannels, -12.0f),
      mShaper (oversampled ? std::make_unique<KYR6102TubeOversampledShaper> (maxBlockSize, sampleRate, 2 * numChannels,
                                                                              numChannels)
                           : nullptr),
      mBiasShaper (oversampled ? std::make_unique<KYR6102TubeOversampledShaper> (maxBlockSize, sampleRate, 2, 1)
                               : nullptr),
      mCompensation (std::move (compensation)),
      mAnalyser (maxBlockSize, sampleRate, numChannels),
      mBias (maxBlockSize, sampleRate),
      mOnOff (maxBlockSize, sampleRate),
      mNoise (maxBlockSize),
      mNoiseBuffer (numChannels, maxBlockSize),
      mNoiseLevel (maxBlockSize, sampleRate),
      mNoiseFilter (numChannels, 1, maxBlockSize, sampleRate, false),
      m12AX7 (maxBlockSize, sampleRate, numChannels, mThd, mShaper.get(), mBiasShaper.get()),
      mRipple (maxBlockSize, sampleRate),
      mBiasPreEq (1, 4, maxBlockSize, sampleRate, false),
      mOffsets (2, maxBlockSize)
{
    // Amount and mix start at 1, mains at 60 Hz and the rest at 0. The loop relies on kMainsHz
    // being the last key; one added after it would not be set here.
    for (int key = 0; key <= kMainsHz; ++key)
        mParameters[key].set (key == kAmount || key == kMix ? 1.0f : key == kMainsHz ? 60.0f : 0.0f);

    mModeSwitch.setFadeTimeMs (kModeFadeMs);
    // process applies this gain before and after the stage, so the square root makes the two
    // passes multiply to the plain ramp value: at 0.25 each pass applies 0.5.
    mModeSwitch.mFader.mRamp.addTransform (KYREasingFloat<double>::kSqrt);

    // The oversampled shaper works on float data, so it needs float copies of the tables. Sizing
    // them here lets setupMode copy without allocating; a table must not exceed kShaperSize.
    if (mShaper)
    {
        mTable1Float.resize (Data::kShaperSize);
        mTable2Float.resize (Data::kShaperSize);
    }

    // Doubles the FFT size for each started octave above 48 kHz, which keeps the bins at most
    // about 11.7 Hz apart: 4096 points at 44.1 and 48 kHz, 8192 at 88.2 and 96 kHz, 16384 at 192
    // kHz.
    const unsigned fftSize = 4096u << unsigned (std::ceil (std::max (std::log2 (sampleRate / 48000.0), 0.0)));
    // window argument 1.5: beta 22.5 at 4096 points
    mResponseEq.setup (maxBlockSize, sampleRate, numChannels, fftSize, false, 1.5);
    mBinFrequencies = KYRArray<double> (mResponseEq.getNumBins());
    mBinDb = KYRArray<double> (mResponseEq.getNumBins());
    mResponseEq.getBinFrequencies (mBinFrequencies.data);

    // Make-up and pre-gain ramp in decibels, so their neutral value below is 0, while mLevel ramps
    // as a plain factor and starts at 1.
    mMakeUp.addTransform (KYREasingFloat<double>::kDecibelsToGain);
    mPreGain.addTransform (KYREasingFloat<double>::kDecibelsToGain);
    mPreGain.mRange = kPreGainRangeDb;
    mPreGain.mStep = kPreGainRangeDb * 4.0 / sampleRate;
    mLevel.jumpTo (1.0);
    mMakeUp.jumpTo (0.0);
    mPreGain.jumpTo (0.0);
    mOnOff.setFadeTimeMs (kStrengthFadeMs);

    // White noise spreads its power over the whole band, so a higher rate needs more of it for the
    // same density per hertz: at 192 kHz the factor is sqrt(2).
    mNoise.mScale = std::sqrt (sampleRate / 96000.0) * kNoiseScale;
    mNoise.mSilent = false;
    mNoiseLevel.mRange = kNoiseLevelRange;
    mNoiseLevel.mStep = kNoiseLevelPerSecond / sampleRate;
    mNoiseLevel.jumpTo (0.0);
    // The link takes a raw pointer; the shared pointer held in mCompensation keeps its target
    // alive.
    if (mCompensation)
        mNoiseLevel.addLink (KYREasingFloat<double>::kDivide, mCompensation.get());
    mNoiseFilter.setFilter (500.0, 9.0, 0.35, 2.0, kKYRBiquadLowShelf);
}

void KYR6102AnalogTube::process (KYRAudioBuffer<double>& x, KYR6102MeterCapture& capture, unsigned n)
{
    // Leaves before the change flags are cleared, so changes wait for the next block that has
    // samples. The code below also reads element n - 1.
    if (n == 0)
        return;
    auto changed = [this] (int key) { return mParameters[key].changed != 0; };
    auto value = [this] (int key) { return double (mParameters[key].value); };

    if (mReseed != 0)
    {
        mNoise.seed (mSeed);
        mReseed = 0;
    }

    // A change of strength alone glides. With a mode change the values are left to setupMode,
    // which jumps to them.
    if ((changed (kAmount) || changed (kMix)) && ! changed (kMode))
        setupStrength (true);

    if (changed (kMode))
    {
        int m = int (value (kMode));
        // Values outside 0 to 8 select mode 0, which keeps the index into kModes in range.
        const auto mode = static_cast<TubeMode> (m >= 0 && m <= 8 ? m : 0);
        // Asking for the current mode still counts as a request while a fade runs, because another
        // mode may be pending and has to be replaced.
        if (! mModeConfigured || ! (mode == mModeSwitch.mCurrentKey && ! mModeSwitch.mFading))
        {
            mModeSwitch.mSwitchRequested = true;
            mModeSwitch.mPendingKey = mode;
        }
    }

    // The tables and filters are swapped in the block where the fader reports the switch, not when
    // the parameter changes, so the old mode keeps sounding during the fade before it.
    mModeSwitch.advance (n);
    if (mModeSwitch.mSwitchedThisBlock)
        setupMode (mModeSwitch.mCurrentKey);

    mOnOff.advance (n);

    // The hiss goes into x ahead of the stage, so it is shaped along with the signal and is part
    // of the dry copy too.
    processNoise (x, n);

    if (changed (kBias))
    {
        mBias.setBias (value (kBias));
        m12AX7.setBias (value (kBias));
    }
    // Amount above 100 % adds no more ripple: amount 1.5, ripple 0.4 and mix 0.5 give 1 * 0.4 *
    // 0.5 = 0.2.
    if (changed (kRipple) || changed (kAmount) || changed (kRippleTwoStage) || changed (kMix))
        mRipple.setRipple (std::min (value (kAmount), 1.0) * value (kRipple) * value (kMix), value (kRippleTwoStage) != 0.0);
    if (changed (kMainsHz))
        mRipple.setMainsFrequency (value (kMainsHz));

    // A stage that is fading out still has to run until the fade ends.
    if (mOnOff.mCurrentKey || mOnOff.mFading)
    {
        mProcessed = true;
        const KYREasingFloat<double>& modeGain = mModeSwitch.mFader.mRamp;
        modeGain.applyGain (x, n);
        if (mModeSwitch.mCurrentKey == TubeMode::k12AX7)
            m12AX7.process (x, mDry, capture, n);
        else
            processMain (x, capture, n);
        mRipple.processRipple (x, n);
        modeGain.applyGain (x, n);
        if (mOnOff.mFading)
        {
            // The signal being faded in goes first, so the two are swapped when the stage turns
            // off.
            if (mOnOff.mCurrentKey)
                mOnOff.mix (x, mDry, x, n);
            else
                mOnOff.mix (mDry, x, x, n);
        }
    }
    else
    {
        // Clears the chain once, in the first block after the stage went off, so that it restarts
        // without old signal in its filters.
        if (mProcessed)
            restProcessing();
        // Keeps the delay that the shaping path has, so turning the stage off does not shift the
        // signal in time.
        if (mShaper)
            mShaper->delay (x, n);
    }

    // Comes last because processNoise and the tests above read the flags of this block.
    mParameters.clearChanges();
}

void KYR6102AnalogTube::reset()
{
    restProcessing();
    // the hiss filter runs whether the stage is on or not, so only a reset clears it
    mNoiseFilter.reset();
}

void KYR6102AnalogTube::restProcessing()
{
    mAnalyser.reset();
    mBias.clear();
    m12AX7.reset();
    mBiasPreEq.reset();
    mPreEq.reset();
    mPostEq.reset();
    mHighPass.reset();
    mResponseEq.reset();
    mThd.reset();
    if (mShaper)
        mShaper->reset();
    if (mBiasShaper)
        mBiasShaper->reset();
    mRipple.reset();
    mNoiseFilter.reset();
    // With its filters cleared the bias chain has to settle again, so the stored offsets no longer
    // hold.
    mBiasChainActive = true;
    mLastOffset1 = 0.0;
    mLastOffset2 = 0.0;
    mProcessed = false;
}

// Loads what belongs to a mode and clears the state left by the previous one. The order matters at
// the end: setupStrength calls setResponse, which reads mResponseTable, so that pointer has to be
// set first.
void KYR6102AnalogTube::setupMode (TubeMode mode)
{
    const int m = modeIndex (mode);
    const ModeConstants& k = kModes[m];
    mModeConfigured = true;

    if (mShaper)
        mShaper->reset();
    if (mBiasShaper)
        mBiasShaper->reset();
    mPreEq.reset();
    mPostEq.reset();
    mHighPass.reset();
    mBiasPreEq.reset();
    buildPreEq (mPreEq, m);
    // The bias chain must have the same pre-equaliser as the audio, or the offset it computes
    // would not match.
    buildPreEq (mBiasPreEq, m);
    buildPostEq (mPostEq, m);
    buildHighPass (mHighPass, m);

    mOutputScale = k.scale;
    mModeF = k.f;
    mModeC = k.c;
    // The curves and tables are borrowed from the shared tube data, not copied. A set of -1 passes
    // a null pointer.
    mAnalyser.setCurves (k.analyserSet >= 0 ? &Data::get().analyser[size_t (k.analyserSet)] : nullptr, k.curve3Db);
    mAnalyser.reset();
    mBias.setAsymmetry (k.negative, k.positive);
    mBias.clear();
    mBiasChainActive = true;
    if (mode == TubeMode::k12AX7)
        m12AX7.reset();

    const auto& tables = Data::get().shaper[size_t (k.group)];
    mTable1 = tables[0].data();
    // A null pointer marks a group without a second table.
    mTable2 = tables[1].empty() ? nullptr : tables[1].data();
    if (mShaper)
    {
        std::copy (tables[0].begin(), tables[0].end(), mTable1Float.begin());
        if (mTable2 != nullptr)
            std::copy (tables[1].begin(), tables[1].end(), mTable2Float.begin());
    }
    mResponseTable = Data::get().response[size_t (k.response)].data();

    // Jumps instead of ramping, since the ramps still hold values worked out for the previous
    // mode.
    setupStrength (false);
}

void KYR6102AnalogTube::setupStrength (bool ramped)
{
    const double mix = double (mParameters[kMix].value);
    // A mix of 0 counts as amount 0, so it turns the stage off as well.
    const double p = mix == 0.0 ? 0.0 : double (mParameters[kAmount].value);
    mStrengthAmount = p;
    const int m = modeIndex (mModeSwitch.mCurrentKey);

    double fadeMs = kStrengthFadeMs;
    if (m == 8)
    {
        m12AX7.setStrength (p, mix, ramped);
        fadeMs = std::max (fadeMs, m12AX7.getRemainingDriveMs());
    }
    else
    {
        const ModeConstants& k = kModes[m];
        const double d = std::max (p, 1.0) - 1.0;
        const double e = 3.0 * d;
        const double t = std::min (p, 1.0);
        const double s = std::sqrt (std::max (p - 1.0, 0.0));
        const double l = k.lFixed != 0.0 ? (0.25 * s + 0.75) * k.lFixed : k.lPerS * s;
        // Below 100 % the level also falls in proportion to the amount; above it the boost l takes
        // over.
        const double level = std::pow (10.0, (20.0 * std::log10 (1.0 / k.m) + l) / 20.0) * (p < 1.0 ? p * mix : mix);
        // Subtracting e takes the pre-gain back out, which matters because both gains act on the
        // dry signal too.
        const double makeUp = (k.f * t + k.c * d) * mix - e;

        if (ramped)
        {
            mPreGain.setTarget (e);
            // Make-up is given exactly the samples the pre-gain still has to run, so the two move
            // together and cancel along the way. With 6000 samples left and 3 dB to go the step is
            // 0.0005 dB. If the pre-gain is not moving, make-up jumps.
            const unsigned remaining = mPreGain.mRamping && mPreGain.mPosition < mPreGain.mLength
                                           ? mPreGain.mLength - mPreGain.mPosition
                                           : 0u;
            const double delta = std::fabs (makeUp - mMakeUp.mCurrent);
            if (remaining > 0 && delta > 0.0)
            {
                mMakeUp.mRange = delta;
                mMakeUp.mStep = delta / double (remaining);
                mMakeUp.setTarget (makeUp);
            }
            else
            {
                mMakeUp.jumpTo (makeUp);
            }
            rampOver250Ms (mLevel, level);
            rampOver250Ms (mAmount, t);
            // The dry copy carries the pre-gain, so the on/off fade must not end before that ramp
            // does; otherwise the level would step when the stage drops out.
            fadeMs = std::max (fadeMs, remainingMs (mPreGain));
        }
        else
        {
            mPreGain.jumpTo (e);
            mMakeUp.jumpTo (makeUp);
            mLevel.jumpTo (level);
            mAmount.jumpTo (t);
        }
        // The response reaches full depth at 100 % amount and goes no further; at amount 0.5 and
        // mix 0.5 a quarter of it remains.
        setResponse (t * mix);
    }

    mOnOff.setFadeTimeMs (fadeMs);
    mOnOff.setKey (p > 0.0);
}

void KYR6102AnalogTube::setResponse (double scale)
{
    const unsigned bins = mResponseEq.getNumBins();
    KYR6102TubeLookup::response (mBinFrequencies.data, mResponseTable, mBinDb.data, bins);
    // Scales decibels, not gains: at 0.5 a 6 dB lift becomes 3 dB, and at 0 the response is flat.
    vKYR_vMulScalar (mBinDb.data, scale, mBinDb.data, bins);
    mResponseEq.setResponse (mBinDb.data);
}

void KYR6102AnalogTube::processNoise (KYRAudioBuffer<double>& x, unsigned n)
{
    if (mParameters[kNoiseDb].changed || mParameters[kAmount].changed || mParameters[kMix].changed)
    {
        const float db = mParameters[kNoiseDb].value;
        // Decibels to gain through exp, where 0.115129255 is ln(10) / 20: -20 dB gives 0.1. Minus
        // infinity means no hiss.
        const double level = db == -std::numeric_limits<float>::infinity() ? 0.0 : double (std::exp (db * 0.115129255f));
        mNoiseLevel.setTarget (level * std::min (double (mParameters[kAmount].value), 1.0)
                               * double (mParameters[kMix].value));
    }
    mNoiseLevel.advance (n);
    // The generator and its filter rest while the level stays at zero.
    if (! mNoiseLevel.isRamping() && mNoiseLevel.mCurrent == 0.0)
        return;

    mNoise.process (mNoiseBuffer, n);
    mNoiseFilter.process (mNoiseBuffer, n);
    mNoiseLevel.applyGain (mNoiseBuffer, n);
    for (unsigned c = 0; c < getNumChannels(); ++c)
        vKYR_simd()->vAddInPlace (mNoiseBuffer.getReadPointer (c), x.getWritePointer (c), n);
}

// The bias alone (silence plus the bias offset) through the same chain as the audio, per sample while
// the bias moves and until both results settle; then their last values stand for the block.
void KYR6102AnalogTube::computeBiasOffsets (unsigned n)
{
    const bool moving = mBias.isRamping();
    // Once settled, the last offsets stay valid until the bias moves again.
    if (! moving && ! mBiasChainActive)
        return;
    mBiasChainActive = true;

    double* o1 = mOffsets.getWritePointer (0);
    double* o2 = mOffsets.getWritePointer (1);
    vKYR_vFill (o2, 0.0, n);
    mBias.addBias (o2, n);
    if (mOutputScale != 1.0)
        vKYR_vMulScalar (o2, mOutputScale, o2, n);
    // Copied before the pre-equaliser because, as with the audio, table 2 takes the signal without
    // it.
    std::copy (o2, o2 + n, o1);
    mBiasPreEq.getChannel (0).process (o1, n);

    const bool analyse = mAnalyser.isActive();
    // The index after the last audio channel, apart from those processMain passes for the audio.
    const unsigned detector = getNumChannels();
    if (analyse)
    {
        mAnalyser.process (o1, detector, n);
        vKYR_simd()->vMulInPlace (mAnalyser.gain (0), o1, n);
    }
    if (mBiasShaper)
    {
        // through converters of its own, so that their gain reaches the offsets as it reaches the audio
        shapeOversampled (*mBiasShaper, mOffsets, n);
    }
    else
    {
        KYR6102TubeLookup::shaper (o1, mTable1, o1, n);
        if (hasSecondTable())
            KYR6102TubeLookup::shaper (o2, mTable2, o2, n);
    }
    if (analyse)
        vKYR_simd()->vMulInPlace (mAnalyser.gain (1), o1, n);
    // Without a second table o2 still holds the raw bias, which must not pass for an offset.
    if (! hasSecondTable())
        vKYR_vFill (o2, 0.0, n);
    else if (analyse)
        vKYR_simd()->vMulInPlace (mAnalyser.gain (2), o2, n);

    // Compares this block's last values with those of the block before, so it has to run before
    // they are overwritten below.
    if (! moving && KYR6102TubeOffset::settled (mLastOffset1, o1[n - 1], n)
        && KYR6102TubeOffset::settled (mLastOffset2, o2[n - 1], n))
        mBiasChainActive = false;
    mLastOffset1 = o1[n - 1];
    mLastOffset2 = o2[n - 1];
}

void KYR6102AnalogTube::shapePlain (unsigned n)
{
    const unsigned channels = getNumChannels();
    for (unsigned c = 0; c < channels; ++c)
    {
        KYR6102TubeLookup::shaper (mShape.getReadPointer (c), mTable1, mShape.getWritePointer (c), n);
        if (hasSecondTable())
            KYR6102TubeLookup::shaper (mShape.getReadPointer (channels + c), mTable2,
                                       mShape.getWritePointer (channels + c), n);
    }
}

// The first half of io's channels go through table 1, the second half through table 2.
void KYR6102AnalogTube::shapeOversampled (KYR6102TubeOversampledShaper& shaper, KYRAudioBuffer<double>& io, unsigned n)
{
    const float* t1 = mTable1Float.data();
    const float* t2 = hasSecondTable() ? mTable2Float.data() : nullptr;
    // One for the two-channel bias buffer and the number of audio channels for mShape, so the same
    // callback serves both.
    const unsigned half = io.getNumChannels() / 2;
    shaper.process (io, n, [t1, t2, half] (unsigned c, float* data, unsigned count)
                    {
                        if (c < half)
                            KYR6102TubeLookup::shaper (data, t1, data, count);
                        else if (t2 != nullptr)
                            KYR6102TubeLookup::shaper (data, t2, data, count);
                    });
}

void KYR6102AnalogTube::processMain (KYRAudioBuffer<double>& x, KYR6102MeterCapture& capture, unsigned n)
{
    const unsigned channels = getNumChannels();
    // The ramps advance once per block, ahead of the channel loops, so every channel gets the same
    // gain curves. The bias follows the amount ramp, so mAmount has to move before mBias.update.
    mLevel.advance (n);
    mAmount.advance (n);
    mMakeUp.advance (n);
    mPreGain.advance (n);
    mBias.update (mAmount, n);

    mResponseEq.processDoubleBuffer (x, n);
    mPreGain.applyGain (x, n);

    // Read before the call below, which may clear mBiasChainActive: the block in which the chain
    // settles still has per-sample offsets, and these should be used.
    const bool offsetCurves = mBias.isRamping() || mBiasChainActive;
    computeBiasOffsets (n);

    // shaper inputs: table 2 takes the biased, scaled signal, table 1 that through the pre-equaliser
    // and the analyser's first curve
    const bool analyse = mAnalyser.isActive();
    for (unsigned c = 0; c < channels; ++c)
    {
        double* in1 = mShape.getWritePointer (c);
        double* in2 = mShape.getWritePointer (channels + c);
        std::copy (x.getReadPointer (c), x.getReadPointer (c) + n, in2);
        mBias.addBias (in2, n);
        if (mOutputScale != 1.0)
            vKYR_vMulScalar (in2, mOutputScale, in2, n);
        std::copy (in2, in2 + n, in1);
        mPreEq.getChannel (c).process (in1, n);
        if (analyse)
        {
            mAnalyser.process (in1, c, n);
            vKYR_simd()->vMulInPlace (mAnalyser.gain (0), in1, n);
            // The next channel's analysis overwrites the gains, and they are not needed until
            // after shaping, so each channel keeps a copy.
            std::copy (mAnalyser.gain (1), mAnalyser.gain (1) + n, mCurve2.getWritePointer (c));
            std::copy (mAnalyser.gain (2), mAnalyser.gain (2) + n, mCurve3.getWritePointer (c));
        }
    }

    if (mShaper)
    {
        shapeOversampled (*mShaper, mShape, n);
        // The shaper inputs were taken from x before this delay. It lines the dry signal up with
        // the shaped one; delaying x earlier would shift both and leave them apart.
        mShaper->delay (x, n);
    }
    else
    {
        shapePlain (n);
    }

    // Taken after the delay and before the shaped signal is added, so the on/off fade blends
    // signals that match in time.
    mDry.copyFrom (x, n);

    for (unsigned c = 0; c < channels; ++c)
    {
        double* xc = x.getWritePointer (c);
        double* y = mShape.getWritePointer (c);
        double* y2 = mShape.getWritePointer (channels + c);
        if (analyse)
            vKYR_simd()->vMulInPlace (mCurve2.getReadPointer (c), y, n);
        // Takes out what the bias alone produced, per sample while it moves and as one value once
        // settled. It comes after the analyser gain and before the post-equaliser, the point where
        // the bias chain ends.
        KYR6102TubeOffset::subtract (y, offsetCurves, mOffsets.getReadPointer (0), mLastOffset1, n);
        mPostEq.getChannel (c).process (y, n);
        if (hasSecondTable())
        {
            if (analyse)
                vKYR_simd()->vMulInPlace (mCurve3.getReadPointer (c), y2, n);
            KYR6102TubeOffset::subtract (y2, offsetCurves, mOffsets.getReadPointer (1), mLastOffset2, n);
            // Added after the post-equaliser, so the second table's output bypasses it.
            vKYR_simd()->vAddInPlace (y2, y, n);
        }
        // Scales the shaped part alone; the dry signal in xc keeps its level.
        mLevel.applyGain (y, n);

        if (capture.isEnabled())
        {
            // y2 is free now: the stage's output before the high-pass
            vKYR_simd()->vAdd (xc, y, y2, n);
            // Needs the stage's input and output together, which is why the sum goes to y2 and xc
            // is overwritten afterwards.
            capture.captureRatio (y2, xc, n, c);
            std::copy (y2, y2 + n, xc);
        }
        else
        {
            vKYR_simd()->vAddInPlace (y, xc, n);
        }
        mHighPass.getChannel (c).process (xc, n);
        mBias.applyGain (xc, n);
        // y has already been added to xc, so this affects just the distortion measurement, which
        // then sees the shaped part at its final gain.
        mMakeUp.applyGain (y, n);
        mThd.feed (y, c, n);
    }

    // Runs once for the whole buffer, outside the loop, and covers the dry and shaped parts
    // together.
    mMakeUp.applyGain (x, n);
}
