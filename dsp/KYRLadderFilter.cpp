/*
 * Runs a low-cut or high-cut filter whose slope, resonance and cutoff glide. The setters only move
 * ramp targets; process() advances the ramps and, while they move, recomputes the coefficients for
 * every sample, otherwise it reuses the last ones on a whole block. Each channel goes through a
 * resonance peak and then eight one-pole stages, followed by a level compensation gain and an
 * optional compensation filter. Strong resonance also drives a saturating band-pass from the
 * unfiltered input; its output is kept apart until addFeedbackSignal() is called after process().
 */
#include "dsp/KYRLadderFilter.h"

#include "dsp/KYRDspMath.h"
#include "dsp/KYRFittedCurves.h"
#include "dsp/KYRLadderFilterComp.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr unsigned numStages = 8;
constexpr double feedbackInputGain = 0.06309573444801933; // -24 dB
constexpr double feedbackOutputGain = 5.623413251903489; // +15 dB
constexpr double saturationScale = 1.000083723939945;

// Zero maps to zero, so a resonance of 0 dB gives a peak gain of exactly 0, the value setPeak()
// tests for.
double signOf (double x)
{
    return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
}

// The step is per sample and crosses the whole range in the given time: the slope's range of 8 in
// 0.5 s at 48 kHz is 8 / 24000 = 0.00033.
void configureRamp (KYREasingFloat<double>& ramp, double range, double seconds, double sampleRate, double lo,
                    double hi)
{
    ramp.mRange = range;
    ramp.mStep = range / (seconds * sampleRate);
    ramp.mMinimum = lo;
    ramp.mMaximum = hi;
}
} // namespace

// ---------------------------------------------------------------------------------------------------

KYRLadderFilterBase::ChannelState::ChannelState() : stageInputs (numStages), stageOutputs (numStages), peak (1) {}

KYRLadderFilterBase::KYRLadderFilterBase (const KYRAudioSetupM& setup, int type, double cutoffLimit)
    : KYRAudioBaseM (setup),
      mType (type),
      mSlopeWeights (numStages + 1),
      mPeakSections (1),
      mCutoffRamp (setup),
      mSlopeRamp (setup),
      mResonanceRamp (setup),
      mCompensationRamp (setup),
      mChannelStates (setup.numChannels)
{
    // Without a positive limit mCutoffLimit stays unset, and setFrequency() then keeps the filter
    // enabled at every cutoff.
    if (cutoffLimit > 0.0)
        mCutoffLimit = cutoffLimit;

    const double fs = setup.sampleRate;
    // The cutoff glides in ln (Hz) over the audio band (20 Hz .. 20 kHz) in 0.5 s; its lower bound keeps a
    // gliding cutoff above e Hz.
    configureRamp (mCutoffRamp, std::log (20000.0) - std::log (20.0), 0.5, fs, 1.0, 0.99 * fs / 2);
    mCutoffRamp.addTransform (KYREasingFloat<double>::kExp);
    configureRamp (mSlopeRamp, 8.0, 0.5, fs, -4.0, 8.0);
    configureRamp (mResonanceRamp, 24.0, 0.5, fs, -24.0, 24.0);
    configureRamp (mCompensationRamp, 6.0, 0.5, fs, -12.0, 0.0);
    mCompensationRamp.addTransform (KYREasingFloat<double>::kDecibelsToGain);

    // Selects the output of the fourth stage until setParameters() writes new weights.
    setSlopeWeights (4.0);
}

KYRLadderFilterBase::~KYRLadderFilterBase() = default;

// Clears the signal memory of stages and peak; ramp positions and stage coefficients stay as they
// are.
void KYRLadderFilterBase::reset()
{
    for (auto& state : mChannelStates)
    {
        state.stageInputs.fill (0.0);
        state.stageOutputs.fill (0.0);
        state.peak.reset();
    }
}

