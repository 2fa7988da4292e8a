// The product's 62 parameter records. Every value lives in the row tables below, one table per
// aspect (identity and values, display and placement, choices, scale marks, dependencies, links,
// drawing areas); buildRecords() assembles them into the records once and nothing writes them later.

#include "definition/QMXParameterTable.h"

#include "definition/QMXParameterIdentity.h"

#include "vector/KYRCheckedAccess.h"

#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace
{
// ---------------------------------------------------------------------------------------------
// Display and placement: unit kind, unit text, printf format, control kind, style, drag axis,
// panel group, advanced page, focus position, corner radius, control size, text style (font id,
// points), primary and secondary colour, bounds.

constexpr bool h = true; // horizontal drag
// The letters h and v exist to keep the placement columns narrow; they fill
// PlacementRow::horizontal, so v means a drag along the y axis. The struct member h inside bounds
// is a separate name and does not clash with the constant.
constexpr bool v = false;

// Rows are aggregate-initialised by position, so the field order here is the column order of
// placementRows. Swapping two neighbouring int fields would still compile and silently exchange
// their meaning in all 62 records.
struct PlacementRow
{
    int index;
    int unitKind;
    // Null for unit kinds 0 and 2, and also for 60 and 61, although the other rows of kind 4 carry
    // "dB". The text therefore cannot be derived from the kind, and a reader has to allow for
    // null.
    const char* unitText;
    const char* printfFormat;
    int controlKind;
    int controlStyle;
    bool horizontal;
    int panelGroup;
    // -1 in the rows of panel groups 0, 1 and 2. Group 4 spreads over pages 0 to 2, and parameter
    // 43, alone in group 3, has page 0.
    int advancedPage;
    // The rows use each number from 0 to 61 exactly once, so giving a control a new position means
    // renumbering others. The order is not index order: parameters 27, 25 and 26 take positions
    // 27, 28 and 29.
    int focusPosition;
    float cornerRadius;
    // For choice controls and displays this is the width of the active area in areaRows, so the
    // two tables have to change together. Parameter 0 has size 46 in a 52-pixel box, which leaves
    // an inset of 3.
    int controlSize;
    struct { int fontId; float size; } textStyle;
    std::uint32_t primaryArgb;
    std::uint32_t secondaryArgb;
    // Canvas coordinates, while areaRows and tickRows are relative to this origin. Parameters 25
    // to 31 share one rectangle, as do 35 to 41, because each set is drawn in a single display;
    // moving a display means editing seven rows alike.
    struct { int x, y, w, h; } bounds;
};

// clang-format off
constexpr PlacementRow placementRows[] = {
//  index unit text  format    kind style drag panel page focus radius size text style colours bounds
    {  0, 2, nullptr,  "%1.0f",   1,  5, h, 1, -1, 24, 23,  46, { 4, 18 }, 0xFFFFFFFF, 0xFFFFFFFF, { 409, 243, 52, 52 } },
    {  1, 1, "%",      "%1.0f",   0,  0, v, 0, -1,  0,  4,  45, { 4, 17 }, 0xFFD22D72, 0xFFB94676, { 0, 0, 63, 284 } },
    {  2, 1, "%",      "%1.0f",   0, 10, h, 0, -1,  1,  7,  14, { 5, 15 }, 0xFFD22D72, 0xFFB94676, { 73, 12, 258, 56 } },
    {  3, 0, nullptr,  "%1.0f",  13,  1, h, 0, -1,  3,  3, 107, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 75, 157, 113, 30 } },
    {  4, 1, "%",      "%1.0f",   0, 10, h, 0, -1,  6,  1,  14, { 5, 15 }, 0xFFD22D72, 0xFFB94676, { 93, 191, 97, 31 } },
    {  5, 1, "%",      "%1.0f",   0, 10, h, 0, -1,  7,  1,  14, { 5, 15 }, 0xFFD22D72, 0xFFB94676, { 83, 222, 97, 31 } },
    {  6, 0, nullptr,  "%1.0f",   2,  0, h, 0, -1,  4,  3,  22, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 189, 158, 26, 28 } },
    {  7, 1, "%",      "%1.0f",   0, 10, h, 0, -1,  2,  7,  14, { 5, 15 }, 0xFFD22D72, 0xFFB94676, { 73, 88, 258, 57 } },
    {  8, 0, nullptr,  "%1.0f",  13,  1, h, 0, -1,  5,  3, 107, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 216, 157, 113, 30 } },
    {  9, 1, "%",      "%1.0f",   0, 10, h, 0, -1,  8,  1,  14, { 5, 15 }, 0xFFD22D72, 0xFFB94676, { 214, 191, 97, 31 } },
    { 10, 1, "%",      "%1.0f",   0, 10, h, 0, -1,  9,  1,  14, { 5, 15 }, 0xFFD22D72, 0xFFB94676, { 224, 222, 97, 31 } },
    { 11, 4, "dB",     "%0.1f",   0,  0, v, 0, -1, 12,  4,  51, { 4, 17 }, 0xFFAC396A, 0xFFA1456B, { 341, 0, 63, 284 } },
    { 12, 0, nullptr,  "%1.0f",   2,  0, h, 0, -1, 13,  0,  82, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 0, 284, 90, 42 } },
    { 13, 1, "%",      "%1.0f",   0, 10, h, 0, -1, 14,  7,  14, { 5, 15 }, 0xFFD22D72, 0xFFB94676, { 90, 284, 224, 42 } },
    { 14, 0, nullptr,  "%1.0f",   2,  0, h, 0, -1, 15,  0,  82, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 314, 284, 90, 42 } },
    { 15, 1, "%",      "%1.0f",   0,  0, h, 0, -1, 16,  4,  40, { 4, 17 }, 0xFFD22D72, 0xFFB94676, { 0, 326, 284, 50 } },
    { 16, 2, nullptr,  "%1.0f",   1,  4, h, 0, -1, 17,  3,  34, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 284, 326, 40, 25 } },
    { 17, 2, nullptr,  "%1.0f",   1,  4, h, 0, -1, 18,  3,  34, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 324, 326, 40, 25 } },
    { 18, 2, nullptr,  "%1.0f",   1,  4, h, 0, -1, 19,  3,  34, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 364, 326, 40, 25 } },
    { 19, 2, nullptr,  "%1.0f",   1,  4, h, 0, -1, 20,  3,  34, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 284, 351, 40, 25 } },
    { 20, 2, nullptr,  "%1.0f",   1,  4, h, 0, -1, 21,  3,  34, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 324, 351, 40, 25 } },
    { 21, 2, nullptr,  "%1.0f",   1,  4, h, 0, -1, 22,  3,  34, { 4, 18 }, 0xFFD22D72, 0xFFD22D72, { 364, 351, 40, 25 } },
    { 22, 0, nullptr,  "%1.0f",   2,  0, h, 1, -1, 23,  0,  40, { 4, 18 }, 0xFFFFFFFF, 0xFFFFFFFF, { 413, 112, 44, 22 } },
    { 23, 0, nullptr,  "%1.0f",   2,  0, h, 4,  0, 25,  0,  52, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 766, 0, 60, 34 } },
    { 24, 4, "dB",     "+%0.1f",  0, 10, h, 4,  0, 26,  7,  14, { 5, 15 }, 0xFFAC396A, 0xFFA1456B, { 466, 34, 318, 28 } },
    { 25, 5, "Hz",     "%1.0f",  12,  0, h, 4,  0, 28,  6, 306, { 4, 17 }, 0xFFD22D72, 0xFFB94676, { 466, 62, 318, 274 } },
    { 26, 4, "dB",     "%0.1f",  12,  0, h, 4,  0, 29,  6, 306, { 4, 17 }, 0xFF7A1F45, 0xFFD65C8F, { 466, 62, 318, 274 } },
    { 27, 1, "%",      "%1.0f",  12,  0, h, 4,  0, 27,  6, 306, { 4, 17 }, 0xFFD14781, 0xFFA1456B, { 466, 62, 318, 274 } },
    { 28, 5, "Hz",     "%1.0f",  12,  0, h, 4,  0, 30,  6, 306, { 4, 17 }, 0xFFD22D72, 0xFFB94676, { 466, 62, 318, 274 } },
    { 29, 4, "dB",     "%0.1f",  12,  0, h, 4,  0, 31,  6, 306, { 4, 17 }, 0xFF7A1F45, 0xFFD65C8F, { 466, 62, 318, 274 } },
    { 30, 1, "%",      "%1.0f",  12,  0, h, 4,  0, 32,  6, 306, { 4, 17 }, 0xFFD14781, 0xFFA1456B, { 466, 62, 318, 274 } },
    { 31, 0, nullptr,  "%1.0f",  12,  0, h, 4,  0, 33,  6, 306, { 4, 17 }, 0xFFD22D72, 0xFFB94676, { 466, 62, 318, 274 } },
    { 32, 4, "dB",     "+%0.1f",  0, 10, v, 4,  0, 34,  7,  14, { 5, 15 }, 0xFFAC396A, 0xFFA1456B, { 784, 34, 42, 302 } },
    { 33, 4, "dB",     "+%0.1f",  0, 10, h, 4,  0, 35,  7,  14, { 5, 15 }, 0xFFD22D72, 0xFFB94676, { 466, 336, 360, 40 } },
    { 34, 4, "dB",     "+%0.1f",  0, 10, h, 4,  1, 36,  7,  14, { 5, 15 }, 0xFF5C68D6, 0xFF6670CC, { 830, 34, 318, 28 } },
    { 35, 5, "Hz",     "%1.0f",  12,  0, h, 4,  1, 38,  6, 306, { 4, 17 }, 0xFF5C68D6, 0xFF5C68D6, { 830, 62, 318, 274 } },
    { 36, 4, "dB",     "%0.1f",  12,  0, h, 4,  1, 39,  6, 306, { 4, 17 }, 0xFF1F2DAD, 0xFF939CEC, { 830, 62, 318, 274 } },
    { 37, 1, "%",      "%1.0f",  12,  0, h, 4,  1, 37,  6, 306, { 4, 17 }, 0xFF7D88E8, 0xFF6670CC, { 830, 62, 318, 274 } },
    { 38, 5, "Hz",     "%1.0f",  12,  0, h, 4,  1, 40,  6, 306, { 4, 17 }, 0xFF5C68D6, 0xFF5C68D6, { 830, 62, 318, 274 } },
    { 39, 4, "dB",     "%0.1f",  12,  0, h, 4,  1, 41,  6, 306, { 4, 17 }, 0xFF1F2DAD, 0xFF939CEC, { 830, 62, 318, 274 } },
    { 40, 1, "%",      "%1.0f",  12,  0, h, 4,  1, 42,  6, 306, { 4, 17 }, 0xFF7D88E8, 0xFF6670CC, { 830, 62, 318, 274 } },
    { 41, 0, nullptr,  "%1.0f",  12,  0, h, 4,  1, 43,  6, 306, { 4, 17 }, 0xFF5C68D6, 0xFF6670CC, { 830, 62, 318, 274 } },
    { 42, 4, "dB",     "+%0.1f",  0, 10, v, 4,  1, 44,  7,  14, { 5, 15 }, 0xFF5C68D6, 0xFF6670CC, { 1148, 34, 42, 302 } },
    { 43, 0, nullptr,  "%1.0f",   7,  1, h, 3,  0, 58,  1, 356, { 0, 15 }, 0xFFD22D72, 0xFFD22D72, { 468, 378, 356, 27 } },
    { 44, 0, nullptr,  "%1.0f",   2,  0, h, 2, -1, 59,  1,  30, { 4, 18 }, 0xFFFFFFFF, 0xFFFFFFFF, { 470, 406, 30, 22 } },
    { 45, 1, "%",      "%1.0f",   0, 10, h, 0, -1, 11,  1,  14, { 5, 15 }, 0xFFD22D72, 0xFFB94676, { 214, 253, 127, 31 } },
    { 46, 2, nullptr,  "%1.0f",   1,  4, h, 4,  2, 51,  2,  30, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 1514, 166, 40, 32 } },
    { 47, 9, "x",      "%0.2f",   0, 10, h, 4,  2, 47,  7,  14, { 5, 15 }, 0xFFD22D72, 0xFFB94676, { 1374, 134, 140, 48 } },
    { 48, 2, nullptr,  "%1.0f",   1,  4, h, 4,  2, 48,  2,  30, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 1516, 136, 36, 28 } },
    { 49, 9, "x",      "%0.2f",   0, 10, h, 4,  2, 49,  7,  14, { 5, 15 }, 0xFFD22D72, 0xFFB94676, { 1374, 182, 140, 48 } },
    { 50, 2, nullptr,  "%1.0f",   1,  4, h, 4,  2, 50,  2,  30, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 1516, 200, 36, 28 } },
    { 51, 3, "°",      "%1.0f",   0, 10, h, 4,  2, 52,  7,  14, { 5, 15 }, 0xFFD22D72, 0xFFB94676, { 1374, 230, 140, 48 } },
    { 52, 2, nullptr,  "%1.0f",   1,  4, h, 4,  2, 53,  2,  30, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 1516, 232, 36, 44 } },
    { 53, 1, "%",      "%1.0f",   0, 10, h, 4,  2, 54,  7,  14, { 5, 15 }, 0xFFD22D72, 0xFFB94676, { 1374, 278, 140, 49 } },
    { 54, 2, nullptr,  "%1.0f",   1,  4, h, 4,  2, 55,  2,  30, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 1516, 280, 36, 45 } },
    { 55, 1, "%",      "%1.0f",   0, 10, h, 4,  2, 56,  7,  14, { 5, 15 }, 0xFFD22D72, 0xFFB94676, { 1374, 327, 140, 49 } },
    { 56, 2, nullptr,  "%1.0f",   1,  4, h, 4,  2, 57,  2,  30, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 1516, 329, 36, 45 } },
    { 57, 1, "%",      "%1.0f",   0, 10, h, 0, -1, 10,  1,  14, { 5, 15 }, 0xFFD22D72, 0xFFB94676, { 63, 253, 127, 31 } },
    { 58, 0, nullptr,  "%1.0f",  13,  0, h, 4,  2, 45,  3, 112, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 1194, 34, 120, 66 } },
    { 59, 0, nullptr,  "%1.0f",  13,  0, h, 4,  2, 46,  3, 112, { 4, 18 }, 0xFFD22D72, 0xFFB94676, { 1314, 34, 120, 66 } },
    { 60, 4, nullptr,  "+%0.1f",  6,  9, v, 2, -1, 60,  0,  38, { 5, 18 }, 0xFFFFFFFF, 0xFFFFFFFF, { 616, 406, 42, 21 } },
    { 61, 4, nullptr,  "+%0.1f",  6,  9, v, 2, -1, 61,  0,  38, { 5, 18 }, 0xFFFFFFFF, 0xFFFFFFFF, { 658, 406, 42, 21 } },
};
// clang-format on

