#pragma once
// QMXOptional: readings that may be missing. A load meter reads -1 while its averaging restarts, and a
// freed record reads as nothing; both show as "not yet measured".

#include "processor/QMXCPUUsage.h"

#include <cmath>
#include <memory>
#include <optional>

namespace QMXOptional
{
// the value when it is a number and not below 0
inline std::optional<float> nonNegative (float value) noexcept
{
    if (std::isnan (value) || value < 0.0f)
        return std::nullopt;
    return value;
}

// the record's published load when the record exists and has measured something
inline std::optional<float> nonNegative (const std::shared_ptr<QMXCPUUsage>& record) noexcept
{
    if (record == nullptr)
        return std::nullopt;
    const auto reading = record->read();
    if (! reading.isValid())
        return std::nullopt;
    return nonNegative (reading.valueOr (-1.0f));
}
} // namespace QMXOptional
