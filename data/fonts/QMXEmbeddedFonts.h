#pragma once
// The fonts compiled into the library: S (symbols and numbers, TrueType), P (plug-in symbols, CFF)
// and C (a Latin display face, CFF). The blocks live for the whole process and are never copied.

#include <cstdint>
#include <span>

namespace kyr::fonts
{
std::span<const std::uint8_t> fontS() noexcept;
std::span<const std::uint8_t> fontP() noexcept;
std::span<const std::uint8_t> fontC() noexcept;
} // namespace kyr::fonts
