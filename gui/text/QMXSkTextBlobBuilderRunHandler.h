#pragma once
// Collects the shaper's runs into a text blob on one line, tracking the pen position and the largest
// cap height of the run fonts.

#include "platform/canvas/QMXShaper.h"
#include "platform/canvas/QMXTextBlob.h"

namespace juce
{
class QMXSkTextBlobBuilderRunHandler final : public kyr::canvas::QMXShaperRunHandler
{
public:
    explicit QMXSkTextBlobBuilderRunHandler (const char* utf8Text) : mUtf8Text (utf8Text) {}

    void beginLine() override;
    void runInfo (const RunInfo& info) override;
    void commitRunInfo() override {}
    Buffer runBuffer (const RunInfo& info) override;
    void commitRunBuffer (const RunInfo& info) override;
    void commitLine() override {}

    kyr::canvas::QMXTextBlobRef makeBlob() { return mBuilder.make(); }
    kyr::canvas::QMXPoint endPoint() const noexcept { return mCurrentPosition; }
    float capHeight() const noexcept { return mCapHeight; }

private:
    kyr::canvas::QMXPoint mCurrentPosition;
    float mCapHeight = 0.0f;
    kyr::canvas::QMXTextBlobBuilder::RunBuffer mBuffer {};
    kyr::canvas::QMXTextBlobBuilder mBuilder;
    const char* mUtf8Text;
    std::uint32_t* mClusters = nullptr;
    std::uint32_t mClusterOffset = 0;
    std::uint32_t mGlyphCount = 0;
};
} // namespace juce
