#pragma once
// juce::QMXFocusRing: the shared description of where and how a focusable control's focus ring is
// drawn. The description is written on the message thread and on the render thread and copied by the
// render pass, so every access goes through its small spin lock.

#include "gui/core/KYRSpinLock.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <memory>

namespace juce
{
class QMXFocusRing
{
public:
    struct Data
    {
        static constexpr int shapeRoundedRect = 0;
        static constexpr int shapeTwoLines = 3;

        explicit Data (std::int32_t id = -1) noexcept : ringId (id) {}
        // copies take the source's lock, so a copy is always one whole written description; the target
        // of an assignment must not be shared
        Data (const Data& other) noexcept;
        Data& operator= (const Data& other) noexcept;

        // runs the change under the lock (any thread)
        template <typename Change>
        void modify (Change&& change)
        {
            const std::lock_guard<KYRSpinLock> guard (mLock);
            change (*this);
        }

        // every field; the transform compared as affine transforms
        bool sameAs (const Data& other) const noexcept;

        std::int32_t ringId;
        std::array<float, 4> colour {};
        float dashLength = 4.0f;
        float gapLength = 3.0f;
        float outset = 3.0f;
        std::uint8_t hasShape = 0;
        float x = 0.0f, y = 0.0f;
        float cornerRadius = 0.0f;
        float width = 0.0f, height = 0.0f;
        float strokeWidth = 2.0f;
        std::int32_t shape = shapeRoundedRect;
        // scale x, shear x, translate x, shear y, scale y, translate y
        std::array<float, 6> transform { 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f };

    private:
        void assignFields (const Data& other) noexcept;
        mutable KYRSpinLock mLock;
    };

    explicit QMXFocusRing (int ringId);

    // the ring rectangle in the owner's coordinates, its corner radius and its ARGB colour
    void setRingShape (float x, float y, float w, float h, float cornerRadius, std::uint32_t argb);

    std::shared_ptr<Data> ringData;
};
} // namespace juce
