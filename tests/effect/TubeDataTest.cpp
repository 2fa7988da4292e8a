/*
 * Holds the tables of the tube model data to stated values and shapes. Small wrappers push one
 * number at a time through the lookup functions, so a row of expected values covers table
 * contents, index mapping and interpolation together, while the shape tests walk the raw entries.
 * The tests only read the data and keep no state of their own, so their order does not matter.
 */
#include "data/tube/KYRTubeModelData.h"
#include "effect/tube/KYR6102TubeLookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Data = KYRTubeModelData;
namespace Lookup = KYR6102TubeLookup;

const Data& data() { return Data::get(); }

// Uses the block lookup with a count of 1. The result is the deviation d(v) that is added to v,
// not the shaped sample itself.
double shaperAt (const std::vector<double>& table, double v)
{
    double out = 0.0;
    Lookup::shaper (&v, table.data(), &out, 1);
    return out;
}

double responseAt (const std::vector<double>& table, double hz)
{
    double out = 0.0;
    Lookup::response (&hz, table.data(), &out, 1);
    return out;
}

// Both the level passed in and the gain read from the curve are in dB.
double analyserAt (const std::vector<double>& curve, double db)
{
    double out = 0.0;
    Lookup::analyser (&db, curve.data(), &out, 1);
    return out;
}

double tube12AX7At (double v)
{
    double out = 0.0;
    Lookup::tube12AX7 (&v, data().tube12AX7.data(), &out, 1);
    return out;
}

// The columns of d in the rows below follow this order. Zero is left out because the flatness test
// checks that entry exactly.
const double kShaperInputs[6] = { -4.0, -1.0, -0.5, 0.5, 1.0, 4.0 };
} // namespace

TEST (TubeData, ShaperTellingValues)
{
    const struct { int group; int table; double d[6]; } rows[] = {
        { Data::kGroupA, 0, { 0.0175, 0.0037, 0.0015, -0.0013, -0.0081, -0.1127 } },
        { Data::kGroupA, 1, { -0.0974, -0.0225, -0.0081, -0.0131, -0.0625, -0.4976 } },
        { Data::kGroupB, 0, { -0.0893, -0.0208, -0.0094, 0.0010, 0.0023, 0.0098 } },
        { Data::kGroupB, 1, { 0.4392, 0.0565, 0.0123, 0.0086, 0.0271, 0.1459 } },
        { Data::kGroupC, 0, { 1.9106, 0.3727, 0.1242, -0.2208, -0.5459, -2.8574 } },
        { Data::kGroupC, 1, { 0.1715, 0.0232, 0.0054, 0.0046, 0.0169, 0.1085 } },
        { Data::kGroupD, 0, { 2.1308, 0.4355, 0.1597, -0.1953, -0.4324, -1.8562 } },
        { Data::kGroupE, 0, { 2.7584, 0.3661, 0.1109, -0.1372, -0.3086, -1.3374 } },
        { Data::kGroupE, 1, { -1.05, -0.15, -0.0375, -0.0375, -0.15, -1.05 } },
    };
    for (const auto& r : rows)
    {
        // The lookup gets a bare pointer and no length, so the size has to be asserted before the
        // first read.
        const auto& table = data().shaper[size_t (r.group)][size_t (r.table)];
        ASSERT_EQ (table.size(), Data::kShaperSize);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR (shaperAt (table, kShaperInputs[i]), r.d[i], 1e-4)
                << "group " << r.group << " table " << r.table << " v " << kShaperInputs[i];
    }
    // Group D has a single table. Its second slot stays empty, and loops over all the groups have
    // to skip it.
    EXPECT_TRUE (data().shaper[Data::kGroupD][1].empty());
}

