/*
 * Runs a saturation graph: input level, tube and tape stages in either order, an opto compressor
 * and a filter placed around them, then output level. Each block first maps changed parameters
 * onto the stages, then processes in double precision and feeds the meters. Drive is offset by a
 * compensation ramp computed from the modes, amounts, mix and compressor position. A change of
 * order or position waits for a fade to silence, where the stages are reset. The 32-bit and 64-bit
 * entries share one processing path and differ in which buffers they convert.
 */
#include "effect/KYR6102DSP.h"

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterRanges.h"
#include "effect/tape/KYR6102TapeModeSpec.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Ramp = KYREasingFloat<double>;
using Tube = KYR6102AnalogTube;
namespace Tape = KYR6102AnalogTape;

constexpr double kDbToLn = 0.11512925464970228; // ln(10) / 20
constexpr double kLnToDb = 8.685889638065037;   // 20 / ln(10)

// Drive, output and calibration: 12 dB in 100 ms; the compensation starts at 24 dB in 250 ms.
constexpr double kLevelRangeDb = 12.0;
constexpr double kLevelDbPerSecond = 120.0;
constexpr double kCompensationRangeDb = 24.0;
constexpr double kCompensationDbPerSecond = 96.0;
// Compensation moves that no drive change paces: up slowly, down fast, so a louder setting never
// blares while it settles.
constexpr double kCompensationUpMs = 250.0;
constexpr double kCompensationDownMs = 50.0;
constexpr double kOptoFollowMs = 150.0;
constexpr double kOptoReferenceDb = 24.0;
constexpr double kCalibrationOffsetDb = 12.0;

constexpr uint32_t kWrapperAax = 5;

// Wow engine parameters that the graph sets.
constexpr unsigned kWowWetDry = KYR6117DSP::kWetDry;
constexpr unsigned kWowStereoPhase = KYR6117DSP::kStereoPhase;
constexpr unsigned kWowRandomMode = KYR6117DSP::kRandomMode;
constexpr unsigned kWowRandomRate = KYR6117DSP::kRandomRate;
constexpr unsigned kWowRandomAmount = KYR6117DSP::kRandomAmount;
constexpr unsigned kWowRandomSmoothing = KYR6117DSP::kRandomSmoothing;
constexpr float kWowRandomiseAll = 5.0f;

// Drive compensation factors of the tube modes: D at amounts up to 100 %, C at 200 %.
struct TubeFactors
{
    float d;
    float c;
};
// Rows are indexed by the internal mode, not the parameter value. internalTubeMode() swaps 6 and
// 7, so parameter value 6 reads row 7, EL34 Lo.
constexpr TubeFactors kTubeFactors[] = {
    { 0.9875817894935608f, 0.9674495458602905f }, // 5751 Lo
    { 0.9900097846984863f, 0.9454395771026611f }, // 5751 Med
    { 0.99198979139328f, 0.9570470452308655f },   // 5751 Hi
    { 0.8670439124107361f, 0.7472482919692993f }, // 6L6 Lo
    { 0.8750198483467102f, 0.7983489632606506f }, // 6L6 Med
    { 0.8676455020904541f, 0.7192255854606628f }, // 6L6 Hi
    { 0.8440119624137878f, 0.8343217968940735f }, // EL34 Hi
    { 0.8949896693229675f, 0.8907718062400818f }, // EL34 Lo
    { 0.9479315280914307f, 0.8500514626502991f }, // 12AX7
};

// A copy of the graph's host set-up for the wow engine, which runs in place on the graph's outputs.
KYRAbstractDSP::HostConfig wowConfig (KYRAbstractDSP::HostConfig config)
{
    config.numInputChannels = config.numOutputChannels;
    config.inputLayout = config.outputLayout;
    config.inputChannelTypes.clear();
    return config;
}

// The ramp counts in decibels and its transform gives the gain, so jumping to 0 means unity. The
// step is per sample: 120 dB per second at 48 kHz is 0.0025 dB.
void setLevelRamp (Ramp& ramp, double rangeDb, double dbPerSecond, double sampleRate)
{
    ramp.mRange = rangeDb;
    ramp.mStep = dbPerSecond / sampleRate;
    ramp.addTransform (Ramp::kDecibelsToGain);
    ramp.jumpTo (0.0);
}

// 20 log10 ((1 - e) 10^(x/20) + e): the level of a dry/wet blend whose wet part is x dB louder.
double blendDb (double e, double xDb)
{
    // The weight 1 - e sits on the part raised by x dB, so e = 1 returns 0 dB and e = 0 returns x.
    // With e = 0.5 and x = 6 the sum is 0.5 * 1.995 + 0.5 = 1.498, or 3.5 dB.
    return std::log ((1.0 - e) * std::exp (xDb * kDbToLn) + e) * kLnToDb;
}

