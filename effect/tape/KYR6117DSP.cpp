/*
 * Delays audio by a moving amount to produce wow and flutter, and mixes the result with an equally
 * late dry signal. process converts float blocks for process64, which cuts them into sub-blocks;
 * each one takes changed parameters, advances the ramps, writes the delay line, computes the
 * modulation, reads the wet signal and mixes. A change of rate source fades between two
 * modulations, each with its own phases. Random draws move chosen parameters once per period,
 * counted in samples across blocks. Change flags are cleared after a sub-block has used them, so
 * that order has to stay.
 */
#include "effect/tape/KYR6117DSP.h"

#include "definition/QMXParameterHelpers.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
enum class Step
{
    whole,
    wholeFinerBelowTen,
    tenth,
    // 0.01 below 10 and 0.1 from 10: three significant digits over the wow and randomisation rates
    hundredthThreeDigits,
};

constexpr QMXParameterRange row (int32_t index, float minimum, float maximum, float defaultValue, Step step,
                                 const char* shortId)
{
    QMXStepRatio ratio { 1, 1 };
    uint8_t decadeStepsForEditing = 0;
    uint8_t finerBelowTen = 0;
    switch (step)
    {
        case Step::whole: break;
        case Step::wholeFinerBelowTen: finerBelowTen = 1; break;
        case Step::tenth: ratio = { 1, 10 }; break;
        case Step::hundredthThreeDigits:
            ratio = { 1, 10 };
            decadeStepsForEditing = 1;
            finerBelowTen = 1;
            break;
    }
    // The same ratio goes into three step fields, so a parameter cannot have different step sizes
    // there without a further argument to this helper.
    return QMXParameterRange { index, minimum, maximum, defaultValue, ratio, ratio, ratio, 0, decadeStepsForEditing,
                               finerBelowTen, -1.0f, shortId, 0, 0, 0 };
}

// Note lengths of "n", in whole notes.
constexpr double noteLengths[16] = { 1.0,   0.75,     2.0 / 3.0, 0.5,    0.375,   1.0 / 3.0, 0.25,       0.1875,
                                     1.0 / 6.0, 0.125, 0.09375, 1.0 / 12.0, 0.0625, 0.046875, 1.0 / 24.0, 0.03125 };

constexpr double pi = 3.141592653589793;
constexpr double twoToMinus32 = 1.0 / 4294967296.0;
// 2^32 - 10000: with a seed parameter of at most 9999 the sum stays within 32 bits.
constexpr double seedModulus = 4294957296.0;

double fraction (double x) noexcept { return x - std::floor (x); }

bool isWhole (double x) noexcept { return x == std::floor (x); }

// |1 - 2^(semitones/12)|: the relative pitch swing of a modulator at full depth.
double pitchSwing (double semitones) { return std::fabs (1.0 - std::exp2 (semitones / 12.0)); }

unsigned subBlockSizeFor (double sampleRate)
{
    // Rounds 5 ms up to a power of two: 48000 Hz gives 240 and then 256, 96000 Hz gives 480 and
    // then 512. Even a tiny rate yields 1, which keeps the loop in process64 moving.
    const auto target = static_cast<unsigned> (std::lround (0.005 * sampleRate));
    unsigned p = 1;
    while (p < target)
        p <<= 1;
    return p;
}

// The largest modulation at the slowest rate, full depth and full flutter share, for depth multipliers
// up to 2^maxDepthExponent, plus half a second of margin.
unsigned lineCapacityFor (double sampleRate, unsigned maxDepthExponent)
{
    // This mirrors the delay formula in computeModulation at its largest, so the two have to
    // change together. The flutter term has an extra factor of 2 because applyUpdates lets the
    // flutter depth reach 2, at full depth and full share. Depth multipliers above
    // 2^maxDepthExponent are not covered and may saturate at this capacity.
    const double multiplier = std::ldexp (1.0, static_cast<int> (maxDepthExponent));
    const double halfRate = sampleRate * 0.5;
    const double wow = std::ceil (pitchSwing (KYR6117DSP::wowSemitones) * halfRate * multiplier
                                  / (1.0 * KYR6117DSP::slowestRateHz));
    const double flutter = std::ceil (multiplier * 2.0 * pitchSwing (KYR6117DSP::flutterSemitones) * halfRate
                                      / (KYR6117DSP::flutterRateMultiplier * KYR6117DSP::slowestRateHz));
    return static_cast<unsigned> (wow + std::ceil (halfRate) + flutter);
}

// Parabolic segments meeting at the quarter phases: 0 at phase 0, 1 at phase 0.5.
double parabolic (double x) noexcept
{
    // u is the distance to the nearest whole phase, 0 to 0.5, and v folds it again to 0 to 0.25.
    // Phase 0.125 gives v = 0.125 and a result of 0.125; at phase 0.25 both branches give 0.5, so
    // the segments join without a step.
    const double u = std::fabs (std::round (x) - x);
    const double v = 0.5 * std::fabs (std::round (2.0 * u) - 2.0 * u);
    const double q = 8.0 * v * v;
    return u < 0.25 ? q : 1.0 - q;
}

// Rises in a straight line from 0 at phase 0 to 1 at phase 0.5 and falls back: phases 0.25 and
// 0.75 both give 0.5.
double triangle (double x) noexcept { return std::fabs (2.0 * (x - std::floor (x + 0.5))); }

// The weight of the raised cosine for a shape: 0 at shapes 0 and 1, 1 at shape 0.5, and 0.5 at
// shape 0.25.
double cosineWeight (double s) noexcept { return std::fabs (2.0 * (s - std::floor (s + 0.5))); }