// ---------------------------------------------------------------------------------------------
// Choice lists. An empty description list means "<name>: <label>" for every label.

enum class Disabled
{
    // applyChoices() leaves the record's list untouched, so it stays empty and cannot be indexed
    // by choice. This differs from noneOfN, where the list has an entry for each label.
    emptyList, // no disabledValues at all
    noneOfN,   // one false flag per label
    // Parameter 3 has 9 real labels and 23 reserved ones: flags 0 to 8 are false and 9 to 31 are
    // true.
    fromFirstReserved // true from the first "Reserved" label on
};

// One row can serve several parameters. The texts are string literals with static lifetime, so the
// records can keep the bare pointers without copying the characters.
struct ChoiceRow
{
    // A parameter must appear in one row only: applyChoices() appends generated descriptions, so a
    // second row for the same index would add to them while replacing the labels.
    std::initializer_list<int> indexes;
    std::initializer_list<const char*> labels;
    // The reserved labels bring a mode list up to its full range: 9 + 23 for parameter 3 and 10 +
    // 22 for parameter 8 both give 32 choices, values 0 to 31. A new real label must take one away
    // from this count to keep the range.
    int reservedLabels; // "Reserved 1" .. "Reserved n" appended to labels
    // Covers the written labels only; reserved choices get no description. Parameter 3 thus ends
    // up with 32 labels but 9 descriptions, so the two lists must not be assumed to have equal
    // length.
    std::initializer_list<const char*> descriptions;
    Disabled disabled;
};

