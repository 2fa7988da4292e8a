/*
 * Runs the bookkeeping common to the DSP graphs, which form a tree: a graph handles its own state
 * and then passes resets, block boundaries and transport facts to its children. Parameter and
 * transport values are set before a block, prepareBlock acts on what changed, and clearChanges
 * drops the change marks afterwards, so a mark lasts until that call. Latency is fixed once during
 * construction and from then on summed over the tree.
 */
#include "dsp/KYRAbstractDSP.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
// A factor of 0 means the graph is not oversampled and leaves the value as it is, while a factor
// of 1 still counts as oversampled in mIsOversampled.
uint32_t timesFactor (uint32_t v, uint32_t factor) { return factor != 0 ? v * factor : v; }
double timesFactor (double v, uint32_t factor) { return factor != 0 ? static_cast<double> (factor) * v : v; }

// x as an unsigned 64-bit integer, truncated. Out-of-range inputs are clamped first, so that no
// value a hook can return makes the conversion undefined: NaN and negatives count as 0, values
// at or above 2^64 as the largest float below it.
uint64_t truncateToUint64 (float x) noexcept
{
    constexpr float twoTo63 = 9223372036854775808.0f;
    constexpr float largestBelowTwoTo64 = 18446742974197923840.0f; // 2^64 - 2^40
    if (! (x > 0.0f))
        return 0;
    x = std::min (x, largestBelowTwoTo64);
    // From 2^63 up, the top bit is split off and added back as an integer. The subtraction is
    // exact, because floats in this range are multiples of 2^40.
    if (x >= twoTo63)
        return static_cast<uint64_t> (x - twoTo63) + (uint64_t { 1 } << 63);
    return static_cast<uint64_t> (x);
}
} // namespace

// The initialisers depend on member order: the processing figures come before the host figures
// divided back from them, and mResetter comes before the set-ups that share it. With 512 samples
// at 48000 and factor 4, the graph runs 2048 samples at 192000, and mSetupHost gets 512 at 48000
// again.
KYRAbstractDSP::KYRAbstractDSP (const HostConfig& config, unsigned oversamplingFactor, const QMXParameterRange* parameterTable,
                                unsigned numParameters, unsigned numHostMeters, unsigned numMeters,
                                ParameterHook convertParameter, ParameterHook normaliseParameter)
    : mHostConfig (config),
      mMaxBlockSize (timesFactor (config.maxBlockSize, oversamplingFactor)),
      mSampleRate (timesFactor (config.sampleRate, oversamplingFactor)),
      mNumInputs (config.numInputChannels),
      mNumOutputs (config.numOutputChannels),
      mNumSideChainInputs (config.numSideChainChannels),
      mOversamplingFactor (oversamplingFactor),
      mHostMaxBlockSize (oversamplingFactor != 0 ? mMaxBlockSize / oversamplingFactor : mMaxBlockSize),
      mHostSampleRate (oversamplingFactor != 0 ? mSampleRate / oversamplingFactor : mSampleRate),
      mNumParameters (numParameters),
      mConvertParameter (std::move (convertParameter)),
      mNormaliseParameter (std::move (normaliseParameter)),
      mParameters (numParameters, KYRChangeTracked<float> { 0.0f, 0.0f, 1, 0, 0, 0 }),
      mResetter (std::make_shared<KYRResetter>()),
      mSetupMain (std::max (mNumInputs, mNumOutputs), mMaxBlockSize, mSampleRate, mResetter),
      mSetupInput (mNumInputs, mMaxBlockSize, mSampleRate, mResetter),
      mSetupMono (1, mMaxBlockSize, mSampleRate, mResetter),
      mSetupStereo (2, mMaxBlockSize, mSampleRate, mResetter),
      mSetupHost (std::max (mNumInputs, mNumOutputs), mHostMaxBlockSize, mHostSampleRate, mResetter),
      mHostMeterValues (numHostMeters, 0.0f),
      mMeterMessaging (std::make_shared<MeterMessaging> (numMeters, meterDepth)),
      mIsOversampled (oversamplingFactor != 0)
{
    // Defaults are stored as they stand in the table, without passing through the convert hook.
    // The table must hold at least numParameters records.
    for (unsigned i = 0; i < numParameters; ++i)
        mParameters[i].value = mParameters[i].previous = parameterTable[i].defaultValue;
}

KYRAbstractDSP::~KYRAbstractDSP() = default;

void KYRAbstractDSP::process64 (const KYRAudioBuffer<double>&, KYRAudioBuffer<double>&, const KYRAudioBuffer<double>*, unsigned)
{
    throw std::runtime_error ("Unimplemented 64-bit process function!");
}

void KYRAbstractDSP::reset()
{
    // This registry belongs to this graph alone, since each graph creates its own, so the children
    // need the explicit calls below.
    mResetter->resetAll();
    reseed();
    for (const auto& child : mChildren)
        child->reset();
}

