#pragma once
// KYRChangeTracked<T>: a value that remembers whether, and in which direction, it changed since the
// last clear. Graphs keep their parameters and transport flags in it; sections their parameter maps.

#include <cstdint>

template <typename T>
struct KYRChangeTracked
{
    T value {};
    T previous {};
    uint8_t changed = 0;
    // The next set takes the value without comparing: there is no previous value yet.
    uint8_t first = 0;
    uint8_t increased = 0;
    uint8_t decreased = 0;

    // A value equal to the current one changes nothing (a NaN never equals, so it always changes).
    void set (T newValue) noexcept
    {
        if (first != 0)
        {
            previous = value = newValue;
            changed = 1;
            first = 0;
            return;
        }

        if (newValue == value)
            return;

        const T old = value;
        previous = old;
        value = newValue;
        increased |= static_cast<uint8_t> (newValue > old);
        decreased |= static_cast<uint8_t> (newValue < old);
        changed = 1;
    }

    // Called once the change has been consumed; `first` stays as it is.
    void clear() noexcept
    {
        previous = value;
        changed = 0;
        increased = 0;
        decreased = 0;
    }
};