// The routing key in the parameters' terms.
KYR6102DSP::RoutingKey routingOf (float order, float comp, float filter)
{
    return { order != 0.0f ? KYR6102DSP::TubeTapeOrder::tapeFirst : KYR6102DSP::TubeTapeOrder::tubeFirst,
             static_cast<KYR6102DSP::CompPosition> (static_cast<int32_t> (comp)),
             static_cast<KYR6102DSP::FilterPosition> (static_cast<int32_t> (filter)) };
}

// A mode list value (truncated) as an internal mode: a and b trade places, anything beyond last is 0.
int remapMode (float value, int last, int a, int b) noexcept
{
    const int mode = static_cast<int> (value);
    if (mode < 0 || mode > last)
        return 0;
    return mode == a ? b : mode == b ? a : mode;
}

// The tape-mode row of the internal mode that the tape map holds.
const Tape::TapeModeSpec& tapeRowOf (const Tape::TapeParameterMap& map)
{
    const int mode = static_cast<int> (map.at (Tape::kTapeMode).value);
    return Tape::tapeModeSpec (static_cast<std::size_t> (std::clamp (mode, 0, int (Tape::kNumTapeModes) - 1)));
}

float minimumOver (const KYRAudioBuffer<float>& buffer, unsigned n)
{
    // With no channels or samples the result stays infinite; writeHostMeter() clamps it to 1,
    // which reads as no reduction.
    float m = std::numeric_limits<float>::infinity();
    for (unsigned c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* x = buffer.getReadPointer (c);
        for (unsigned i = 0; i < n; ++i)
            m = std::min (m, x[i]);
    }
    return m;
}

float peakOver (const KYRAudioBuffer<float>& buffer, unsigned n)
{
    float p = 0.0f;
    for (unsigned c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* x = buffer.getReadPointer (c);
        for (unsigned i = 0; i < n; ++i)
            p = std::max (p, std::fabs (x[i]));
    }
    return p;
}
} // namespace

KYR6102DSP::KYR6102DSP (const HostConfig& config, unsigned oversamplingFactor)
    : KYRAbstractDSP (config, oversamplingFactor, parameterRanges.data(), kNumParameters, kNumHostMeters, kNumMeters,
                      [] (unsigned index, float value) { return snapParameterValue (index, value); },
                      [] (unsigned index, float value) { return normaliseParameterValue (index, value); }),
      mFloatBuffer (std::max (mNumInputs, mNumOutputs), mMaxBlockSize),
      mDoubleBuffer (std::max (mNumInputs, mNumOutputs), mMaxBlockSize),
      mDrive (mSetupMain),
      mOutput (mSetupMain),
      mCalibration (mSetupMain),
      mCompensation (std::make_shared<Ramp> (mSetupMain)),
      mRouting (mMaxBlockSize, mSampleRate),
      mStages (mMaxBlockSize, mSampleRate, mNumOutputs, mResetter, computeParameterSeed(), mIsOversampled,
               mCompensation),
      mFilter (mMaxBlockSize, mSampleRate, mNumOutputs, mResetter, mIsOversampled),
      mWow (std::make_shared<KYR6117DSP> (wowConfig (config), oversamplingFactor))
{
    // The parameters' defaults are requested and the first block applies them at silence, then
    // fades in; the fader opens only through its ramp.
    mRouting.mPendingKey = routingOf (parameterRanges[6].defaultValue, parameterRanges[14].defaultValue,
                                      parameterRanges[23].defaultValue);
    mRouting.mSwitchRequested = true;
    mRouting.setFadeTimeMs (kRoutingFadeMs);
    mRouting.mFader.mRamp.addTransform (Ramp::kSqrt);
    mRouting.mFader.mRamp.mImmediate = false;
    mRouting.mFader.mRamp.jumpTo (0.0);
    mRouting.mFader.mState = KYRFadeInFadeOut<double>::kSilent;

    mWow->setParameter (KYR6117DSP::kAoo, 0.0f, true);
    mWow->setParameter (KYR6117DSP::kShape, 28.0f, true);
    mStages.setWow (mWow);
    // The graph, the stages and the child list share one engine, so settings made through mWow
    // reach the one that the stages were given.
    mChildren.push_back (mWow);

    setLevelRamp (mDrive, kLevelRangeDb, kLevelDbPerSecond, mSampleRate);
    setLevelRamp (mOutput, kLevelRangeDb, kLevelDbPerSecond, mSampleRate);
    setLevelRamp (mCalibration, kLevelRangeDb, kLevelDbPerSecond, mSampleRate);
    setLevelRamp (*mCompensation, kCompensationRangeDb, kCompensationDbPerSecond, mSampleRate);
    // Calibration raises the level into the stages and is divided out again through the
    // compensation, which the output gain carries. With 12 dB of calibration and 6 dB of drive the
    // drive ramp applies 18 dB, while the output drops by the 12 dB plus the drive compensation.
    mDrive.addLink (Ramp::kMultiply, &mCalibration);
    mCompensation->addLink (Ramp::kDivide, &mCalibration);
    mOutput.addLink (Ramp::kMultiply, mCompensation.get());

    // The opto's own gain delay already spans the tape and tube latencies; the wow engine counts as
    // a child.
    setLatency (mStages.mTape.getLatency() + unsigned (mStages.mTube.getLatency())
                + unsigned (mStages.mOpto.getLatency()));
}

