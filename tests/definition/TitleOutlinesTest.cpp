#include "data/outlines/QMXTitleOutlines.h"
#include "definition/QMXGuiElements.h"
#include "definition/QMXParameterTable.h"
#include "vector/KYRCheckedAccess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// What a path string holds, as far as matching between values goes.
struct ParsedPath
{
    std::string commands;       // e.g. "mclz mclz"
    std::vector<size_t> groups; // numbers after each command
    int subPaths = 0;
    size_t numbers = 0;
    std::vector<std::string> errors;
    // per sub-path, the points the outline passes through (start, segment ends)
    std::vector<std::vector<std::array<double, 2>>> onCurve;
};

// Digits without sign or leading zero, then at most two decimals of which the last is not zero.
bool isPathNumber (const std::string& t)
{
    const auto dot = t.find ('.');
    const std::string whole = t.substr (0, dot);
    const std::string decimals = dot == std::string::npos ? "" : t.substr (dot + 1);
    auto allDigits = [] (const std::string& s) {
        return ! s.empty() && std::all_of (s.begin(), s.end(), [] (unsigned char c) { return std::isdigit (c) != 0; });
    };
    if (! allDigits (whole) || (whole.size() > 1 && whole[0] == '0'))
        return false;
    if (dot == std::string::npos)
        return true;
    return allDigits (decimals) && decimals.size() <= 2 && decimals.back() != '0';
}

// Checks the token grammar: "m" x y, then "c" (groups of six) and "l" (pairs), then "z"; numbers
// without sign, at most two decimals, no trailing zeros; single blanks with a final blank;
// coordinates inside the 404 x 376 display.
ParsedPath parsePath (const std::string& path)
{
    ParsedPath p;
    if (path.empty() || path.back() != ' ' || path.find ("  ") != std::string::npos || path.front() == ' ')
        p.errors.push_back ("blanks");

    std::istringstream in (path);
    std::string token;
    char command = 0;
    size_t count = 0;
    bool open = false;
    double pendingX = 0.0;

    auto finishCommand = [&] {
        if (command == 0)
            return;
        p.groups.push_back (count);
        const bool good = (command == 'm' && count == 2) || (command == 'c' && count > 0 && count % 6 == 0)
                          || (command == 'l' && count > 0 && count % 2 == 0) || (command == 'z' && count == 0);
        if (! good)
            p.errors.push_back (std::string ("bad group after ") + command);
    };

    while (in >> token)
    {
        if (token == "m" || token == "c" || token == "l" || token == "z")
        {
            finishCommand();
            command = token[0];
            count = 0;
            p.commands += command;
            if (command == 'm')
            {
                if (open)
                    p.errors.push_back ("m inside a sub-path");
                open = true;
                ++p.subPaths;
            }
            else if (! open)
                p.errors.push_back ("drawing outside a sub-path");
            if (command == 'z')
            {
                open = false;
                p.commands += ' ';
            }
            continue;
        }
        if (! isPathNumber (token))
        {
            p.errors.push_back ("bad number " + token);
            continue;
        }
        const double v = std::stod (token);
        if (v > (p.numbers % 2 == 0 ? 404.0 : 376.0))
            p.errors.push_back ("outside the display: " + token);
        ++count;
        ++p.numbers;
        // a point ends on every y; for a cubic only the third point of each group lies on the outline
        if (count % 2 == 0 && (command != 'c' || count % 6 == 0) && open)
        {
            if (command == 'm')
                p.onCurve.emplace_back();
            p.onCurve.back().push_back ({ pendingX, v });
        }
        pendingX = v;
    }
    finishCommand();
    if (open)
        p.errors.push_back ("unclosed sub-path");
    return p;
}

// Signed area of the polygon through a sub-path's on-curve points (y grows downwards).
double signedArea (const std::vector<std::array<double, 2>>& points)
{
    double a = 0.0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& p = points[i];
        const auto& q = points[(i + 1) % points.size()];
        a += p[0] * q[1] - q[0] * p[1];
    }
    return 0.5 * a;
}

TEST (TitleOutlinesTest, TokenGrammarAcceptsTheFormAndRejectsDeviations)
{
    EXPECT_TRUE (parsePath ("m 1 2.5 c 1 2 3 4 5 6 l 7 8.25 z ").errors.empty());
    for (const char* bad : { "m 1 2 c 1 2 3 4 5 z ", "m 1 2 l 1 z ", "m 1 2.50 z ", "m -1 2 z ", "m 1 2 z", "m 1  2 z ",
                             "c 1 2 3 4 5 6 z ", "m 1 2 l 1 2 ", "m 405 2 z ", "m 1 377 z ", "m 01 2 z ", "m 1. 2 z ", "m 1.234 2 z ", "m 1e2 2 z " })
        EXPECT_FALSE (parsePath (bad).errors.empty()) << bad;
}

