// Inflating and parsing the compiled-in drawing document, converting the background and drawing it.
#include "data/drawing/QMXDrawingDocument.h"
#include "gui/drawing/QMDrawingData.h"
#include "platform/canvas/QMXSurface.h"

#include <benchmark/benchmark.h>

namespace
{
using juce::QMDrawingData;
using juce::QMDrawingJSON;

void DocumentParse (benchmark::State& state)
{
    const auto block = kyr::drawing::drawingDocumentBytes();
    for (auto _ : state)
    {
        // The document is created and destroyed inside the loop, so freeing it is timed along with
        // inflating and parsing.
        auto document = QMDrawingJSON::decompressAndParse (block.data(), block.size());
        benchmark::DoNotOptimize (document);
    }
    state.counters["gzip_bytes"] = static_cast<double> (block.size());
}
BENCHMARK (DocumentParse)->Unit (benchmark::kMillisecond);

void ParseBackground (benchmark::State& state)
{
    // The shared document is fetched before the loop, which leaves only the conversion into a list
    // to be timed.
    const auto document = QMDrawingJSON::getShared();
    for (auto _ : state)
    {
        auto list = QMDrawingData::buildBackground (document, 0, false, {});
        benchmark::DoNotOptimize (list);
    }
}
BENCHMARK (ParseBackground)->Unit (benchmark::kMillisecond);

void DrawBackground (benchmark::State& state)
{
    const auto document = QMDrawingJSON::getShared();
    const auto list = QMDrawingData::buildBackground (document, 0, false, {});
    // The background at twice its 826 x 428 size, that is 1652 x 856 pixels, matching the canvas
    // scale set below.
    auto surface = kyr::canvas::QMXSurface::make (826 * 2, 428 * 2);
    auto& canvas = *surface->getCanvas();
    // Scaling accumulates on a canvas, so it is applied once, outside the loop. Each draw then
    // goes over the previous one without clearing.
    canvas.scale (2.0f, 2.0f);
    for (auto _ : state)
    {
        list.draw (canvas);
        benchmark::DoNotOptimize (surface->pixels());
    }
}
BENCHMARK (DrawBackground)->Unit (benchmark::kMillisecond);
} // namespace
