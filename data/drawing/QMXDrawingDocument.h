#pragma once
// The drawing document compiled into the library: gzip-compressed UTF-8 JSON, made at build time by the
// generator in generator/ from the parameter tables, the fonts and translations.tsv.

#include <cstdint>
#include <span>

namespace kyr::drawing
{
std::span<const std::uint8_t> drawingDocumentBytes() noexcept;
} // namespace kyr::drawing