TEST (TubeData, ShaperCurvesAreFlatAtZeroAndMonotoneBetweenTheirPoints)
{
    // Entry i stands for v = -4 + 8 * i / 8190, so v = 0 lands exactly on entry 4095. The other
    // inner points are rounded to the nearest entry: v = -1 falls at 3071.25 and becomes 3071, v =
    // 0.5 falls at 4606.875 and becomes 4607.
    const unsigned mid = (Data::kShaperSize - 1) / 2;
    // entries of v = -4, -1, -0.5, 0, 0.5, 1, 4
    const unsigned knots[] = { 0, 3071, 3583, mid, 4607, 5119, 8190 };
    for (int g = 0; g < Data::kNumGroups; ++g)
        for (int t = 0; t < 2; ++t)
        {
            const auto& d = data().shaper[size_t (g)][size_t (t)];
            if (d.empty())
                continue;
            EXPECT_EQ (d[mid], 0.0) << g << "/" << t;
            // a flat tangent: the neighbours sit only a second-order step away (h^2 ~ 1e-6)
            const double h = 8.0 / 8190.0;
            // One entry is about 9.8e-4 wide, so this bound allows a slope of roughly 0.01 at
            // zero. A straight line from 0 to 0.1242 at v = -0.5 would step by about 2.4e-4 and
            // fail.
            EXPECT_LT (std::fabs (d[mid + 1]), 1e-5) << g << "/" << t;
            EXPECT_LT (std::fabs (d[mid - 1]), 1e-5) << g << "/" << t;
            for (unsigned k = 0; k + 1 < std::size (knots); ++k)
            {
                // The sign of the rise between two points turns falling stretches into rising
                // ones, so one comparison serves both. The margin of 1e-15 only absorbs rounding.
                const double direction = d[knots[k + 1]] - d[knots[k]];
                for (unsigned i = knots[k]; i < knots[k + 1]; ++i)
                    ASSERT_GE ((d[i + 1] - d[i]) * (direction >= 0.0 ? 1.0 : -1.0), -1e-15)
                        << "extreme off the points: group " << g << " table " << t << " entry " << i;
            }
            // the tube's transfer curve v + d(v) never falls
            for (unsigned i = 0; i + 1 < d.size(); ++i)
                ASSERT_GT (h + d[i + 1] - d[i], 0.0) << g << "/" << t << " entry " << i;
        }
}

TEST (TubeData, GroupESecondTableIsExact)
{
    const auto& d = data().shaper[Data::kGroupE][1];
    for (unsigned i = 0; i < d.size(); ++i)
    {
        const double v = -4.0 + 8.0 * double (i) / 8190.0;
        // A parabola up to |v| = 1, then a straight line of slope 0.3. Both pieces give -0.15 with
        // the same slope at the joint, and at |v| = 4 the line gives -(1.2 - 0.15) = -1.05, the
        // value in the first test's table.
        const double expected = std::fabs (v) <= 1.0 ? -0.15 * v * v : -(0.3 * std::fabs (v) - 0.15);
        // Compared bit for bit, so the formula above must round just as the stored values did;
        // regrouping its terms could change the last bit.
        ASSERT_EQ (d[i], expected) << i;
    }
}

TEST (TubeData, ResponseTellingValues)
{
    const double hz[8] = { 0, 100, 1000, 10000, 20000, 24000, 40000, 48000 };
    // The tables for modes 3 to 5 and 6 to 7 agree from 10 kHz up, so only the low columns tell
    // them apart.
    const struct { int table; double db[8]; } rows[] = {
        { Data::kResponseMode2, { -0.702, -0.433, -0.173, 1.185, 3.467, 3.670, -9.122, -22.855 } },
        { Data::kResponseModes3to5, { -1.900, 1.133, -0.265, 0.796, -0.528, -2.668, -28.012, -39.055 } },
        { Data::kResponseModes6to7, { 0.000, 0.836, -0.266, 0.796, -0.528, -2.668, -28.012, -39.055 } },
        { Data::kResponseOthers, { -0.733, -0.253, -0.008, -0.157, -0.274, -0.410, -6.736, -23.465 } },
    };
    for (const auto& r : rows)
    {
        const auto& table = data().response[size_t (r.table)];
        ASSERT_EQ (table.size(), Data::kResponseSize);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (responseAt (table, hz[i]), r.db[i], 1e-3) << "table " << r.table << " at " << hz[i] << " Hz";
        // clamped at the last entry
        EXPECT_EQ (responseAt (table, 96000.0), table.back());
    }
}

