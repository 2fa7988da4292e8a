/*
 * Compares the tape data tables with measured reference values, both through the interpolating
 * lookups and by reading raw entries. The frequency responses and the residual curves are driven
 * by case arrays whose rows pair a table id with its expected numbers, so one loop body serves
 * every row. The lookup tests cover points inside the tables, while the shape tests walk the raw
 * entries for peaks, roll-off points, slope direction and end conditions. The eight-track curve
 * has its own test, because it is a complete transfer curve rather than a residual added to x.
 */
#include "data/tape/KYRTableLookup.h"
#include "data/tape/KYRTapeData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace KYRTapeData;

// The order matters: values[k] in each response row belongs to kFrequencies[k], so the two arrays
// must change together.
constexpr double kFrequencies[8] = { 0, 50, 100, 1000, 5000, 10000, 15000, 20000 };

struct ResponseCase
{
    Response table;
    const char* name;
    double values[8]; // dB at kFrequencies
    double last;      // top entry; NAN where only the shape is stated
    // The peak is searched between 20 and 400 Hz only, so a higher value elsewhere in the table
    // does not count.
    double peakDb, peakHz;
    // First entries above 2 kHz that lie 3 and 10 dB below the 1 kHz value. For R0 that value is
    // -0.10 dB, so the limits are -3.10 and -10.10 dB.
    double minus3Hz, minus10Hz;
    int extremaAbove1k; // slope sign changes that the values above 1 kHz imply
};

const ResponseCase kResponses[] = {
    { kR0, "R0", { -2.20, 1.41, 0.92, -0.10, -0.52, -1.94, -3.56, -5.27 }, -62.07, 1.45, 41, 13800, 24400, 0 },
    { kR1, "R1", { -1.56, 1.65, 2.30, 1.36, -0.94, -2.45, -5.13, -11.73 }, -67.79, 2.34, 141, 7600, 18400, 0 },
    { kR2, "R2", { -4.42, -0.39, 0.33, 0.93, -0.27, -1.28, -2.03, -7.92 }, -78.05, 1.36, 281, 16000, 20500, 0 },
    { kR3, "R3", { -6.51, -1.63, 0.68, 0.71, -0.28, -3.64, -20.51, -41.99 }, -91.30, 1.27, 270, 9100, 12000, 0 },
    { kR4, "R4", { -8.37, -1.51, 1.45, 2.40, -0.62, -2.65, -4.90, -12.74 }, -106.75, 3.93, 287, 4900, 17900, 0 },
    { kR5, "R5", { -10.07, -0.57, 3.29, 1.73, -0.99, -6.82, -26.59, -51.10 }, -118.29, 4.20, 217, 5300, 10500, 0 },
    { kR6, "R6", { -6.46, -6.38, -5.08, -4.90, -23.67, -82.50, -140.31, -185.20 }, -324.41, -1.32, 270, 3200, 4000, 0 },
    { kT7, "T7", { -1.77, 3.08, 2.40, 0.76, -0.63, -0.48, -2.65, -32.42 }, NAN, 3.51, 35, 14800, 16900, 2 },
    { kT8, "T8", { -2.14, 2.09, 1.40, 0.66, -0.24, 0.46, -0.36, -23.69 }, NAN, 2.14, 47, 15900, 17700, 2 },
    { kT9, "T9", { -2.77, 1.09, 0.81, -0.11, -0.06, 0.73, 2.08, 3.18 }, NAN, 1.35, 70, 38800, 42200, 1 },
};

double entryHz (unsigned i)
{
    return i * kResponseHzPerEntry;
}

TEST (TapeDataTest, ResponsesHitTheirMeasuredValues)
{
    for (const ResponseCase& c : kResponses)
    {
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR (responseDb (c.table, kFrequencies[k]), c.values[k], 0.01) << c.name << " at " << kFrequencies[k];
        // A comparison with NAN fails for any value, so rows without a stated top entry have to
        // skip this check.
        if (! std::isnan (c.last))
        {
            EXPECT_NEAR (response (c.table)[kResponseLength - 1], c.last, 0.01) << c.name;
        }
    }
}

