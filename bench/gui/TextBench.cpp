// Shaping and drawing a value text, laying out and painting a paragraph.
#include "gui/text/QMXFonts.h"
#include "gui/text/QMXParagraph.h"
#include "gui/text/QMXTextLine.h"
#include "platform/canvas/QMXSurface.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace kyr::canvas;

// Times four text stages separately: shaping a short value text, drawing it, laying out a
// 300-character paragraph and painting it. The shape and layout benchmarks repeat their
// preparation inside the timed loop, while the draw and paint ones prepare once before it, so
// their figures leave shaping and layout calls out. Each benchmark reaches the function-local
// static here, directly or through valueStyle(), so the font and cache folders are set once per
// process by whichever runs first.
void useStagedFonts()
{
    static const bool set = []
    {
        QMXFonts::setFontFolder (KYR_STAGED_FONT_DIR);
        QMXFonts::setCacheFolder (KYR_BENCH_CACHE_DIR);
        return true;
    }();
    (void) set;
}

QMXTextStyle valueStyle()
{
    useStagedFonts();
    return QMXTextStyle (0, 14.0f, 0xffffffffu, 1, 0xff111111u, 0.0f);
}

std::string paragraphText()
{
    std::string text;
    const char* words[] = { "Tape ", "saturation ", "adds ", "warmth ", "and ", "gentle ", "compression ", "to ", "the ", "signal. " };
    // The ten words add up to 66 characters, so four rounds give 264 and the loop stops at 303,
    // after the fifth "gentle ". The cut to 300 then ends the text in "gent".
    for (int i = 0; text.size() < 300; ++i)
        text += words[i % 10];
    return text.substr (0, 300);
}

void TextLineShape (benchmark::State& state)
{
    const auto style = valueStyle();
    QMXTextLine line;
    for (auto _ : state)
    {
        line.setText ("-12.5 dB", style, {});
        benchmark::DoNotOptimize (line.blob());
    }
}
BENCHMARK (TextLineShape)->Unit (benchmark::kMicrosecond);

void TextLineDraw (benchmark::State& state)
{
    const auto style = valueStyle();
    QMXTextLine line;
    line.setText ("-12.5 dB", style, {});
    auto surface = QMXSurface::make (120, 40);
    const QMXRect rect { 0, 0, 120, 40 };
    for (auto _ : state)
        benchmark::DoNotOptimize (line.draw (*surface->getCanvas(), {}, rect));
}
BENCHMARK (TextLineDraw)->Unit (benchmark::kMicrosecond);

void ParagraphLayout (benchmark::State& state)
{
    const auto style = QMXTextStyle (1, 14.0f, 0xffffffffu, 0, 0xff111111u, 0.0f);
    const auto text = paragraphText();
    useStagedFonts();
    for (auto _ : state)
    {
        // A new paragraph on each pass keeps layout from starting on an object that already holds
        // a result; its construction and destruction are therefore timed too.
        juce::QMXParagraph paragraph;
        paragraph.setText (text, style);
        paragraph.layout (300.0f);
        benchmark::DoNotOptimize (paragraph.getRecord());
    }
}
BENCHMARK (ParagraphLayout)->Unit (benchmark::kMicrosecond);

void ParagraphPaint (benchmark::State& state)
{
    useStagedFonts();
    juce::QMXParagraph paragraph;
    paragraph.setText (paragraphText(), QMXTextStyle (1, 14.0f, 0xffffffffu, 0, 0xff111111u, 0.0f));
    paragraph.layout (300.0f);
    auto surface = QMXSurface::make (320, 200);
    for (auto _ : state)
        paragraph.paint (*surface->getCanvas(), { 0, 0, 320, 200 });
}
BENCHMARK (ParagraphPaint)->Unit (benchmark::kMicrosecond);
} // namespace
