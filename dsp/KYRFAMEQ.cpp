#include "dsp/KYRFAMEQ.h"

#include "dsp/KYRKaiserWindow.h"
#include "platform/VectorMath.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace
{
constexpr double kSwitchRate = 13.333333333333334; // full switches per second: 75 ms
constexpr double kFlatDb = 1e-6;
constexpr unsigned kDirectLimit = 256;
// cost units (KYRMinPhaseConverter's) of one 128-tap partition spectrum, and per tap of the windowing
constexpr double kCostPerPartition = 400.0;
constexpr double kCostPerTap = 1.5;
constexpr double kUnlimited = std::numeric_limits<double>::infinity();

double nowNs()
{
    using namespace std::chrono;
    return double (duration_cast<nanoseconds> (steady_clock::now().time_since_epoch()).count());
}
} // namespace

template <typename S, typename R>
KYRFAMEQ<S, R>::~KYRFAMEQ() = default;

template <typename S, typename R>
void KYRFAMEQ<S, R>::setup (unsigned maxBlockSize, double sampleRate, unsigned numChannels, unsigned fftSize,
                            bool linearPhase, double windowScale)
{
    mLinearPhase = linearPhase;
    mFftSize = fftSize;
    mNumBins = fftSize / 2;
    mNumChannels = numChannels;
    mGainNew = KYRArray<float> (maxBlockSize);

    mRamp = std::make_unique<KYREasingFloat<float>> (maxBlockSize, sampleRate);
    mRamp->mRange = 1.0f;
    mRamp->mStep = float (kSwitchRate / sampleRate);
    // the gains are sqrt (t) and sqrt (1 - t): the cubic's rounding must not carry t an ulp past 1
    // (or below 0), where one of them would be NaN for good
    mRamp->mMinimum = 0.0f;
    mRamp->mMaximum = 1.0f;

    mUseDirect = fftSize <= kDirectLimit;
    for (int e = 0; e < 2; ++e)
    {
        mPartitioned[e] = std::make_unique<KYRPartitionedConvolver> (numChannels, fftSize);
        mDirect[e].reset();
        if (mUseDirect)
            mDirect[e] = std::make_unique<KYRDirectConvolver<float>> (numChannels, maxBlockSize, fftSize);
    }

    mImpulse = std::make_unique<KYRImpulseResponse<float>> (fftSize);
    mImpulse->setIdentity (linearPhase);

    mOldPath = std::make_unique<KYRAudioBuffer<float>> (numChannels, maxBlockSize);
    mRunView = KYRAudioBuffer<float> (numChannels, 0);
    mFloatBuffer = KYRAudioBuffer<float> (numChannels, maxBlockSize);
    mTapsWork = KYRArray<double> (fftSize);
    mResponse = KYRArray<double> (mNumBins);
    mGainOld = KYRArray<float> (maxBlockSize);

    // minimum-phase taps get the decaying half window that starts at 1 on tap 0, linear-phase taps the
    // full symmetric window
    const double beta = windowScale * 61440.0 / fftSize * (linearPhase ? 0.5 : 1.0);
    mWindow = sharedKaiserWindow (fftSize, beta, ! linearPhase);

    mConverter = std::make_unique<KYRMinPhaseConverter> (&sampleRate, fftSize, linearPhase);

    mRampDelay.reset();
    if (linearPhase)
    {
        mRampDelay = std::make_unique<KYRCircBufferM<float>> (1, maxBlockSize + fftSize, false);
        mRampDelay->writeConstant (0.0f, mNumBins);
    }

    mSampleRate = sampleRate;
    mResponsePending = false;
    mTapsReady = true; // the identity waits to be loaded by the first process
    mSwitching = false;
    mActiveIsA = true;
    mFirstProcess = true;
    mLoadedIdentity = true;
    mSwitchTail = 0;
    mChangeTime = 0.0;
    mRebuild = Rebuild::Idle;
    mPartitionsLoaded = 0;
    mEnginePreloaded = false;
    mSliceCountdown = 0;
}

