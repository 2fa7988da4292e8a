/*
 * Turns a tilt in dB into a response per FFT bin and hands it to the equaliser. Bin frequencies
 * and weights are fixed in the constructor, and each tilt call rebuilds the response from them and
 * ends in apply. An inverse needs the offset returned by the matching forward call, so that call
 * comes first.
 */
#include "effect/filter/KYR6102TiltEQ.h"

#include "dsp/KYRTiltResponse.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>

namespace
{
// Near 1 for small a, 0.707 at a = 1, then falling; b sets the steepness.
double band (double a, double b) { return std::sqrt (1.0 / (std::pow (a, b) + 1.0)); }

// How much a bin counts when the loudness is kept: mostly the midrange that programme material fills.
double binWeight (double f)
{
    // Keeps the divisions below finite for a bin at 0 Hz.
    const double e = std::max (f, 1.0);
    return band (63.0 / e, 2.7) * band (500.0 / e, 2.0) * band (e / 5000.0, 4.8)
           * std::sqrt (1.0 / (std::pow (e / 100.0, 1.5) + 1.0));
}
} // namespace

unsigned KYR6102TiltEQ::fftSizeFor (unsigned baseFftSize, double sampleRate)
{
    // Rounds up to whole octaves above 48 kHz: 44100 keeps 4096, while 88200 and 96000 both give
    // 8192.
    const double octaves = std::ceil (std::max (std::log2 (sampleRate / 48000.0), 0.0));
    return baseFftSize << unsigned (octaves);
}

KYR6102TiltEQ::KYR6102TiltEQ (unsigned maxBlockSize, double sampleRate, unsigned numChannels,
                              unsigned baseFftSize, double windowScale)
    : mFftSize (fftSizeFor (baseFftSize, sampleRate)),
      mNumBins (mFftSize / 2),
      mFrequencies (mNumBins),
      mWork (mNumBins),
      mWeights (mNumBins),
      mResponse (mNumBins)
{
    mEq.setup (maxBlockSize, sampleRate, numChannels, mFftSize, false, windowScale);
    mEq.getBinFrequencies (mFrequencies.data);
    for (unsigned k = 0; k < mNumBins; ++k)
        mWeights.data[k] = binWeight (mFrequencies.data[k]);
    vKYR_vRms (mWeights.data, &mWeightRms, mNumBins);
}

double KYR6102TiltEQ::setTilt (double tiltDb, double lowHz, double highHz)
{
    const double offset = buildTiltResponse (mFrequencies.data, tiltDb, lowHz, highHz, 0, mWeights.data,
                                             mWork.data, mResponse.data, mNumBins);
    apply (offset);
    return offset;
}

void KYR6102TiltEQ::setInverseTilt (double tiltDb, double lowHz, double highHz, double offsetDb)
{
    // The offset computed by this build is ignored in favour of the forward one with its sign
    // flipped: +1.5 dB there becomes -1.5 dB here.
    buildTiltResponse (mFrequencies.data, -tiltDb, lowHz, highHz, 2, mWeights.data, mWork.data, mResponse.data,
                       mNumBins);
    apply (-offsetDb);
}

void KYR6102TiltEQ::apply (double offsetDb)
{
    // Adds the offset in place, so each call needs a freshly built response or the offset would
    // pile up.
    vKYR_vAddScalar (mResponse.data, offsetDb, mResponse.data, mNumBins);
    mEq.setResponse (mResponse.data);
    ++mRebuilds;
}
