#pragma once
// The measured-response equaliser that both tape models run: its size for a rate, its set-up, and the
// mode's response table read at the equaliser's bins for a tape speed and an amount.

#include "dsp/KYRAudioSetup.h"
#include "dsp/KYRFAMEQ.h"
#include "vector/KYRArray.h"

namespace KYR6102AnalogTape
{
// 8192 up to 48 kHz, doubling with each octave above.
unsigned tapeResponseFftSize (double sampleRate);

// The response's scale for an amount: the amount itself up to 1, a steeper line above (2 -> 2.70).
double tapeAmountScale (double amount) noexcept;

// Sets the equaliser up for the rate and sizes binFrequencies (filled) and response (zeroed) to its bins.
void setupTapeResponseEq (KYRFAMEQ<float, double>& eq, const KYRAudioSetupM& setup, KYRArray<double>& binFrequencies,
                          KYRArray<double>& response);

// response[k] = scale x the table at bin k's frequency, read at the tape speed (features move with it).
void readTapeResponse (const double* table, const KYRArray<double>& binFrequencies, double speed, double scale,
                       KYRArray<double>& response);
} // namespace KYR6102AnalogTape
