/*
 * Answers the shaper's callbacks by giving it storage inside the blob builder, so glyphs and
 * positions are written straight into the blob. The members set in runBuffer are used again in
 * commitRunBuffer, so a run must be committed before the next buffer is requested.
 */
#include "gui/text/QMXSkTextBlobBuilderRunHandler.h"

#include <algorithm>
#include <cstring>

namespace juce
{
void QMXSkTextBlobBuilderRunHandler::beginLine()
{
    mCurrentPosition = {};
    mCapHeight = 0.0f;
}

void QMXSkTextBlobBuilderRunHandler::runInfo (const RunInfo& info)
{
    mCapHeight = std::max (mCapHeight, info.font.getCapHeight());
}

kyr::canvas::QMXShaperRunHandler::Buffer QMXSkTextBlobBuilderRunHandler::runBuffer (const RunInfo& info)
{
    const auto textSize = info.utf8End - info.utf8Begin;
    mBuffer = mBuilder.allocRunTextPos (info.font, static_cast<int> (info.glyphCount), static_cast<int> (textSize));
    if (textSize > 0)
        std::memcpy (mBuffer.utf8text, mUtf8Text + info.utf8Begin, textSize);
    mClusters = mBuffer.clusters;
    mClusterOffset = static_cast<std::uint32_t> (info.utf8Begin);
    mGlyphCount = static_cast<std::uint32_t> (info.glyphCount);
    return { mBuffer.glyphs, mBuffer.positions, nullptr, mBuffer.clusters, mCurrentPosition };
}

void QMXSkTextBlobBuilderRunHandler::commitRunBuffer (const RunInfo& info)
{
    // Clusters arrive as offsets into the whole text, while the blob holds only this run's bytes:
    // in a run starting at byte 6, cluster 8 becomes 2.
    for (std::uint32_t i = 0; i < mGlyphCount; ++i)
        mClusters[i] -= mClusterOffset;
    mCurrentPosition.x += info.advance.x;
    mCurrentPosition.y += info.advance.y;
}
} // namespace juce
