// The Tab walk over the focus rows: wrapping, skipping, and stopping after one pass.
#include "editor/input/QMXFocusRows.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
constexpr int rows = 62;

KYRChecked<int> walk (KYRChecked<int> from, bool forward, const std::set<int>& blocked, int* asked = nullptr)
{
    return QMXFocusRows::step (from, forward, rows, [&] (int row) {
        if (asked != nullptr)
            ++*asked;
        return blocked.count (row) == 0;
    });
}
} // namespace

TEST (FocusRows, WalksWrapsAndSkips)
{
    struct Case
    {
        KYRChecked<int> from;
        bool forward;
        std::set<int> blocked;
        KYRChecked<int> expected;
    };
    const Case cases[] {
        { 0, true, {}, 1 },
        { 61, true, {}, 0 },
        { 0, false, {}, 61 },
        { 5, false, {}, 4 },
        { 3, true, { 4, 5, 6 }, 7 },
        { 60, true, { 61, 0 }, 1 },
        { 1, false, { 0, 61, 60 }, 59 },
        // only the current row can take the focus: it keeps it
        { 7, true, [] { std::set<int> s; for (int r = 0; r < rows; ++r) if (r != 7) s.insert (r); return s; }(), 7 },
        // from something that is not a control: row 0 or the last row, or nothing
        { {}, true, {}, 0 },
        { {}, false, {}, 61 },
        { {}, true, { 0 }, {} },
        { {}, false, { 61 }, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (walk (c.from, c.forward, c.blocked), c.expected)
            << "from " << c.from.valueOr (-1) << (c.forward ? " forward" : " backward");
}

TEST (FocusRows, NothingFocusableEndsAfterOnePass)
{
    std::set<int> all;
    for (int r = 0; r < rows; ++r)
        all.insert (r);
    for (const bool forward : { true, false })
    {
        int asked = 0;
        EXPECT_FALSE (walk (10, forward, all, &asked).isValid());
        EXPECT_EQ (asked, rows);
    }
    EXPECT_FALSE (QMXFocusRows::step (0, true, 0, [] (int) { return true; }).isValid());
}