// clang-format off
constexpr ChoiceRow choiceRows[] = {
    { { 0 }, { "Off", "On" }, 0, { "Master On/Off: Off", "Master On/Off: On" }, Disabled::emptyList },
    { { 3 }, { "5751 Lo", "5751 Med", "5751 Hi", "6L6 Lo", "6L6 Med", "6L6 Hi", "EL34 Lo", "EL34 Hi", "12AX7" }, 23,
      { "Tube Mode: 5751 Line Amp", "Tube Mode: 5751 Line Amp", "Tube Mode: 5751 Line Amp",
        "Tube Mode: 6L6 Power Amp", "Tube Mode: 6L6 Power Amp", "Tube Mode: 6L6 Power Amp",
        "Tube Mode: EL34 Power Amp", "Tube Mode: EL34 Power Amp",
        "Tube Mode: 12AX7 Preamp" }, Disabled::fromFirstReserved },
    { { 6 }, { "Tube -> Tape", "Tape -> Tube" }, 0, { "Tube/Tape Order: Tube -> Tape", "Tube/Tape Order: Tape -> Tube" }, Disabled::noneOfN },
    { { 8 }, { "2 Track Hi", "2 Track Lo", "C90 Hi", "C90 Lo", "FE90 Hi", "FE90 Lo", "C90 Toy", "8 Track Hi", "8 Track Med", "8 Track Lo" }, 22,
      { "Tape Mode: 15 IPS", "Tape Mode: 7.5 IPS", "Tape Mode: 3.75 IPS", "Tape Mode: 1.875 IPS", "Tape Mode: 3.75 IPS",
        "Tape Mode: 1.875 IPS", "Tape Mode: 1.875 IPS", "Tape Mode: 15 IPS", "Tape Mode: 7.5 IPS", "Tape Mode: 7.5 IPS" }, Disabled::fromFirstReserved },
    { { 12 }, { "COMP", "LIMIT" }, 0, { "Opto Mode: Opto Compressor", "Opto Mode: Opto Limiter" }, Disabled::noneOfN },
    { { 14 }, { "PRE", "BTW", "POST", "SAT" }, 0, {}, Disabled::noneOfN },
    { { 16, 17, 18, 19, 20, 21 }, { "Off", "On" }, 0, {}, Disabled::emptyList },
    { { 22 }, { "DRIVE", "GR", "OUT" }, 0, { "VU Meter Mode: Drive Meter", "VU Meter Mode: Gain Reduction", "VU Meter Mode: Output Meter" }, Disabled::noneOfN },
    { { 23 }, { "PRE", "BTW", "POST" }, 0, {}, Disabled::noneOfN },
    { { 31 }, { "+-30 dB", "+-15 dB", "+-7.5 dB" }, 0, {}, Disabled::noneOfN },
    { { 41 }, { "+-30 dB", "+-15 dB", "+-7.5 dB" }, 0, {}, Disabled::noneOfN },
    { { 43 }, { "FILTER+CAL", "EMPHASIS", "~" }, 0, {}, Disabled::noneOfN },
    { { 44, 46, 48, 50, 52, 54, 56 }, { "Off", "On" }, 0, {}, Disabled::emptyList },
    { { 58 }, { "60 Hz", "50 Hz" }, 0, {}, Disabled::noneOfN },
    { { 59 }, { "I Stage", "II Stage" }, 0, {}, Disabled::noneOfN },
};
// clang-format on

