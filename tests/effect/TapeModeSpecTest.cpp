/*
 * Pins the per-mode tape settings to literal expected values, one row per mode index. Scalars,
 * table references and equaliser bands are each compared field by field, and the bands in sequence
 * as well. Modes 7 to 9 share one set of expectations, which is also checked through the equality
 * operator. The last test covers a default-constructed row, the range check of the accessor and a
 * rebuild of the table.
 */
#include "data/tape/KYRTapeData.h"
#include "effect/tape/KYR6102TapeModeSpec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{
using namespace KYR6102AnalogTape;

// Expected scalars of one mode. Rows are filled by position, so a field that is moved or inserted
// here shifts the meaning of every initialiser below.
struct Row
{
    double compensationAtUnity, compensationAtFull, preStageDepth, preStageOffset, preStageWander;
    // Held as an id. The test turns it into a table pointer, so what is compared is which table a
    // mode uses, not a copy of its contents.
    KYRTapeData::Response response;
    double divisorExponent, modulationNoiseDb, hissDb, outputTrimDb, highPassHz, highPassOrder;
    KYRTapeData::Curve curve;
    float wowSpeedFactor;
};

using KYRTapeData::kCA;
using KYRTapeData::kCB;
using KYRTapeData::kCC;
using KYRTapeData::kCD;

// Expectations for modes 7, 8 and 9. They agree with row 1 in response, curve, noise levels,
// high-pass and wow factor, but differ in compensation, divisor exponent and output trim.
constexpr Row kEightTrack = { 0.7329166623004033, 0.85, 0, 0, 0, KYRTapeData::kR1, 1.0, 18.0, -1.5, 0.0, 13.5, 4.0,
                              kCD, 2.3164234161376953f };

// The position in the array is the mode index. A missing row would still compile and leave zeros
// at the end, which the comparisons would then report.
const Row kRows[kNumTapeModes] = {
    { 0.6369693875312805, 0.5685331225395203, 0, 0, 0, KYRTapeData::kR0, 0.7831943651735348, 24.0, -1.5,
      0.4021540284156799, 18.0, 4.0, kCA, 0.9764432907104492f },
    { 0.5480371713638306, 0.5512424111366272, 0, 0, 0, KYRTapeData::kR1, 0.7119369356555523, 18.0, -1.5,
      -0.7606961727142334, 13.5, 4.0, kCD, 2.3164234161376953f },
    { 0.6753215789794922, 0.5525211691856384, 0, 0, 0, KYRTapeData::kR2, 0.8190470757744523, 26.0, 6.0,
      0.470485746860504, 21.0, 4.0, kCB, 8.547008514404297f },
    { 0.6063904762268066, 0.5532865524291992, 0, 0, 0, KYRTapeData::kR3, 0.7618737360858509, 23.5, 6.5,
      -0.0746071487665176, 16.25, 4.0, kCC, 6.835269927978516f },
    { 0.6300283074378967, 0.5341442823410034, 0.4, 0.15, 0.1, KYRTapeData::kR4, 0.9860323008334572, 26.0, 9.0,
      -0.7955238819122314, 21.0, 2.0, kCB, 8.547008514404297f },
    { 0.5608705878257751, 0.4673679769039154, 0.6, 0.3, 0.15, KYRTapeData::kR5, 0.9441294903917672, 26.5, 9.5,
      -0.5754297971725464, 16.25, 2.0, kCC, 6.835269927978516f },
    { 0.4221806526184082, 0.6686818738801064, 1.0, 0.2, 1.0, KYRTapeData::kR6, 0.701728107851867, 26.0, 25.5,
      4.8497538566589355, 75.0, 2.0, kCB, 14.159292221069336f },
    kEightTrack,
    kEightTrack,
    kEightTrack,
};

TEST (TapeModeSpecTest, RowsHoldTheirExactValues)
{
    for (std::size_t m = 0; m < kNumTapeModes; ++m)
    {
        const TapeModeSpec& s = tapeModeSpec (m);
        const Row& e = kRows[m];
        // Adds the mode index to each failure message, because the field comparisons don't name
        // the row themselves.
        SCOPED_TRACE (m);
        // Exact comparison of doubles: a literal on either side that is shortened enough to round
        // to a neighbouring double fails.
        EXPECT_EQ (s.compensationAtUnity, e.compensationAtUnity);
        // the stated root of row 6 is one unit in the last place below the correctly rounded one
        EXPECT_NEAR (s.compensationAtFull, e.compensationAtFull, 2e-16);
        EXPECT_EQ (s.preStageDepth, e.preStageDepth);
        EXPECT_EQ (s.preStageOffset, e.preStageOffset);
        EXPECT_EQ (s.preStageWander, e.preStageWander);
        EXPECT_EQ (s.response, KYRTapeData::response (e.response));
        EXPECT_EQ (s.divisorExponent, e.divisorExponent);
        EXPECT_EQ (s.modulationNoiseDb, e.modulationNoiseDb);
        EXPECT_EQ (s.hissDb, e.hissDb);
        EXPECT_EQ (s.outputTrimDb, e.outputTrimDb);
        EXPECT_EQ (s.highPassHz, e.highPassHz);
        EXPECT_EQ (s.highPassOrder, e.highPassOrder);
        EXPECT_EQ (s.curve, KYRTapeData::residualCurve (e.curve));
        EXPECT_EQ (s.wowSpeedFactor, e.wowSpeedFactor);
    }
}