// The modulators' waveform at phases x for shapes s (s[i], or s[0] throughout when the shape rests):
// parabolic at 0, raised cosine at 0.5, triangle at 1. The cosines of a sub-block are taken together
// in `cosines` (as many elements as x), only when some sample weighs them.
void shapeBlock (const double* x, const double* s, bool shapeMoves, double* out, double* cosines, unsigned n) noexcept
{
    // The test uses the same weight function as the mixing loop below. A sample with a nonzero
    // cosine weight therefore finds its cosine computed, and the buffer is not read otherwise.
    bool anyCosine = cosineWeight (s[0]) != 0.0;
    for (unsigned i = 1; shapeMoves && ! anyCosine && i < n; ++i)
        anyCosine = cosineWeight (s[i]) != 0.0;
    if (anyCosine)
    {
        for (unsigned i = 0; i < n; ++i)
            cosines[i] = 2.0 * pi * x[i];
        vKYR_vCos (cosines, cosines, n);
    }
    for (unsigned i = 0; i < n; ++i)
    {
        const double si = shapeMoves ? s[i] : s[0];
        // For shapes from 0 to 1 the three weights add up to 1 and at most two are nonzero: shape
        // 0.25 mixes half parabolic and half cosine, shape 0.75 half cosine and half triangle. The
        // output then stays within 0 to 1, which the line capacity relies on.
        const double w1 = std::clamp (1.0 - 2.0 * si, 0.0, 1.0);
        const double w2 = cosineWeight (si);
        const double w3 = std::clamp (2.0 * si - 1.0, 0.0, 1.0);
        double v = 0.0;
        if (w1 != 0.0)
            v += w1 * parabolic (x[i]);
        if (w2 != 0.0)
            v += w2 * (0.5 - 0.5 * cosines[i]);
        if (w3 != 0.0)
            v += w3 * triangle (x[i]);
        out[i] = v;
    }
}

// true when every value is exactly 0 (a NaN is not)
bool allZero (const double* x, unsigned n) noexcept
{
    return std::all_of (x, x + n, [] (double v) { return v == 0.0; });
}

// x[i] = frac(x[i] + offset[i]); nothing when the offset rests on a whole number.
void addPhaseOffset (const KYREasingFloat<double>& ramp, const double* from, double* to, unsigned n) noexcept
{
    // A setting of 0 degrees reaches this ramp as 1.0 and 360 degrees as 0.0, and both are whole
    // numbers that leave the phase alone. The shortcut does not wrap, so the input phases have to
    // lie in 0 to 1 already.
    const double* offset = ramp.mValues.data;
    if (! ramp.isRamping() && isWhole (offset[0]))
    {
        if (from != to)
            std::memcpy (to, from, n * sizeof (double));
        return;
    }
    for (unsigned i = 0; i < n; ++i)
        to[i] = fraction (from[i] + offset[i]);
}
} // namespace

// Rows are looked up by position, with the parameter enumerators as index. A new row has to go in
// at the place its index names, because nothing here searches by the index field.
const std::array<QMXParameterRange, KYR6117DSP::kNumParameters> KYR6117DSP::parameterTable = {
    row (0, 0.0f, 1.0f, 1.0f, Step::whole, "power"),
    row (1, 0.0f, 1.0f, 0.0f, Step::whole, "rm"),
    row (2, 0.1f, 20.0f, 0.55f, Step::hundredthThreeDigits, "wfs"),
    row (3, 0.0f, 15.0f, 6.0f, Step::whole, "n"),
    row (4, 30.0f, 300.0f, 120.0f, Step::tenth, "tmp"),
    row (5, 0.0f, 1.0f, 1.0f, Step::whole, "ts"),
    row (6, 0.0f, 100.0f, 15.0f, Step::wholeFinerBelowTen, "a"),
    row (7, 0.0f, 8.0f, 0.0f, Step::whole, "am"),
    row (8, 0.0f, 100.0f, 0.0f, Step::whole, "s"),
    row (9, 0.0f, 100.0f, 100.0f, Step::whole, "wd"),
    row (10, 0.0f, 1.0f, 1.0f, Step::whole, "aoo"),
    row (11, 0.0f, 200.0f, 100.0f, Step::whole, "aco"),
    row (12, 0.0f, 200.0f, 100.0f, Step::whole, "asa"),
    row (13, 0.0f, 2.0f, 0.0f, Step::whole, "amo"),
    row (14, -24.0f, 12.0f, 0.0f, Step::tenth, "ig"),
    row (15, -24.0f, 12.0f, 0.0f, Step::tenth, "og"),
    row (16, 0.0f, 360.0f, 0.0f, Step::whole, "sp"),
    row (17, 0.0f, 360.0f, 0.0f, Step::whole, "po"),
    row (18, 0.0f, 100.0f, 50.0f, Step::wholeFinerBelowTen, "fa"),
    row (19, -96.0f, 24.0f, -6.0f, Step::tenth, "ang"),
    row (20, 0.0f, 1.0f, 0.0f, Step::whole, "hq"),
    row (21, 0.0f, 7.0f, 0.0f, Step::whole, "rmo"),
    row (22, 0.1f, 10.0f, 1.0f, Step::hundredthThreeDigits, "rsp"),
    row (23, 0.0f, 200.0f, 100.0f, Step::whole, "ram"),
    row (24, 25.0f, 200.0f, 100.0f, Step::whole, "rsm"),
    row (25, 0.0f, 500.0f, 0.0f, Step::whole, "wdly"),
    row (26, 0.0f, 9999.0f, 0.0f, Step::whole, "rsd"),
    row (27, -30.0f, 30.0f, 0.0f, Step::tenth, "ppig"),
    row (28, -30.0f, 30.0f, 0.0f, Step::tenth, "ppog"),
};

float KYR6117DSP::convertParameter (unsigned index, float value) noexcept
{
    if (index >= kNumParameters)
        return value;
    return snapParameterValueForRange (parameterTable[index], value);
}