void KYRLadderFilterBase::addFeedbackSignal (KYRAudioBuffer<double>&, unsigned) {}

void KYRLadderFilterBase::enableCompensation (bool skip, double referenceRate)
{
    if (skip || referenceRate == mSampleRate)
        return;
    // Allocates, so this belongs in set-up. The new stage is complete before it replaces the old
    // one.
    auto stage = std::make_unique<FilterComp> (KYRAudioSetupM (mNumChannels, mMaxBlockSize, mSampleRate, mResetter),
                                               mType, referenceRate);
    mFilterComp = std::move (stage);
}

void KYRLadderFilterBase::updateFilterComp (double f, double r, double sigma, unsigned n)
{
    if (mFilterComp != nullptr)
        mFilterComp->update (f, r, sigma, n);
}

// Maps s in -1..1 onto sigma in 8..-4. Positive sigma counts cutting stages, negative sigma
// selects the shelving boost of 6 dB per unit. Examples: s = -1 gives 24 / 3 = 8, s = -0.5 gives 4
// / 3, s = 0 gives 0 and s = 1 gives -4, a 24 dB shelf.
double KYRLadderFilterBase::slopeToSigma (double s)
{
    return s <= 0.0 ? (std::pow (25.0, -s) - 1.0) * 2.0 / 6.0 : -4.0 * s;
}

// Needs hz > 0, since the ramp target is its logarithm.
void KYRLadderFilterBase::setFrequency (double hz)
{
    mCutoffRamp.setTarget (std::log (hz));

    double enabled = 1.0;
    if (mCutoffLimit.isValid())
    {
        const double limit = mCutoffLimit.get();
        // A high cut at or above its limit, or a low cut at or below it, counts as switched off.
        // At 48 kHz a high-cut limit of 20000 applies as it is; at 32 kHz 15840 Hz takes its
        // place.
        const bool beyond = mType == kHighCut ? hz >= std::min (limit, 0.99 * mSampleRate / 2) : hz <= limit;
        enabled = beyond ? 0.0 : 1.0;
    }
    if (enabled != mEnabled)
    {
        // Must be stored before the two setters run, because they multiply their targets by it.
        // Switching off therefore glides resonance and slope to 0.
        mEnabled = enabled;
        // the resonance and slope targets follow the new state
        if (mResonance.isValid())
            setResonance (mResonance.get());
        if (mSlope.isValid())
            setSlope (mSlope.get());
    }
}

void KYRLadderFilterBase::setResonance (double dB)
{
    // The requested value is kept unscaled so that setFrequency() can apply it again when the
    // filter is re-enabled.
    mResonance = dB;
    const double r = dB * mEnabled;
    mResonanceRamp.setTarget (r);
    // resonance above 18 dB lowers the level by the excess
    mCompensationRamp.setTarget (-std::max (r - 18.0, 0.0));
}

void KYRLadderFilterBase::setSlope (double s)
{
    mSlope = s;
    mSlopeRamp.setTarget (slopeToSigma (s) * mEnabled);
}

// The curves take the magnitude of the resonance, and its sign returns on the peak gain. Example:
// a high cut at 1000 Hz with 24 dB and sigma = 4 has v = 1.507, so the stages sit at 1507 Hz. Four
// of them attenuate 6.33 dB at 1000 Hz, and the peak is raised to 30.3 dB to make up for it. A low
// cut moves the other way, to 663 Hz.
KYRLadderFilterBase::FittedDesign KYRLadderFilterBase::fittedDesign (double cutoff, double resonance, double sigma,
                                                                     bool lowCut)
{
    const double d = std::min (std::max (resonance, -24.0), 24.0);
    const double t = std::fabs (d);
    const double u = fittedResonanceCurve (t);
    const double v = fittedCutoffFactor (u);
    const double fc = lowCut ? cutoff / v : cutoff * v;
    return { fc, fittedGainCurve (t, cutoff, fc, sigma, lowCut) * signOf (d), fittedQCurve (u, d) };
}