template <typename S, typename R>
void KYRFAMEQ<S, R>::reset()
{
    if (mFftSize == 0)
        return;
    beginSwitch (false);
    // both direct engines forget: the incoming one of a running switch has heard the past as well
    if (mUseDirect)
        for (auto& engine : mDirect)
            engine->clearHistory();
    for (auto& engine : mPartitioned)
        engine->reset();
}

template <typename S, typename R>
void KYRFAMEQ<S, R>::setSmoothingTimeMs (double ms)
{
    if (mRamp)
        kyrSetFadeTime (*mRamp, ms);
}

template <typename S, typename R>
void KYRFAMEQ<S, R>::getBinFrequencies (double* out) const
{
    for (unsigned k = 0; k < mNumBins; ++k)
        out[k] = k * mSampleRate / mFftSize;
}

template <typename S, typename R>
void KYRFAMEQ<S, R>::setResponse (const double* dbPerBin)
{
    if (mFftSize == 0)
        return;
    if (dbPerBin != mResponse.data)
        std::copy (dbPerBin, dbPerBin + mNumBins, mResponse.data);
    mResponsePending = true;
    if (mFirstProcess && ! mSwitching && mRebuild == Rebuild::Idle)
    {
        // no audio has run yet: nothing to spread the work over
        startRebuild();
        advanceRebuild (kUnlimited);
    }
}

template <typename S, typename R>
void KYRFAMEQ<S, R>::setResponse (double* freqs, const double* db, unsigned n)
{
    if (mFftSize == 0 || n == 0)
        return;
    vKYR_vClip (freqs, 1.0, mSampleRate / 2.0, freqs, n);

    // the bins' own frequencies, so that a response given at getBinFrequencies lands on its bins; a
    // rebuild in progress has its own copy, so the values go straight into mResponse
    double* values = mResponse.data;
    unsigned i = 1;
    for (unsigned j = 0; j < mNumBins; ++j)
    {
        const double f = std::max (1.0, j * mSampleRate / mFftSize);
        if (f <= freqs[0])
        {
            values[j] = db[0];
            continue;
        }
        if (f > freqs[n - 1])
        {
            values[j] = db[n - 1];
            continue;
        }
        while (i < n - 1 && ! (f <= freqs[i]))
            ++i;
        const double u = (std::log (f) - std::log (freqs[i - 1])) / (std::log (freqs[i]) - std::log (freqs[i - 1]));
        values[j] = (1.0 - u) * db[i - 1] + u * db[i];
    }
    setResponse (values);
}

template <typename S, typename R>
void KYRFAMEQ<S, R>::startRebuild()
{
    mResponsePending = false;
    double largest = 0.0;
    for (unsigned k = 0; k < mNumBins; ++k)
        largest = std::max (largest, std::abs (mResponse.data[k]));

    if (largest < kFlatDb)
    {
        mImpulse->setIdentity (mLinearPhase);
        tapsDone();
        return;
    }
    vKYR_vClip (mResponse.data, -300.0, 300.0, mConverter->getInput(), mNumBins);
    mConverter->begin (mTapsWork.data, true);
    mRebuild = Rebuild::Converting;
}