KYR6102DSP::~KYR6102DSP() = default;

// ---------------------------------------------------------------------------------------------------
// Block processing

void KYR6102DSP::process (const KYRAudioBuffer<float>& in, KYRAudioBuffer<float>& out, const KYRAudioBuffer<float>*,
                          unsigned numSamples)
{
    // Runs before any audio so that the whole block is processed with the new settings. Working on
    // out from here on lets in and out be the same buffer.
    applyParameterChanges();
    if (&in != &out)
        out.copyFrom (in, numSamples);
    pushInputMeters (out, numSamples);
    mDoubleBuffer.copyFrom (out, numSamples);
    processStages (mDoubleBuffer, numSamples);
    out.copyFrom (mDoubleBuffer, numSamples);
    pushOutputMeters (out, numSamples);
}

void KYR6102DSP::process64 (const KYRAudioBuffer<double>& in, KYRAudioBuffer<double>& out,
                            const KYRAudioBuffer<double>*, unsigned numSamples)
{
    applyParameterChanges();
    if (&in != &out)
        out.copyFrom (in, numSamples);
    // Here the stages work directly on out; the float buffer only holds copies for the meters,
    // once before and once after processing.
    mFloatBuffer.copyFrom (out, numSamples);
    pushInputMeters (mFloatBuffer, numSamples);
    processStages (out, numSamples);
    mFloatBuffer.copyFrom (out, numSamples);
    pushOutputMeters (mFloatBuffer, numSamples);
}

void KYR6102DSP::processStages (KYRAudioBuffer<double>& buffer, unsigned n)
{
    // The linked ramps must advance before those that read them: calibration feeds compensation
    // and drive, and compensation feeds output. Advancing one later would mix this block's values
    // with the previous block's.
    mCalibration.advance (n);
    mCompensation->advance (n);
    advanceRouting (n);

    // Read after advanceRouting(), which may have just installed a new key; a key taken earlier
    // would run the freshly reset stages in the old order.
    const auto [order, comp, filter] = mRouting.mCurrentKey;
    const bool tubeFirst = order == TubeTapeOrder::tubeFirst;

    // the stages' distortion pictures feed only the sidebar meter: decided once for the block
    const bool stageMeter = mMeterMessaging->hasSubscriptions() && p (22) == 0.0f;
    mStages.mTape.getSharedData().thd.setEnabled (stageMeter);
    mStages.mTube.getThd().setEnabled (stageMeter);

    applyRoutingGain (buffer, n);
    if (filter == FilterPosition::pre)
        mFilter.process (buffer, n);
    mFilter.mEmphasis.processPre (buffer, n);
    mFilter.mEmphasisTrim.advance (n);
    mFilter.mEmphasisTrim.applyGain (buffer, n);
    mDrive.advance (n);
    mDrive.applyGain (buffer, n);

    mStages.mCaptureA.prepare (n);
    mStages.mCaptureB.prepare (n);
    // Sat detects at the same point as pre; undoOptoGain() later divides its gain out of the
    // saturated signal.
    if (comp == CompPosition::pre || comp == CompPosition::sat)
        runOpto (buffer, n, comp == CompPosition::sat);
    runStage (buffer, tubeFirst, n);
    if (filter == FilterPosition::btw)
        mFilter.process (buffer, n);
    if (comp == CompPosition::btw)
        runOpto (buffer, n, false);
    runStage (buffer, ! tubeFirst, n);
    pushStageMeter (n, stageMeter);

    if (filter == FilterPosition::post)
        mFilter.process (buffer, n);
    mFilter.mEmphasis.processDe (buffer, n);
    // Cleared only now, after processPre() and processDe() have both run, so the two halves work
    // from the same key changes.
    mFilter.mEmphasis.clearChanges();
    // A trim of 2 before the stages is a factor of 0.5 here: it changes how hard they are driven,
    // while a linear path would keep its level.
    mFilter.mEmphasisTrim.applyInverseGain (buffer, n);
    if (comp == CompPosition::post)
        runOpto (buffer, n, false);
    if (mStages.mOpto.mActive != 0)
        undoOptoGain (buffer, n, comp == CompPosition::sat);

    // The second half of the routing fade: at a fade value of 0.25 both passes multiply by 0.5. It
    // comes after the stages, so what they still ring out fades too.
    applyRoutingGain (buffer, n);
    mOutput.advance (n);
    mOutput.applyGain (buffer, n);

    writeHostMeter (n);
    pushWowOscilloscope();
}