float KYR6117DSP::normaliseParameter (unsigned index, float x) noexcept
{
    // Maps a parameter value to 0..1. valueFor maps back with a straight line between minimum and
    // maximum, which is right for the five parameters that can be randomised because their maps
    // here are linear. Randomising one with a curved map, such as the tempo, would need its own
    // inverse.
    switch (index)
    {
        case kPower: case kRateMode: case kFollowHost: case kAoo: case kHq: return x;
        case kRate: return (x - 0.1f) / 19.9f;
        case kNoteLength: return x / 15.0f;
        // A curved map that puts the default in the middle: 30 gives 0, 120 gives -180 / -360 =
        // 0.5 and 300 gives 1.
        case kTempo: return (60.0f - 2.0f * x) / (-240.0f - x);
        case kDepth: case kShape: case kWetDry: case kFlutterShare: return x / 100.0f;
        case kDepthMultiplier: return x / 8.0f;
        case kAco: case kAsa: case kRandomAmount: return x / 200.0f;
        case kAmo: return x / 2.0f;
        case kInputGain: case kOutputGain: return (x + 24.0f) / 36.0f;
        case kStereoPhase: case kPhaseOffset: return x / 360.0f;
        case kAng: return (x + 96.0f) / 120.0f;
        case kRandomMode: return x / 7.0f;
        // The exponent puts a rate of 1 at the centre: (0.9 / 9.9)^0.289 is about 0.5.
        case kRandomRate: return std::pow ((x - 0.1f) / 9.9f, 0.28906482f);
        case kRandomSmoothing: return (x - 25.0f) / 175.0f;
        case kWdly: return std::pow (x / 500.0f, 0.43067655f);
        case kRandomSeed: return x / 9999.0f;
        case kPpig: case kPpog: return (x + 30.0f) / 60.0f;
        default: return 0.0f;
    }
}

KYR6117DSP::TimedRamp::TimedRamp (const KYRAudioSetup& setup, double range_, double seconds)
    : ramp (setup), range (range_), step (range_ / (seconds * setup.sampleRate))
{
    ramp.mRange = range;
    ramp.mStep = step;
    ramp.reset(); // the first targets are taken at once
}

void KYR6117DSP::TimedRamp::setTarget (double x)
{
    // setTargetOver may have left its own range and step in the ramp, so both are restored before
    // a move at the normal speed.
    ramp.mRange = range;
    ramp.mStep = step;
    ramp.setTarget (x);
}

void KYR6117DSP::TimedRamp::setTargetOver (double x, double samples)
{
    // Written as a negated comparison so that NaN also takes the jump, along with 0 and fractions
    // of a sample.
    if (! (samples >= 1.0))
    {
        ramp.jumpTo (x);
        return;
    }
    // a move of d lasts max(range / step / 4, d / step) samples: both terms equal `samples` here
    const double d = std::fabs (x - ramp.mCurrent);
    // A move of 0.5 over 1000 samples gets a step of 0.0005 and a range of 2, and 2 / 0.0005 / 4
    // is 1000 again. With no distance to cover the step would be 0, so the old values stay.
    if (d > 0.0)
    {
        ramp.mStep = d / samples;
        ramp.mRange = 4.0 * d;
    }
    ramp.setTarget (x);
}

// In oversampled use the extra latency rounds the kernel's latency up to a multiple of the factor,
// so the total is a whole number of samples at the lower rate: a kernel latency of 5 at factor 4
// would get 3 extra, 8 in total. The float block holds at least one sample, because process steps
// by its size and would not advance with 0.
KYR6117DSP::KYR6117DSP (const HostConfig& config, unsigned oversamplingFactor, unsigned maxDepthExponent)
    : KYRAbstractDSP (config, oversamplingFactor, parameterTable.data(), kNumParameters, 0, 0, &convertParameter,
                      &normaliseParameter),
      mNumChannels (std::max (1u, std::max (mNumInputs, mNumOutputs))),
      mSubBlockSize (subBlockSizeFor (mSampleRate)),
      mSetup (mNumChannels, mSubBlockSize, mSampleRate, mResetter),
      mStereo (mNumChannels > 1),
      mInterpolationType (oversamplingFactor < 2 ? 4 : 2),
      mKernelLatency (KYRInterpolatorOS::latency (mInterpolationType)),
      mExtraLatency (oversamplingFactor >= 2
                         ? oversamplingFactor * ((mKernelLatency + oversamplingFactor - 1) / oversamplingFactor)
                               - mKernelLatency
                         : 0),
      mLineCapacity (lineCapacityFor (mSampleRate, maxDepthExponent)),
      mWork (mNumChannels, mSubBlockSize),
      mDry (mNumChannels, mSubBlockSize),
      mWet (mNumChannels, mSubBlockSize),
      mWetNext (mNumChannels, mSubBlockSize),
      mFloatBlock (mNumChannels, std::max (1u, mMaxBlockSize)),
      mModulation { KYRArray<double> (mSubBlockSize), KYRArray<double> (mSubBlockSize) },
      mPhase (mSubBlockSize),
      mPhaseShifted (mSubBlockSize),
      mIncrement (mSubBlockSize),
      mShape (mSubBlockSize),
      mScratch (mSubBlockSize),
      mRateRamp (mSetup, std::log (200.0), 1.0),
      mDepthMultiplierRamp (mSetup, 256.0, 1.0),
      mStereoPhaseRamp (mStereo ? std::make_unique<TimedRamp> (mSetup, 1.0, 0.5) : nullptr),
      mPhaseOffsetRamp (mSetup, 1.0, 0.5),
      mWowDepthRamp (mSetup, 1.0, 0.5),
      mFlutterDepthRamp (mSetup, 1.0, 0.5),
      mWetDryRamp (mSetup, 1.0, 0.15),
      mShapeRamp (mSetup, 1.0, 1.0),
      // a switch always lasts its 75 ms, also right after a reset
      mSwitchRamp (mSetup.withoutResetter(), 1.0, 0.075),
      mModulators { Modulator { wowSemitones, 1.0, &mWowDepthRamp },
                    Modulator { flutterSemitones, flutterRateMultiplier, &mFlutterDepthRamp } }
{
    // The rate ramp works on the logarithm of the rate, so a glide covers equal ratios in equal
    // steps. Its targets have to be logarithms, while computeModulation reads its values as hertz
    // after the exponential.
    mRateRamp.ramp.mMinimum = std::log (slowestRateHz);
    mRateRamp.ramp.mMaximum = std::log (20.0);
    mRateRamp.ramp.addTransform (KYREasingFloat<double>::kExp);
    // the switch fades from its first use on
    mSwitchRamp.ramp.mImmediate = false;

    mLine.setup (mInterpolationType, mNumChannels, mSubBlockSize, mLineCapacity, mSampleRate,
                 static_cast<int> (oversamplingFactor));
    // Has to hold the longest read that processSubBlock makes, which is the dry path's full
    // latency.
    mDryDelay.setup (mNumChannels, mSubBlockSize, mKernelLatency + mExtraLatency);

    mOscilloscope.sampleRate = static_cast<float> (mSampleRate);
    // About 240 points per second: at 48000 Hz one point covers 200 samples. The floor of 1 keeps
    // the divisions in feed valid at very low rates.
    mOscilloscope.samplesPerPoint = std::max (1, static_cast<int32_t> (std::lround (mSampleRate / 240.0)));
    // One element more than a sub-block, because element 0 carries the last value of the previous
    // one.
    mOscilloscope.history.assign (mSubBlockSize + 1, 0.0f);
    mOscilloscope.points.reserve (maxOscilloscopePoints);

    // every parameter counts as changed until the first block has taken it
    applyRandomSettings();
    setLatency (mKernelLatency + mExtraLatency);
}