template <typename S, typename R>
bool KYRFAMEQ<S, R>::advanceRebuild (double budget) noexcept
{
    if (mRebuild == Rebuild::Converting)
    {
        if (! mConverter->step (budget))
            return false;
        vKYR_simd()->vMulInPlace (mWindow->data, mTapsWork.data, mFftSize);
        // rounded straight into the response: no float copy of the taps is kept beside it
        kyr::platform::convert (mTapsWork.data, mImpulse->mTaps.data, mFftSize);
        mImpulse->setTaps (mImpulse->mTaps.data);
        budget -= kCostPerTap * mFftSize;
        if (mUseDirect)
        {
            tapsDone(); // a direct engine takes the taps by copy when the switch begins
            return true;
        }
        auto& engine = *mPartitioned[mActiveIsA ? 1 : 0];
        engine.reset();
        engine.beginImpulseLoad (mImpulse->mTaps.data);
        mPartitionsLoaded = 0;
        mRebuild = Rebuild::Loading;
    }
    if (mRebuild == Rebuild::Loading)
    {
        auto& engine = *mPartitioned[mActiveIsA ? 1 : 0];
        const unsigned total = engine.getNumStoredPartitions();
        const unsigned remaining = total - mPartitionsLoaded;
        if (budget <= 0.0)
            return false;
        const double fits = budget / kCostPerPartition;
        const unsigned count = fits >= double (remaining) ? remaining : std::max (1u, unsigned (fits));
        engine.loadPartitions (mImpulse->mTaps.data, mPartitionsLoaded, count);
        mPartitionsLoaded += count;
        if (mPartitionsLoaded < total)
            return false;
        mEnginePreloaded = true;
        tapsDone();
    }
    return true;
}

template <typename S, typename R>
void KYRFAMEQ<S, R>::tapsDone()
{
    mRebuild = Rebuild::Idle;
    mTapsReady = true;
    mChangeTime = nowNs();
}

template <typename S, typename R>
void KYRFAMEQ<S, R>::loadEngine (bool engineA)
{
    const int e = engineA ? 0 : 1;
    if (mUseDirect)
    {
        auto& engine = *mDirect[e];
        engine.clearHistory();
        engine.mImpulse = *mImpulse;
        return;
    }
    auto& engine = *mPartitioned[e];
    engine.reset();
    if (mImpulse->mIdentity && ! mLinearPhase)
        engine.mIdentity = true;
    else // in linear-phase mode the centred identity is a real delay of numBins samples
        engine.loadImpulse (mImpulse->mTaps.data);
}

template <typename S, typename R>
void KYRFAMEQ<S, R>::beginSwitch (bool crossfade)
{
    mFirstProcess = false;
    if (mResponsePending && ! mSwitching && mRebuild == Rebuild::Idle)
    {
        startRebuild();
        mSliceCountdown = 0; // the first slice runs at once
    }
    if (mRebuild != Rebuild::Idle)
    {
        // a reset or an unlimited budget finishes the rebuild here
        const bool unlimited = ! crossfade || mRebuildBudget <= 0.0;
        if (! unlimited && mSliceCountdown > 0)
            return;
        mSliceCountdown = kRebuildSliceSamples;
        if (! advanceRebuild (unlimited ? kUnlimited : mRebuildBudget))
            return;
    }
    if (! mTapsReady || mSwitching)
        return;

    mLoadedIdentity = mImpulse->mIdentity;
    if (! mEnginePreloaded)
        loadEngine (! mActiveIsA);
    mEnginePreloaded = false;

    if (crossfade)
    {
        mRamp->jumpTo (0.0f);
        mRamp->setTarget (1.0f);
        mSwitching = true;
    }
    else
    {
        mRamp->jumpTo (1.0f);
        mSwitching = false;
        mActiveIsA = ! mActiveIsA;
    }

    if (mLinearPhase)
    {
        mRampDelay->clear();
        mRampDelay->writeConstant (0.0f, mNumBins);
        mSwitchTail = 0;
    }
    mTapsReady = false;
}

template <typename S, typename R>
void KYRFAMEQ<S, R>::runEngine (bool engineA, KYRAudioBuffer<float>& buffer, unsigned n)
{
    const int e = engineA ? 0 : 1;
    if (mUseDirect)
        mDirect[e]->process (buffer, buffer, n);
    else
        mPartitioned[e]->process (buffer, buffer, n);
}

