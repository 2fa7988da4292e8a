#pragma once
// Parameter-driven switches that never cut the signal:
// - KYRCrossfaded crossfades between the signals of the two states of a flag;
// - KYRFaded fades to silence, switches a key there and fades back in (through KYRFadeInFadeOut);
// - KYRSeamlessSwitcher fades out around a running model function, changes the model at silence and
//   fades in around the new one.
// A request made during a fade is served after that fade; a change made before the first block applies
// at once. Everything here runs on the audio thread and allocates nothing after construction.

#include "dsp/KYRAudioBase.h"
#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYREasingFloat.h"
#include "vector/KYRArray.h"
#include "platform/VectorMath.h"
#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

// Common part of the flag crossfader and the fader: the key in force, the key asked for, and the
// rule that a request made during a fade waits for it.
template <typename T, typename Key>
class KYRSwitcheroo
{
public:
    virtual ~KYRSwitcheroo() = default;
    virtual void reset (const Key& key) = 0;
    virtual void setFadeTimeMs (T ms) = 0;

    void setKey (const Key& key)
    {
        const Key& reference = mFading ? mPendingKey : mCurrentKey;
        if (! (key == reference))
            mSwitchRequested = true;
        if (mSwitchRequested)
            mPendingKey = key; // the latest key wins
    }

    Key mCurrentKey {};
    Key mPendingKey {};
    bool mFading = false;
    bool mSwitchRequested = false;
    T mFadeTimeMs = T (100);

protected:
    KYRSwitcheroo() = default;
};

// Crossfades from the signal of the current state to the signal of the other one when the state
// changes. Per block: setKey, advance, then mix (from = current state's signal, to = the other's).
template <typename T>
class KYRCrossfaded : public KYRSwitcheroo<T, bool>
{
public:
    KYRCrossfaded (unsigned maxBlockSize, double sampleRate) : mRamp (maxBlockSize, sampleRate)
    {
        mRamp.mMinimum = T (0);
        mRamp.mMaximum = T (1);
        mRamp.mImmediate = true; // a state set before the first block applies without a fade
        setFadeTimeMs (T (100));
    }

    void reset (const bool& state) override
    {
        mRamp.jumpTo (T (0));
        this->mCurrentKey = this->mPendingKey = mTargetState = state;
        this->mFading = this->mSwitchRequested = false;
    }

    void setFadeTimeMs (T ms) override
    {
        kyrSetFadeTime (mRamp, ms);
        this->mFadeTimeMs = ms;
    }

    void advance (unsigned n)
    {
        if (this->mFading)
        {
            if (! mRamp.isRamping())
            {
                this->mFading = false;
                this->mCurrentKey = mTargetState;
                mRamp.jumpTo (T (0));
            }
        }
        else if (this->mSwitchRequested)
        {
            this->mFading = true;
            this->mSwitchRequested = false;
            mTargetState = this->mPendingKey;
            mRamp.setTarget (T (1));
        }
        mRamp.advance (n);
    }

    // out = from + t (to - from) for every channel of to; out may be from or to.
    void mix (const KYRAudioBuffer<T>& from, const KYRAudioBuffer<T>& to, KYRAudioBuffer<T>& out, unsigned n) const
    {
        for (unsigned c = 0; c < to.getNumChannels(); ++c)
            mRamp.crossfade (to.getReadPointer (c), from.getReadPointer (c), out.getWritePointer (c), n);
    }

    KYREasingFloat<T> mRamp;
    bool mTargetState = false;
};

// The gain fader inside KYRFaded: a 0..1 gain ramp with four states (0 fading out, 1 fading in,
// 2 silent, 3 open) and one request slot per party that needs silence (2 waiting, 3 served).
template <typename T>
class KYRFadeInFadeOut : public KYRAudioBase
{
public:
    enum State : int32_t
    {
        kFadingOut = 0,
        kFadingIn = 1,
        kSilent = 2,
        kOpen = 3,
    };

    enum Request : int32_t
    {
        kWaiting = 2,
        kServed = 3,
    };

    explicit KYRFadeInFadeOut (const KYRAudioSetup& setup)
        : KYRAudioBase (setup), mRamp (setup.withoutResetter()), mRequests (1, kWaiting)
    {
        mRamp.mMinimum = T (0);
        mRamp.mMaximum = T (1);
        mRamp.mImmediate = true; // a fresh fader opens at once on its first request
        kyrSetFadeTime (mRamp, 100.0);
    }

    KYRFadeInFadeOut (unsigned maxBlockSize, double sampleRate)
        : KYRFadeInFadeOut (KYRAudioSetup (maxBlockSize, sampleRate))
    {
    }

    void reset() override { mRamp.reset(); }

    void advance (unsigned n)
    {
        mRamp.advance (n);
        // the ramp's bounds make the end values exact
        if (mState == kFadingOut && mRamp.mCurrent == T (0))
            mState = kSilent;
        if (mState == kFadingIn && mRamp.mCurrent == T (1))
            mState = kOpen;
    }

    void startFadeOut()
    {
        if (mState == kSilent && mRequests[0] == kWaiting)
            return;
        mRequests[0] = kWaiting;
        mState = kFadingOut;
        mRamp.setTarget (T (0));
    }

    void completeRequest()
    {
        mRequests[0] = kServed;
        for (int32_t r : mRequests)
            if (r != kServed)
                return;
        mState = kFadingIn;
        mRamp.setTarget (T (1));
    }

    int32_t mState = kSilent;
    KYREasingFloat<T> mRamp;
    std::vector<int32_t> mRequests;
};