void KYRLadderFilterBase::setSlopeWeights (double x)
{
    double* w = mSlopeWeights.data;
    if (x >= 0.0)
    {
        // quadratic blend between neighbouring stages; whole x selects one stage, the weights sum to 1
        for (unsigned k = 0; k <= numStages; ++k)
        {
            // Example: x = 2.5 gives w[2] = 0.25 and w[3] = 0.75. w[0] weights the unfiltered
            // input, so x below 1 fades between input and first stage. The weights sum to 1 only
            // up to x = 8.
            const double t = x - double (k);
            if (t > 0.0 && t < 1.0)
                w[k] = (1.0 - t) * (1.0 - t);
            else if (t > -1.0 && t <= 0.0)
                w[k] = 1.0 - t * t;
            else
                w[k] = 0.0;
        }
    }
    else
    {
        // shelving stages: each adds up to +6 dB, filled one after the other; w[0] is not used here
        const double X = -6.0 * x;
        for (unsigned k = 1; k <= numStages; ++k)
        {
            // Example: x = -2.5 asks for 15 dB, so the first three stages get 6, 6 and 3 dB and
            // the rest go negative and are clamped to weight 0.
            const double dB = std::min (X - 6.0 * double (k - 1), 6.0);
            w[k] = std::max (std::exp (dB * kKYRDbToNeper) - 1.0, 0.0);
        }
    }
}

void KYRLadderFilterBase::setStageCoefficients (double fc)
{
    const double fs = mSampleRate;
    // Keeps the tangent below finite and positive as the cutoff nears half the sample rate.
    fc = std::min (fc, 0.99 * fs / 2);
    if (mType == kLowCut)
        fc = fs / 2 - fc; // a low-pass at the mirrored frequency, turned into a high-pass below
    // Bilinear one-pole low-pass with unity gain at DC: fc = fs / 4 gives t = 1, p = 0 and g =
    // 0.5, the mean of two neighbouring samples.
    const double t = std::tan (pi * fc / fs);
    const double p = (1.0 - t) / (1.0 + t);
    const double g = (1.0 - p) / 2.0;
    mB0 = g;
    if (mType == kLowCut)
    {
        // Flipping the signs of b1 and a1 mirrors the response about fs / 4, so the low-pass at fs
        // / 2 - fc becomes a high-pass at fc with unity gain at half the sample rate.
        mB1 = -g;
        mA1 = p;
    }
    else
    {
        mB1 = g;
        mA1 = -p;
    }
}

// The sign of sigma picks the structure and must match the sign last given to setSlopeWeights(),
// since the two structures read the weights differently.
double KYRLadderFilterBase::runStages (ChannelState& state, double u0, double sigma)
{
    if (sigma == 0.0)
    {
        // The memory is cleared once on entering bypass, so the stages start from silence when the
        // slope returns.
        if (state.stagesUsed != 0)
        {
            state.stageInputs.fill (0.0);
            state.stageOutputs.fill (0.0);
            state.stagesUsed = 0;
        }
        return u0;
    }
    state.stagesUsed = 1;

    double* in = state.stageInputs.data;
    double* out = state.stageOutputs.data;
    const double* w = mSlopeWeights.data;
    if (sigma > 0.0)
    {
        double y = u0;
        double sum = w[0] * y;
        // All eight stages run whatever their weights, so a later stage already holds valid memory
        // when a gliding slope brings it in.
        for (unsigned k = 0; k < numStages; ++k)
        {
            const double next = mB0 * y + mB1 * in[k] - mA1 * out[k];
            in[k] = y;
            out[k] = next;
            y = next;
            sum += w[k + 1] * y;
        }
        return sum;
    }

    double m = u0;
    for (unsigned k = 0; k < numStages; ++k)
    {
        const double l = mB0 * m + mB1 * in[k] - mA1 * out[k];
        in[k] = m;
        out[k] = l;
        // m - l is the part that the stage's filter removes, so adding it with weight w lifts the
        // cut side by a factor of 1 + w. A zero weight passes the signal unchanged but still
        // updates the memory.
        m = m + (m - l) * w[k + 1];
    }
    return m;
}