KYR6117DSP::~KYR6117DSP() = default;

const double* KYR6117DSP::getModulation (unsigned channel) const noexcept
{
    // Channels beyond the second share the second modulation.
    return mModulation[channel != 0 && mStereo ? 1 : 0].data;
}

const KYREasingFloat<double>* KYR6117DSP::getRamp (unsigned parameter) const noexcept
{
    switch (parameter)
    {
        case kRate: return &mRateRamp.ramp;
        case kDepth: return &mWowDepthRamp.ramp;
        case kFlutterShare: return &mFlutterDepthRamp.ramp;
        case kDepthMultiplier: return &mDepthMultiplierRamp.ramp;
        case kShape: return &mShapeRamp.ramp;
        case kWetDry: return &mWetDryRamp.ramp;
        case kStereoPhase: return mStereoPhaseRamp ? &mStereoPhaseRamp->ramp : nullptr;
        case kPhaseOffset: return &mPhaseOffsetRamp.ramp;
        default: return nullptr;
    }
}

void KYR6117DSP::process (const KYRAudioBuffer<float>& in, KYRAudioBuffer<float>& out, const KYRAudioBuffer<float>*,
                          unsigned numSamples)
{
    // Blocks longer than the buffer chosen at construction are handled in pieces of its size.
    const unsigned chunk = mFloatBlock.getNumSamples();
    const unsigned inChannels = in.getNumChannels();
    const unsigned outChannels = std::min (out.getNumChannels(), mNumChannels);
    for (unsigned offset = 0; offset < numSamples; offset += chunk)
    {
        const unsigned n = std::min (chunk, numSamples - offset);
        for (unsigned c = 0; c < mNumChannels; ++c)
        {
            double* to = mFloatBlock.getWritePointer (c);
            // A single input channel feeds every processing channel. With several inputs, channels
            // without a counterpart get silence, as they do when there is no input at all.
            if (inChannels == 0 || (inChannels > 1 && c >= inChannels))
            {
                std::fill (to, to + n, 0.0);
                continue;
            }
            const float* from = in.getReadPointer (inChannels == 1 ? 0 : c) + offset;
            std::copy (from, from + n, to);
        }
        // Input and output are the same buffer here. This works because process64 copies a
        // sub-block into mWork before it writes that stretch of the output.
        process64 (mFloatBlock, mFloatBlock, nullptr, n);
        for (unsigned c = 0; c < outChannels; ++c)
        {
            const double* from = mFloatBlock.getReadPointer (c);
            float* to = out.getWritePointer (c) + offset;
            for (unsigned i = 0; i < n; ++i)
                to[i] = static_cast<float> (from[i]);
        }
    }
}