// Choice labels by language code.
struct LocalisedRow
{
    int index;
    const char* language;
    // Stored beside the plain choiceLabels, not instead of them. The order must follow the choice
    // values, as the position in the list is the only link to a value.
    std::initializer_list<const char*> labels;
};

// These labels repeat the choiceRows entry of parameter 22, so a change to one has to be made in
// the other as well.
constexpr LocalisedRow localisedRows[] = {
    { 22, "en", { "DRIVE", "GR", "OUT" } },
};

// ---------------------------------------------------------------------------------------------
// Scale marks of the sliders, in list order: value, label span start, label span end (pixels from
// the bounds' origin along the drag axis).

struct TickRow
{
    int index;
    // The order is not ascending, so the lowest and highest marks have to be found by value. For
    // parameter 1 the span of -100 is centred at 243 and that of 100 at 18; this gives the active
    // area its start of 18 and length of 225. Positions follow the slider's curve: for parameter
    // 45 the value 10 sits halfway, at 59.5 between 12 and 107, which fits 12.5 n / (1.125 - n) at
    // n = 0.5.
    std::initializer_list<QMXTickLabel> marks;
};

// clang-format off
constexpr TickRow tickRows[] = {
    {  1, { { -100, 235, 251 }, { 100, 10, 26 }, { 0, 122.5, 138.5 }, { -50, 178.75, 194.75 }, { 50, 66.25, 82.25 }, { -25, 150.625, 166.625 }, { 25, 94.375, 110.375 }, { -75, 206.875, 222.875 }, { 75, 38.125, 54.125 } } },
    {  2, { { 100, 121, 137 }, { 0, 8, 24 }, { 200, 234, 250 } } },
    {  4, { { 50, 40.5, 56.5 }, { 0, 8, 24 }, { 100, 73, 89 } } },
    {  5, { { 50, 40.5, 56.5 }, { 0, 8, 24 }, { 100, 73, 89 } } },
    {  7, { { 100, 121, 137 }, { 0, 8, 24 }, { 200, 234, 250 } } },
    {  9, { { 50, 40.5, 56.5 }, { 0, 8, 24 }, { 100, 73, 89 } } },
    { 10, { { 50, 40.5, 56.5 }, { 0, 8, 24 }, { 100, 73, 89 } } },
    { 11, { { -24, 235, 251 }, { 24, 10, 26 }, { 0, 122.5, 138.5 }, { -12, 178.75, 194.75 }, { 12, 66.25, 82.25 }, { -6, 150.625, 166.625 }, { 6, 94.375, 110.375 }, { -18, 206.875, 222.875 }, { 18, 38.125, 54.125 } } },
    { 13, { { 0, 8, 24 }, { 200, 200, 216 }, { 100, 104, 120 } } },
    { 15, { { 0, 56, 72 }, { 100, 248, 264 }, { 50, 152, 168 }, { 25, 104, 120 }, { 75, 200, 216 } } },
    { 24, { { -18, 40, 56 }, { 18, 290, 306 }, { 0, 165, 181 } } },
    { 32, { { 0, 157, 173 }, { -18, 280, 296 }, { 18, 34, 50 }, { -12, 239, 255 }, { 12, 75, 91 }, { -6, 198, 214 }, { 6, 116, 132 } } },
    { 33, { { -18, 62, 78 }, { 0, 197, 213 }, { 18, 332, 348 }, { -12, 107, 123 }, { 12, 287, 303 }, { -6, 152, 168 }, { 6, 242, 258 } } },
    { 34, { { -18, 40, 56 }, { 18, 290, 306 }, { 0, 165, 181 } } },
    { 42, { { 0, 157, 173 }, { -18, 280, 296 }, { 18, 34, 50 }, { -12, 239, 255 }, { 12, 75, 91 }, { -6, 198, 214 }, { 6, 116, 132 } } },
    { 45, { { 10, 51.5, 67.5 }, { 0, 4, 20 }, { 100, 99, 115 } } },
    { 47, { { 0.1, 10, 26 }, { 10, 114, 130 }, { 1, 62, 78 } } },
    { 49, { { 0.1, 10, 26 }, { 10, 114, 130 }, { 1, 62, 78 } } },
    { 51, { { 0, 10, 26 }, { 180, 62, 78 }, { 360, 114, 130 }, { 90, 36, 52 }, { 270, 88, 104 } } },
    { 53, { { 50, 62, 78 }, { 0, 10, 26 }, { 100, 114, 130 }, { 25, 36, 52 }, { 75, 88, 104 } } },
    { 55, { { 50, 62, 78 }, { 0, 10, 26 }, { 100, 114, 130 }, { 25, 36, 52 }, { 75, 88, 104 } } },
    { 57, { { 10, 59.5, 75.5 }, { 0, 12, 28 }, { 100, 107, 123 } } },
};
// clang-format on

// ---------------------------------------------------------------------------------------------
// Dependencies: while a parameter of `indexes` has exactly `atValue`, the listed parameters and
// GUI elements (6 Ladder Filter, 10 Emphasis Filter, 12 Tube Ripple Osc, 13 Tape Wow Osc) are
// shown inactive.

constexpr bool everyOther = true; // every parameter but the one itself
// With this value applyDependencies() takes the parameters column as it stands and adds nothing.
constexpr bool listed = false;

// Rows describe one step only and may point at each other: 2 at 0 lists 16, and 16 at 0 lists 2.
// Following the lists from parameter to parameter would therefore go round in a circle.
struct DependencyRow
{
    // Each parameter occurs in a single row. That is what lets applyDependencies() assign the
    // value-independent lists directly instead of merging them.
    std::initializer_list<int> indexes;
    // Becomes a floating-point map key, so it has to be a value the parameter can hit exactly. The
    // rows use 0 and 1, which float represents without rounding.
    float atValue;
    // When true, the other indexes are appended to the parameters column rather than replacing it.
    // The column must then be empty, as it is for parameter 0, or entries would appear twice.
    bool everyOtherParameter;
    std::initializer_list<int> parameters;
    std::initializer_list<int> elements;
};

