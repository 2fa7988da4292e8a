/*
 * Each block takes one of two paths, chosen by mActive. setParameters gives the ramps new targets
 * and raises the flag; while it is up, process advances the ramps, designs sections from their
 * per-sample values into mBanks and runs the scalar cascades. Once the ramps stop, settle hands
 * filter memory and coefficients to the block cascades, which do the work until a parameter change
 * hands the memory back. The two kinds of cascade take turns owning the state, so it is copied at
 * each handover, except that a change of type clears it.
 */
#include "dsp/KYRBiquadS.h"

#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>

namespace
{
// For these types mFractional is false: bank 0 works alone, process leaves the order ramp where it
// is, and the design is always asked for order 0.
bool isIntegerOrderType (KYRBiquadType type)
{
    return type == kKYRBiquadLowShelf || type == kKYRBiquadHighShelf || type == kKYRBiquadPeak;
}
} // namespace

KYRBiquadS<double>::KYRBiquadS (const KYRAudioSetupM& setup, unsigned maxSections)
    : KYRAudioBaseM (setup),
      mMaxSections (maxSections),
      mOrders (setup.maxBlockSize),
      mBlendWeights (setup.maxBlockSize),
      mSecondBuffer (setup.numChannels, setup.maxBlockSize),
      mFrequencyRamp (setup),
      mGainRamp (setup),
      mQRamp (setup),
      mOrderRamp (setup),
      mBanks { KYRBiquadBank (maxSections, setup.numChannels), KYRBiquadBank (maxSections, setup.numChannels) },
      mSections (maxSections)
{
    const double sampleRate = setup.sampleRate;

    // Frequencies glide in the log domain: two decades in 0.5 s.
    const double frequencyRange = std::log (10000.0) - std::log (100.0);
    mFrequencyRamp.mRange = frequencyRange;
    // The range is ln(100), about 4.605, so at 48000 Hz the step is about 0.000192 per sample and
    // the range takes 24000 samples.
    mFrequencyRamp.mStep = 2.0 * frequencyRange / sampleRate;
    // The ramp moves in logarithms; this transform makes mValues plain Hz for the design code.
    mFrequencyRamp.addTransform (KYREasingFloat<double>::kExp);

    mGainRamp.mRange = 18.0;
    // 36 units per second cross the range of 18 in half a second at any sample rate.
    mGainRamp.mStep = 36.0 / sampleRate;

    mQRamp.mRange = 18.0;
    mQRamp.mStep = 36.0 / sampleRate;

    // ln(order + 1): orders 0..16 in 1 s.
    mOrderRamp.mRange = std::log (17.0);
    mOrderRamp.mStep = std::log (17.0) / sampleRate;
    mOrderRamp.mMinimum = 0.0;
    // The values come out as order + 1, which processMovingFractional undoes. The offset gives
    // order 0 a finite logarithm, ln(1) = 0, matching the minimum.
    mOrderRamp.addTransform (KYREasingFloat<double>::kExp);

    // The first targets are taken without a glide, as there is no earlier setting to glide from.
    for (auto* ramp : { &mFrequencyRamp, &mGainRamp, &mQRamp, &mOrderRamp })
        ramp->mImmediate = true;

    mBanks[0].clearSections();
    mBanks[1].clearSections();
}

KYRBiquadS<double>::KYRBiquadS (unsigned maxSections, unsigned numChannels, unsigned maxBlockSize, double sampleRate,
                                std::shared_ptr<KYRResetter> resetter)
    : KYRBiquadS (KYRAudioSetupM (numChannels, maxBlockSize, sampleRate, std::move (resetter)), maxSections)
{
}