void KYR6117DSP::process64 (const KYRAudioBuffer<double>& in, KYRAudioBuffer<double>& out,
                            const KYRAudioBuffer<double>*, unsigned numSamples)
{
    // These settings come first because startRandomPeriodIfPending reads the period they set. They
    // also have to run before the loop, whose first pass clears the change flags; an empty block
    // runs no pass and leaves the flags for the next one.
    applyRandomSettings();
    startRandomPeriodIfPending();

    const unsigned inChannels = in.getNumChannels();
    const unsigned outChannels = std::min (out.getNumChannels(), mNumChannels);
    const bool playing = mIsPlaying.value;
    for (unsigned offset = 0; offset < numSamples;)
    {
        const unsigned n = std::min (mSubBlockSize, numSamples - offset);
        // Moves the host position on to the start of this sub-block in quarter notes: at 120 BPM
        // and 48000 Hz, offset 256 adds about 0.0107. With the host stopped the position stands
        // still.
        const double ppq = playing ? mPpqPosition + double (offset) / mSampleRate * mBpm / 60.0 : mPpqPosition;

        for (unsigned c = 0; c < mNumChannels; ++c)
        {
            double* to = mWork.getWritePointer (c);
            if (inChannels == 0 || (inChannels > 1 && c >= inChannels))
                std::fill (to, to + n, 0.0);
            else
                std::memcpy (to, in.getReadPointer (inChannels == 1 ? 0 : c) + offset, n * sizeof (double));
        }

        processSubBlock (n, ppq);

        for (unsigned c = 0; c < outChannels; ++c)
            std::memcpy (out.getWritePointer (c) + offset, mWork.getReadPointer (c), n * sizeof (double));

        // The draws of a finished period were made inside processSubBlock above, so the flags may
        // only be cleared now. Clearing them earlier would allow a second draw for the same
        // period.
        if (double (mRandomPeriod) <= mRandomCounter)
        {
            mDoneThisPeriod.fill (false);
            // Keeps the overshoot so that periods do not drift: with a period of 48000 and
            // sub-blocks of 256, the draw comes at 48128 and the count goes on from 128.
            mRandomCounter = std::floor (std::fmod (mRandomCounter, double (mRandomPeriod)));
            mSmoothingEnabled = true;
        }
        mRandomCounter += n;

        // the changes have been taken by this sub-block
        KYRAbstractDSP::clearChanges();
        offset += n;
    }
}

void KYR6117DSP::reset()
{
    mLine.clear();
    // the dry path too, so that no sample from before the reset comes out after it
    mDryDelay.clear();
    KYRAbstractDSP::reset();
}

void KYR6117DSP::reseed()
{
    // The random restart waits for the next block, because it needs that block's settings and song
    // position. The phases go back to 0 at once.
    mReseedPending = true;
    for (auto& source : mPhases)
        source.fill (0.0);
}

void KYR6117DSP::applyRandomSettings()
{
    const auto& p = mParameters;
    if (p[kRandomMode].changed != 0)
    {
        const int mode = static_cast<int> (p[kRandomMode].value);
        mRandomOn = mode != 0;
        // The flags are rebuilt from nothing, so a parameter the new mode does not name returns to
        // its own value in applyUpdates. Mode 6 randomises rate and depth together, each with its
        // own draw.
        mRandomised.fill (false);
        mRandomised[kRate] = mode == 1 || mode == 6;
        mRandomised[kDepth] = mode == 2 || mode == 6;
        mRandomised[kShape] = mode == 3;
        mRandomised[kStereoPhase] = mode == 4;
        mRandomised[kPhaseOffset] = mode == 5;
    }
    if (p[kRandomRate].changed != 0)
    {
        // The floor at the table's minimum of 0.1 keeps the division below finite and limits a
        // period to ten seconds.
        mRandomRate = std::max (double (p[kRandomRate].value), double (parameterTable[kRandomRate].minimum));
        mRandomPeriod = static_cast<float> (mSampleRate / mRandomRate);
    }
    if (p[kRandomAmount].changed != 0)
        mRandomAmount = p[kRandomAmount].value / 100.0;
    if (p[kRandomSmoothing].changed != 0)
        mRandomSmoothing = p[kRandomSmoothing].value / 100.0;
}

void KYR6117DSP::startRandomPeriodIfPending()
{
    if (! mReseedPending)
        return;
    mReseedPending = false;
    // The first draw after a restart is taken as a jump. process64 turns the smoothing on once the
    // first period check has passed.
    mSmoothingEnabled = false;
    mRandomCounter = std::ceil (double (mRandomPeriod)); // the first sub-block draws at once
    mDoneThisPeriod.fill (false);

    const auto seed = static_cast<uint32_t> (mParameters[kRandomSeed].value);
    // Seed 0 leaves the generator where it is, so each start gives another sequence. Otherwise the
    // position is rounded to whole seconds: at 10.3 s and 48000 Hz, seed 7 gives 480000 + 7 =
    // 480007.
    if (seed != 0)
    {
        // a given seed at a given song position repeats its sequence
        double position = std::fmod (std::round (mTimeInSeconds) * mSampleRate, seedModulus);
        // Negative song positions wrap to the top of the range, and a NaN becomes 0. Either would
        // be invalid in the unsigned conversion below.
        if (! (position >= 0.0))
            position = position < 0.0 ? position + seedModulus : 0.0;
        mRandom.seed (static_cast<uint32_t> (position) + seed);
    }
}

bool KYR6117DSP::isRandomised (unsigned parameter) const noexcept
{
    return mRandomOn && mRandomised[parameter];
}

bool KYR6117DSP::randomDue (unsigned parameter) const noexcept
{
    // True until valueFor has drawn for this period. A check therefore has to come before the call
    // to valueFor, not after it.
    return isRandomised (parameter) && ! mDoneThisPeriod[parameter] && mRandomCounter >= double (mRandomPeriod);
}

bool KYR6117DSP::updatesDue() const noexcept
{
    // A parameter that applyUpdates starts to read has to be listed here too; otherwise its change
    // flag is cleared before anything takes it. Random rate, amount and smoothing are absent
    // because applyRandomSettings takes them.
    static constexpr unsigned updateParameters[] = { kStereoPhase, kRate,          kDepth,        kWetDry,
                                                     kWdly,        kDepthMultiplier, kFlutterShare, kShape,
                                                     kRateMode,    kTempo,         kNoteLength,   kFollowHost,
                                                     kPhaseOffset, kRandomMode };
    for (const unsigned index : updateParameters)
        if (mParameters[index].changed != 0)
            return true;
    return mRandomCounter >= double (mRandomPeriod);
}