void KYR6102DSP::advanceRouting (unsigned n)
{
    mRouting.advance (n);
    if (! mRouting.mSwitchedThisBlock)
        return;
    // The key just applied includes every change asked for during the fade-out: no further cycle.
    mRouting.mSwitchRequested = false;
    // a new order or position starts from rest, at silence
    mFilter.mTiltEq.reset();
    mFilter.mEmphasis.reset();
    mStages.reset();
}

void KYR6102DSP::applyRoutingGain (KYRAudioBuffer<double>& buffer, unsigned n) const
{
    // the ramp carries the square root: the two applications multiply to the fade value
    mRouting.mFader.mRamp.applyGain (buffer, n);
}

void KYR6102DSP::runOpto (KYRAudioBuffer<double>& buffer, unsigned n, bool detectOnly)
{
    mStages.mOpto.process (buffer, &mStages.mCaptureA, &mStages.mCaptureB, n, detectOnly);
}

void KYR6102DSP::runStage (KYRAudioBuffer<double>& buffer, bool tube, unsigned n)
{
    if (tube)
        mStages.mTube.process (buffer, mStages.mCaptureA, n);
    else
        mStages.processTape (buffer, n);
}

void KYR6102DSP::undoOptoGain (KYRAudioBuffer<double>& buffer, unsigned n, bool saturationPosition)
{
    auto& opto = mStages.mOpto;
    const unsigned channels = std::min (buffer.getNumChannels(), opto.mGain.getNumChannels());
    for (unsigned c = 0; c < channels; ++c)
    {
        double* x = buffer.getWritePointer (c);
        if (saturationPosition)
        {
            // the detect-only gain, drive included, delayed to meet the saturated signal
            const double* g = opto.mGain.getReadPointer (c);
            for (unsigned i = 0; i < n; ++i)
                x[i] /= g[i];
        }
        else
        {
            const double* g = opto.mOutputGain.data;
            for (unsigned i = 0; i < n; ++i)
                x[i] *= g[i];
        }
    }
}

// Reports gain reduction to an AAX host as 1 minus the block's lowest captured gain: a minimum of
// 0.7 gives 0.3. In the sat position the meter stays at 0.
void KYR6102DSP::writeHostMeter (unsigned n)
{
    if (mHostConfig.wrapperType != kWrapperAax)
        return;
    if (static_cast<int32_t> (p (14)) == static_cast<int32_t> (CompPosition::sat))
        mHostMeterValues[0] = 0.0f;
    else
        mHostMeterValues[0] = 1.0f - std::clamp (minimumOver (mStages.mCaptureB.mBuffer, n), 0.0f, 1.0f);
}

void KYR6102DSP::reset()
{
    mFilter.mTiltEq.reset();
    mFilter.mEmphasis.reset();
    mStages.reset();
    KYRAbstractDSP::reset();
}

void KYR6102DSP::reseed()
{
    mStages.mTape.reseed();
    mStages.mTube.requestReseed();
}

// ---------------------------------------------------------------------------------------------------
// Meters

void KYR6102DSP::publishAudio (unsigned meterId, const KYRAudioBuffer<float>& block, unsigned n)
{
    for (unsigned s = 0; s < MeterMessaging::numSubIds; ++s)
        mMeterMessaging->publishAudio (meterId, s, block, n);
}

void KYR6102DSP::publishValues (unsigned meterId, const float* values, unsigned count)
{
    for (unsigned s = 0; s < MeterMessaging::numSubIds; ++s)
        mMeterMessaging->publishValues (meterId, s, values, count);
}

void KYR6102DSP::pushInputMeters (const KYRAudioBuffer<float>& block, unsigned n)
{
    if (! mMeterMessaging->hasSubscriptions())
        return;
    publishAudio (kInputMeter, block, n);
    // The clamp holds the peak between -30 and +6 dB, which also keeps silence out of the
    // logarithm, so the value lies between +18 and -18. A peak of 0.5 gives about -6; used as
    // parameter 33, to which mapLevels() adds 12 dB, it would bring that peak to full scale.
    const float peak = std::clamp (peakOver (block, n), 0.03162278f, 1.9952621f);
    const float calibration[2] = { -20.0f * std::log10 (peak) - 12.0f, static_cast<float> (n) };
    publishValues (kCalibrationMeter, calibration, 2);
}