// clang-format off
constexpr DependencyRow dependencyRows[] = {
    { { 0 }, 0, everyOther, {}, { 6, 10, 12, 13 } },
    { { 2 }, 0, listed, { 16, 6, 3, 4, 5, 57, 58, 59 }, {} },
    { { 7 }, 0, listed, { 17, 6, 8, 9, 10, 45, 47, 48, 49, 50, 53, 54, 51, 52, 55, 56 }, {} },
    { { 13 }, 0, listed, { 18 }, {} },
    { { 16 }, 0, listed, { 6, 3, 4, 5, 57, 58, 59, 2 }, { 12 } },
    { { 17 }, 0, listed, { 6, 8, 9, 10, 45, 47, 48, 49, 50, 53, 54, 51, 52, 55, 56, 7 }, { 13 } },
    { { 18 }, 0, listed, { 12, 14, 13 }, {} },
    { { 19 }, 0, listed, { 23, 24, 32, 31, 25, 28, 27, 30, 26, 29 }, { 6 } },
    { { 20 }, 0, listed, { 34, 42, 41, 35, 38, 37, 40, 36, 39 }, { 10 } },
    { { 21 }, 0, listed, { 57, 58, 59, 45, 47, 48, 49, 50, 53, 54, 51, 52, 55, 56 }, { 12, 13 } },
    { { 24, 26, 27, 29, 30, 32 }, 0, listed, { 19 }, {} },
    { { 34, 36, 37, 39, 40, 42 }, 0, listed, { 20 }, {} },
    { { 45 }, 0, listed, { 21, 49, 50, 53, 54, 51, 52, 55, 56 }, { 13 } },
    { { 46 }, 1, listed, { 49, 50 }, {} },
    { { 47 }, 1, listed, { 21 }, {} },
    { { 48 }, 0, listed, { 47 }, {} },
    { { 49 }, 1, listed, { 21 }, {} },
    { { 50 }, 0, listed, { 49 }, {} },
    { { 52 }, 0, listed, { 51 }, {} },
    { { 54 }, 0, listed, { 53 }, {} },
    { { 56 }, 0, listed, { 55 }, {} },
    { { 57 }, 0, listed, { 21, 58, 59 }, { 12 } },
};
// clang-format on

// ---------------------------------------------------------------------------------------------
// Drawing areas relative to the bounds: activeArea, outline.
//  - sliders: the drag extent runs between the centres of the label spans of the lowest and the
//    highest scale mark; across the drag axis the area takes the whole control;
//  - choice controls, displays, the page selector and the number controls: controlSize wide,
//    centred, with the same inset top and bottom as left and right; the two ripple lists keep a
//    30-pixel row 8 pixels below their top;
//  - outlines: a 1.5-pixel inset all round; the long mode lists 0.5; the faders, the vertical trims
//    and the displays inset 2 at top and bottom and 1.5 on the side away from their panel's right
//    edge (2 on the side at it), 3.5 narrower in all.

struct AreaRow
{
    // Repeats the row's position. applyRowPerParameter() compares the two, so a row that is moved
    // or duplicated is caught instead of shifting the areas of its neighbours.
    int index;
    // Worked example for the horizontal slider 15: the mark 0 spans 56 to 72 with centre 64, and
    // 100 spans 248 to 264 with centre 256. The area starts at x = 64, is 192 wide, and takes the
    // full height of 50. The values are literals, so changed bounds or marks need a new entry
    // here.
    QMXRect4 activeArea;
    // Parameter 1 measures 63 by 284 and gets 63 - 3.5 = 59.5 by 284 - 4 = 280 at x = 1.5.
    // Parameter 11 has the same size but lies at its panel's right edge, so its outline starts at
    // x = 2.
    QMXRect4 outline;
};