double KYR6117DSP::valueFor (unsigned parameter, double& over)
{
    const auto& entry = mParameters[parameter];
    // Without a due draw the parameter's own value is returned, and -1 in over tells setTimed to
    // use the ramp's normal speed.
    if (! randomDue (parameter))
    {
        over = -1.0;
        return entry.value;
    }
    mDoneThisPeriod[parameter] = true;
    // The glide lasts a share of the period: at 100 % it ends as the next draw is due, at 200 %
    // the next draw sets off from halfway. 0 makes the ramp jump.
    over = mSmoothingEnabled ? double (mRandomPeriod) * mRandomSmoothing : 0.0;

    const auto& range = parameterTable[parameter];
    // The draw is centred on the parameter's own setting. With an amount of 100 % the offset runs
    // from -0.5 to 0.5: depth 15 and an offset of 0.25 give 0.4 and so a depth of 40. The clamp
    // keeps results inside the parameter's range.
    const double offset = (double (mRandom.draw()) * twoToMinus32 - 0.5) * mRandomAmount;
    const double x = std::clamp (double (normaliseParameter (parameter, entry.value)) + offset, 0.0, 1.0);
    return double (range.minimum) + x * (double (range.maximum) - double (range.minimum));
}

void KYR6117DSP::setTimed (TimedRamp& ramp, double target, double over)
{
    if (over < 0.0)
        ramp.setTarget (target);
    else
        ramp.setTargetOver (target, over);
}

void KYR6117DSP::applyUpdates()
{
    const auto& p = mParameters;
    const auto changed = [&p] (unsigned index) { return p[index].changed != 0; };
    // A mode change makes every parameter that is not randomised take its own value again, which
    // ends the influence of an earlier draw.
    const bool modeChanged = changed (kRandomMode);
    // a randomised parameter takes a new draw once per period; otherwise its own value when it changed
    const auto wanted = [&] (unsigned index)
    { return isRandomised (index) ? randomDue (index) : (changed (index) || modeChanged); };
    double over = -1.0;

    if (changed (kRateMode))
    {
        mPendingSource.rateMode = static_cast<int> (p[kRateMode].value);
        mSourceDirty = true;
    }

    if (wanted (kRate))
    {
        const double hz = valueFor (kRate, over);
        setTimed (mRateRamp, std::log (std::max (hz, slowestRateHz)), over);
    }

    if (changed (kNoteLength) || changed (kTempo))
    {
        const auto index = static_cast<size_t> (std::clamp (p[kNoteLength].value, 0.0f, 15.0f));
        mPendingSource.noteLength = noteLengths[index];
        mPendingSource.tempo = p[kTempo].value;
        // A quarter note at 120 BPM gives 120 / (0.25 * 240) = 2 Hz. The limits matter at the
        // ends: a 1/32 note at 300 BPM would be 40 Hz and becomes 20.
        mPendingSource.syncRate = std::clamp (mPendingSource.tempo / (mPendingSource.noteLength * 240.0), 0.1, 20.0);
        // The new rate is stored in any case, but needs a fade only if tempo sync is in use or
        // about to be.
        if (mCurrentSource.rateMode == 1 || mPendingSource.rateMode == 1)
            mSourceDirty = true;
    }

    if (changed (kFollowHost))
    {
        if (p[kFollowHost].value == 0.0f)
        {
            // Switching off takes effect without a fade: the stored phase already follows on from
            // the last host-driven sub-block, so the waveform runs on without a jump. Switching on
            // may move the phase and goes through the fade below.
            mCurrentSource.followHost = mNextSource.followHost = mPendingSource.followHost = false;
        }
        else
        {
            mPendingSource.followHost = true;
            if (mCurrentSource.rateMode == 1 || mPendingSource.rateMode == 1)
                mSourceDirty = true;
        }
    }

    if (changed (kDepthMultiplier))
        mDepthMultiplierRamp.setTarget (std::exp2 (double (p[kDepthMultiplier].value)));

    if (wanted (kDepth) || changed (kFlutterShare))
    {
        // a flutter-share change alone keeps the depth that was last drawn
        if (wanted (kDepth))
            mDepth = valueFor (kDepth, over);
        else
            over = -1.0;
        // Depth 50 with a flutter share of 50 gives 0.5 to both modulators; a share of 100 gives
        // the flutter 1.0. mDepth holds the last value used, so a change of share does not cost a
        // new random draw.
        const double depth = mDepth / 100.0;
        setTimed (mWowDepthRamp, depth, over);
        setTimed (mFlutterDepthRamp, depth * 2.0 * p[kFlutterShare].value / 100.0, over);
    }

    if (wanted (kShape))
        setTimed (mShapeRamp, valueFor (kShape, over) / 100.0, over);

    // The degrees are turned into a fraction of a cycle and subtracted from 1: 90 becomes 0.75,
    // which addPhaseOffset wraps to a quarter cycle back. A mono engine has no such ramp.
    if (mStereoPhaseRamp && wanted (kStereoPhase))
        setTimed (*mStereoPhaseRamp, 1.0 - valueFor (kStereoPhase, over) / 360.0, over);

    if (wanted (kPhaseOffset))
        setTimed (mPhaseOffsetRamp, 1.0 - valueFor (kPhaseOffset, over) / 360.0, over);

    if (changed (kWetDry))
        mWetDryRamp.setTarget (p[kWetDry].value / 100.0);

    if (mFirstUpdate)
    {
        // nothing to fade from before the first block
        mCurrentSource = mNextSource = mPendingSource;
        mSourceDirty = false;
        mFirstUpdate = false;
    }
    else if (mSourceDirty && ! mSwitching)
    {
        mNextSource = mPendingSource;
        // The new source starts from the current phases, so a change of rate alone begins the fade
        // with both waveforms in step.
        mPhases[1] = mPhases[0];
        mSwitchRamp.ramp.jumpTo (0.0);
        mSwitchRamp.setTarget (1.0);
        mSwitching = true;
        mSourceDirty = false;
    }
}