// Adds the tape and tube distortion signals sample by sample. wanted is the flag that enabled
// their capture at the start of the block, so old buffer contents are not published when it was
// off.
void KYR6102DSP::pushStageMeter (unsigned n, bool wanted)
{
    if (! wanted)
        return;
    const auto& tape = mStages.mTape.getSharedData().thd.mWork;
    const auto& tube = mStages.mTube.getThd().mWork;
    auto& sum = mStages.mStageMeter;
    for (unsigned c = 0; c < sum.getNumChannels(); ++c)
    {
        const float* a = tape.getReadPointer (c);
        const float* b = tube.getReadPointer (c);
        float* y = sum.getWritePointer (c);
        for (unsigned i = 0; i < n; ++i)
            y[i] = a[i] + b[i];
    }
    publishAudio (kSidebarMeter, sum, n);
}

void KYR6102DSP::pushOutputMeters (const KYRAudioBuffer<float>& block, unsigned n)
{
    if (! mMeterMessaging->hasSubscriptions())
        return;
    publishAudio (kOutputMeter, block, n);
    // Mode 0 publishes nothing to the sidebar here because pushStageMeter() has already done so
    // during the block.
    const auto vuMode = static_cast<int32_t> (p (22));
    if (vuMode == 1)
        publishAudio (kSidebarMeter, mStages.mCaptureA.mBuffer, n);
    else if (vuMode == 2)
        publishAudio (kSidebarMeter, block, n);
    publishAudio (kLadderFilterMeter, block, n);
    publishAudio (kEmphasisFilterMeter, block, n);
    publishAudio (kOptoGainReductionMeter, mStages.mCaptureB.mBuffer, n);
}

void KYR6102DSP::pushWowOscilloscope()
{
    const auto& points = mWow->getOscilloscopePoints();
    if (mMeterMessaging->hasSubscriptions())
        publishValues (kTapeWowOscMeter, points.data(), static_cast<unsigned> (points.size()));
    // Cleared with or without a listener, so points do not pile up or reach a later subscriber
    // late.
    mWow->clearOscilloscopePoints();
}

// ---------------------------------------------------------------------------------------------------
// Parameter mapping

int KYR6102DSP::internalTubeMode (float parameterValue) noexcept
{
    return remapMode (parameterValue, 8, 6, 7);
}

int KYR6102DSP::internalTapeMode (float parameterValue) noexcept
{
    return remapMode (parameterValue, 9, 7, 9);
}

// Position 1 gives 20 log10 (15.85) = 24 dB, 0.5 about -23 dB, and a value just above 0 about -96
// dB, because k raised to 15.85 is close to 1e-6. Exactly 0 is cut to minus infinity, so the noise
// is off instead of resting at that floor.
float KYR6102DSP::noiseLevelDb (float normalised) noexcept
{
    if (normalised == 0.0f)
        return -std::numeric_limits<float>::infinity();
    const float k = std::pow (1.0000006e-6f, 0.06309573f);
    return 8.68588924f * std::log (15.848932f * std::pow (k + normalised * (1.0f - k), 15.848932f));
}

// The order matters: mapCompensation() reads the tube and tape maps and asks the opto for an
// estimate, so those three are mapped first. mapWowEngine() reads the tape mode and the wow speed
// that mapTape() and mapWowKeys() set.
void KYR6102DSP::applyParameterChanges()
{
    mapTube();
    mapTape();
    mapRouting();
    mapOpto();
    mapLevels();
    mapCompensation();
    mapNoise();
    mapFilterAndEmphasis();
    if (changed (22))
        mStages.mCaptureA.setEnabled (p (22) == 1.0f);
    mapWowKeys();
    mapWowEngine();
}

void KYR6102DSP::mapTube()
{
    auto& map = mStages.mTube.mParameters;
    // Parameter 16 multiplies the amount, so 0 there takes it to 0, and the product is scaled from
    // percent: 1 * 150 * 0.01 = 1.5.
    if (changed (2) || changed (16))
        map.set (Tube::kAmount, p (16) * p (2) * 0.01f);
    if (changed (15))
        map.set (Tube::kMix, p (15) * 0.01f);
    if (changed (4))
        map.set (Tube::kBias, p (4) * 0.01f);
    if (changed (3))
        map.set (Tube::kMode, static_cast<float> (internalTubeMode (p (3))));
    // Parameter 21 at 0 forces the ripple to 0, so a change of either one must write the key
    // again.
    if (changed (57) || changed (21))
        map.set (Tube::kRipple, p (21) == 0.0f ? 0.0f : p (57) * 0.01f);
    if (changed (58))
        map.set (Tube::kMainsHz, p (58) == 1.0f ? 50.0f : 60.0f);
    if (changed (59))
        map.set (Tube::kRippleTwoStage, p (59) != 0.0f ? 1.0f : 0.0f);
}