// peakMode is 0 while the peak is in use, 1 while it runs as an identity to drain its memory and 2
// when it is skipped. Zero gain starts the draining; any other gain returns to 0 from either
// state.
void KYRLadderFilterBase::setPeak (double cutoff, double gainDb, double q)
{
    if (gainDb != 0.0)
    {
        designBiquadSections (mPeakSections, mSampleRate, cutoff, gainDb, q, 1.0, kKYRBiquadPeak, false);
        double c[5];
        normaliseBiquadSection (mPeakSections[0], c);
        for (auto& state : mChannelStates)
        {
            state.peak.setCoefficients (1, c);
            state.peakMode = 0;
        }
        return;
    }
    static constexpr double identity[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 };
    for (auto& state : mChannelStates)
    {
        // a peak already draining or off keeps the identity it has
        if (state.peakMode == 0)
        {
            state.peak.setCoefficients (1, identity);
            state.peakMode = 1;
        }
    }
}

// mChanged counts as unsettled even when nothing is ramping, so a changed value goes through the
// per-sample path, and thus setParameters(), at least once. The compensation ramp is left out
// because no coefficient depends on it.
bool KYRLadderFilterBase::rampsSettled() const
{
    return ! (mCutoffRamp.isRamping() || mSlopeRamp.isRamping() || mResonanceRamp.isRamping()
              || mCutoffRamp.mChanged || mSlopeRamp.mChanged || mResonanceRamp.mChanged);
}

// ---------------------------------------------------------------------------------------------------

KYRLadderFilter::FeedbackStage::FeedbackStage (double fs, unsigned maxBlockSize, unsigned numChannels)
    : sampleRate (fs),
      coefficient (std::pow (0.050000000000000044, 1.0 / (0.05 * fs))),
      buffer (maxBlockSize),
      doubleRate (20000.0 / fs >= 0.25),
      lowState (numChannels, 0.0),
      bandState (numChannels, 0.0)
{
}

KYRLadderFilter::KYRLadderFilter (unsigned maxBlockSize, double sampleRate, unsigned numChannels, int type,
                                  double cutoffLimit, std::shared_ptr<KYRResetter> resetter)
    : KYRLadderFilterBase (KYRAudioSetupM (numChannels, maxBlockSize, sampleRate, std::move (resetter)), type,
                           cutoffLimit),
      mFeedback (numChannels, maxBlockSize),
      mFeedbackStage (sampleRate, maxBlockSize, numChannels)
{
}

void KYRLadderFilter::reset()
{
    KYRLadderFilterBase::reset();
    auto& fb = mFeedbackStage;
    std::fill (fb.lowState.begin(), fb.lowState.end(), 0.0);
    std::fill (fb.bandState.begin(), fb.bandState.end(), 0.0);
    // The feedback input gain jumps to its target, so no fade from before the reset carries on.
    fb.gain = fb.targetGain;
}