// Fades the owner's signal to silence, switches the key there and fades back in. Per block: setKey,
// advance, reconfigure when mSwitchedThisBlock is set, then apply the ramp of mFader as a gain.
template <typename T, typename Key>
class KYRFaded : public KYRSwitcheroo<T, Key>
{
public:
    KYRFaded (unsigned maxBlockSize, double sampleRate) : mFader (maxBlockSize, sampleRate)
    {
        setFadeTimeMs (T (100));
    }

    void reset (const Key& key) override
    {
        this->mCurrentKey = this->mPendingKey = key;
        this->mFading = this->mSwitchRequested = false;
    }

    void setFadeTimeMs (T ms) override
    {
        kyrSetFadeTime (mFader.mRamp, ms);
        this->mFadeTimeMs = ms;
    }

    void advance (unsigned n)
    {
        using Fader = KYRFadeInFadeOut<T>;
        const bool silent = mFader.mState == Fader::kSilent && mFader.mRequests[0] == Fader::kWaiting;
        bool switched = false;
        if (this->mFading)
        {
            if (silent)
            {
                applyPendingKey();
                switched = true;
            }
            else if (mKeyApplied && mFader.mState == Fader::kOpen && mFader.mRequests[0] == Fader::kServed)
            {
                this->mFading = false;
            }
        }
        else if (this->mSwitchRequested)
        {
            // a request made during a cycle is cleared only here: it starts one more full cycle
            this->mSwitchRequested = false;
            if (silent)
            {
                applyPendingKey();
                switched = true;
            }
            else
            {
                this->mFading = true;
                mKeyApplied = false;
                mFader.startFadeOut();
            }
        }
        mSwitchedThisBlock = switched;
        mFader.advance (n);
    }

    KYRFadeInFadeOut<T> mFader;
    bool mKeyApplied = false;
    bool mSwitchedThisBlock = false;

private:
    void applyPendingKey()
    {
        this->mCurrentKey = this->mPendingKey;
        mKeyApplied = true;
        mFader.completeRequest();
    }
};

// Runs one of a list of model functions on a buffer; a model change fades out around the running
// model, switches at silence and fades in around the new one (sine-shaped gain on input and output).
template <typename T, typename Context>
class KYRSeamlessSwitcher : public KYRAudioBase
{
public:
    using Model = std::function<void (KYRAudioBuffer<T>&, unsigned, Context)>;

    explicit KYRSeamlessSwitcher (const KYRAudioSetup& setup)
        : KYRAudioBase (setup), mRamp (setup.withoutResetter()), mGain (setup.maxBlockSize)
    {
        mRamp.mMinimum = T (0);
        mRamp.mMaximum = T (1);
        mRamp.jumpTo (T (1));
    }

    void setModel (unsigned index)
    {
        if (index == mPendingModel)
            return;
        mPendingModel = index;
        if (mRunning)
        {
            // during a fade-in this reverses the ramp from where it stands
            mSwitching = true;
            kyrSetFadeTime (mRamp, mFadeOutMs);
            mRamp.setTarget (T (0));
        }
        else
        {
            mSwitching = false;
            mSwitchedThisBlock = true;
            mCurrentModel = index;
            mRamp.jumpTo (T (1));
        }
    }

    // Completes a running switch at once; the next model change before a process applies at once.
    void reset() override
    {
        if (mSwitching)
        {
            mCurrentModel = mPendingModel;
            mRamp.jumpTo (T (1));
            mSwitchedThisBlock = true;
        }
        mRunning = mSwitching = false;
    }

    void process (KYRAudioBuffer<T>& buffer, unsigned n, Context context)
    {
        mSwitchedThisBlock = false;
        mRunning = true;
        mRamp.advance (n);

        const bool moving = mRamp.isRamping();
        if (moving)
        {
            vKYR_vMulScalar (mRamp.mValues.data, kHalfPi, mGain.data, n);
            kyr::platform::sine (mGain.data, mGain.data, n);
        }

        applyGain (buffer, n, moving);
        if (mCurrentModel < mModels.size() && mModels[mCurrentModel])
            mModels[mCurrentModel] (buffer, n, context);
        applyGain (buffer, n, moving);

        if (! mSwitching)
            return;
        if (moving && mRamp.mPosition < mRamp.mLength)
            return;
        if (mRamp.mCurrent == T (0))
        {
            mCurrentModel = mPendingModel;
            mSwitchedThisBlock = true;
            kyrSetFadeTime (mRamp, mFadeInMs);
            mRamp.setTarget (T (1));
        }
        else if (mRamp.mCurrent == T (1))
        {
            mSwitching = false;
        }
    }

    double mFadeOutMs = 125.0;
    double mFadeInMs = 250.0;
    bool mRunning = false;
    bool mSwitching = false;
    bool mSwitchedThisBlock = false;
    KYREasingFloat<T> mRamp;
    KYRArray<T> mGain;
    std::vector<Model> mModels;
    uint32_t mCurrentModel = 0;
    uint32_t mPendingModel = 0;

private:
    static constexpr T kHalfPi = T (1.5707963267948966);

    void applyGain (KYRAudioBuffer<T>& buffer, unsigned n, bool moving) const
    {
        for (unsigned c = 0; c < buffer.getNumChannels(); ++c)
        {
            T* data = buffer.getWritePointer (c);
            if (moving)
                vKYR_simd()->vMulInPlace (mGain.data, data, n);
            else if (mRamp.mCurrent == T (0))
                std::memset (data, 0, n * sizeof (T));
        }
    }
};
