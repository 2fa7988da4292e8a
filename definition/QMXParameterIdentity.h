/*
 * Holds a constant table with one record per parameter, sorted so that the position of a record is
 * its parameter index. buildRanges in QMXParameterRanges.cpp walks the table during compilation,
 * checks order, limits, default and short ids, and takes over those fields along with the steps
 * and the below-ten flag. The mapping group and the decade, tenth and octave step rules are not
 * held here: they come from switches on the index in that same source file. Adding or moving a
 * parameter therefore means changing the table and those switches together.
 */
#pragma once
// The identity and value rows of the product's 62 parameters: name, key, short ids, limits,
// default, display mode, steps and automation kind. The one place these values are written: the
// parameter records (QMXParameterTable.cpp) copy them at load, and the compact range table
// (QMXParameterRanges.cpp) is computed from them at compile time.

#include "definition/QMXParameterInfo.h"

#include <initializer_list>

namespace QMXParameterIdentity
{
// Steps is numberOfSteps; the three ratios are fine / standard / coarse.
inline constexpr int lin = QMXDisplayMode::linear;
// Used by the four frequency rows (25, 28, 35, 38). A logarithmic mapping needs a lower limit
// above zero, which 20 gives; at or below zero it would yield -inf or NaN.
inline constexpr int logF = QMXDisplayMode::logFrequency;
// Rows 45 and 57 run 0..100 just as the linear percent rows do, so the limit check cannot tell the
// two apart. The curve comes from the group that groupOf picks by index, and this code has to be
// kept in agreement with it by hand.
inline constexpr int skew = QMXDisplayMode::skewed;
// Used by rows 47 and 49, whose range 0.1..10 lies a factor of ten either side of the default 1.
// Like the logarithmic rows they need a lower limit above zero.
inline constexpr int oct = QMXDisplayMode::octaveFactor;

// For values that move along a range. The frequency rows use it too, although their fine, standard
// and coarse steps are all 1.
inline constexpr int cont = QMXAutomationKind::continuous;
// For switches and mode choices. Each row with this kind counts in whole numbers, with all three
// steps at 1/1, so its numberOfSteps is the number of choices: 2 for an on/off switch, 32 for a
// 0..31 mode list.
inline constexpr int disc = QMXAutomationKind::discrete;
// Carried by rows 31, 41 and 43, which are also whole-number choices but are not offered for
// automation.
inline constexpr int noAuto = QMXAutomationKind::notAutomatable;

inline constexpr bool yes = true; // finer below ten
inline constexpr bool no = false;

// An aggregate filled by position, so the member order is the column order of the table.
// Neighbouring members often share a type, and two swapped columns would then still compile; a new
// member needs a new column at the same place in each row.
struct Row
{
    // Must equal the row's position, counted from 0. buildRanges compares the two and stops the
    // build on a mismatch, because the rest of the code finds a parameter by position alone.
    int index;
    const char* name;
    // In each row this is the name with spaces and slashes removed: "Tube/Tape Order" gives
    // "TubeTapeOrder". No compile-time check ties the two together.
    const char* key;
    // At least one entry is required, or the build stops. Only the first reaches the compact range
    // table, so order matters: row 24 supplies "ftl" there, not "tl". The list merely refers to
    // its elements; they last because the table is a namespace-scope constant.
    std::initializer_list<const char*> shortIds;
    // The limits must equal those of the parameter's mapping group exactly, compared as floats.
    // Raising the maximum of row 1 to 150 alone stops the build, since its group maps onto
    // -100..100 and rows 27, 30, 37 and 40 share it. The default may sit on a limit, as 100 does
    // in row 15.
    float minValue, maxValue, defaultValue;
    // Not read by buildRanges, so changing it here leaves the plain-to-normalised mapping as it
    // was; that follows groupOf.
    int displayMode;
    // Counts the values on the fine grid, both ends included: (maximum - minimum) / fine step + 1.
    // For row 11 that is 48 / 0.1 + 1 = 481, for row 47 it is 9.9 / 0.01 + 1 = 991. Nothing
    // recomputes it, so it has to follow each change of limits or fine step.
    float numberOfSteps;
    // Integer ratios keep steps such as 1/10 exact, which a float cannot; the denominator must not
    // be zero. Fine is granularity 0, the grid for host and stored values, so changing it moves
    // the values a saved setting can land on. Row 11 steps by 0.1, 0.5 and 3. The order differs
    // from QMXParameterInfo (standard, fine, coarse) and from the range record (fine, coarse,
    // standard), so copy by name.
    QMXStepRatio fine, standard, coarse;
    // Set for rows 15, 45, 53 and 57, all with range 0..100 and a fine step of 1. numberOfSteps
    // takes no account of it and stays 101.
    bool finerBelowTen;
    // Not part of the compact range table, so none of the compile-time checks cover it.
    int automationKind;
};

// clang-format off
inline constexpr Row rows[] = {
//  index name                                 key                                short ids  min  max  default scale steps fine / standard / coarse   finer<10 automation
    {  0, "Master On/Off",                     "MasterOnOff",                     { "power" }, 0, 1, 1, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    {  1, "Drive",                             "Drive",                           { "drv" }, -100, 100, 0, lin, 201, { 1, 1 }, { 1, 1 }, { 10, 1 }, no, cont },
    {  2, "Tube Amount",                       "TubeAmount",                      { "tb" }, 0, 200, 100, lin, 201, { 1, 1 }, { 1, 1 }, { 10, 1 }, no, cont },
    {  3, "Tube Mode",                         "TubeMode",                        { "tbm" }, 0, 31, 0, lin, 32, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    {  4, "Tube Bias",                         "TubeBias",                        { "tbbi" }, 0, 100, 0, lin, 101, { 1, 1 }, { 1, 1 }, { 10, 1 }, no, cont },
    {  5, "Tube Noise",                        "TubeNoise",                       { "tbn" }, 0, 100, 0, lin, 101, { 1, 1 }, { 1, 1 }, { 10, 1 }, no, cont },
    {  6, "Tube/Tape Order",                   "TubeTapeOrder",                   { "tto" }, 0, 1, 0, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    {  7, "Tape Amount",                       "TapeAmount",                      { "tp" }, 0, 200, 100, lin, 201, { 1, 1 }, { 1, 1 }, { 10, 1 }, no, cont },
    {  8, "Tape Mode",                         "TapeMode",                        { "tpm" }, 0, 31, 0, lin, 32, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    {  9, "Tape Bias",                         "TapeBias",                        { "tpbi" }, 0, 100, 0, lin, 101, { 1, 1 }, { 1, 1 }, { 10, 1 }, no, cont },
    { 10, "Tape Noise",                        "TapeNoise",                       { "tpn" }, 0, 100, 0, lin, 101, { 1, 1 }, { 1, 1 }, { 10, 1 }, no, cont },
    { 11, "Output Gain",                       "OutputGain",                      { "og" }, -24, 24, 0, lin, 481, { 1, 10 }, { 1, 2 }, { 3, 1 }, no, cont },
    { 12, "Opto Mode",                         "OptoMode",                        { "om" }, 0, 1, 0, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 13, "Opto Amount",                       "OptoAmount",                      { "oa" }, 0, 200, 0, lin, 201, { 1, 1 }, { 1, 1 }, { 10, 1 }, no, cont },
    { 14, "Opto Position",                     "OptoPosition",                    { "op" }, 0, 3, 2, lin, 4, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 15, "Master Mix",                        "MasterMix",                       { "mix" }, 0, 100, 100, lin, 101, { 1, 1 }, { 1, 1 }, { 10, 1 }, yes, cont },
    { 16, "Tube On/Off",                       "TubeOnOff",                       { "tboo" }, 0, 1, 1, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 17, "Tape On/Off",                       "TapeOnOff",                       { "tpoo" }, 0, 1, 1, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 18, "Opto On/Off",                       "OptoOnOff",                       { "ooo" }, 0, 1, 1, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 19, "Filter On/Off",                     "FilterOnOff",                     { "foo" }, 0, 1, 1, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 20, "Emphasis On/Off",                   "EmphasisOnOff",                   { "eoo" }, 0, 1, 1, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 21, "Wow/Ripple On/Off",                 "WowRippleOnOff",                  { "wroo" }, 0, 1, 1, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 22, "VU Meter Mode",                     "VUMeterMode",                     { "vumm" }, 0, 2, 0, lin, 3, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 23, "Filter Position",                   "FilterPosition",                  { "flp" }, 0, 2, 0, lin, 3, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 24, "Filter Tilt",                       "FilterTilt",                      { "ftl", "tl" }, -18, 18, 0, lin, 361, { 1, 10 }, { 1, 2 }, { 3, 2 }, no, cont },
    { 25, "Filter Freq Low",                   "FilterFreqLow",                   { "ffl", "frl" }, 20, 20000, 125, logF, 19981, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, cont },
    { 26, "Filter Resonance Low",              "FilterResonanceLow",              { "frsl" }, -24, 24, 0, lin, 481, { 1, 10 }, { 1, 2 }, { 3, 1 }, no, cont },
    { 27, "Filter Slope Low",                  "FilterSlopeLow",                  { "fsl", "fcl" }, -100, 100, 0, lin, 201, { 1, 1 }, { 1, 1 }, { 10, 1 }, no, cont },
    { 28, "Filter Freq High",                  "FilterFreqHigh",                  { "ffh", "frl" }, 20, 20000, 4000, logF, 19981, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, cont },
    { 29, "Filter Resonance High",             "FilterResonanceHigh",             { "frsh" }, -24, 24, 0, lin, 481, { 1, 10 }, { 1, 2 }, { 3, 1 }, no, cont },
    { 30, "Filter Slope High",                 "FilterSlopeHigh",                 { "fsh", "fch" }, -100, 100, 0, lin, 201, { 1, 1 }, { 1, 1 }, { 10, 1 }, no, cont },
    { 31, "Filter Scale",                      "FilterScale",                     { "fls" }, 0, 2, 0, lin, 3, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, noAuto },
    { 32, "Filter Trim",                       "FilterTrim",                      { "ftrm" }, -18, 18, 0, lin, 361, { 1, 10 }, { 1, 2 }, { 3, 2 }, no, cont },
    { 33, "Calibration Trim",                  "CalibrationTrim",                 { "cal" }, -18, 18, -6, lin, 361, { 1, 10 }, { 1, 2 }, { 3, 2 }, no, cont },
    { 34, "Emphasis Tilt",                     "EmphasisTilt",                    { "etl" }, -18, 18, 0, lin, 361, { 1, 10 }, { 1, 2 }, { 3, 2 }, no, cont },
    { 35, "Emphasis Freq Low",                 "EmphasisFreqLow",                 { "efl" }, 20, 20000, 125, logF, 19981, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, cont },
    { 36, "Emphasis Resonance Low",            "EmphasisResonanceLow",            { "ersl" }, -24, 24, 0, lin, 481, { 1, 10 }, { 1, 2 }, { 3, 1 }, no, cont },
    { 37, "Emphasis Slope Low",                "EmphasisSlopeLow",                { "esl" }, -100, 100, 0, lin, 201, { 1, 1 }, { 1, 1 }, { 10, 1 }, no, cont },
    { 38, "Emphasis Freq High",                "EmphasisFreqHigh",                { "efh" }, 20, 20000, 4000, logF, 19981, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, cont },
    { 39, "Emphasis Resonance High",           "EmphasisResonanceHigh",           { "ersh" }, -24, 24, 0, lin, 481, { 1, 10 }, { 1, 2 }, { 3, 1 }, no, cont },
    { 40, "Emphasis Slope High",               "EmphasisSlopeHigh",               { "esh" }, -100, 100, 0, lin, 201, { 1, 1 }, { 1, 1 }, { 10, 1 }, no, cont },
    { 41, "Emphasis Scale",                    "EmphasisScale",                   { "eps" }, 0, 2, 0, lin, 3, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, noAuto },
    { 42, "Emphasis Trim",                     "EmphasisTrim",                    { "etrm" }, -18, 18, 0, lin, 361, { 1, 10 }, { 1, 2 }, { 3, 2 }, no, cont },
    { 43, "Adv Page",                          "AdvPage",                         { "ap" }, 0, 2, 0, lin, 3, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, noAuto },
    { 44, "HQ Mode",                           "HQMode",                          { "hq" }, 0, 1, 0, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 45, "Tape Wow Amount",                   "TapeWowAmount",                   { "twa" }, 0, 100, 0, skew, 101, { 1, 1 }, { 1, 1 }, { 10, 1 }, yes, cont },
    { 46, "Tape Wow Speed Adjustment Link",    "TapeWowSpeedAdjustmentLink",      { "twsal" }, 0, 1, 1, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 47, "Tape Speed Adjustment",             "TapeSpeedAdjustment",             { "tsa" }, 0.1, 10, 1, oct, 991, { 1, 100 }, { 1, 100 }, { 1, 10 }, no, cont },
    { 48, "Tape Speed Adjustment Enabled",     "TapeSpeedAdjustmentEnabled",      { "tsae" }, 0, 1, 1, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 49, "Tape Wow Speed Adjustment",         "TapeWowSpeedAdjustment",          { "twsa" }, 0.1, 10, 1, oct, 991, { 1, 100 }, { 1, 100 }, { 1, 10 }, no, cont },
    { 50, "Tape Wow Speed Adjustment Enabled", "TapeWowSpeedAdjustmentEnabled",   { "twsae" }, 0, 1, 1, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 51, "Tape Wow Stereo Phase",             "TapeWowStereoPhase",              { "twsp" }, 0, 360, 0, lin, 361, { 1, 1 }, { 1, 1 }, { 15, 1 }, no, cont },
    { 52, "Tape Wow Stereo Phase Enabled",     "TapeWowStereoPhaseEnabled",       { "twspe" }, 0, 1, 1, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 53, "Tape Wow Randomization",            "TapeWowRandomization",            { "twrnd" }, 0, 100, 0, lin, 101, { 1, 1 }, { 1, 1 }, { 10, 1 }, yes, cont },
    { 54, "Tape Wow Randomization Enabled",    "TapeWowRandomizationEnabled",     { "twrnde" }, 0, 1, 1, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 55, "Tape Wow Wet/Dry",                  "TapeWowWetDry",                   { "twwd" }, 0, 100, 100, lin, 101, { 1, 1 }, { 1, 1 }, { 10, 1 }, no, cont },
    { 56, "Tape Wow Wet/Dry Enabled",          "TapeWowWetDryEnabled",            { "twwde" }, 0, 1, 1, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 57, "Tube Ripple Amount",                "TubeRippleAmount",                { "trpl" }, 0, 100, 0, skew, 101, { 1, 1 }, { 1, 1 }, { 10, 1 }, yes, cont },
    { 58, "Tube Ripple Frequency",             "TubeRippleFrequency",             { "trfr" }, 0, 1, 0, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 59, "Tube Ripple Filter",                "TubeRippleFilter",                { "trfl" }, 0, 1, 0, lin, 2, { 1, 1 }, { 1, 1 }, { 1, 1 }, no, disc },
    { 60, "Preprocess Input Gain",             "PreprocessInputGain",             { "ppig" }, -30, 30, 0, lin, 601, { 1, 10 }, { 1, 2 }, { 3, 1 }, no, cont },
    { 61, "Postprocess Output Gain",           "PostprocessOutputGain",           { "ppog" }, -30, 30, 0, lin, 601, { 1, 10 }, { 1, 2 }, { 3, 1 }, no, cont },
};
// clang-format on
} // namespace QMXParameterIdentity
