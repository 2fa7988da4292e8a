#include "data/drawing/generator/QMXLayoutDesign.h"

#include "definition/QMXParameterTable.h"

namespace kyr::drawing::layout
{
const Palette& normalPalette()
{
    static constexpr Palette palette { 0xFFDAD6CF, 0xFFF4F2EE, 0xFFC4BEB4, 0xFFCDC7BD, 0xFF2E2B28,
                                       0xFF5B554E, 0xFF3B3733, 0xFF26272B, 0xFF3A3C42, 0xFF555860 };
    return palette;
}

const Palette& darkPalette()
{
    static constexpr Palette palette { 0xFF121316, 0xFF202226, 0xFF34373D, 0xFF3C3F46, 0xFFE6E2DC,
                                       0xFFB4AFA7, 0xFFD8D3CB, 0xFF17181B, 0xFF2E3036, 0xFF4A4D55 };
    return palette;
}

const std::vector<Tile>& mainTiles()
{
    static const std::vector<Tile> tiles {
        { { 1, 1, 61, 282 } },     // drive: the input fader and its meter
        { { 64, 1, 276, 70 } },    // tube amount
        { { 64, 73, 276, 71 } },   // tape amount
        { { 64, 146, 276, 137 } }, // the tube and tape columns: modes, order, bias, noise, ripple and wow
        { { 342, 1, 61, 282 } },   // output fader and meter
        { { 1, 285, 402, 40 } },   // opto compressor
        { { 1, 327, 282, 48 } },   // mix
        { { 285, 327, 118, 48 } }, // stage switches
        { { 405, 1, 60, 426 }, true }, // side column
        { { 1, 407, 402, 20 }, true }, // banner
    };
    return tiles;
}

const std::vector<Rect>& mainDividers()
{
    // between the tube and the tape column, below the order switch
    static const std::vector<Rect> dividers { { 201.5f, 191, 1, 90 } };
    return dividers;
}

const std::vector<Tile>& pageTiles (int page)
{
    static const Tile selector { { 1, 377, 358, 28 } };
    static const Tile settings { { 1, 407, 358, 20 }, true };
    static const std::vector<Tile> filterPage { { { 1, 1, 358, 374 } }, selector, settings };
    static const std::vector<Tile> ripplePage { { { 1, 1, 358, 98 } }, { { 1, 101, 358, 274 } }, selector, settings };
    return page == 2 ? ripplePage : filterPage;
}

const std::vector<PlacedText>& mainTitles()
{
    static const std::vector<PlacedText> titles {
        { { "TUBE" }, { 70, 1, 150, 11 }, Align::left, titleStyle },
        { { "TAPE" }, { 70, 74, 150, 14 }, Align::left, titleStyle },
        { { "TUBE" }, { 75, 147, 113, 10 }, Align::centre, titleStyle },
        { { "TAPE" }, { 216, 147, 113, 10 }, Align::centre, titleStyle },
        // the settings row's gains, fixed over the sliding pages, on the dark backdrop
        { { "IN" }, { 505, 406, 108, 22 }, Align::right, { labelStyle.size, labelStyle.weight, Ink::light } },
        { { "OUT" }, { 703, 406, 40, 22 }, Align::left, { labelStyle.size, labelStyle.weight, Ink::light } },
    };
    return titles;
}

const std::vector<PlacedText>& pageTitles (int page)
{
    static const std::vector<PlacedText> filter {
        { { "FILTER" }, { 7, 1, 150, 33 }, Align::left, pageTitleStyle },
        // names the position switch at the page's top right
        { { "POSITION" }, { 150, 1, 146, 33 }, Align::right, labelStyle },
    };
    static const std::vector<PlacedText> emphasis { { { "EMPHASIS" }, { 7, 1, 300, 33 }, Align::left, pageTitleStyle } };
    static const std::vector<PlacedText> ripple {
        { { "MAINS RIPPLE" }, { 7, 1, 300, 33 }, Align::left, pageTitleStyle },
        { { "WOW & FLUTTER" }, { 7, 101, 300, 33 }, Align::left, pageTitleStyle },
    };
    return page == 0 ? filter : page == 1 ? emphasis : ripple;
}

namespace
{
// A label centred over a horizontal slider's track, in the strip above its thumb.
PlacedText overTrack (int parameter, const char* name, float stripHeight)
{
    const auto& area = parameterInfos[parameter].activeArea;
    return { { name }, { area.x - 7.0f, 0.0f, area.width + 14.0f, stripHeight }, Align::centre, labelStyle };
}
} // namespace

std::optional<PlacedText> nameLabel (int parameter)
{
    switch (parameter)
    {
        case 0: return PlacedText { { "POWER" }, { 3, 38, 46, 11 }, Align::centre, { labelStyle.size, labelStyle.weight, Ink::light } };
        case 1: return PlacedText { { "DRIVE" }, { 0, 256, 63, 24 }, Align::centre, labelStyle };
        case 11: return PlacedText { { "OUTPUT" }, { 0, 256, 63, 24 }, Align::centre, labelStyle };
        case 4:
        case 9: return overTrack (parameter, "BIAS", 9.0f);
        case 5:
        case 10: return overTrack (parameter, "NOISE", 9.0f);
        case 57: return overTrack (parameter, "RIPPLE", 9.0f);
        case 45: return overTrack (parameter, "WOW", 9.0f);
        // the opto row has no strip above it: its title opens the mode switch
        case 12: return PlacedText { { "OPTO" }, { 6, 1, 80, 11 }, Align::left, titleStyle };
        case 14: return PlacedText { { "POSITION" }, { 6, 1, 80, 11 }, Align::left, labelStyle };
        case 15: return PlacedText { { "MIX" }, { 6, 0, 34, 50 }, Align::left, titleStyle };
        case 24:
        case 34: return PlacedText { { "TILT" }, { 6, 0, 35, 28 }, Align::left, labelStyle };
        case 32:
        case 42: return PlacedText { { "TRIM" }, { 0, 4, 42, 26 }, Align::centre, labelStyle };
        case 33: return PlacedText { { "CALIBRATION" }, { 6, 0, 55, 40 }, Align::left, labelStyle };
        case 47: return overTrack (parameter, "SPEED", 16.0f);
        case 49: return overTrack (parameter, "WOW SPEED", 16.0f);
        case 51: return overTrack (parameter, "STEREO PHASE", 16.0f);
        case 53: return overTrack (parameter, "RANDOM", 16.0f);
        case 55: return overTrack (parameter, "WET/DRY", 16.0f);
        case 58: return PlacedText { { "MAINS" }, { 4, 40, 112, 22 }, Align::centre, labelStyle };
        case 59: return PlacedText { { "FILTER" }, { 4, 40, 112, 22 }, Align::centre, labelStyle };
        default: return std::nullopt;
    }
}

PlacedText choiceText (int parameter, int value)
{
    const auto& info = parameterInfos[parameter];
    const std::string label = info.choiceLabels[static_cast<std::size_t> (value)];
    // the lit state of a switch is filled with the accent colour
    const Ink onAccent = value == 1 ? Ink::light : Ink::text;
    switch (parameter)
    {
        case 0: return { { label }, {}, Align::centre, { 11.0f, 600.0f, Ink::light } };
        case 22: return { { label }, {}, Align::centre, { 10.0f, 600.0f, Ink::light } };
        case 44: return { { "HQ", label }, {}, Align::centre, { 9.0f, 600.0f, Ink::light } };
        // the order switch sits between the tube and the tape column: the arrow shows the signal's way
        case 6: return { { value == 0 ? "\u2192" : "\u2190" }, {}, Align::centre, { 14.0f, 500.0f, Ink::text } };
        // the stage switches carry their stage's name; lit means on
        case 16: return { { "TUBE" }, {}, Align::centre, { 9.0f, 700.0f, onAccent } };
        case 17: return { { "TAPE" }, {}, Align::centre, { 9.0f, 700.0f, onAccent } };
        case 18: return { { "OPTO" }, {}, Align::centre, { 9.0f, 700.0f, onAccent } };
        case 19: return { { "FILTER" }, {}, Align::centre, { 9.0f, 700.0f, onAccent } };
        case 20: return { { "EMPHASIS" }, {}, Align::centre, { 9.0f, 700.0f, onAccent } };
        case 21: return { { "WOW / RIPPLE" }, {}, Align::centre, { 9.0f, 700.0f, onAccent } };
        case 46: return { { "LINK" }, {}, Align::centre, { 9.0f, 700.0f, onAccent } };
        case 48:
        case 50:
        case 52:
        case 54:
        case 56: return { { label }, {}, Align::centre, { choiceStyle.size, choiceStyle.weight, onAccent } };
        case 43:
            if (value == 2)
                return { { "WOW / RIPPLE" }, {}, Align::centre, choiceStyle };
            break;
        default: break;
    }
    return { { label }, {}, Align::centre, choiceStyle };
}
} // namespace kyr::drawing::layout
