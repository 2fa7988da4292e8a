/*
 * Holds the constants that set the ten tape modes apart and hands out a read-only row for a mode
 * number. initTapeModeSpecs builds the rows one by one through buildRow, whose switch sets the
 * plain values and points at shared tables in KYRTapeData, while small helpers fill the level,
 * pre-stage and band fields. A function-local static in rows() keeps the finished table, and
 * tapeModeSpec looks rows up in it, so a reference to a row stays valid until static objects are
 * destroyed at exit.
 */
#include "effect/tape/KYR6102TapeModeSpec.h"

#include "data/tape/KYRTapeData.h"

#include <cmath>

namespace KYR6102AnalogTape
{
namespace
{
// Bands are created empty, then filled, in the order the equaliser runs them.
void addBand (std::vector<TapeEqBand>& bands, double frequencyHz, double gainDb, double q, KYRBiquadType type)
{
    // The reference is used up before the next emplace_back, which may move the vector's elements.
    // order and invert keep their defaults of 0, since no row sets them.
    TapeEqBand& band = bands.emplace_back();
    band.frequencyHz = frequencyHz;
    band.gainDb = gainDb;
    band.q = q;
    band.type = type;
}

// The tail that "2 Track Lo" shares with the eight-track rows.
void eightTrackTail (TapeModeSpec& row)
{
    // The rows that use this tail add no bands of their own, so the four bands below are their
    // whole equaliser. The flat gain reads only its gain value here: its frequency and Q are given
    // as 0.
    row.response = KYRTapeData::response (KYRTapeData::kR1);
    row.curve = KYRTapeData::residualCurve (KYRTapeData::kCD);
    addBand (row.bands, 65.0, 10.0, 0.5, kKYRBiquadLowShelf);
    addBand (row.bands, 1000.0, 5.0, 0.5, kKYRBiquadHighShelf);
    addBand (row.bands, 34.162378932673576, 0.0, 0.0, kKYRBiquadAllPass);
    addBand (row.bands, 0.0, -4.5, 0.0, kKYRBiquadFlatGain);
    row.wowSpeedFactor = 2.3164234161376953f;
}

struct Levels
{
    // The rows fill this by position and every value is a double, so two swapped numbers still
    // compile. Row 0 reads: exponent 0.783, modulation noise 24 dB, hiss -1.5 dB, trim 0.402 dB,
    // high-pass at 18 Hz, order 4.
    double divisorExponent, modulationNoiseDb, hissDb, outputTrimDb, highPassHz, highPassOrder;
};

void setLevels (TapeModeSpec& row, const Levels& l)
{
    row.divisorExponent = l.divisorExponent;
    row.modulationNoiseDb = l.modulationNoiseDb;
    row.hissDb = l.hissDb;
    row.outputTrimDb = l.outputTrimDb;
    row.highPassHz = l.highPassHz;
    row.highPassOrder = l.highPassOrder;
}

// Used by rows 4 to 6 only; the other rows keep a depth, offset and wander of 0 from the struct's
// defaults.
void setPreStage (TapeModeSpec& row, double depth, double offset, double wander)
{
    row.preStageDepth = depth;
    row.preStageOffset = offset;
    row.preStageWander = wander;
}

TapeModeSpec buildRow (std::size_t r)
{
    using namespace KYRTapeData;
    TapeModeSpec row;
    switch (r)
    {
        case 0: // "2 Track Hi"
            row.compensationAtUnity = 0.6369693875312805;
            row.compensationAtFull = 0.5685331225395203;
            row.response = response (kR0);
            setLevels (row, { 0.7831943651735348, 24.0, -1.5, 0.4021540284156799, 18.0, 4.0 });
            row.curve = residualCurve (kCA);
            addBand (row.bands, 45.0, 7.5, 0.5, kKYRBiquadLowShelf);
            addBand (row.bands, 8000.0, 3.5, 0.5, kKYRBiquadHighShelf);
            addBand (row.bands, 33.27501233294305, 0.0, 0.0, kKYRBiquadAllPass);
            addBand (row.bands, 0.0, -1.0, 0.0, kKYRBiquadFlatGain);
            row.wowSpeedFactor = 0.9764432907104492f;
            break;
        case 1: // "2 Track Lo"
            row.compensationAtUnity = 0.5480371713638306;
            row.compensationAtFull = 0.5512424111366272;
            setLevels (row, { 0.7119369356555523, 18.0, -1.5, -0.7606961727142334, 13.5, 4.0 });
            eightTrackTail (row);
            break;
        case 2: // "C90 Hi"
            row.compensationAtUnity = 0.6753215789794922;
            row.compensationAtFull = 0.5525211691856384;
            row.response = response (kR2);
            setLevels (row, { 0.8190470757744523, 26.0, 6.0, 0.470485746860504, 21.0, 4.0 });
            row.curve = residualCurve (kCB);
            addBand (row.bands, 90.0, 12.25, 0.3, kKYRBiquadLowShelf);
            addBand (row.bands, 30.243422255254252, 0.0, 0.0, kKYRBiquadAllPass);
            addBand (row.bands, 0.0, -1.75, 0.0, kKYRBiquadFlatGain);
            row.wowSpeedFactor = 8.547008514404297f;
            break;
        case 3: // "C90 Lo"
            row.compensationAtUnity = 0.6063904762268066;
            row.compensationAtFull = 0.5532865524291992;
            row.response = response (kR3);
            setLevels (row, { 0.7618737360858509, 23.5, 6.5, -0.0746071487665176, 16.25, 4.0 });
            row.curve = residualCurve (kCC);
            addBand (row.bands, 54.0, 12.0, 1.0, kKYRBiquadLowShelf);
            addBand (row.bands, 1250.0, 1.0, 1.0, kKYRBiquadHighShelf);
            addBand (row.bands, 57.043559951405136, 0.0, 0.0, kKYRBiquadAllPass);
            addBand (row.bands, 0.0, -1.75, 0.0, kKYRBiquadFlatGain);
            row.wowSpeedFactor = 6.835269927978516f;
            break;
        case 4: // "FE90 Hi"
            row.compensationAtUnity = 0.6300283074378967;
            row.compensationAtFull = 0.5341442823410034;
            setPreStage (row, 0.4, 0.15, 0.1);
            row.response = response (kR4);
            setLevels (row, { 0.9860323008334572, 26.0, 9.0, -0.7955238819122314, 21.0, 2.0 });
            row.curve = residualCurve (kCB);
            addBand (row.bands, 90.0, 9.25, 0.3, kKYRBiquadLowShelf);
            addBand (row.bands, 30.243422255254252, 0.0, 0.0, kKYRBiquadAllPass);
            addBand (row.bands, 0.0, -1.0, 0.0, kKYRBiquadFlatGain);
            row.wowSpeedFactor = 8.547008514404297f;
            break;
        case 5: // "FE90 Lo"
            row.compensationAtUnity = 0.5608705878257751;
            row.compensationAtFull = 0.4673679769039154;
            setPreStage (row, 0.6, 0.3, 0.15);
            row.response = response (kR5);
            setLevels (row, { 0.9441294903917672, 26.5, 9.5, -0.5754297971725464, 16.25, 2.0 });
            row.curve = residualCurve (kCC);
            addBand (row.bands, 54.0, 9.0, 1.0, kKYRBiquadLowShelf);
            addBand (row.bands, 1250.0, 1.0, 1.0, kKYRBiquadHighShelf);
            addBand (row.bands, 57.043559951405136, 0.0, 0.0, kKYRBiquadAllPass);
            addBand (row.bands, 0.0, -1.0, 0.0, kKYRBiquadFlatGain);
            row.wowSpeedFactor = 6.835269927978516f;
            break;
        case 6: // "C90 Toy"
            row.compensationAtUnity = 0.4221806526184082;
            // The float literal is widened before the root, so the root is taken in double
            // precision and gives about 0.6687. A float root would differ in the last digits.
            row.compensationAtFull = std::sqrt (double (0.44713544845581055f));
            setPreStage (row, 1.0, 0.2, 1.0);
            row.response = response (kR6);
            setLevels (row, { 0.701728107851867, 26.0, 25.5, 4.8497538566589355, 75.0, 2.0 });
            row.curve = residualCurve (kCB);
            addBand (row.bands, 150.0, 12.0, 0.25, kKYRBiquadLowShelf);
            addBand (row.bands, 630.0, -12.0, 0.5, kKYRBiquadPeak);
            row.wowSpeedFactor = 14.159292221069336f;
            break;
        default: // 7 "8 Track Lo", 8 "8 Track Med", 9 "8 Track Hi": the second tape model tells them apart
            // Rows 7, 8 and 9 come out equal in every field, so code that has to tell them apart
            // needs the mode number and not the row. The root here is about 0.7329.
            row.compensationAtUnity = std::sqrt (double (0.5371668338775635f));
            row.compensationAtFull = 0.85;
            setLevels (row, { 1.0, 18.0, -1.5, 0.0, 13.5, 4.0 });
            eightTrackTail (row);
            break;
    }
    return row;
}

const std::array<TapeModeSpec, kNumTapeModes>& rows()
{
    // The first caller triggers the build and C++ guards it against concurrent first calls. A
    // static initialiser in another file that asks early therefore starts the build itself instead
    // of finding an empty table.
    static const std::array<TapeModeSpec, kNumTapeModes> built = initTapeModeSpecs();
    return built;
}

// Builds the table while the library loads, before any DSP object can ask for it.
[[maybe_unused]] const auto& gBuiltAtLoad = rows();
} // namespace

// response and curve have no default in the struct. Pointing them at real tables here means that a
// row which buildRow has not filled yet holds no wild pointer.
TapeModeSpec::TapeModeSpec()
    : response (KYRTapeData::response (KYRTapeData::kR0)), curve (KYRTapeData::residualCurve (KYRTapeData::kCA))
{
}

std::array<TapeModeSpec, kNumTapeModes> initTapeModeSpecs()
{
    std::array<TapeModeSpec, kNumTapeModes> table;
    // Each row is built complete and then assigned over the default one, so the switch in buildRow
    // sees exactly the numbers 0 to 9.
    for (std::size_t r = 0; r < kNumTapeModes; ++r)
        table[r] = buildRow (r);
    return table;
}

const TapeModeSpec& tapeModeSpec (std::size_t mode)
{
    // Nothing is clamped here. A caller with an unchecked mode has to clamp it first, as
    // TapeNoise::updateParameters does, or be ready for the exception.
    return rows().at (mode);
}
} // namespace KYR6102AnalogTape
