#pragma once
// How the tube stage reads its model data: the index mapping of each table and its end rule.

#include "data/tube/KYRTubeModelData.h"
#include "vector/KYRRange.h"
#include "vector/vKYR_Functions.h"

namespace KYR6102TubeLookup
{
using Data = KYRTubeModelData;

// Waveshaper: [-4, 4] onto [0, 8190], linear, the end segments continued beyond.
template <typename T>
inline void shaper (const T* x, const T* table, T* out, unsigned n)
{
    vKYR_vTableInterpExtrapolated (x, KYRRange<T> { T (Data::kShaperMin), T (Data::kShaperMax) },
                                   KYRRange<T> { T (0), T (Data::kShaperSize - 1) }, table, Data::kShaperSize, out, n);
}

// Response: index = f x 8192 / 48000, linear, clamped at the last entry.
inline void response (const double* hz, const double* table, double* out, unsigned n)
{
    vKYR_vTableInterp (hz, KYRRange<double> { 0.0, 48000.0 }, KYRRange<double> { 0.0, double (Data::kResponseSize) },
                       table, Data::kResponseSize, out, n);
}

// Analyser: dB in onto entries 0..54, linear, clamped at both ends.
inline void analyser (const double* db, const double* curve, double* out, unsigned n)
{
    vKYR_vTableInterp (db, KYRRange<double> { Data::kAnalyserFirstDb, Data::kAnalyserFirstDb + double (Data::kAnalyserSize - 1) },
                       KYRRange<double> { 0.0, double (Data::kAnalyserSize - 1) }, curve, Data::kAnalyserSize, out, n);
}

// 12AX7: v = -1 at 3071.25 and v = +1 at 5118.75, linear, clamped at both ends.
template <typename T>
inline void tube12AX7 (const T* v, const T* table, T* out, unsigned n)
{
    vKYR_vTableInterp (v, KYRRange<T> { T (-1), T (1) },
                       KYRRange<T> { T (Data::k12AX7Offset), T (Data::k12AX7Offset + 2.0 * Data::k12AX7Scale) }, table,
                       Data::k12AX7Size, out, n);
}
} // namespace KYR6102TubeLookup