void KYRAbstractDSP::parameterLinkChanged (QMXMetaParameter*, QMXMetaParameter*) {}

uint32_t KYRAbstractDSP::getTailSamples() const
{
    // Without an override the tail is just the latency: own samples plus the children's tails,
    // added up as for graphs in series.
    uint32_t total = mLatencySamples;
    for (const auto& child : mChildren)
        total += child->getTailSamples();
    return total;
}

uint32_t KYRAbstractDSP::getLatencySamples() const
{
    uint32_t total = mLatencySamples;
    for (const auto& child : mChildren)
        total += child->getLatencySamples();
    return total;
}

void KYRAbstractDSP::prepareBlock()
{
    mMetersActive.set (mMeterMessaging != nullptr && mMeterMessaging->hasSubscriptions());

    // Reseeding happens in the block where playback starts, and not in non-realtime mode. Children
    // make the same test on their own copies of both values, which the setters have passed down.
    if (mIsPlaying.changed != 0 && mIsPlaying.value && ! mNonRealtime)
        reseed();

    for (const auto& child : mChildren)
        child->prepareBlock();
}

void KYRAbstractDSP::clearChanges()
{
    for (auto& parameter : mParameters)
        parameter.clear();
    mIsPlaying.clear();
    mMetersActive.clear();
    mBpmChanged = false;

    for (const auto& child : mChildren)
        child->clearChanges();
}

void KYRAbstractDSP::setParameter (unsigned index, float value, bool convert)
{
    auto& entry = mParameters[index];
    if (value == entry.value)
        return;
    entry.set (convert ? mConvertParameter (index, value) : value);
}

void KYRAbstractDSP::setPpqAndBpm (double ppqPosition, double bpm)
{
    // The comparison has to come before mBpm is overwritten. Written as a negated equality, it
    // also reports a NaN tempo as changed.
    mBpmChanged = ! (bpm == mBpm);
    mPpqPosition = ppqPosition;
    mBpm = bpm;
    for (const auto& child : mChildren)
        child->setPpqAndBpm (ppqPosition, bpm);
}

void KYRAbstractDSP::setIsPlaying (bool playing)
{
    mIsPlaying.set (playing);
    for (const auto& child : mChildren)
        child->setIsPlaying (playing);
}

void KYRAbstractDSP::setTimeInSeconds (double seconds)
{
    mTimeInSeconds = seconds;
    for (const auto& child : mChildren)
        child->setTimeInSeconds (seconds);
}

void KYRAbstractDSP::setNonRealtime (bool nonRealtime)
{
    mNonRealtime = nonRealtime;
    for (const auto& child : mChildren)
        child->setNonRealtime (nonRealtime);
}

void KYRAbstractDSP::setFrameRate (int code)
{
    mFrameRate = code;
    for (const auto& child : mChildren)
        child->setFrameRate (code);
}

void KYRAbstractDSP::setLatency (unsigned ownLatency)
{
    const uint32_t factor = mOversamplingFactor;
    if (factor > 1)
    {
        // getLatencySamples adds mLatencySamples, which is still 0 at this point of the first
        // call, so the own latency is counted once. The children must already be in mChildren, or
        // their share would be left out of the padding.
        const uint32_t total = ownLatency + getLatencySamples();
        if (total % factor != 0)
        {
            // With factor 4, an own latency of 10 and children adding 5, the total is 15; the
            // remainder 3 gives a pad of 1, so the own latency becomes 11 and the total 16.
            const uint32_t pad = factor - total % factor;
            mLatencySanitizer = std::make_unique<KYRLatencySanitizer<float>> (mSetupMain, factor);
            mLatencySanitizer->setExtraLatency (pad);
            mLatencySanitizer->reset();
            ownLatency += pad;
        }
    }

    // The first call decides the stored latency; later calls leave mLatencySamples alone.
    if (! mLatencySet)
    {
        mLatencySamples = ownLatency;
        mLatencySet = true;
    }
}

uint32_t KYRAbstractDSP::computeParameterSeed() const
{
    constexpr float twoTo32 = 4294967296.0f;
    uint32_t seed = 0;
    for (unsigned i = 0; i < mNumParameters; ++i)
    {
        // A normalised 0.5 becomes 2147483648. A value of 1.0 becomes 2^32, which does not fit 32
        // bits; going through 64 bits keeps the conversion defined, and the narrowing then leaves
        // 0.
        const float x = static_cast<float> (mNormaliseParameter (i, mParameters[i].value)) * twoTo32;
        // The sum wraps modulo 2^32. Being a plain sum it ignores order, so two parameters that
        // swap their normalised values give the same seed.
        seed += static_cast<uint32_t> (truncateToUint64 (x));
    }
    return seed;
}