void KYRLadderFilter::setParameters (double f, double r, double sigma)
{
    auto& fb = mFeedbackStage;
    const double d = std::min (std::max (r, -24.0), 24.0);
    // The feedback amount rises from 0 at 18 dB to 1 at 24 dB; 21 dB gives 0.5.
    const double a = std::min (std::max ((d - 18.0) / 6.0, 0.0), 1.0);

    // At doubled rate the state-variable filter runs two passes per sample, so its frequency is
    // taken against twice the sample rate.
    const double k = fb.doubleRate ? 2.0 : 1.0;
    const double F = 2.0 * std::sin (pi * std::min (f / (k * fb.sampleRate), 0.2475));
    // Damping falls from 2 at a = 0 through 0.011 at a = 0.5 to exactly 0 at a = 1, where only the
    // saturation in saturateSample() bounds the oscillation.
    double q = a != 1.0 ? 2.0 * std::pow (10.0, -4.5 * a) : 0.0;
    q = std::min (q, std::min (2.0 / F - F / 2.0, 2.0)); // keeps the state-variable filter stable
    fb.frequency = F;
    fb.damping = q;
    fb.amount = a;
    fb.targetGain = a > 0.0 ? feedbackInputGain : 0.0;
    // Only ever set here. process() clears it once the input gain has faded to 0, so the feedback
    // fades out instead of stopping dead.
    if (a > 0.0 || fb.targetGain > 0.0 || fb.gain > 0.0)
        fb.active = true;

    const auto design = fittedDesign (f, d, sigma, mType == kLowCut);
    setStageCoefficients (design.stageCutoff);
    setPeak (f, design.peakGain, design.peakQ);
    setSlopeWeights (sigma);
}

double KYRLadderFilter::saturateSample (unsigned c, double z)
{
    auto& fb = mFeedbackStage;
    double L = fb.lowState[c], B = fb.bandState[c];
    const double F = fb.frequency, q = fb.damping;

    L = L + F * B;
    B = B + F * (z - q * B - L);
    // The output is the sum of two band values: both passes at doubled rate, or the same value
    // twice at single rate, which keeps the level alike in both modes.
    double out = B;
    if (fb.doubleRate)
    {
        L = L + F * B;
        B = B + F * (z - q * B - L);
    }
    out = B + out;

    // soft saturation of the band state, in single precision
    B = double (std::atan (float (B * saturationScale)));
    fb.lowState[c] = L;
    fb.bandState[c] = B;
    // The returned value uses the band signal from before the arctangent; the saturation acts on
    // the stored state and keeps it within pi / 2.
    return out * fb.amount * feedbackOutputGain;
}

// One step of a one-pole glide whose gain state all channels share. The coefficient leaves 5 % of
// the distance after 0.05 fs steps, 2400 at 48 kHz.
double KYRLadderFilter::nextInputGain()
{
    auto& fb = mFeedbackStage;
    fb.gain = (fb.gain - fb.targetGain) * fb.coefficient + fb.targetGain;
    return fb.gain;
}

// Reads the input without changing it and leaves the result in mFeedback.
void KYRLadderFilter::runFeedbackBlock (unsigned c, const double* in, unsigned n)
{
    auto& fb = mFeedbackStage;
    double* z = fb.buffer.data;
    if (fb.gain == fb.targetGain)
    {
        vKYR_simd()->vMulScalar (in, fb.gain, z, n);
    }
    else
    {
        for (unsigned i = 0; i < n; ++i)
            z[i] = in[i] * nextInputGain();
        // Snapping makes the two gains exactly equal, which both the fast path above and the
        // switch-off test in process() rely on.
        if (std::fabs (fb.gain - fb.targetGain) < 1e-6)
            fb.gain = fb.targetGain;
    }
    double* out = mFeedback.getWritePointer (c);
    for (unsigned i = 0; i < n; ++i)
        out[i] = saturateSample (c, z[i]);
}