void KYRBiquadS<double>::setParameters (double freq, double gainDb, double q, double order, KYRBiquadType type)
{
    // At 48000 Hz the limit is 23760 Hz, just below Nyquist. The negated comparison also turns a
    // NaN frequency into the limit.
    const double limit = 0.99 * mSampleRate / 2.0;
    if (! (freq < limit))
        freq = limit;

    // Repeating the current settings must not raise mActive, or an owner that calls this every
    // block would keep the filter on the costly per-sample path.
    if (freq == mLastFrequency && gainDb == mLastGain && order == mLastOrder && type == mLastType && q == mLastQ)
        return;

    // Taken before mLastType is overwritten below.
    const bool sameType = type == mLastType;
    mLastFrequency = freq;
    mLastGain = gainDb;
    mLastQ = q;
    mLastOrder = order;
    mLastType = type;

    // Frequencies under 1 Hz, including zero and negative ones, glide to ln(1) = 0 instead of an
    // undefined logarithm.
    const double frequencyTarget = std::log (std::max (freq, 1.0));
    const double orderTarget = std::log (order + 1.0);

    if (sameType)
    {
        mFrequencyRamp.setTarget (frequencyTarget);
        mGainRamp.setTarget (gainDb);
        mQRamp.setTarget (q);
        mOrderRamp.setTarget (orderTarget);

        // Leaving the settled state: the per-sample cascades continue from the block cascades' memory.
        if (! mActive)
        {
            // Only banks in use carry live memory. When the filter is already active the scalar
            // cascades hold the newest state, and this copy would overwrite it with an older one.
            const unsigned numBanks = mFractional ? 2 : 1;
            for (unsigned b = 0; b < numBanks; ++b)
                for (unsigned ch = 0; ch < mNumChannels; ++ch)
                    mBanks[b].mScalarCascades[ch].copyStateFrom (mBanks[b].mCascades[ch]);
        }
    }
    else
    {
        // A different kind of filter has no sensible glide from the old one: jump, start from silence.
        mFrequencyRamp.jumpTo (frequencyTarget);
        mGainRamp.jumpTo (gainDb);
        mQRamp.jumpTo (q);
        mOrderRamp.jumpTo (orderTarget);
        // The block cascades can keep their old memory: settle overwrites it before they run
        // again.
        mBanks[0].resetScalarCascades();
        mBanks[1].resetScalarCascades();
        mFractional = ! isIntegerOrderType (type);
    }

    // Needed after a jump as well, because new sections are designed only on the moving path.
    mActive = true;
}

void KYRBiquadS<double>::process (KYRAudioBuffer<double>& buffer, unsigned n)
{
    // Channels beyond those the filter was built for pass through unchanged.
    const unsigned numChannels = std::min<unsigned> (buffer.getNumChannels(), mNumChannels);

    if (! mActive)
    {
        KYRBiquadBank& first = mBanks[0];
        if (! mFractional)
        {
            runSettled (first, buffer, numChannels, n);
            return;
        }

        KYRBiquadBank& second = mBanks[1];
        // Both banks need the same input and runSettled works in place, so the copy has to come
        // first.
        mSecondBuffer.copyFrom (buffer, n);
        runSettled (first, buffer, numChannels, n);
        runSettled (second, mSecondBuffer, numChannels, n);
        for (unsigned ch = 0; ch < numChannels; ++ch)
        {
            double* data = buffer.getWritePointer (ch);
            vKYR_vMix (data, mSecondBuffer.getReadPointer (ch), mBlendWeight, data, n);
        }
        return;
    }

    mFrequencyRamp.advance (n);
    mGainRamp.advance (n);
    mQRamp.advance (n);

    if (mFractional)
        processMovingFractional (buffer, numChannels, n);
    else
        processMovingInteger (buffer, numChannels, n);

    // The order ramp counts only in fractional mode. The integer path never advances it, so a
    // pending order glide would otherwise keep the filter from settling.
    const bool moving = mFrequencyRamp.isRamping() || mGainRamp.isRamping() || mQRamp.isRamping()
                        || (mFractional && mOrderRamp.isRamping());
    if (! moving)
        settle();
}

void KYRBiquadS<double>::runSettled (KYRBiquadBank& bank, KYRAudioBuffer<double>& buffer, unsigned numChannels,
                                     unsigned n)
{
    // channels two at a time: their recurrences overlap in the processor, each channel's arithmetic
    // as on its own
    unsigned ch = 0;
    // Comparing ch + 1 avoids the unsigned wrap that numChannels - 1 would have at zero. With
    // three channels, 0 and 1 run as a pair and 2 runs alone below.
    for (; ch + 1 < numChannels; ch += 2)
        vKYR_biquad::Vectorized<double>::processPair (bank.mCascades[ch], buffer.getWritePointer (ch),
                                                      bank.mCascades[ch + 1], buffer.getWritePointer (ch + 1), n);
    for (; ch < numChannels; ++ch)
        bank.mCascades[ch].process (buffer.getWritePointer (ch), n);
}

