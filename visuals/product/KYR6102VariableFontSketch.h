#pragma once
// KYR6102VariableFontSketch: the product's title, four glyph groups whose outlines morph with the
// stage amounts (tube 2, tape 7, wow 45, opto 13). Each group interpolates point by point between
// outline masters stored at a few values of its parameter (a JSON document carried by GUI element 3);
// colour and opacity follow the drive, the power switch and the stage switches.

#include "gui/drawing/QMXDrawingItem.h"
#include "visuals/KYRSketch.h"

#include <nlohmann/json.hpp>

#include <array>
#include <limits>
#include <map>
#include <string>
#include <vector>

class KYR6102VariableFontSketch : public KYRSketch
{
public:
    // One outline as a list of drawing commands ("m", "l", "c" with their numbers, "z" closing the
    // command before it), and its text form.
    struct Outline
    {
        struct Command
        {
            char verb = 0;
            std::vector<float> numbers;
            bool closed = false;
        };

        // Reads blank-separated tokens; fewer than 5 throw std::runtime_error. An empty or unreadable
        // number token ends the parse, keeping the commands read so far and the previous text.
        void parse (const std::string& s);
        // this = a + (b - a) t; a and b must have the same command sequence.
        void interpolate (const Outline& a, const Outline& b, float t);
        // Rebuilds the text (numbers with two decimals) and keeps it.
        const std::string& toString();

        std::vector<Command> commands;
        std::string text;
    };

    // The masters of one parameter, keyed by parameter value, and the last interpolation.
    struct MasterSet
    {
        // The outline text at value: a master unchanged when the truncated value is a master's key, an
        // interpolation between the masters around it, or "" outside the masters (and below 0).
        std::string outlineForValue (float value);

        std::map<int, Outline> masters;
        Outline current;
        // NaN until the first interpolation, so that no value matches it by accident
        float currentValue = std::numeric_limits<float>::quiet_NaN();
    };

    // The parameters whose masters drive the four groups, in drawing order.
    static constexpr std::array<const char*, 4> groupKeys { "2", "7", "45", "13" };

    KYR6102VariableFontSketch();
    // Over an element record of the caller's (its payload is the outline document); it must outlive
    // the sketch.
    explicit KYR6102VariableFontSketch (const QMXGuiElementInfo& element);

    // Plain values of parameters 2, 7, 1, 16, 17, 45, 13, 18 and 0.
    void setValues (float tubeAmount, float tapeAmount, float drive, float tubeOn, float tapeOn, float wowAmount,
                    float optoAmount, float optoOn, float power);

    nlohmann::json mDocument;
    std::array<QMXDrawingItem, 4> mItems;
    std::array<MasterSet, 4> mMasterSets;

private:
    void build();
    void draw (QMXCanvas* canvas);

    // the value whose outline each item holds (NaN: none yet), so unchanged groups skip the text round trip
    std::array<float, 4> mShownValues;
};