TEST (TapeModeSpecTest, EightTrackRowsAreEqual)
{
    EXPECT_TRUE (tapeModeSpec (7) == tapeModeSpec (8));
    EXPECT_TRUE (tapeModeSpec (7) == tapeModeSpec (9));
    // Modes 1 and 7 have the same bands, response and curve, so this shows that equality also
    // depends on the scalars in which they differ, such as the divisor exponent of 0.7119 against
    // 1.0.
    EXPECT_FALSE (tapeModeSpec (1) == tapeModeSpec (7));
}

TEST (TapeModeSpecTest, BandsInOrder)
{
    // Order and invert have no field here because the loop expects zero for both in every band.
    struct Band
    {
        double f, g, q;
        KYRBiquadType type;
    };
    // Shared by modes 1, 7, 8 and 9. The all-pass entry states only a frequency and the flat gain
    // only a level, and their other numbers are expected to be zero.
    const std::vector<Band> eightTrack = { { 65, 10, 0.5, kKYRBiquadLowShelf },
                                           { 1000, 5, 0.5, kKYRBiquadHighShelf },
                                           { 34.162378932673576, 0, 0, kKYRBiquadAllPass },
                                           { 0, -4.5, 0, kKYRBiquadFlatGain } };
    // The outer index is the mode and the inner one the position of the band, so swapping two
    // bands fails even when the set is the same. Rows 4 and 5 repeat rows 2 and 3 with the low
    // shelf 3 dB lower and a flat gain of -1.0 instead of -1.75 dB.
    const std::vector<Band> expected[kNumTapeModes] = {
        { { 45, 7.5, 0.5, kKYRBiquadLowShelf },
          { 8000, 3.5, 0.5, kKYRBiquadHighShelf },
          { 33.27501233294305, 0, 0, kKYRBiquadAllPass },
          { 0, -1.0, 0, kKYRBiquadFlatGain } },
        eightTrack,
        { { 90, 12.25, 0.3, kKYRBiquadLowShelf },
          { 30.243422255254252, 0, 0, kKYRBiquadAllPass },
          { 0, -1.75, 0, kKYRBiquadFlatGain } },
        { { 54, 12, 1.0, kKYRBiquadLowShelf },
          { 1250, 1, 1.0, kKYRBiquadHighShelf },
          { 57.043559951405136, 0, 0, kKYRBiquadAllPass },
          { 0, -1.75, 0, kKYRBiquadFlatGain } },
        { { 90, 9.25, 0.3, kKYRBiquadLowShelf },
          { 30.243422255254252, 0, 0, kKYRBiquadAllPass },
          { 0, -1.0, 0, kKYRBiquadFlatGain } },
        { { 54, 9, 1.0, kKYRBiquadLowShelf },
          { 1250, 1, 1.0, kKYRBiquadHighShelf },
          { 57.043559951405136, 0, 0, kKYRBiquadAllPass },
          { 0, -1.0, 0, kKYRBiquadFlatGain } },
        { { 150, 12, 0.25, kKYRBiquadLowShelf }, { 630, -12, 0.5, kKYRBiquadPeak } },
        eightTrack,
        eightTrack,
        eightTrack,
    };
    for (std::size_t m = 0; m < kNumTapeModes; ++m)
    {
        const auto& bands = tapeModeSpec (m).bands;
        // Has to be an assertion that ends the test, since a longer band list would make the loop
        // below read past the end of expected[m].
        ASSERT_EQ (bands.size(), expected[m].size()) << m;
        for (std::size_t b = 0; b < bands.size(); ++b)
        {
            SCOPED_TRACE (testing::Message() << "row " << m << " band " << b);
            EXPECT_EQ (bands[b].frequencyHz, expected[m][b].f);
            EXPECT_EQ (bands[b].gainDb, expected[m][b].g);
            EXPECT_EQ (bands[b].q, expected[m][b].q);
            EXPECT_EQ (bands[b].order, 0.0);
            EXPECT_EQ (bands[b].type, expected[m][b].type);
            EXPECT_EQ (bands[b].invert, 0);
        }
    }
}

TEST (TapeModeSpecTest, DefaultsAndRowAccess)
{
    const TapeModeSpec row;
    EXPECT_EQ (row.compensationAtUnity, 1.0);
    EXPECT_EQ (row.compensationAtFull, 1.0);
    // A default row points at the tables of mode 0, so its response and curve can be used before a
    // mode is chosen.
    EXPECT_EQ (row.response, tapeModeSpec (0).response);
    EXPECT_EQ (row.curve, tapeModeSpec (0).curve);
    EXPECT_EQ (row.modulationNoiseDb, -60.0);
    EXPECT_EQ (row.hissDb, -20.0);
    EXPECT_EQ (row.highPassHz, 18.0);
    EXPECT_EQ (row.highPassOrder, 4.0);
    EXPECT_TRUE (row.bands.empty());
    EXPECT_EQ (row.wowSpeedFactor, 4.0f);
    // Compared as a number, so renumbering the enum shows up here as well as a changed default.
    EXPECT_EQ (static_cast<int> (TapeEqBand().type), 13);

    EXPECT_EQ (&tapeModeSpec (9), &tapeModeSpec (9)); // built once
    // Index 10 is the first one past the table. The next check uses -1, which wraps to the largest
    // std::size_t.
    EXPECT_THROW (tapeModeSpec (10), std::out_of_range);
    EXPECT_THROW (tapeModeSpec (std::size_t (-1)), std::out_of_range);
    // The root is taken in double of a float literal, and the stored value must equal it exactly.
    // The literal in kRows lies one step of about 1.1e-16 lower, which the 2e-16 tolerance there
    // allows.
    EXPECT_EQ (tapeModeSpec (6).compensationAtFull, std::sqrt (double (0.44713544845581055f)));
    // a rebuilt table matches the one built at load
    EXPECT_TRUE (initTapeModeSpecs()[6] == tapeModeSpec (6));
}
} // namespace