// The masters of one control share their command sequence (they blend point by point), differ in
// their drawing, and keep inside the control's own box, which lies inside the display.
TEST (TitleOutlinesTest, EachAmountControlHasThreeMatchingOutlinesInsideItsBox)
{
    const auto& element = kyr::checkedAt (guiElements(), 3);
    const std::string& payload = element.payload;
    EXPECT_EQ (payload, generateTitleOutlines());
    const auto outlines = nlohmann::json::parse (payload);
    ASSERT_TRUE (outlines.is_object());
    ASSERT_EQ (outlines.size(), 3u);

    for (const int parameter : { 2, 7, 13 })
    {
        const std::string key = std::to_string (parameter);
        SCOPED_TRACE (key);
        ASSERT_TRUE (outlines.contains (key));
        const auto& levels = outlines[key];
        ASSERT_EQ (levels.size(), 3u);
        const auto box = parameterInfos[parameter].bounds;
        ASSERT_GE (box.x, element.bounds.x);
        ASSERT_LE (box.x + box.width, element.bounds.x + element.bounds.width);
        ASSERT_LE (box.y + box.height, element.bounds.y + element.bounds.height);

        std::vector<ParsedPath> parsed;
        std::vector<std::string> texts;
        for (const char* level : { "0", "100", "200" })
        {
            SCOPED_TRACE (level);
            ASSERT_TRUE (levels.contains (level) && levels[level].is_string());
            texts.push_back (levels[level].get<std::string>());
            parsed.push_back (parsePath (texts.back()));
            const auto& p = parsed.back();
            EXPECT_TRUE (p.errors.empty()) << p.errors.front();
            EXPECT_GT (p.subPaths, 0);
            // on-curve points are enough: a glyph's control points lie inside its box too, and the
            // sketch's test checks the drawn bounds
            for (const auto& subPath : p.onCurve)
                for (const auto& q : subPath)
                {
                    EXPECT_GE (q[0], box.x);
                    EXPECT_LE (q[0], box.x + box.width);
                    EXPECT_GE (q[1], box.y);
                    EXPECT_LE (q[1], box.y + box.height);
                }
        }
        // Point for point matching between values needs identical command sequences.
        EXPECT_EQ (parsed[0].commands, parsed[1].commands);
        EXPECT_EQ (parsed[0].commands, parsed[2].commands);
        EXPECT_EQ (parsed[0].groups, parsed[1].groups);
        EXPECT_EQ (parsed[0].groups, parsed[2].groups);
        // ... while the drawing itself changes with the value.
        EXPECT_NE (texts[0], texts[1]);
        EXPECT_NE (texts[1], texts[2]);
    }
}

// Each string is a filled outline: every sub-path encloses an area inside the display; the outer
// contours all run one way round, and a contour that lies inside another runs the other way, so that
// a non-zero fill leaves it open as a hole.
TEST (TitleOutlinesTest, SubPathsAreClosedAreasWithHolesWoundTheOtherWayInsideTheirOutline)
{
    using Points = std::vector<std::array<double, 2>>;
    auto contains = [] (const Points& outer, const Points& inner) {
        double x0 = 404, x1 = 0, y0 = 376, y1 = 0;
        for (const auto& q : outer)
        {
            x0 = std::min (x0, q[0]);
            x1 = std::max (x1, q[0]);
            y0 = std::min (y0, q[1]);
            y1 = std::max (y1, q[1]);
        }
        return std::all_of (inner.begin(), inner.end(),
                            [&] (const auto& q) { return q[0] > x0 && q[0] < x1 && q[1] > y0 && q[1] < y1; });
    };

    const auto outlines = nlohmann::json::parse (kyr::checkedAt (guiElements(), 3).payload);
    int holes = 0;
    for (const char* parameter : { "2", "7", "13" })
        for (const char* level : { "0", "100", "200" })
        {
            SCOPED_TRACE (std::string (parameter) + " at " + level);
            const auto p = parsePath (outlines[parameter][level].get<std::string>());
            ASSERT_TRUE (p.errors.empty());
            ASSERT_EQ (p.onCurve.size(), size_t (p.subPaths));
            const double outerSign = signedArea (p.onCurve[0]) > 0 ? 1.0 : -1.0;
            for (size_t i = 0; i < p.onCurve.size(); ++i)
            {
                ASSERT_GE (p.onCurve[i].size(), 3u) << "sub-path " << i;
                const double area = signedArea (p.onCurve[i]);
                EXPECT_GT (std::fabs (area), 4.0) << "sub-path " << i << " encloses next to nothing";
                size_t container = p.onCurve.size();
                for (size_t j = 0; j < p.onCurve.size(); ++j)
                    if (j != i && contains (p.onCurve[j], p.onCurve[i]))
                        container = j;
                if (container == p.onCurve.size())
                {
                    EXPECT_GT (area * outerSign, 0.0) << "outline " << i << " runs the other way round";
                    continue;
                }
                ++holes;
                EXPECT_LT (area * signedArea (p.onCurve[container]), 0.0)
                    << "sub-path " << i << " inside sub-path " << container << " runs the same way round";
            }
        }
    EXPECT_GT (holes, 0); // the counters of Q and R
}
} // namespace