TEST (TubeData, AnalyserTellingValuesAndClamping)
{
    // Entries are 1 dB apart, so adding a whole number to the first level hits an entry without
    // interpolation: entry 24 lies at -48.282 + 24 = -24.282 dB.
    const int entries[7] = { 0, 12, 24, 36, 42, 48, 54 };
    const struct { int set; int curve; double db[7]; } rows[] = {
        { Data::kSetA, 0, { 26.0, 17.2, 10.4, 2.2, -2.4, -3.1, -3.1 } },
        { Data::kSetA, 1, { -10.3, 0.1, 4.9, 9.2, 8.9, 7.4, 7.4 } },
        { Data::kSetA, 2, { 14.2, 5.5, -25.0, 1.3, 0.4, 0.1, 0.1 } },
        { Data::kSetB, 0, { 24.3, 15.8, 4.7, 2.2, 2.8, 0.9, 0.9 } },
        { Data::kSetB, 1, { -31.3, -20.1, -1.9, -3.5, -2.9, -0.6, -0.6 } },
        { Data::kSetB, 2, { 18.9, 6.5, 1.0, 0.7, -0.1, -0.5, -0.5 } },
        { Data::kSetC, 0, { 7.1, 2.0, -4.2, -9.1, -3.7, 3.5, 3.3 } },
        { Data::kSetC, 1, { -5.1, -1.2, 0.6, -0.8, -6.8, -4.8, -3.6 } },
        { Data::kSetC, 2, { 22.5, 18.5, 1.3, 12.0, -12.9, -1.6, 2.0 } },
    };
    for (const auto& r : rows)
    {
        const auto& curve = data().analyser[size_t (r.set)][size_t (r.curve)];
        ASSERT_EQ (curve.size(), Data::kAnalyserSize);
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR (analyserAt (curve, Data::kAnalyserFirstDb + entries[i]), r.db[i], 0.1)
                << "set " << r.set << " curve " << r.curve << " entry " << entries[i];
        EXPECT_EQ (analyserAt (curve, -200.0), curve.front());
        EXPECT_EQ (analyserAt (curve, 40.0), curve.back());
    }
    // flat from entry 48 where the last two stated values agree
    const auto& flat = data().analyser[Data::kSetA][0];
    // Much tighter than the 0.1 dB above: a curve fit that overshoots between the two equal points
    // would fail here.
    for (unsigned i = 48; i < 55; ++i)
        EXPECT_NEAR (flat[i], -3.1, 1e-12) << i;
}

TEST (TubeData, Tube12AX7TellingValuesAndShape)
{
    const struct { double v, t; } rows[] = {
        { -4.0, -0.3747 }, { -3.0, -0.5634 }, { -1.0, -0.4382 }, { -0.5, -0.3874 },
        { 0.0, -0.0005 }, { 0.25, 0.1977 }, { 0.5, 0.2998 }, { 0.64, 0.3150 },
    };
    for (const auto& r : rows)
        EXPECT_NEAR (tube12AX7At (r.v), r.t, 1e-4) << r.v;

    const auto& t = data().tube12AX7;
    ASSERT_EQ (t.size(), Data::k12AX7Size);
    size_t argMin = 0;
    for (size_t i = 1; i < t.size(); ++i)
        if (t[i] < t[argMin])
            argMin = i;
    // Turns the entry index back into an input value, so the minimum's place can be checked in
    // units of v.
    const double vMin = Data::tube12AX7Input (double (argMin));
    EXPECT_GT (vMin, -4.0);
    EXPECT_LT (vMin, -1.0);
    EXPECT_NEAR (t[argMin], -0.5877, 1e-4);
    // Starts at the minimum because the curve still falls to the left of it, from -0.3747 at v =
    // -4 to -0.5634 at v = -3.
    for (size_t i = argMin; i + 1 < t.size(); ++i)
        ASSERT_GT (t[i + 1], t[i]) << "falls after the minimum at entry " << i;
    // clamped at both ends
    EXPECT_EQ (tube12AX7At (-9.0), t.front());
    EXPECT_EQ (tube12AX7At (3.0), t.back());
}