void KYR6102DSP::mapTape()
{
    auto& tape = mStages.mTape;
    if (changed (7) || changed (17))
        tape.setParameter (Tape::kTapeAmount, p (17) * p (7) * 0.01f);
    if (changed (15))
        tape.setParameter (Tape::kTapeMix, p (15) * 0.01f);
    if (changed (9))
        tape.setParameter (Tape::kTapeBias, p (9) * 0.01f);
    if (changed (8))
        tape.setParameter (Tape::kTapeMode, static_cast<float> (internalTapeMode (p (8))));
}

void KYR6102DSP::mapRouting()
{
    // a key that arrives during a switch only replaces the pending one, applied at the same silence
    if (changed (6) || changed (14) || changed (23))
        mRouting.setKey (routingOf (p (6), p (14), p (23)));
}

void KYR6102DSP::mapOpto()
{
    auto& opto = mStages.mOpto;
    if (changed (18) || changed (13))
        opto.setAmount (double (p (18)) * double (p (13)) * 0.01);
    // The sat position pins the mix at 1, so this depends on the position as well as on parameter
    // 15.
    if (changed (15) || changed (14))
        opto.setMix (static_cast<int32_t> (p (14)) == static_cast<int32_t> (CompPosition::sat) ? 1.0 : double (p (15) * 0.01f));
    if (changed (12))
        opto.setCompressorMode (p (12) == 0.0f);
}

void KYR6102DSP::mapLevels()
{
    if (changed (33))
        mCalibration.setTarget (double (p (33)) + kCalibrationOffsetDb);
    if (changed (11))
        mOutput.setTarget (double (p (11)));
}

KYR6102DSP::Compensation KYR6102DSP::computeCompensation()
{
    const double t = double (p (1)) * 0.01 * 24.0;
    const float e = p (15) * 0.01f;
    const float aTube = p (16) * p (2) * 0.01f;
    const float aTape = p (17) * p (7) * 0.01f;

    // Each factor is the share of the drive's decibels taken to come out of a stage at amount 1; a
    // factor of 1 means no loss.
    float fTube = 1.0f;
    float fTape = 1.0f;
    if (t > 0.0)
    {
        const auto& tubeMap = mStages.mTube.mParameters;
        const float rTube = std::max (tubeMap.at (Tube::kAmount).value, 1.0f) - 1.0f;
        const int tubeMode = static_cast<int> (tubeMap.at (Tube::kMode).value);
        if (tubeMode >= 0 && tubeMode <= 8)
        {
            // Up to an amount of 1 the factor is d, and it moves linearly to c at 2. 6L6 Lo at 1.5
            // gives 0.867 + (0.747 - 0.867) * 0.5 = 0.807.
            const TubeFactors f = kTubeFactors[tubeMode];
            fTube = f.d + (f.c - f.d) * rTube;
        }

        const auto& tapeMap = mStages.mTape.getParameters();
        const float rTape = std::max (tapeMap.at (Tape::kTapeAmount).value, 1.0f) - 1.0f;
        const auto& row = tapeRowOf (tapeMap);
        const auto u = static_cast<float> (row.compensationAtUnity);
        const auto w = static_cast<float> (row.compensationAtFull);
        fTape = u + (w - u) * rTape;
    }
    // The amount is the exponent, so a stage at amount 0 has factor 1 whatever its mode and takes
    // nothing off the drive.
    const float gTube = std::pow (fTube, aTube);
    const float gTape = std::pow (fTape, aTape);

    double c = t;
    // At mix 0 all of t is compensated. In between, the blend terms add back what the dry part
    // keeps: t = 12, gTape = 0.9, gTube = 1 and e = 0.5 give 10.8 + 0.62 = 11.42 dB.
    if (e != 0.0f)
    {
        c = double (gTape) * t * double (gTube);
        if (e != 1.0f)
            c += blendDb (e, (1.0 - gTape) * t) + blendDb (e, (1.0 - gTube) * t);
    }

    const auto& opto = mStages.mOpto;
    double w = t;
    // w is the drive level that reaches the opto, after whichever stages precede it. The opto's
    // estimated gain change alters c only by the share that later saturation absorbs; behind both
    // stages nothing follows, so c stays as it is.
    switch (static_cast<int32_t> (p (14)))
    {
        case int32_t (CompPosition::pre):
        case int32_t (CompPosition::sat):
            c += opto.estimateGainChangeDb (t, kOptoReferenceDb) * (1.0 - double (gTape * gTube));
            break;
        case int32_t (CompPosition::btw):
            // Parameter 6 at 0 means tube first: the opto sees the tube's output and only the tape
            // follows it. With 12 dB of drive and gTube = 0.9, w is 10.8 dB.
            if (p (6) == 0.0f)
            {
                w = double (gTube) * t;
                c += opto.estimateGainChangeDb (w, kOptoReferenceDb) * (1.0 - double (gTape));
            }
            else
            {
                w = double (gTape) * t;
                c += opto.estimateGainChangeDb (w, kOptoReferenceDb) * (1.0 - double (gTube));
            }
            break;
        case int32_t (CompPosition::post):
            w = double (gTape * gTube) * t;
            break;
        default:
            break;
    }
    return { c, w };
}

