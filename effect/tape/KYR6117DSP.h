#pragma once
// KYR6117DSP: the tape wow and flutter engine. Two periodic modulators, a slow one at the wow rate and
// a fast one at 18 times that rate, move the read position of a fractional delay line so that the
// pitch wavers; optional randomisation lets one control drift. A graph of its own with 29 parameters,
// run by the tape stage in place at the effect graph's processing rate.

#include "dsp/KYRAbstractDSP.h"
#include "dsp/KYRDelay.h"
#include "dsp/KYREasingFloat.h"
#include "effect/tape/KYRInterpolatedDelay.h"
#include "vector/KYRArray.h"
#include "vector/KYRRandom.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class KYR6117DSP : public KYRAbstractDSP
{
public:
    enum Parameter : unsigned
    {
        kPower = 0,
        kRateMode,         // "rm": 0 free rate, 1 tempo-synchronised
        kRate,             // "wfs": free wow rate in Hz
        kNoteLength,       // "n": note length index of the synchronised rate
        kTempo,            // "tmp": tempo of the synchronised rate
        kFollowHost,       // "ts": follow the host position while synchronised and playing
        kDepth,            // "a": depth in percent
        kDepthMultiplier,  // "am": depth x 2^am
        kShape,            // "s": parabolic (0), raised cosine (50), triangle (100)
        kWetDry,           // "wd"
        kAoo,
        kAco,
        kAsa,
        kAmo,
        kInputGain,
        kOutputGain,
        kStereoPhase,      // "sp": degrees, second channel
        kPhaseOffset,      // "po": degrees, both channels
        kFlutterShare,     // "fa": flutter depth = depth x 2 x fa / 100
        kAng,
        kHq,
        kRandomMode,       // "rmo": which control randomisation moves
        kRandomRate,       // "rsp": new values per second
        kRandomAmount,     // "ram": percent
        kRandomSmoothing,  // "rsm": percent of the period
        kWdly,
        kRandomSeed,       // "rsd": 0 none
        kPpig,
        kPpog,
        kNumParameters
    };

    static const std::array<QMXParameterRange, kNumParameters> parameterTable;

    // The value-conversion hook: clamped to the record's range and snapped to its fine step.
    static float convertParameter (unsigned index, float value) noexcept;
    // The normalise hook; 0 for an index outside the table.
    static float normaliseParameter (unsigned index, float value) noexcept;

    // Wow (slow) and flutter (fast) modulators: pitch swing in semitones and rate multiplier.
    static constexpr double wowSemitones = 0.484538;
    static constexpr double flutterSemitones = 0.0832993;
    static constexpr double flutterRateMultiplier = 18.0;
    static constexpr double slowestRateHz = 0.1;

    // The graph's own host configuration and oversampling factor (0 plain, 1 or 2 HQ). The delay line
    // is sized for depth multipliers up to 2^maxDepthExponent; larger "am" settings saturate.
    KYR6117DSP (const HostConfig& config, unsigned oversamplingFactor, unsigned maxDepthExponent = 0);
    ~KYR6117DSP() override;

    void process (const KYRAudioBuffer<float>& in, KYRAudioBuffer<float>& out, const KYRAudioBuffer<float>* sideChain,
                  unsigned numSamples) override;
    // Any length; in and out may be the same buffer; the side chain is ignored. A one-channel input
    // feeds every channel.
    void process64 (const KYRAudioBuffer<double>& in, KYRAudioBuffer<double>& out,
                    const KYRAudioBuffer<double>* sideChain, unsigned numSamples) override;
    // Clears the delay lines, then the base reset (ramps, reseed).
    void reset() override;
    // Modulator phases back to 0; the randomisation restarts at the next block.
    void reseed() override;

    // The stored (converted) value of one of the engine's parameters.
    float getParameterValue (unsigned index) const noexcept { return mParameters[index].value; }

    // The oscilloscope points captured since the graph last emptied the list (at most 60, newest last).
    const std::vector<float>& getOscilloscopePoints() const noexcept { return mOscilloscope.points; }
    void clearOscilloscopePoints() noexcept { mOscilloscope.points.clear(); }

    unsigned getSubBlockSize() const noexcept { return mSubBlockSize; }
    int getInterpolationType() const noexcept { return mInterpolationType; }
    unsigned getKernelLatency() const noexcept { return mKernelLatency; }
    unsigned getExtraLatency() const noexcept { return mExtraLatency; }
    // The largest modulation, in samples beyond the kernel latency, that the line holds.
    unsigned getLineCapacity() const noexcept { return mLineCapacity; }
    unsigned getNumChannels() const noexcept { return mNumChannels; }

    // The applied (clamped) modulation of the last sub-block, in samples, of channel 0 or of the
    // stereo-shifted channels.
    const double* getModulation (unsigned channel) const noexcept;
    // The ramp that carries a parameter into the signal ("wfs" on ln Hz, "a", "am", "s", "wd", "sp",
    // "po", "fa" for the flutter depth); null for others and for "sp" in a mono engine.
    const KYREasingFloat<double>* getRamp (unsigned parameter) const noexcept;

private:
    // A ramp with its own full-range time; randomisation may stretch a move over a given time.
    struct TimedRamp
    {
        TimedRamp (const KYRAudioSetup& setup, double range, double seconds);
        void setTarget (double x);
        void setTargetOver (double x, double samples);
        KYREasingFloat<double> ramp;
        double range;
        double step;
    };

    struct RateSource
    {
        int rateMode = 0;
        double tempo = 120.0;
        bool followHost = true;
        double noteLength = 0.25;
        double syncRate = 2.0;
    };

    struct Modulator
    {
        double semitones;
        double rateMultiplier;
        TimedRamp* depth;
    };

    struct OscilloscopeCapture
    {
        float sampleRate = 0.0f;
        int32_t samplesPerPoint = 1;
        std::vector<float> history;
        float runningMean = 0.0f;
        int32_t samplesInMean = 0;
        std::vector<float> points;
        bool primed = false;

        void feed (const double* modulation, unsigned n) noexcept;
    };

    static constexpr unsigned maxOscilloscopePoints = 60;

    void applyRandomSettings();
    void startRandomPeriodIfPending();
    void processSubBlock (unsigned n, double ppqPosition);
    bool updatesDue() const noexcept;
    void applyUpdates();
    bool isRandomised (unsigned parameter) const noexcept;
    bool randomDue (unsigned parameter) const noexcept;
    // The parameter's value, or a fresh draw when it is randomised and due (then `over` gets the
    // smoothing time in samples, 0 for a jump; otherwise it is negative: default timing).
    double valueFor (unsigned parameter, double& over);
    static void setTimed (TimedRamp& ramp, double target, double over);
    void advanceRamps (unsigned n);
    // Per-channel modulation (samples of extra delay) of one rate source, clamped to the line.
    void computeModulation (const RateSource& source, double* phases, unsigned n, double ppqPosition);
    // Both modulators at depth 0 over the sub-block's n samples: they add nothing.
    bool modulatorsSilent (unsigned n) const noexcept;
    // A modulator's phase after n samples from start (rate multiplier k), as the full computation
    // leaves it.
    double nextPhase (const RateSource& source, double start, double k, unsigned n) const noexcept;
    void readWet (KYRAudioBuffer<double>& wet, unsigned n);

    unsigned mNumChannels;
    unsigned mSubBlockSize;
    KYRAudioSetupM mSetup;
    bool mStereo;
    int mInterpolationType;
    unsigned mKernelLatency;
    unsigned mExtraLatency;
    unsigned mLineCapacity;

    KYRAudioBuffer<double> mWork;
    KYRAudioBuffer<double> mDry;
    KYRAudioBuffer<double> mWet;
    KYRAudioBuffer<double> mWetNext;
    KYRAudioBuffer<double> mFloatBlock;
    // 0: channel 0, 1: the stereo-shifted channels
    std::array<KYRArray<double>, 2> mModulation;
    KYRArray<double> mPhase;
    KYRArray<double> mPhaseShifted;
    KYRArray<double> mIncrement;
    KYRArray<double> mShape;
    KYRArray<double> mScratch;

    TimedRamp mRateRamp;
    TimedRamp mDepthMultiplierRamp;
    std::unique_ptr<TimedRamp> mStereoPhaseRamp;
    TimedRamp mPhaseOffsetRamp;
    TimedRamp mWowDepthRamp;
    TimedRamp mFlutterDepthRamp;
    TimedRamp mWetDryRamp;
    TimedRamp mShapeRamp;
    TimedRamp mSwitchRamp;
    std::array<Modulator, 2> mModulators;

    RateSource mCurrentSource;
    RateSource mNextSource;
    RateSource mPendingSource;
    bool mSourceDirty = false;
    bool mSwitching = false;
    bool mFirstUpdate = true;
    // "a" as last applied, drawn or set, for the flutter depth
    double mDepth = 15.0;
    // Phase of sample 0 of the next sub-block, per modulator; [0] current source, [1] next.
    std::array<std::array<double, 2>, 2> mPhases {};

    KYRInterpolatedDelay mLine;
    KYRDelay<double> mDryDelay;

    KYRRandom mRandom;
    bool mRandomOn = false;
    std::array<bool, kNumParameters> mRandomised {};
    std::array<bool, kNumParameters> mDoneThisPeriod {};
    double mRandomAmount = 1.0;
    double mRandomSmoothing = 1.0;
    double mRandomRate = 1.0;
    float mRandomPeriod = 0.0f;
    double mRandomCounter = 0.0;
    bool mSmoothingEnabled = false;
    bool mReseedPending = true;

    OscilloscopeCapture mOscilloscope;
};