void KYR6117DSP::advanceRamps (unsigned n)
{
    // The ramps are advanced once per sub-block, outside computeModulation, because that function
    // runs twice on the same values during a fade. mSwitchRamp is left out and advances only while
    // a fade runs.
    mDepthMultiplierRamp.ramp.advance (n);
    mRateRamp.ramp.advance (n);
    if (mStereoPhaseRamp)
        mStereoPhaseRamp->ramp.advance (n);
    mPhaseOffsetRamp.ramp.advance (n);
    mWowDepthRamp.ramp.advance (n);
    mFlutterDepthRamp.ramp.advance (n);
    mWetDryRamp.ramp.advance (n);
    mShapeRamp.ramp.advance (n);
}

bool KYR6117DSP::modulatorsSilent (unsigned n) const noexcept
{
    return std::all_of (mModulators.begin(), mModulators.end(),
                        [n] (const Modulator& m) { return allZero (m.depth->ramp.mValues.data, n); });
}

double KYR6117DSP::nextPhase (const RateSource& source, double start, double k, unsigned n) const noexcept
{
    // the phase sample n would have, formed with the operations that compute the whole sub-block
    const double* rate = mRateRamp.ramp.mValues.data;
    // Keeps the order of operations of computeModulation, including the final addition of one
    // step. A shortened formula could round differently, and the waveform would then depend on
    // whether the depth had rested at 0.
    if (source.rateMode == 0 && mRateRamp.ramp.isRamping())
    {
        double phase = start;
        for (unsigned i = 0; i < n; ++i)
            phase = phase + k * rate[i] / mSampleRate;
        return fraction (phase);
    }
    const double step = k * (source.rateMode == 0 ? rate[0] : source.syncRate) / mSampleRate;
    return fraction ((start + double (n - 1) * step) + step);
}

void KYR6117DSP::computeModulation (const RateSource& source, double* phases, unsigned n, double ppqPosition)
{
    // Both calls within a fade write to these same buffers, so the wet signal has to be read
    // before the next call.
    double* total[2] = { mModulation[0].data, mModulation[1].data };
    std::fill (total[0], total[0] + n, 0.0);
    if (mStereo)
        std::fill (total[1], total[1] + n, 0.0);

    const bool freeRate = source.rateMode == 0;
    if (modulatorsSilent (n))
    {
        // no modulation: only the phases move on, exactly as the full computation moves them, so the
        // engine continues the same waveform when a depth comes back
        for (size_t m = 0; m < mModulators.size(); ++m)
        {
            const double k = mModulators[m].rateMultiplier;
            double start = phases[m];
            // The note length is in whole notes and the position in quarters, hence the 4:
            // position 5.5 with a half note gives 5.5 / 2 = 2.75 and phase 0.75. The host position
            // replaces the stored phase for each sub-block, so the waveform stays locked to the
            // song.
            if (! freeRate && source.followHost && mIsPlaying.value)
                start = fraction (ppqPosition * k / (source.noteLength * 4.0));
            phases[m] = nextPhase (source, start, k, n);
        }
        return;
    }

    const double* rate = mRateRamp.ramp.mValues.data;
    const bool rateMoves = freeRate && mRateRamp.ramp.isRamping();
    const double* shapeControl = mShapeRamp.ramp.mValues.data;
    const bool shapeMoves = mShapeRamp.ramp.isRamping();
    const double* multiplier = mDepthMultiplierRamp.ramp.mValues.data;
    double* phase = mPhase.data;
    double* increment = mIncrement.data;
    double* shape = mShape.data;

    for (size_t m = 0; m < mModulators.size(); ++m)
    {
        const Modulator& modulator = mModulators[m];
        const double k = modulator.rateMultiplier;

        // phase of sample 0: the stored one, or the host position's when following it
        double start = phases[m];
        if (! freeRate && source.followHost && mIsPlaying.value)
            start = fraction (ppqPosition * k / (source.noteLength * 4.0));

        if (rateMoves)
        {
            for (unsigned i = 0; i < n; ++i)
                increment[i] = k * rate[i] / mSampleRate;
            phase[0] = start;
            for (unsigned i = 1; i < n; ++i)
                phase[i] = phase[i - 1] + increment[i - 1];
            // The phase after the last sample is stored before wrapping and offsets touch the
            // array. Storing it later would add the phase offset again in each sub-block.
            phases[m] = fraction (phase[n - 1] + increment[n - 1]);
        }
        else
        {
            const double step = k * (freeRate ? rate[0] : source.syncRate) / mSampleRate;
            vKYR_vRamp (start, step, phase, n);
            phases[m] = fraction (phase[n - 1] + step);
        }
        for (unsigned i = 0; i < n; ++i)
            phase[i] = fraction (phase[i]);
        addPhaseOffset (mPhaseOffsetRamp.ramp, phase, phase, n);

        // extra delay in samples: a constant pitch swing at every rate
        const double scale = pitchSwing (modulator.semitones) * mSampleRate * 0.5 / k;
        const double* depth = modulator.depth->ramp.mValues.data;
        // a modulator at depth 0 adds exact zeros (its waveform is finite): only its phase moves on
        if (allZero (depth, n))
            continue;
        for (unsigned channel = 0; channel < (mStereo ? 2u : 1u); ++channel)
        {
            const double* x = phase;
            // The second channel exists only in a stereo engine, which is also when
            // mStereoPhaseRamp is created, so the pointer is valid here. The shifted phases go to
            // their own buffer and leave the first channel's untouched.
            if (channel == 1)
            {
                addPhaseOffset (mStereoPhaseRamp->ramp, phase, mPhaseShifted.data, n);
                x = mPhaseShifted.data;
            }
            shapeBlock (x, shapeControl, shapeMoves, shape, mScratch.data, n);
            double* out = total[channel];
            for (unsigned i = 0; i < n; ++i)
            {
                // The floor keeps the division finite. While the rate glides, each sample is
                // divided by its own rate.
                const double hz = freeRate ? std::max (rate[i], 0.001) : source.syncRate;
                out[i] += shape[i] * depth[i] * scale * multiplier[i] / hz;
            }
        }
    }

    // no setting may read outside the line: NaN and negatives read at 0, the rest saturates
    const double capacity = double (mLineCapacity);
    for (unsigned channel = 0; channel < (mStereo ? 2u : 1u); ++channel)
        for (unsigned i = 0; i < n; ++i)
        {
            // The comparison is false for NaN, so NaN takes the 0 branch as negative values do.
            const double v = total[channel][i];
            total[channel][i] = v > 0.0 ? std::min (v, capacity) : 0.0;
        }
}

