#pragma once
// parameterInfos: the product's parameter records, indexed 0..61.

#include "definition/QMXParameterInfo.h"

#include <array>
#include <concepts>
#include <cstddef>

inline constexpr int kNumParameters = 62;

// The product's parameter records, indexed 0..61. The records are built once, on first use (a
// start-up initialiser makes that happen at load), and never change; reading them from another
// start-up initialiser is safe. An index outside 0..61 throws std::out_of_range
// "invalid array<T, N> subscript".
class QMXParameterInfoTable
{
public:
    using Array = std::array<QMXParameterInfo, kNumParameters>;

    template <std::integral I>
    const QMXParameterInfo& operator[] (I index) const { return at (static_cast<long long> (index)); }

    const QMXParameterInfo& at (long long index) const;

    static constexpr std::size_t size() noexcept { return kNumParameters; }
    Array::const_iterator begin() const { return records().begin(); }
    Array::const_iterator end() const { return records().end(); }

    // All records at once, for readers that walk the table.
    static const Array& records();
};

inline constexpr QMXParameterInfoTable parameterInfos {};
