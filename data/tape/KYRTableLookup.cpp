/*
 * Runs each single read as a one-element call of the block interpolation functions; response and
 * curve differ only in the ranges they hand to lookup.
 */
#include "data/tape/KYRTableLookup.h"

#include "vector/vKYR_Functions.h"

namespace KYRTableLookup
{
double lookup (const double* table, unsigned length, KYRRange<double> from, KYRRange<double> to, double x,
               bool extrapolate)
{
    double out = 0.0;
    if (extrapolate)
        vKYR_vTableInterpExtrapolated (&x, from, to, table, length, &out, 1);
    else
        vKYR_vTableInterp (&x, from, to, table, length, &out, 1);
    return out;
}

double response (const double* table, unsigned length, double hz, double speedFactor, bool extrapolate,
                 double fullScaleHz)
{
    // The target range ends at length, one past the last entry: with 8192 entries at speed factor
    // 2, 24000 Hz lands on 24000 x 8192 / 96000 = 2048.
    return lookup (table, length, { 0.0, speedFactor * fullScaleHz }, { 0.0, double (length) }, hz, extrapolate);
}

double curve (const double* table, unsigned length, double lo, double hi, double x, bool extrapolate)
{
    return lookup (table, length, { lo, hi }, { 0.0, double (length - 1) }, x, extrapolate);
}
} // namespace KYRTableLookup
