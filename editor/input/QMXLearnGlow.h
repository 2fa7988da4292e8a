#pragma once
// The glow that frames the window while MIDI learn is on: a soft deep-pink stroke along the edge.

#include "platform/canvas/QMXCanvas.h"

#include <cstdint>

namespace QMXLearnGlow
{
inline constexpr std::uint32_t colour = 0xffff1493; // 255, 20, 147
inline constexpr float strokeWidth = 4.0f;
inline constexpr float blurRadius = 10.0f;

// Strokes the rectangle (0, 0, width, height) through a blur that scales with the canvas transform.
void paint (kyr::canvas::QMXCanvas& canvas, float width, float height);
} // namespace QMXLearnGlow
