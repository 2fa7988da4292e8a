#pragma once
// The scalar forms of the table reads that the model stages run on whole blocks: response tables
// indexed by frequency, transfer curves indexed by level, each by linear interpolation and either
// clamped at the table ends or continued along the end slopes. The data tests read the generated
// tables through them, so what they check is what the stages see.

#include "vector/KYRRange.h"

namespace KYRTableLookup
{
// x mapped linearly from `from` onto table positions `to`, then interpolated.
double lookup (const double* table, unsigned length, KYRRange<double> from, KYRRange<double> to, double x,
               bool extrapolate);

// Table entry i belongs to i x fullScaleHz / length Hz at speedFactor 1; at speed factor s the
// frequency f is read at index f x length / (s x fullScaleHz).
double response (const double* table, unsigned length, double hz, double speedFactor, bool extrapolate,
                 double fullScaleHz = 48000.0);

// x from [lo, hi] onto index [0, length - 1].
double curve (const double* table, unsigned length, double lo, double hi, double x, bool extrapolate);
} // namespace KYRTableLookup