void KYR6117DSP::readWet (KYRAudioBuffer<double>& wet, unsigned n)
{
    // Works from whatever computeModulation wrote last, so the two calls belong together as a
    // pair.
    for (unsigned c = 0; c < mNumChannels; ++c)
    {
        const double* modulation = getModulation (c);
        // at no modulation every read lands on a stored sample, where each kernel gives that sample
        if (allZero (modulation, n))
            mLine.readSpan (c, 0, wet.getWritePointer (c), n);
        else
            mLine.readModulated (c, modulation, wet.getWritePointer (c), n);
    }
}

void KYR6117DSP::processSubBlock (unsigned n, double ppqPosition)
{
    // New targets are set before the ramps advance, so a change already acts in this sub-block.
    if (updatesDue())
        applyUpdates();
    advanceRamps (n);

    // dry path and the line's input, both N samples late in oversampled graphs, so that the wet and
    // the dry signal line up at zero modulation
    mDryDelay.write (mWork, n);
    // In oversampled use mWork is replaced by its delayed copy before it enters the line. The wet
    // path then has the extra latency from here plus the kernel's own, which equals the dry read
    // below.
    if (mExtraLatency > 0)
        mDryDelay.read (mExtraLatency, mWork, n);
    mLine.write (mWork, n);
    mDryDelay.read (mKernelLatency + mExtraLatency, mDry, n);

    computeModulation (mCurrentSource, mPhases[0].data(), n, ppqPosition);
    // Taken before a fade computes the next source into the same buffers, so the display follows
    // the current source.
    mOscilloscope.feed (mModulation[0].data, n);
    readWet (mWet, n);

    if (mSwitching)
    {
        // Both sources read the same line content, written once above; only their modulation
        // differs.
        computeModulation (mNextSource, mPhases[1].data(), n, ppqPosition);
        readWet (mWetNext, n);
        mSwitchRamp.ramp.advance (n);
        for (unsigned c = 0; c < mNumChannels; ++c)
            mSwitchRamp.ramp.crossfade (mWetNext.getReadPointer (c), mWet.getReadPointer (c), mWet.getWritePointer (c), n);
        // The next source's phases are taken over with it, so the waveform goes on from where the
        // fade left it.
        if (mSwitchRamp.ramp.mCurrent >= 1.0)
        {
            mCurrentSource = mNextSource;
            mPhases[0] = mPhases[1];
            mSwitching = false;
        }
    }

    for (unsigned c = 0; c < mNumChannels; ++c)
        mWetDryRamp.ramp.crossfadeEqualPower (mScratch.data, mWet.getReadPointer (c), mDry.getReadPointer (c),
                                              mWork.getWritePointer (c), n);
}

void KYR6117DSP::OscilloscopeCapture::feed (const double* modulation, unsigned n) noexcept
{
    float* h = history.data();
    const auto positiveZero = [] (float x) { return x == 0.0f && ! std::signbit (x); };
    // Element 0 of the history has to be +0 as well, because a return from a nonzero delay still
    // has one difference to record.
    if (allZero (modulation, n) && (! primed || positiveZero (h[0])) && positiveZero (runningMean))
    {
        // Flat modulation from rest: every difference is +0 and the running mean stays +0, so each
        // completed chunk adds the point the general loop adds for a zero mean (-0).
        primed = true;
        h[0] = static_cast<float> (modulation[n - 1]);
        const auto total = samplesInMean + int32_t (n);
        // With 200 samples per point, 56 samples pending and a sub-block of 256, total is 312: one
        // point is added and 112 samples remain.
        for (int32_t chunk = 0; chunk < total / samplesPerPoint; ++chunk)
        {
            if (points.size() >= maxOscilloscopePoints)
                points.erase (points.begin());
            points.push_back (-runningMean * sampleRate * 0.5f / 2400.0f);
        }
        samplesInMean = total % samplesPerPoint;
        return;
    }
    if (! primed)
    {
        // the first difference starts from the first value, not from an empty history
        h[0] = static_cast<float> (modulation[0]);
        primed = true;
    }
    for (unsigned i = 0; i < n; ++i)
        h[i + 1] = static_cast<float> (modulation[i]);
    // first differences: proportional to the pitch deviation
    for (unsigned i = 0; i < n; ++i)
        h[i] = h[i + 1] - h[i];

    for (unsigned i = 0; i < n; ++i)
    {
        ++samplesInMean;
        // A running mean updated in place, so no sum has to be kept for the chunk.
        runningMean += (h[i] - runningMean) / static_cast<float> (samplesInMean);
        if (samplesInMean >= samplesPerPoint)
        {
            // The oldest point makes room for the new one, which keeps the vector within the
            // capacity reserved at construction.
            if (points.size() >= maxOscilloscopePoints)
                points.erase (points.begin());
            // The sign is turned because a growing delay lowers the pitch.
            points.push_back (-runningMean * sampleRate * 0.5f / 2400.0f);
            runningMean = 0.0f;
            samplesInMean = 0;
        }
    }
    // The difference loop stops short of element n, so it still holds the last value and becomes
    // the starting point for the next sub-block.
    h[0] = h[n];
}
