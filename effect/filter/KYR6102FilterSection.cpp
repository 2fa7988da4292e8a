/*
 * Filters a block in place through two ladder filters in series, then adds their feedback signals,
 * applies a smoothed trim gain and finally the tilt. The emphasis members are set up here but not
 * run by process; their owner drives them.
 */
#include "effect/filter/KYR6102FilterSection.h"

namespace
{
constexpr unsigned kTiltFftSize = 4096;
constexpr double kTiltWindow = 1.0;
constexpr double kNoCutoffLimit = -1.0;
} // namespace

double KYR6102FilterSection::compensationRate (double sampleRate)
{
    // For example, 44100 gives 88200, while 96000 stays 96000.
    return sampleRate <= 48000.0 ? 2.0 * sampleRate : sampleRate;
}

KYR6102FilterSection::KYR6102FilterSection (unsigned maxBlockSize, double sampleRate, unsigned numChannels,
                                            std::shared_ptr<KYRResetter> resetter, bool oversampled)
    : mTiltEq (maxBlockSize, sampleRate, numChannels, kTiltFftSize, kTiltWindow),
      mHighCut (maxBlockSize, sampleRate, numChannels, KYRLadderFilter::kHighCut, kNoCutoffLimit, resetter),
      mLowCut (maxBlockSize, sampleRate, numChannels, KYRLadderFilter::kLowCut, kNoCutoffLimit, resetter),
      mFilterTrim (maxBlockSize, &sampleRate, resetter),
      mEmphasisTrim (maxBlockSize, &sampleRate, resetter),
      mEmphasis (maxBlockSize, sampleRate, numChannels, resetter)
{
    mFilterTrim.jumpTo (1.0);
    mEmphasisTrim.jumpTo (1.0);
    // Marks the tilt as changed so that the first process call gives the equaliser a response.
    mTilt.changed = 1;
    if (! oversampled)
    {
        mHighCut.enableCompensation (false, compensationRate (sampleRate));
        mLowCut.enableCompensation (false, compensationRate (sampleRate));
    }
}

void KYR6102FilterSection::process (KYRAudioBuffer<double>& buffer, unsigned n)
{
    mLowCut.process (buffer, n);
    mHighCut.process (buffer, n);
    // Added only after both filters have run, so the low cut's feedback signal does not pass
    // through the high cut.
    mLowCut.addFeedbackSignal (buffer, n);
    mHighCut.addFeedbackSignal (buffer, n);

    mFilterTrim.advance (n);
    mFilterTrim.applyGain (buffer, n);

    // The response is rebuilt only on a change. The returned offset is not needed, as no inverse
    // is paired with this tilt.
    if (mTilt.changed != 0)
        mTiltEq.setTilt (mTilt.value, 20.0, 20000.0);
    mTiltEq.process (buffer, n);
    mTilt.clear();
}