void KYRLadderFilter::process (KYRAudioBuffer<double>& buffer, unsigned n)
{
    auto& fb = mFeedbackStage;
    const unsigned channels = std::min (buffer.getNumChannels(), mNumChannels);

    mCutoffRamp.advance (n);
    mSlopeRamp.advance (n);
    mResonanceRamp.advance (n);
    // Cleared on every call, so addFeedbackSignal() cannot add an earlier block's signal.
    mFeedbackActive = false;

    if (rampsSettled())
    {
        const double sigma = mSlopeRamp.mOutput;
        for (unsigned c = 0; c < channels; ++c)
        {
            double* x = buffer.getWritePointer (c);
            auto& state = mChannelStates[c];

            // The feedback stage goes idle only after its gain has reached exactly 0; clearing its
            // memory lets a later activation start from silence.
            if (fb.active && fb.amount == 0.0 && fb.targetGain == 0.0 && fb.gain == 0.0)
            {
                fb.active = false;
                std::fill (fb.lowState.begin(), fb.lowState.end(), 0.0);
                std::fill (fb.bandState.begin(), fb.bandState.end(), 0.0);
                fb.gain = fb.targetGain;
            }
            // Must come before the peak and the stages, which overwrite x in place: the feedback
            // is driven by the unfiltered input.
            if (fb.active)
                runFeedbackBlock (c, x, n);
            mFeedbackActive = fb.active;

            if (state.peakMode != 2)
            {
                state.peak.process (x, n);
                if (state.peakMode == 1)
                {
                    double s[2];
                    state.peak.getState (s);
                    // Once the draining identity holds next to nothing, the peak can be skipped
                    // without an audible step.
                    if (std::fabs (s[0]) + std::fabs (s[1]) < 1e-9)
                        state.peakMode = 2;
                }
            }

            for (unsigned i = 0; i < n; ++i)
                x[i] = runStages (state, x[i], sigma);
        }
    }
    else
    {
        // Cleared here so that the next call can take the block path if the ramps have stopped.
        mCutoffRamp.mChanged = false;
        mSlopeRamp.mChanged = false;
        mResonanceRamp.mChanged = false;
        // The compensation filter is updated once per block from the last ramp values; n > 0
        // guards the index n - 1.
        if (mFilterComp != nullptr && n > 0)
            updateFilterComp (mCutoffRamp.mValues.data[n - 1], mResonanceRamp.mValues.data[n - 1],
                              mSlopeRamp.mValues.data[n - 1], n);

        const double* cutoff = mCutoffRamp.mValues.data;
        const double* sigma = mSlopeRamp.mValues.data;
        const double* resonance = mResonanceRamp.mValues.data;
        for (unsigned i = 0; i < n; ++i)
        {
            // One update per sample serves all channels, so every channel hears the same
            // coefficients at the same instant.
            setParameters (cutoff[i], resonance[i], sigma[i]);
            for (unsigned c = 0; c < channels; ++c)
            {
                double& x = buffer.getWritePointer (c)[i];
                auto& state = mChannelStates[c];

                double feedback = 0.0;
                if (fb.active)
                {
                    feedback = saturateSample (c, x * nextInputGain());
                    mFeedbackActive = true;
                }
                // Zeros are written too: the feedback can become active partway through a block,
                // and the samples before that point are added along with the rest.
                mFeedback.getWritePointer (c)[i] = feedback;

                if (state.peakMode != 2)
                    state.peak.processSample (x);
                x = runStages (state, x, sigma[i]);
            }
        }
        if (std::fabs (fb.gain - fb.targetGain) < 1e-6)
            fb.gain = fb.targetGain;
    }

    // Advanced in both paths, so the level can still be gliding while the filter coefficients are
    // settled.
    mCompensationRamp.advance (n);
    mCompensationRamp.applyGain (buffer, n);

    if (mFilterComp != nullptr)
        mFilterComp->process (buffer, n);
}

// Call after process() for the same block and with the same n. When no feedback ran, mFeedback may
// hold old samples, hence the early return.
void KYRLadderFilter::addFeedbackSignal (KYRAudioBuffer<double>& buffer, unsigned n)
{
    if (! mFeedbackActive)
        return;
    const unsigned channels = std::min (buffer.getNumChannels(), mNumChannels);
    for (unsigned c = 0; c < channels; ++c)
        vKYR_simd()->vAddInPlace (mFeedback.getReadPointer (c), buffer.getWritePointer (c), n);
}