// clang-format off
constexpr AreaRow areaRows[] = {
    {  0, { 3, 3, 46, 46 }, { 1.5, 1.5, 49, 49 } },
    {  1, { 0, 18, 63, 225 }, { 1.5, 2, 59.5, 280 } },
    {  2, { 16, 0, 226, 56 }, { 1.5, 1.5, 255, 53 } },
    {  3, { 3, 3, 107, 24 }, { 0.5, 0.5, 112, 29 } },
    {  4, { 16, 0, 65, 31 }, { 1.5, 1.5, 94, 28 } },
    {  5, { 16, 0, 65, 31 }, { 1.5, 1.5, 94, 28 } },
    {  6, { 2, 2, 22, 24 }, { 1.5, 1.5, 23, 25 } },
    {  7, { 16, 0, 226, 57 }, { 1.5, 1.5, 255, 54 } },
    {  8, { 3, 3, 107, 24 }, { 0.5, 0.5, 112, 29 } },
    {  9, { 16, 0, 65, 31 }, { 1.5, 1.5, 94, 28 } },
    { 10, { 16, 0, 65, 31 }, { 1.5, 1.5, 94, 28 } },
    { 11, { 0, 18, 63, 225 }, { 2, 2, 59.5, 280 } },
    { 12, { 4, 4, 82, 34 }, { 1.5, 1.5, 87, 39 } },
    { 13, { 16, 0, 192, 42 }, { 1.5, 1.5, 221, 39 } },
    { 14, { 4, 4, 82, 34 }, { 1.5, 1.5, 87, 39 } },
    { 15, { 64, 0, 192, 50 }, { 1.5, 2, 280.5, 46 } },
    { 16, { 3, 3, 34, 19 }, { 1.5, 1.5, 37, 22 } },
    { 17, { 3, 3, 34, 19 }, { 1.5, 1.5, 37, 22 } },
    { 18, { 3, 3, 34, 19 }, { 1.5, 1.5, 37, 22 } },
    { 19, { 3, 3, 34, 19 }, { 1.5, 1.5, 37, 22 } },
    { 20, { 3, 3, 34, 19 }, { 1.5, 1.5, 37, 22 } },
    { 21, { 3, 3, 34, 19 }, { 1.5, 1.5, 37, 22 } },
    { 22, { 2, 2, 40, 18 }, { 1.5, 1.5, 41, 19 } },
    { 23, { 4, 4, 52, 26 }, { 1.5, 1.5, 57, 31 } },
    { 24, { 48, 0, 250, 28 }, { 1.5, 1.5, 315, 25 } },
    { 25, { 6, 6, 306, 262 }, { 1.5, 2, 314.5, 270 } },
    { 26, { 6, 6, 306, 262 }, { 1.5, 2, 314.5, 270 } },
    { 27, { 6, 6, 306, 262 }, { 1.5, 2, 314.5, 270 } },
    { 28, { 6, 6, 306, 262 }, { 1.5, 2, 314.5, 270 } },
    { 29, { 6, 6, 306, 262 }, { 1.5, 2, 314.5, 270 } },
    { 30, { 6, 6, 306, 262 }, { 1.5, 2, 314.5, 270 } },
    { 31, { 6, 6, 306, 262 }, { 1.5, 2, 314.5, 270 } },
    { 32, { 0, 42, 42, 246 }, { 2, 2, 38.5, 298 } },
    { 33, { 70, 0, 270, 40 }, { 1.5, 1.5, 357, 37 } },
    { 34, { 48, 0, 250, 28 }, { 1.5, 1.5, 315, 25 } },
    { 35, { 6, 6, 306, 262 }, { 1.5, 2, 314.5, 270 } },
    { 36, { 6, 6, 306, 262 }, { 1.5, 2, 314.5, 270 } },
    { 37, { 6, 6, 306, 262 }, { 1.5, 2, 314.5, 270 } },
    { 38, { 6, 6, 306, 262 }, { 1.5, 2, 314.5, 270 } },
    { 39, { 6, 6, 306, 262 }, { 1.5, 2, 314.5, 270 } },
    { 40, { 6, 6, 306, 262 }, { 1.5, 2, 314.5, 270 } },
    { 41, { 6, 6, 306, 262 }, { 1.5, 2, 314.5, 270 } },
    { 42, { 0, 42, 42, 246 }, { 2, 2, 38.5, 298 } },
    { 43, { 0, 0, 356, 27 }, { 1.5, 1.5, 353, 24 } },
    { 44, { 0, 0, 30, 22 }, { 1.5, 1.5, 27, 19 } },
    { 45, { 12, 0, 95, 31 }, { 1.5, 1.5, 124, 28 } },
    { 46, { 5, 5, 30, 22 }, { 1.5, 1.5, 37, 29 } },
    { 47, { 18, 0, 104, 48 }, { 1.5, 1.5, 137, 45 } },
    { 48, { 3, 3, 30, 22 }, { 1.5, 1.5, 33, 25 } },
    { 49, { 18, 0, 104, 48 }, { 1.5, 1.5, 137, 45 } },
    { 50, { 3, 3, 30, 22 }, { 1.5, 1.5, 33, 25 } },
    { 51, { 18, 0, 104, 48 }, { 1.5, 1.5, 137, 45 } },
    { 52, { 3, 3, 30, 38 }, { 1.5, 1.5, 33, 41 } },
    { 53, { 18, 0, 104, 49 }, { 1.5, 1.5, 137, 46 } },
    { 54, { 3, 3, 30, 39 }, { 1.5, 1.5, 33, 42 } },
    { 55, { 18, 0, 104, 49 }, { 1.5, 1.5, 137, 46 } },
    { 56, { 3, 3, 30, 39 }, { 1.5, 1.5, 33, 42 } },
    { 57, { 20, 0, 95, 31 }, { 1.5, 1.5, 124, 28 } },
    { 58, { 4, 8, 112, 30 }, { 1.5, 1.5, 117, 63 } },
    { 59, { 4, 8, 112, 30 }, { 1.5, 1.5, 117, 63 } },
    { 60, { 2, 2, 38, 17 }, { 1.5, 1.5, 39, 18 } },
    { 61, { 2, 2, 38, 17 }, { 1.5, 1.5, 39, 18 } },
};
// clang-format on

// The page selector's three choices sit side by side; every other choice control has one shared
// area per choice, its active area in canvas coordinates.
constexpr std::initializer_list<QMXRect4> pageSelectorChoiceAreas = {
    QMXRect4::fromInts (471, 382, 112, 19),
    QMXRect4::fromInts (589, 382, 113, 19),
    QMXRect4::fromInts (708, 382, 113, 19),
};
// Selects the branch in applyChoices() that uses the three rectangles above. They are absolute
// canvas positions inside the bounds { 468, 378, 356, 27 }, so moving the control in placementRows
// does not move them along.
constexpr int pageSelectorIndex = 43;
// ---------------------------------------------------------------------------------------------
// Frequencies carried by the four frequency parameters.

constexpr std::initializer_list<int> frequencyParameters = { 25, 28, 35, 38 };
// The 31 marks cover the whole 20 to 20000 range, and all four parameters receive the same list.
// On the 20 * 1000^n scale the mark 200 falls at n = 1/3 and 2000 at n = 2/3.
constexpr std::initializer_list<float> frequencyMarks = {
    20, 25, 31, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000,
};

// Picked by hand and not derivable from choiceRows: 22 and 43 have choices but are not in this
// list, while 60 and 61 are in it without having a choice row.
constexpr std::initializer_list<int> choiceFlagParameters = { 3, 6, 8, 12, 14, 16, 17, 18, 19, 20, 21, 23, 44, 58, 59, 60, 61 };
constexpr std::initializer_list<int> sectionSwitches = { 16, 17, 18, 19, 20, 21 };
constexpr std::initializer_list<int> numberControls = { 60, 61 };
// Holds the same indexes as numberControls but answers a different question: this list drives
// versionHint, the other numberOption. Keep them apart, so that a new parameter can join one
// without the other.
constexpr std::initializer_list<int> laterParameters = { 60, 61 }; // added with the newer version hint

// The same element number appears in dependencyRows, where parameters 0 and 19 at zero make it
// inactive; both uses have to agree.
constexpr int ladderFilterElement = 6;
// Matches the element number that parameters 0 and 20 list in dependencyRows.
constexpr int emphasisFilterElement = 10;

// ---------------------------------------------------------------------------------------------

// Storage of the texts built at load (descriptions, reserved labels); a deque never moves them.
std::deque<std::string>& builtTexts()
{
    // Local to the function so that it exists whenever the table is built, whichever translation
    // unit's initialisers run first. It is first used inside buildRecords(), so its construction
    // finishes before that of the table in records(). It is therefore destroyed after the table,
    // and the records' pointers into it stay valid for the table's whole life.
    static std::deque<std::string> texts;
    return texts;
}