template <typename S, typename R>
bool KYRFAMEQ<S, R>::process (KYRAudioBuffer<float>& buffer, unsigned n)
{
    if (mFftSize == 0 || n == 0)
        return false;
    beginSwitch (! mFirstProcess);
    // the block is cut where a running rebuild's next slice falls (a buffer of another channel count
    // than set up runs whole, its slices at block starts)
    const unsigned channels = buffer.getNumChannels();
    if (mRebuild == Rebuild::Idle || mSliceCountdown >= n || channels != mRunView.getNumChannels())
    {
        if (mRebuild != Rebuild::Idle)
            mSliceCountdown -= std::min (mSliceCountdown, n);
        return processRun (buffer, n);
    }

    bool filtered = false;
    unsigned done = 0;
    while (done < n)
    {
        if (done > 0)
            beginSwitch (true);
        const unsigned run = mRebuild == Rebuild::Idle ? n - done : std::min (n - done, mSliceCountdown);
        if (mRebuild != Rebuild::Idle)
            mSliceCountdown -= run;
        for (unsigned c = 0; c < channels; ++c)
            mRunView.setChannelPointer (c, buffer.getWritePointer (c) + done);
        mRunView.setNumSamples (run);
        filtered = processRun (mRunView, run) || filtered;
        done += run;
    }
    return filtered;
}

template <typename S, typename R>
bool KYRFAMEQ<S, R>::processRun (KYRAudioBuffer<float>& buffer, unsigned n)
{
    if (! mSwitching)
    {
        runEngine (mActiveIsA, buffer, n);
        return ! mLoadedIdentity || mLinearPhase;
    }

    auto* simd = vKYR_simd();
    const float* t = mRamp->mValues.data;
    mRamp->advance (n);
    if (mLinearPhase)
        mRampDelay->write (&t, n);

    // each engine's signal is weighted by the square root of its share before and after filtering
    vKYR_vOneMinus (t, mGainOld.data, n);
    kyr::platform::squareRoot (mGainOld.data, mGainOld.data, n);
    kyr::platform::squareRoot (t, mGainNew.data, n);
    const unsigned numChannels = std::min (buffer.getNumChannels(), mNumChannels);
    for (unsigned c = 0; c < numChannels; ++c)
    {
        simd->vMul (buffer.getReadPointer (c), mGainOld.data, mOldPath->getWritePointer (c), n);
        simd->vMulInPlace (mGainNew.data, buffer.getWritePointer (c), n);
    }

    runEngine (mActiveIsA, *mOldPath, n);
    runEngine (! mActiveIsA, buffer, n);

    if (mLinearPhase)
    {
        // the output gains follow the ramp as it was numBins samples ago, in line with the filters' delay
        const float* delayed = mRampDelay->getChannel (0) + mRampDelay->getReadIndex();
        vKYR_vOneMinus (delayed, mGainOld.data, n);
        kyr::platform::squareRoot (mGainOld.data, mGainOld.data, n);
        kyr::platform::squareRoot (delayed, mGainNew.data, n);
    }

    for (unsigned c = 0; c < numChannels; ++c)
    {
        float* out = buffer.getWritePointer (c);
        float* old = mOldPath->getWritePointer (c);
        simd->vMulInPlace (mGainOld.data, old, n);
        simd->vMulInPlace (mGainNew.data, out, n);
        simd->vAddInPlace (old, out, n);
    }

    if (! mRamp->isRamping())
    {
        if (mLinearPhase && mSwitchTail < mNumBins)
        {
            mSwitchTail += n;
        }
        else
        {
            mSwitching = false;
            mActiveIsA = ! mActiveIsA;
        }
    }

    if (mLinearPhase)
        mRampDelay->discard (n);
    return true;
}

template <typename S, typename R>
void KYRFAMEQ<S, R>::processDoubleBuffer (KYRAudioBuffer<double>& buffer, unsigned n)
{
    mFloatBuffer.copyFrom (buffer, n);
    if (process (mFloatBuffer, n))
        buffer.copyFrom (mFloatBuffer, n);
}

template <typename S, typename R>
bool KYRFAMEQ<S, R>::processFloatBuffer (KYRAudioBuffer<float>& buffer, unsigned n)
{
    return process (buffer, n);
}

template class KYRFAMEQ<float, double>;
