#pragma once
// KYREmphasisFilter: imitates the ladder filter's resonance peak and slope shelf with smoothed
// biquads, as a forward chain (pre-emphasis) and its exact inverse (de-emphasis), so that a signal can
// be emphasised before a non-linear stage and restored after it. A flat setting bypasses itself once
// the inverse chain has settled.

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRBiquadS.h"
#include "dsp/KYRResetter.h"

#include <map>
#include <memory>
#include <utility>

class KYREmphasisFilter
{
public:
    // Keys of the two stages.
    static constexpr int kResonancePeak = 0;
    static constexpr int kSlopeShelf = 1;

    // lowCut: behave like the ladder's low cut; otherwise like its high cut. The biquads register with
    // the resetter.
    KYREmphasisFilter (unsigned maxBlockSize, double sampleRate, unsigned numChannels, bool lowCut,
                       std::shared_ptr<KYRResetter> resetter);

    KYREmphasisFilter (const KYREmphasisFilter&) = delete;
    KYREmphasisFilter& operator= (const KYREmphasisFilter&) = delete;

    // cutoff in Hz, resonance in dB (negative: a dip), slope > 0 a shelf, slope < 0 extra peak gain.
    void setParameters (double cutoff, double resonance, double slope);

    // The forward chain, in place.
    void process (KYRAudioBuffer<double>& buffer, unsigned n);
    // The inverse chain, in place; bypasses the filter once a flat setting has settled.
    void processInverse (KYRAudioBuffer<double>& buffer, unsigned n);

    void reset();

    bool isFlat() const noexcept { return mFlat; }
    bool isBypassed() const noexcept { return mBypassed; }
    const KYRBiquadS<double>& forward (int key) const { return *mStages.at (key).first; }
    const KYRBiquadS<double>& inverse (int key) const { return *mStages.at (key).second; }

private:
    using Stage = std::pair<std::unique_ptr<KYRBiquadS<double>>, std::unique_ptr<KYRBiquadS<double>>>;

    bool mLowCut;
    std::map<int, Stage> mStages;
    bool mFlat = false;
    bool mBypassed = false;
};
