/*
 * Sizes and sets up the response equaliser and fills its per-bin target from a mode's table;
 * setupTapeResponseEq has to run first, because readTapeResponse takes the bin frequencies it
 * stored.
 */
#include "effect/tape/KYR6102TapeResponse.h"

#include "data/tape/KYRTableLookup.h"
#include "data/tape/KYRTapeData.h"

#include <algorithm>
#include <cmath>

namespace KYR6102AnalogTape
{
unsigned tapeResponseFftSize (double sampleRate)
{
    // Rates between octaves round up: 44100 Hz gives 0 and a size of 8192, 88200 Hz gives
    // ceil(0.88) = 1 and 16384.
    const double octaves = std::ceil (std::max (std::log2 (sampleRate / 48000.0), 0.0));
    return 8192u << unsigned (octaves);
}

double tapeAmountScale (double amount) noexcept
{
    // Both pieces give 1 at amount 1, so the scale has no step there; an amount of 1.5 gives about
    // 1.85.
    return amount > 1.0 ? 1.7034609349399998 * amount - 0.7034609349399998 : amount;
}

void setupTapeResponseEq (KYRFAMEQ<float, double>& eq, const KYRAudioSetupM& setup, KYRArray<double>& binFrequencies,
                          KYRArray<double>& response)
{
    const unsigned fftSize = tapeResponseFftSize (setup.sampleRate);
    eq.setup (setup.maxBlockSize, setup.sampleRate, setup.numChannels, fftSize, false, 3.0);
    binFrequencies = KYRArray<double> (fftSize / 2);
    response = KYRArray<double> (fftSize / 2);
    eq.getBinFrequencies (binFrequencies.data);
}

void readTapeResponse (const double* table, const KYRArray<double>& binFrequencies, double speed, double scale,
                       KYRArray<double>& response)
{
    for (unsigned k = 0; k < binFrequencies.count; ++k)
        response.data[k] = scale * KYRTableLookup::response (table, KYRTapeData::kResponseLength,
                                                             binFrequencies.data[k], speed, true,
                                                             KYRTapeData::kResponseFullScaleHz);
}
} // namespace KYR6102AnalogTape