TEST (TapeDataTest, ResponseShapes)
{
    for (const ResponseCase& c : kResponses)
    {
        const double* t = response (c.table);
        unsigned peak = 0;
        // Here peak == 0 doubles as "nothing found yet". That works because entry 0 lies at 0 Hz,
        // outside the search band, and so can't be a real peak.
        for (unsigned i = 0; i < kResponseLength; ++i)
            if (entryHz (i) >= 20.0 && entryHz (i) <= 400.0 && (peak == 0 || t[i] > t[peak]))
                peak = i;
        EXPECT_NEAR (t[peak], c.peakDb, 0.01) << c.name;
        // The stated frequencies are rounded to whole Hz or coarser, hence a tolerance of one
        // entry. R0's 41 Hz is entry 7 at 41.02 Hz.
        EXPECT_NEAR (entryHz (peak), c.peakHz, kResponseHzPerEntry) << c.name;

        const double at1k = responseDb (c.table, 1000.0);
        // Zero means not found, so a table that never drops far enough fails the comparisons below
        // instead of passing unnoticed.
        double minus3 = 0, minus10 = 0;
        for (unsigned i = 0; i < kResponseLength && minus10 == 0; ++i)
        {
            // Without this skip the low end could be mistaken for the roll-off: R3 starts at -6.51
            // dB, more than 3 dB below its 0.71 dB at 1 kHz.
            if (entryHz (i) <= 2000.0)
                continue;
            if (minus3 == 0 && t[i] <= at1k - 3.0)
                minus3 = entryHz (i);
            if (t[i] <= at1k - 10.0)
                minus10 = entryHz (i);
        }
        EXPECT_NEAR (minus3, c.minus3Hz, kResponseHzPerEntry) << c.name;
        EXPECT_NEAR (minus10, c.minus10Hz, kResponseHzPerEntry) << c.name;

        // smooth above 1 kHz: the slope turns only where the measured values turn
        int turns = 0, sign = 0;
        for (unsigned i = 1; i < kResponseLength; ++i)
        {
            // Both entries of a pair must lie above 1 kHz, otherwise a slope reaching in from
            // below would be counted.
            if (entryHz (i - 1) <= 1000.0)
                continue;
            const double d = t[i] - t[i - 1];
            const int s = (d > 0) - (d < 0);
            // Flat steps have s == 0 and leave sign alone, so a plateau between a rise and a fall
            // counts as one turn. T7 goes 0.76, -0.63, -0.48, -2.65 dB: down, up, down, which
            // makes two turns.
            if (s != 0 && sign != 0 && s != sign)
                ++turns;
            if (s != 0)
                sign = s;
        }
        EXPECT_EQ (turns, c.extremaAbove1k) << c.name;
    }
}

TEST (TapeDataTest, ResponseLookupExtendsTheLastSlopeAboveTheTop)
{
    const double* t = response (kR1);
    // 30 kHz at half speed lies at index 10240, beyond the last entry 8191
    const double expected = t[8191] + (10240.0 - 8191.0) * (t[8191] - t[8190]);
    EXPECT_NEAR (responseDb (kR1, 30000.0, 0.5), expected, 1e-9);
    // Guards against a lookup that clamps at the top: 2049 steps of the last slope must lower the
    // result by more than 1 dB.
    EXPECT_LT (responseDb (kR1, 30000.0, 0.5), t[8191] - 1.0);
    // a faster tape moves the response up: 2 kHz at speed 2 reads the 1 kHz entry
    EXPECT_DOUBLE_EQ (responseDb (kR4, 2000.0, 2.0), responseDb (kR4, 1000.0, 1.0));
}

// One residual curve r, where the full transfer curve is f(x) = x + r(x).
struct CurveCase
{
    Curve curve;
    const char* name;
    double values[5]; // r(-2), r(-1), r(0), r(1), r(2)
};

const CurveCase kCurves[] = {
    { kCA, "CA", { 0.7919, 0.1146, 0, -0.1185, -0.7825 } },
    { kCB, "CB", { 0.8020, 0.1076, 0, -0.1152, -0.8340 } },
    { kCC, "CC", { 0.8744, 0.1596, 0, -0.1521, -0.8655 } },
    { kCD, "CD", { 0.9629, 0.1848, 0, -0.1500, -0.9082 } },
};