// The pointer comes from the string stored in the deque, not from the argument. It stays valid
// because appending to a deque leaves existing elements in place and no stored text is altered
// later; in a vector, growth could move short strings and leave earlier pointers dangling. Equal
// texts are stored again each time, as with "Reserved 1" for parameters 3 and 8.
const char* keepText (std::string text) { return builtTexts().emplace_back (std::move (text)).c_str(); }

// Runs apply(row, record) for a table that has one row per parameter, in index order.
template <typename Row, std::size_t N, typename Apply>
void applyRowPerParameter (QMXParameterInfoTable::Array& records, const Row (&rows)[N], const char* table, Apply apply)
{
    // A table with a row too few or too many fails to compile, so the loop below can index both
    // arrays up to the same limit.
    static_assert (N == kNumParameters, "one row per parameter");
    for (int i = 0; i < kNumParameters; ++i)
    {
        // The count alone would accept two swapped rows or one index used twice. As the table is
        // built during static initialisation, where nothing catches the exception, a misplaced row
        // ends the program at load instead of giving a parameter another one's data.
        if (rows[i].index != i)
            throw std::logic_error (std::string ("parameter table out of order: ") + table);
        apply (rows[i], records[static_cast<std::size_t> (i)]);
    }
}

// Has to run before applyChoices(), which builds generated descriptions from info.name and would
// otherwise construct a string from a name that is not set yet.
void applyIdentity (QMXParameterInfoTable::Array& records)
{
    applyRowPerParameter (records, QMXParameterIdentity::rows, "identity", [] (const QMXParameterIdentity::Row& row, QMXParameterInfo& info) {
        info.index = row.index;
        info.name = row.name;
        info.key = row.key;
        info.shortIds.assign (row.shortIds);
        info.minValue = row.minValue;
        info.maxValue = row.maxValue;
        info.defaultValue = row.defaultValue;
        info.displayMode = row.displayMode;
        info.numberOfSteps = row.numberOfSteps;
        info.fineStep = row.fine;
        info.standardStep = row.standard;
        info.coarseStep = row.coarse;
        info.finerBelowTen = row.finerBelowTen;
        info.automationKind = row.automationKind;
    });
}

// Supplies the bounds that applyChoices() later adds to the active areas to get canvas
// coordinates.
void applyPlacement (QMXParameterInfoTable::Array& records)
{
    applyRowPerParameter (records, placementRows, "placement", [] (const PlacementRow& row, QMXParameterInfo& info) {
        info.unitKind = row.unitKind;
        info.unitText = row.unitText;
        info.printfFormat = row.printfFormat;
        info.controlKind = row.controlKind;
        info.controlStyle = row.controlStyle;
        info.horizontal = row.horizontal;
        info.panelGroup = row.panelGroup;
        info.advancedPage = row.advancedPage;
        info.focusPosition = row.focusPosition;
        info.cornerRadius = row.cornerRadius;
        info.controlSize = row.controlSize;
        // Each record gets a list of exactly one style, whose own inner list holds a single pair
        // with the number 0. The assignment replaces the whole list, so running the step again
        // would not pile up styles.
        info.textStyles = { QMXParameterInfo::TextStyle { row.textStyle.fontId, row.textStyle.size, { { "", 0 } } } };
        info.primaryColour = QMXColour3::fromArgb (row.primaryArgb);
        info.secondaryColour = QMXColour3::fromArgb (row.secondaryArgb);
        info.bounds = QMXRect4::fromInts (row.bounds.x, row.bounds.y, row.bounds.w, row.bounds.h);
    });
}

void applyAreas (QMXParameterInfoTable::Array& records)
{
    applyRowPerParameter (records, areaRows, "areas", [] (const AreaRow& row, QMXParameterInfo& info) {
        info.activeArea = row.activeArea;
        info.outline = row.outline;
    });
}

// Relies on three earlier steps: the name from applyIdentity(), the bounds from applyPlacement()
// and the active area from applyAreas(). Parameters without a row in choiceRows keep empty choice
// lists.
void applyChoices (QMXParameterInfoTable::Array& records)
{
    for (const auto& row : choiceRows)
    {
        for (const int index : row.indexes)
        {
            auto& info = kyr::checkedAt (records, index);
            // The labels must be complete, reserved ones included, before the code further down
            // reads their count: it sets the length of both the disabled flags and the choice
            // areas.
            info.choiceLabels.assign (row.labels);
            for (int n = 1; n <= row.reservedLabels; ++n)
                info.choiceLabels.push_back (keepText ("Reserved " + std::to_string (n)));

            // Generated texts are built per parameter, not per row. The shared "Off", "On" row of
            // 16 to 21 thus gives each switch descriptions starting with its own name.
            if (row.descriptions.size() > 0)
                info.choiceDescriptions.assign (row.descriptions);
            else
                for (const char* label : row.labels)
                    info.choiceDescriptions.push_back (keepText (std::string (info.name) + ": " + label));

            // There is no default label, so a new Disabled value without a case would leave the
            // flags empty, just as emptyList does.
            switch (row.disabled)
            {
                case Disabled::emptyList:
                    break;
                case Disabled::noneOfN:
                    info.disabledValues.assign (info.choiceLabels.size(), false);
                    break;
                case Disabled::fromFirstReserved:
                    info.disabledValues.assign (info.choiceLabels.size(), false);
                    // Starts at the number of written labels, which is also the value of the first
                    // reserved choice because values count from 0. For parameter 8 that sets 10 to
                    // 31.
                    for (std::size_t value = row.labels.size(); value < info.disabledValues.size(); ++value)
                        info.disabledValues[value] = true;
                    break;
            }

            if (index == pageSelectorIndex)
            {
                info.choiceAreas.assign (pageSelectorChoiceAreas);
            }
            else
            {
                // Shifts the control-relative active area to the canvas. For parameter 16, bounds
                // at (284, 326) and an area at (3, 3) give (287, 329), still 34 by 19.
                const QMXRect4 area { info.bounds.x + info.activeArea.x, info.bounds.y + info.activeArea.y,
                                      info.activeArea.width, info.activeArea.height };
                // One copy per label, so the areas can be indexed by choice value even though they
                // coincide. Reserved choices are included: parameter 3 gets 32 copies of (78, 160,
                // 107, 24).
                info.choiceAreas.assign (info.choiceLabels.size(), area);
            }
        }
    }

    for (const auto& row : localisedRows)
    {
        // Indexing the map creates the entry for that language; parameters without a row here keep
        // an empty map.
        auto& labels = kyr::checkedAt (records, row.index).localisedChoiceLabels[row.language];
        labels.assign (row.labels.begin(), row.labels.end());
    }
}