void KYR6102DSP::mapCompensation()
{
    static constexpr unsigned sources[] = { 15, 1, 7, 17, 8, 2, 16, 3, 6, 13, 18, 12, 14 };
    // The list covers the parameters computeCompensation() depends on, directly or through the
    // stages' maps, so a new input there needs its index here too.
    if (std::none_of (std::begin (sources), std::end (sources), [this] (unsigned i) { return changed (i); }))
        return;

    const Compensation result = computeCompensation();
    const double target = -result.compensationDb;
    Ramp& comp = *mCompensation;
    double followMs = kOptoFollowMs;

    if (changed (1))
    {
        mDrive.setTarget (double (p (1)) * 0.01 * 24.0);
        // the compensation follows the drive sample for sample and ends with it
        const bool driveMoves = mDrive.mRamping && mDrive.mPosition < mDrive.mLength;
        const double remaining = driveMoves ? double (mDrive.mLength - mDrive.mPosition) : 0.0;
        // At 48 kHz, 4800 remaining samples are 100 ms; a 10 dB compensation move is then stepped
        // at 10 / 4800 dB per sample. If the drive does not move, followMs is 0 and the step
        // infinite, so the compensation has no ramp of its own to wait for.
        followMs = remaining / mSampleRate * 1000.0;
        // Skipped when the level already matches, since a zero range would leave the ramp with a
        // step of 0.
        if (target != comp.mCurrent)
        {
            comp.mRange = std::fabs (target - comp.mCurrent);
            // a hair faster than range / remaining, so rounding never adds a sample to the ramp
            comp.mStep = remaining > 0.0 ? comp.mRange / remaining * (1.0 + 1e-12)
                                         : std::numeric_limits<double>::infinity();
        }
        comp.setTarget (target);
    }
    else
    {
        // The target is a negated level, so a higher one means getting louder. At 48 kHz the
        // downward step is 24 / 2400 = 0.01 dB. Range and step are set again because a drive
        // change may have left its own values in the ramp.
        const double ms = target > comp.mCurrent ? kCompensationUpMs : kCompensationDownMs;
        comp.mRange = kCompensationRangeDb;
        comp.mStep = kCompensationRangeDb / (ms * 0.001 * mSampleRate);
        comp.setTarget (target);
    }

    mStages.mOpto.setDriveLink (result.optoDriveDb, kOptoReferenceDb, followMs);
}

void KYR6102DSP::mapNoise()
{
    if (changed (5))
        mStages.mTube.mParameters.set (Tube::kNoiseDb, noiseLevelDb (mNormaliseParameter (5, p (5))));
    if (changed (10))
        mStages.mTape.setParameter (Tape::kTapeNoiseDb, noiseLevelDb (mNormaliseParameter (10, p (10))));
}