void KYRBiquadS<double>::processMovingFractional (KYRAudioBuffer<double>& buffer, unsigned numChannels, unsigned n)
{
    KYRBiquadBank& first = mBanks[0];
    KYRBiquadBank& second = mBanks[1];

    mSecondBuffer.copyFrom (buffer, n);
    mOrderRamp.advance (n);
    vKYR_vAddScalar (mOrderRamp.mValues.data, -1.0, mOrders.data, n);

    const double* frequency = mFrequencyRamp.mValues.data;
    const double* gain = mGainRamp.mValues.data;
    const double* quality = mQRamp.mValues.data;
    double* const* data = buffer.getArrayOfWritePointers();
    double* const* other = mSecondBuffer.getArrayOfWritePointers();

    unsigned c = 0;
    for (unsigned i = 0; i < n; ++i)
    {
        // The counter restarts with each block, so a block's first sample always redesigns. An
        // interval of 0 or 1 redesigns at every sample, 4 at samples 0, 4, 8 and so on.
        if (c >= mUpdateInterval)
            c = 0;
        if (c == 0)
        {
            designFractional (frequency[i], gain[i], quality[i], mOrders.data[i]);
            // The rows stay fixed until the next redesign, so the cascades take them only here.
            for (unsigned ch = 0; ch < numChannels; ++ch)
            {
                first.mScalarCascades[ch].setCoefficients (first.mCoefficientCount, first.mCoefficients.data);
                second.mScalarCascades[ch].setCoefficients (second.mCoefficientCount, second.mCoefficients.data);
            }
        }
        // The weight changes only at a redesign but is stored per sample for the crossfade after
        // the loop.
        mBlendWeights.data[i] = mBlendWeight;
        for (unsigned ch = 0; ch < numChannels; ++ch)
        {
            first.mScalarCascades[ch].processSample (data[ch][i]);
            second.mScalarCascades[ch].processSample (other[ch][i]);
        }
        ++c;
    }

    // w x bank 0 + (1 - w) x bank 1, sample by sample
    for (unsigned ch = 0; ch < numChannels; ++ch)
        vKYR_simd()->vCrossfade (data[ch], other[ch], mBlendWeights.data, data[ch], n);
}

void KYRBiquadS<double>::processMovingInteger (KYRAudioBuffer<double>& buffer, unsigned numChannels, unsigned n)
{
    KYRBiquadBank& bank = mBanks[0];
    const double* frequency = mFrequencyRamp.mValues.data;
    const double* gain = mGainRamp.mValues.data;
    const double* quality = mQRamp.mValues.data;
    double* const* data = buffer.getArrayOfWritePointers();

    // With a design for every sample there is nothing to interpolate, and the scheme below would
    // run one design behind.
    if (mUpdateInterval == 0)
    {
        for (unsigned i = 0; i < n; ++i)
        {
            designFractional (frequency[i], gain[i], quality[i], 0.0);
            for (unsigned ch = 0; ch < numChannels; ++ch)
            {
                bank.mScalarCascades[ch].setCoefficients (bank.mCoefficientCount, bank.mCoefficients.data);
                bank.mScalarCascades[ch].processSample (data[ch][i]);
            }
        }
        return;
    }

    // Redesign every N + 1 samples and move the rows linearly from the previous design to the new one
    // in between.
    const unsigned interval = mUpdateInterval;
    // With an interval of 3 the new design's weights are 0, 1/4, 2/4 and 3/4; the next sample
    // starts a new round from that design in full, so the rows move without a jump.
    const double span = double (interval) + 1.0;
    const unsigned rowValues = 5 * mMaxSections;
    unsigned c = 0;
    for (unsigned i = 0; i < n; ++i)
    {
        if (c > interval)
            c = 0;
        if (c == 0)
        {
            // The old rows must be saved before designFractional overwrites them. This sample
            // still runs on them.
            bank.mPreviousCoefficients = bank.mCoefficients;
            bank.mPreviousCoefficientCount = bank.mCoefficientCount;
            bank.mInterpolatedCoefficients = bank.mCoefficients;
            bank.mInterpolatedCoefficientCount = bank.mCoefficientCount;
            designFractional (frequency[i], gain[i], quality[i], 0.0);
        }
        else
        {
            vKYR_vMix (bank.mCoefficients.data, bank.mPreviousCoefficients.data, double (c) / span,
                       bank.mInterpolatedCoefficients.data, rowValues);
            // The larger count keeps a section running while its row fades in or out between
            // designs of different length.
            bank.mInterpolatedCoefficientCount = std::max (bank.mCoefficientCount, bank.mPreviousCoefficientCount);
        }
        for (unsigned ch = 0; ch < numChannels; ++ch)
        {
            bank.mScalarCascades[ch].setCoefficients (bank.mInterpolatedCoefficientCount,
                                                      bank.mInterpolatedCoefficients.data);
            bank.mScalarCascades[ch].processSample (data[ch][i]);
        }
        ++c;
    }
}