TEST (TapeDataTest, ResidualCurves)
{
    for (const CurveCase& c : kCurves)
    {
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR (residual (c.curve, k - 2.0), c.values[k], 1e-4) << c.name << " at " << k - 2;
        const double* r = residualCurve (c.curve);
        // Entries are 1/1024 apart starting at x = -2, so entry 2048 is x = 0. An exact zero here
        // makes f(0) exactly zero too.
        EXPECT_EQ (r[2048], 0.0) << c.name;
        // The difference spans two entries, or 2/1024, so multiplying by 512 turns it into a
        // slope.
        EXPECT_NEAR ((r[2049] - r[2047]) * 512.0, 0.0, 1e-3) << c.name; // flat through 0
        EXPECT_NEAR ((r[1] - r[0]) * 1024.0, -1.0, 1e-3) << c.name;
        EXPECT_NEAR ((r[4096] - r[4095]) * 1024.0, -1.0, 1e-3) << c.name;
        EXPECT_EQ (r[4097], 0.0) << c.name;
        // x = 2 is entry 4096 itself, never the trailing zero
        EXPECT_EQ (residual (c.curve, 2.0), r[4096]) << c.name;
        // beyond the ends r keeps slope -1, so f = x + r flattens
        EXPECT_NEAR (residual (c.curve, 3.0), r[4096] - 1.0, 1e-3) << c.name;

        // f = x + r never falls, and r falls from end to end
        for (unsigned i = 1; i <= 4096; ++i)
        {
            const double x0 = -2.0 + (i - 1) / 1024.0, x1 = -2.0 + i / 1024.0;
            // Together the two assertions hold the slope of r between -1 and 0 at every step.
            ASSERT_GE (x1 + r[i], x0 + r[i - 1]) << c.name << " at " << i;
            ASSERT_LE (r[i], r[i - 1]) << c.name << " at " << i;
        }
    }
}

TEST (TapeDataTest, EightTrackCurve)
{
    struct Value
    {
        // A tolerance of 0.0 demands the exact value. So in effect does 1e-16 at -0.5228..., since
        // doubles of that size are about 1.1e-16 apart.
        double x, f, tolerance;
    };
    const Value values[] = {
        { -1.0, -0.5228865456443431, 1e-16 }, { -0.5, -0.2394, 1e-4 },  { 0.0, 0.0, 0.0 },
        { 0.125, 0.015624775, 1e-9 },         { 0.25, 0.0622, 1e-4 },   { 0.5, 0.2428, 1e-4 },
        { 0.75, 0.4152, 1e-4 },               { 0.85205078125, 0.42853460797255505, 0.0 },
        { 1.0, 0.42853460797255505, 0.0 },    { 1.5, 0.42853460797255505, 0.0 }, // clamped
        { -1.5, -0.5228865456443431, 1e-16 },
    };
    for (const Value& v : values)
        EXPECT_NEAR (eightTrack (v.x), v.f, v.tolerance) << v.x;

    const double* f = eightTrackCurve();
    // The zero at entry 4097 would break the rising order, so kCurveLookupLength has to end before
    // it.
    for (unsigned i = 1; i < kCurveLookupLength; ++i)
        ASSERT_GE (f[i], f[i - 1]) << i;
    // Entries are 1/2048 apart from x = -1, so 3793 is x = 0.85205078125, where the flat top
    // begins.
    for (unsigned i = 3793; i <= 4096; ++i)
        ASSERT_EQ (f[i], 0.42853460797255505) << i;
    EXPECT_LT (f[3792], 0.42853460797255505);
    EXPECT_EQ (f[4097], 0.0);
    // close to x|x| at low levels, so f(sqrt(x)) / x stays near 1
    for (double x = -0.25; x <= 0.25; x += 1.0 / 64.0)
        EXPECT_NEAR (eightTrack (x), x * std::fabs (x), 0.002) << x;
    for (double level : { 0.0001, 0.001, 0.01 })
        EXPECT_NEAR (eightTrack (std::sqrt (level)) / level, 1.0, 0.01) << level;
}
} // namespace