void KYR6102DSP::mapFilterAndEmphasis()
{
    const float e = p (15) * 0.01f;
    // m is 0 at mix 0 and 1 at any mix above it, up to 100 %: at 30 % e is 0.3 and m is 1. The
    // filter settings shrink with the mix, while the emphasis is only switched by it.
    const float m = std::ceil (e);
    const bool filterMix = changed (19) || changed (15);
    const bool emphasisMix = changed (20) || changed (15);
    auto& emphasis = mFilter.mEmphasis;
    using Key = KYR6102EmphasisSection::Key;

    if (filterMix || changed (24))
        mFilter.mTilt.set (p (24) * p (19) * e);
    if (emphasisMix || changed (34))
        emphasis.setKey (Key::kTilt, double (p (34)) * double (p (20)) * double (m));

    // The frequencies ignore the mix; resonance and slope carry it, so at mix 0 both go to 0 at an
    // unchanged cutoff.
    if (changed (28))
        mFilter.mHighCut.setFrequency (p (28));
    if (changed (38))
        emphasis.setKey (Key::kFrequencyHigh, p (38));
    if (filterMix || changed (29))
        mFilter.mHighCut.setResonance (e * p (29) * p (19));
    if (emphasisMix || changed (39))
        emphasis.setKey (Key::kResonanceHigh, m * p (39) * p (20));
    if (filterMix || changed (30))
        mFilter.mHighCut.setSlope (double (p (19)) * (double (p (30)) * 0.01 * double (e)));
    if (emphasisMix || changed (40))
        emphasis.setKey (Key::kSlopeHigh, p (40) * 0.01f * m * p (20));

    if (changed (25))
        mFilter.mLowCut.setFrequency (p (25));
    if (changed (35))
        emphasis.setKey (Key::kFrequencyLow, p (35));
    if (filterMix || changed (26))
        mFilter.mLowCut.setResonance (e * p (26) * p (19));
    if (emphasisMix || changed (36))
        emphasis.setKey (Key::kResonanceLow, m * p (36) * p (20));
    if (filterMix || changed (27))
        mFilter.mLowCut.setSlope (p (19) * (p (27) * 0.01f * e));
    if (emphasisMix || changed (37))
        emphasis.setKey (Key::kSlopeLow, p (37) * 0.01f * m * p (20));

    // The trims are targets in linear gain, not dB: 6 dB becomes 1.995, and a factor of 0 in the
    // product gives a gain of 1.
    if (filterMix || changed (32))
        mFilter.mFilterTrim.setTarget (std::exp (double (e * p (32) * p (19)) * kDbToLn));
    if (emphasisMix || changed (42))
        mFilter.mEmphasisTrim.setTarget (std::exp (double (m * p (42) * p (20)) * kDbToLn));
}

void KYR6102DSP::mapWowKeys()
{
    auto& tape = mStages.mTape;
    // Parameter 21 has three cases: 0 takes the wow amount to 0, 1 also lets the speed settings
    // through if their own switches are at 1, and any other value keeps the amount but fixes both
    // speeds at 1.
    const bool on = p (21) == 1.0f;
    if (changed (45) || changed (21))
        tape.setParameter (Tape::kTapeWowAmount, p (21) == 0.0f ? 0.0f : p (45) * 0.01f);
    if (changed (47) || changed (48) || changed (21))
        tape.setParameter (Tape::kTapeSpeed, on && p (48) == 1.0f ? p (47) : 1.0f);
    if (changed (49) || changed (50) || changed (21))
        tape.setParameter (Tape::kTapeWowSpeed, on && p (50) == 1.0f ? p (49) : 1.0f);
}

void KYR6102DSP::mapWowEngine()
{
    KYR6117DSP& wow = *mWow;
    if (changed (55) || changed (56))
        wow.setParameter (kWowWetDry, p (56) != 0.0f ? p (55) : 100.0f, true);
    if (changed (51) || changed (52))
        wow.setParameter (kWowStereoPhase, p (52) != 0.0f ? p (51) : 0.0f, true);

    // The tape mode is checked as well because each row scales the rate by its wowSpeedFactor.
    if (! (changed (53) || changed (54) || changed (8)))
        return;
    const float h = p (54) != 0.0f ? p (53) * 0.01f : 0.0f;
    if (h > 0.0f)
    {
        // The wow rate the tape stage sets later in this block, for the tape mode just chosen: the
        // engine may still hold the previous mode's rate.
        const auto& tapeMap = mStages.mTape.getParameters();
        const auto& row = tapeRowOf (tapeMap);
        const float rate = KYR6117DSP::convertParameter (
            KYR6117DSP::kRate, tapeMap.at (Tape::kTapeWowSpeed).value * row.wowSpeedFactor);
        // Rate and smoothing follow the square of h, the amount follows h itself: h = 0.5 gives an
        // amount of 100, twice the wow rate and a smoothing of 168.75; h = 1 gives 200, five times
        // the rate and 75.
        wow.setParameter (kWowRandomMode, kWowRandomiseAll, true);
        wow.setParameter (kWowRandomAmount, 200.0f * h, true);
        wow.setParameter (kWowRandomRate, rate + 4.0f * rate * h * h, true);
        wow.setParameter (kWowRandomSmoothing, 200.0f - 125.0f * h * h, true);
    }
    else
    {
        wow.setParameter (kWowRandomMode, 0.0f, true);
    }
}