// Marks keep their table order. Parameters without a row, such as switches and displays, end up
// with no marks.
void applyTicks (QMXParameterInfoTable::Array& records)
{
    for (const auto& row : tickRows)
        kyr::checkedAt (records, row.index).tickLabels.assign (row.marks);
}

// Turns each row into two forms: lists keyed by the triggering value, and lists without the value
// for readers that only ask which parameters or elements can be affected at all.
void applyDependencies (QMXParameterInfoTable::Array& records)
{
    for (const auto& row : dependencyRows)
    {
        for (const int index : row.indexes)
        {
            auto& info = kyr::checkedAt (records, index);
            // A copy, because the row is constant and the everyOther case still has to append to
            // it.
            std::vector<int> parameters (row.parameters);
            // For parameter 0 this yields the 61 indexes 1 to 61. Leaving out the parameter itself
            // keeps the master switch usable while everything else is shown inactive.
            if (row.everyOtherParameter)
                for (int other = 0; other < kNumParameters; ++other)
                    if (other != index)
                        parameters.push_back (other);
            info.inactiveParameters[row.atValue] = parameters;
            // Equal to the keyed list because a parameter has only one row. If a second row with
            // another value were added for it, the map would keep both lists but this assignment
            // would keep only the later one.
            info.inactiveParametersAll = parameters;
            // Without elements no map entry is made, so the value is simply absent from
            // inactiveElements. inactiveParameters, in contrast, gets an entry for each row.
            if (row.elements.size() > 0)
            {
                info.inactiveElements[row.atValue] = row.elements;
                info.inactiveElementsAll = row.elements;
            }
        }
    }
}

// Writes each relation into all three records involved: the switch, the leader and the follower. A
// reader holding any one of them finds its partners without a search, but a change to a pair has
// to reach all three.
void applyLinks (QMXParameterInfoTable::Array& records)
{
    // Tape Wow Speed Adjustment Link (46) governs two leader/follower pairs: Tape Speed Adjustment
    // (47) leads Tape Wow Speed Adjustment (49), its Enabled switch (48) leads 50.
    constexpr int linkSwitch = 46;
    // The followers 49 and 50 are also the parameters that dependencyRows shows inactive while 46
    // is at 1. A new pair needs its follower added there as well.
    const std::pair<int, int> pairs[] = { { 47, 49 }, { 48, 50 } };

    auto& switchInfo = kyr::checkedAt (records, linkSwitch);
    for (const auto& [leader, follower] : pairs)
    {
        // Keyed by leader, so both pairs can live in the one switch record: 47 maps to 49 and 48
        // to 50.
        switchInfo.switchLinks[leader] = { follower };

        auto& leaderInfo = kyr::checkedAt (records, leader);
        leaderInfo.linkSwitch = static_cast<unsigned> (linkSwitch);
        leaderInfo.linkFollowers = { follower };

        auto& followerInfo = kyr::checkedAt (records, follower);
        followerInfo.followedLeader = leader;
        followerInfo.followSwitch = linkSwitch;
        followerInfo.metaKind = 0; // follows the leader directly
    }
}

void applyFurtherValues (QMXParameterInfoTable::Array& records)
{
    // A mono-in, mono-out configuration pins Tape Wow Stereo Phase at 0.
    constexpr int monoLayout = 0;
    // Keyed by the pair of layouts, and this is the only entry made, so no other combination of
    // layouts gets an override from this table.
    kyr::checkedAt (records, 51).configurationOverrides[{ monoLayout, monoLayout }] = QMXConfigurationOverride::setValue (0.0f);

    // The range covers exactly the parameters that share the ladder filter's display rectangle.
    // The gains 24, 32 and 33 have controls of their own beside it and stay out; 35 to 41 below
    // are chosen in the same way.
    for (int index = 25; index <= 31; ++index)
        kyr::checkedAt (records, index).sketchElement = ladderFilterElement;
    for (int index = 35; index <= 41; ++index)
        kyr::checkedAt (records, index).sketchElement = emphasisFilterElement;

    for (const int index : frequencyParameters)
        kyr::checkedAt (records, index).frequencyMarks.assign (frequencyMarks);
    for (const int index : choiceFlagParameters)
        kyr::checkedAt (records, index).choiceFlag = true;
    for (const int index : sectionSwitches)
        kyr::checkedAt (records, index).sectionSwitch = 1;
    for (const int index : numberControls)
        kyr::checkedAt (records, index).numberOption = 2;
    // Marks every record first and lets the loop below overwrite the few later ones. In the
    // opposite order this loop would reset 60 and 61 to original.
    for (auto& info : records)
        info.versionHint = QMXVersionHint::original;
    for (const int index : laterParameters)
        kyr::checkedAt (records, index).versionHint = QMXVersionHint::added;
}

// The step order matters: identity, placement and areas have to be in place before the choices.
// The last four steps write fields of their own and do not read each other's results.
QMXParameterInfoTable::Array buildRecords()
{
    // Value-initialised, so fields that no step writes and parameters without a row in a sparse
    // table keep a defined starting state.
    QMXParameterInfoTable::Array records {};
    applyIdentity (records);
    applyPlacement (records);
    applyAreas (records); // before the choices: their areas come from the active areas
    applyChoices (records);
    applyTicks (records);
    applyDependencies (records);
    applyLinks (records);
    applyFurtherValues (records);
    return records;
}

// Builds the table at load, so that no reader pays for it later.
[[maybe_unused]] const bool builtAtLoad = (QMXParameterInfoTable::records(), true);
} // namespace

const QMXParameterInfoTable::Array& QMXParameterInfoTable::records()
{
    // Built on the first call, and the language guarantees that concurrent first callers wait for
    // the one building it. Code running in another translation unit's static initialiser can thus
    // call this before builtAtLoad is reached and still gets the finished table.
    static const Array table = buildRecords();
    return table;
}

// Uses nothing from the object itself, so every instance refers to the same shared records. The
// returned reference stays valid until static destruction, and the signed index is handed on
// without conversion, so a negative value is not turned into a large unsigned one here.
const QMXParameterInfo& QMXParameterInfoTable::at (long long index) const
{
    return kyr::checkedAt (records(), index);
}