void KYRBiquadS<double>::settle()
{
    mActive = false;
    const unsigned numBanks = mFractional ? 2 : 1;
    for (unsigned b = 0; b < numBanks; ++b)
    {
        KYRBiquadBank& bank = mBanks[b];
        for (unsigned ch = 0; ch < mNumChannels; ++ch)
        {
            // While gliding, the block cascades receive neither memory nor coefficients, so both
            // are handed over here. The rows are those of the latest design, not the interpolated
            // ones.
            bank.mCascades[ch].copyStateFrom (bank.mScalarCascades[ch]);
            bank.mCascades[ch].setCoefficients (bank.mCoefficientCount, bank.mCoefficients.data);
        }
    }
}

// mActive, mFractional and the remembered parameters keep their values, so the current path
// continues from cleared memory.
void KYRBiquadS<double>::reset()
{
    mBanks[0].reset();
    mBanks[1].reset();
    for (auto* ramp : { &mFrequencyRamp, &mGainRamp, &mQRamp, &mOrderRamp })
        ramp->reset();
}

void KYRBiquadS<double>::designFractional (double freq, double gainDb, double q, double order)
{
    // Orders below 0 (or NaN) cannot be designed; they would also make the conversions below undefined.
    if (! (order > 0.0))
        order = 0.0;

    if (! mFractional)
    {
        designBank (mBanks[0], freq, gainDb, q, std::trunc (order));
        return;
    }

    const unsigned highest = 2 * mMaxSections - 1;
    // Testing before the cast keeps huge orders out of the integer conversion. With 4 sections,
    // order 20 gives h = 7 and frac = 1, which is order 8 alone.
    const unsigned h = order * 0.5 >= double (mMaxSections) ? highest : static_cast<unsigned> (order);
    const double frac = std::min (order - double (h), 1.0);
    // The bank holding the odd order keeps its design when the order crosses an integer, so only the
    // bank with the small weight is redesigned (and restarted) there.
    if (h % 2 == 1)
    {
        // Bank 0 always holds the even order and bank 1 the odd one. Order 3.3 puts 4 in bank 0
        // and 3 in bank 1, with weight 0.3 on bank 0.
        designBank (mBanks[0], freq, gainDb, q, double (h + 1));
        designBank (mBanks[1], freq, gainDb, q, double (h));
        mBlendWeight = frac;
    }
    else
    {
        // Order 2.9 puts 2 in bank 0 with weight 0.1. At 3.0 that bank changes to order 4 with
        // weight 0, so its restart is not heard.
        designBank (mBanks[0], freq, gainDb, q, double (h));
        designBank (mBanks[1], freq, gainDb, q, double (h + 1));
        mBlendWeight = 1.0 - frac;
    }
}

void KYRBiquadS<double>::designBank (KYRBiquadBank& bank, double freq, double gainDb, double q, double order)
{
    if (freq == bank.mLastFrequency && gainDb == bank.mLastGain && order == bank.mLastOrder
        && bank.mLastType == mLastType && q == bank.mLastQ)
        return;

    // Memory built up by the sections of another order does not fit the new ones. Changes of
    // frequency, gain or Q keep it, so glides stay continuous.
    if (order != bank.mLastOrder)
        bank.resetScalarCascades();

    // The loop below writes only the first count rows, so the previous design is cleared
    // beforehand.
    bank.clearSections();
    bank.mLastFrequency = freq;
    bank.mLastGain = gainDb;
    bank.mLastQ = q;
    bank.mLastOrder = order;
    bank.mLastType = mLastType;

    const unsigned count = designBiquadSections (mSections, mSampleRate, freq, gainDb, q, order, mLastType, false);
    bank.mCoefficientCount = count;
    for (unsigned k = 0; k < count; ++k)
    {
        // Each section fills five consecutive values. mSections is scratch shared by both banks,
        // so its result is stored before the next design.
        normaliseBiquadSection (mSections[k], bank.mCoefficients.data + 5 * k);
    }
}
