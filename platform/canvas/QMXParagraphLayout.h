#pragma once
// Wrapped text laid out with Pango on the calling thread and exported as an immutable record (glyph
// runs per colour, line boxes, character boxes, word boundaries), which painters and queries
// read from any thread without touching Pango.

#include "platform/canvas/QMXCanvas.h"
#include "platform/canvas/QMXFontCollection.h"
#include "platform/canvas/QMXTextBlob.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kyr::canvas
{
enum class QMXTextAlign
{
    left,
    centre,
    right
};

struct QMXParagraphStyle
{
    std::string family;
    float size = 14.0f;
    std::uint32_t colour = 0xFF000000u;
    std::string features; // such as "tnum=1"
};

class QMXParagraphRecord
{
public:
    struct ColourRun
    {
        std::uint32_t colour;
        QMXTextBlobRef blob; // relative to the paragraph's top-left
    };

    struct Line
    {
        QMXRect box;
        float baseline;
        int firstChar, endChar; // code point range
    };

    float getWidth() const noexcept { return mWidth; }
    float getHeight() const noexcept { return mHeight; }
    float getLongestLine() const noexcept { return mLongestLine; }
    // some text was replaced by the ellipsis
    bool isEllipsized() const noexcept { return mEllipsized; }
    const std::vector<ColourRun>& colourRuns() const noexcept { return mRuns; }
    const std::vector<Line>& lines() const noexcept { return mLines; }
    // one box per code point (empty boxes for characters an ellipsis hides)
    const std::vector<QMXRect>& characterBoxes() const noexcept { return mCharBoxes; }
    int getCharacterCount() const noexcept { return static_cast<int> (mCharBoxes.size()); }

    // draws the glyphs with the paragraph's top-left at (x, y)
    void paint (QMXCanvas& canvas, float x, float y) const;
    // the code point index nearest to the point (the caret position a click there gives)
    int getGlyphPositionAtCoordinate (float x, float y) const;
    // [start, end) of the word around the code point index (a run of spaces counts as a word)
    std::pair<int, int> getWordBoundary (int index) const;
    // boxes covering the code points [start, end), one per line touched
    std::vector<QMXRect> getRectsForRange (int start, int end) const;

private:
    friend class QMXParagraphBuilder;
    float mWidth = 0.0f, mHeight = 0.0f, mLongestLine = 0.0f;
    bool mEllipsized = false;
    std::vector<ColourRun> mRuns;
    std::vector<Line> mLines;
    std::vector<QMXRect> mCharBoxes;
    std::vector<std::uint8_t> mBoundary; // per position 0..count: a word starts or ends there
};

using QMXParagraphRecordRef = std::shared_ptr<const QMXParagraphRecord>;

// Collects styled text; layout may be called any number of times, each time on the calling thread.
class QMXParagraphBuilder
{
public:
    QMXParagraphBuilder (std::shared_ptr<const QMXFontCollection> collection, bool ellipsis);

    // Appends the text (invalid UTF-8 becomes U+FFFD) in the style. The text is never read as markup.
    void addText (std::string_view utf8, const QMXParagraphStyle& style);
    bool isEmpty() const noexcept { return mText.empty(); }
    const std::string& getText() const noexcept { return mText; }

    QMXParagraphRecordRef layout (float width, QMXTextAlign align) const;

private:
    struct Run
    {
        std::size_t begin, end;
        QMXParagraphStyle style;
    };
    std::shared_ptr<const QMXFontCollection> mCollection;
    bool mEllipsis;
    std::string mText;
    std::vector<Run> mRuns;
};
} // namespace kyr::canvas
