#pragma once
// Checked element access for the library's fixed tables: a bad array index or a missing map key
// throws std::out_of_range with one fixed text, whatever the standard library would have said.

#include <array>
#include <concepts>
#include <cstddef>
#include <stdexcept>
#include <type_traits>

namespace kyr
{
[[noreturn]] inline void throwBadSubscript() { throw std::out_of_range ("invalid array<T, N> subscript"); }
[[noreturn]] inline void throwBadKey() { throw std::out_of_range ("invalid map<K, T> key"); }

// True when index names an element of a container of `size` elements (negative indexes never do).
template <std::integral I>
constexpr bool isValidSubscript (I index, std::size_t size) noexcept
{
    if constexpr (std::is_signed_v<I>)
        if (index < 0)
            return false;
    return static_cast<std::make_unsigned_t<I>> (index) < size;
}

template <typename T, std::size_t N, std::integral I>
const T& checkedAt (const std::array<T, N>& array, I index)
{
    if (! isValidSubscript (index, N))
        throwBadSubscript();
    return array[static_cast<std::size_t> (index)];
}

template <typename T, std::size_t N, std::integral I>
T& checkedAt (std::array<T, N>& array, I index)
{
    if (! isValidSubscript (index, N))
        throwBadSubscript();
    return array[static_cast<std::size_t> (index)];
}

template <typename Map>
concept KeyedMap = requires (Map m, const typename Map::key_type& k) {
    typename Map::mapped_type;
    m.find (k);
    m.end();
};

template <KeyedMap Map>
const typename Map::mapped_type& checkedAt (const Map& map, const typename Map::key_type& key)
{
    const auto found = map.find (key);
    if (found == map.end())
        throwBadKey();
    return found->second;
}

template <KeyedMap Map>
typename Map::mapped_type& checkedAt (Map& map, const typename Map::key_type& key)
{
    const auto found = map.find (key);
    if (found == map.end())
        throwBadKey();
    return found->second;
}
} // namespace kyr
