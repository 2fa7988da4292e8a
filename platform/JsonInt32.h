#pragma once
// Reads a JSON value as a signed 32-bit integer: only integers in range qualify, never floats, booleans,
// or huge values that would wrap. Shared by the settings store and the stored plug-in state.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>

namespace kyr::platform
{
inline std::optional<std::int32_t> jsonInt32 (const nlohmann::json& value)
{
    if (value.is_number_unsigned())
    {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t> (std::numeric_limits<std::int32_t>::max()))
            return std::nullopt;
        return static_cast<std::int32_t> (v);
    }
    if (value.is_number_integer())
    {
        const auto v = value.get<std::int64_t>();
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return static_cast<std::int32_t> (v);
    }
    return std::nullopt;
}
} // namespace kyr::platform
