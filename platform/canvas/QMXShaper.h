#pragma once
// Shapes one line of UTF-8 text with HarfBuzz: the text is split into runs of one bidi level (fribidi),
// one script and one font (the given font, or a fontconfig fallback for characters it lacks), the runs
// are put in visual order and each is handed to a run handler through six callbacks.
// OpenType features are given with byte ranges; kerning is off wherever no feature turns it on.

#include "platform/canvas/QMXFont.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace kyr::canvas
{
struct QMXShapeFeature
{
    std::uint32_t tag = 0;
    std::uint32_t value = 1;
    std::size_t start = 0; // byte range of the text
    std::size_t end = 0;
};

class QMXShaperRunHandler
{
public:
    struct RunInfo
    {
        const QMXFont& font;
        std::uint8_t bidiLevel;
        QMXPoint advance;
        std::size_t glyphCount;
        std::size_t utf8Begin, utf8End;
    };

    struct Buffer
    {
        std::uint16_t* glyphs;
        QMXPoint* positions;
        QMXPoint* offsets; // may be null
        std::uint32_t* clusters;
        QMXPoint point; // the run's origin
    };

    virtual ~QMXShaperRunHandler() = default;
    virtual void beginLine() = 0;
    virtual void runInfo (const RunInfo& info) = 0;
    virtual void commitRunInfo() = 0;
    virtual Buffer runBuffer (const RunInfo& info) = 0;
    virtual void commitRunBuffer (const RunInfo& info) = 0;
    virtual void commitLine() = 0;
};

// What to ask fontconfig for when the font lacks a character.
struct QMXFallbackRequest
{
    const char* family = "Times";
    int weight = 700;
};

class QMXShaper
{
public:
    // Shapes the text as one line (width is the line width; longer text is not wrapped). Returns false,
    // after writing "no bidi", "no script", "no lang" or "no font" as a line on standard output, when a
    // run iterator cannot be made; the handler then sees no line.
    static bool shape (std::string_view utf8, const QMXFont& font, std::span<const QMXShapeFeature> features,
                       float width, QMXShaperRunHandler& handler, QMXFallbackRequest fallback = {});
};
} // namespace kyr::canvas
