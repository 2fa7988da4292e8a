#pragma once
// KYRChangeTrackedMap<T>: the parameter map through which the effect graph feeds a stage. Each small
// integer key holds a KYRChangeTracked<T>; the stage creates all its keys at construction, reads the
// change flags while it processes a block and clears them afterwards.

#include "dsp/KYRChangeTracked.h"

#include <map>
#include <stdexcept>

template <typename T>
class KYRChangeTrackedMap : public std::map<int, KYRChangeTracked<T>>
{
public:
    using Base = std::map<int, KYRChangeTracked<T>>;

    // A missing key is created with value 0 and marked changed, so its first set is always taken.
    KYRChangeTracked<T>& operator[] (int key)
    {
        auto [it, inserted] = Base::try_emplace (key);
        if (inserted)
        {
            it->second.changed = 1;
            it->second.first = 1;
        }
        return it->second;
    }

    // Sets an existing key change-tracked; a key the stage never created is a programming error.
    void set (int key, T value)
    {
        auto it = Base::find (key);
        if (it == Base::end())
            throw std::out_of_range ("invalid map<K, T> key");
        it->second.set (value);
    }

    // Whether any entry changed since the last clearChanges.
    bool anyChanged() const noexcept
    {
        for (const auto& entry : *this)
            if (entry.second.changed != 0)
                return true;
        return false;
    }

    // After a block: every entry's previous value := its value, all change flags down.
    void clearChanges() noexcept
    {
        for (auto& entry : *this)
            entry.second.clear();
    }
};
