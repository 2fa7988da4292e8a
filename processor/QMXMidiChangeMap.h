#pragma once
// QMXMidiChangeMap: the parameter changes that MIDI causes within one block, by sample position and in
// arrival order at each position. Fixed storage, so the audio thread fills and walks it without
// allocating; changes beyond its capacity are dropped, as a full call queue drops calls.

#include <array>
#include <bitset>
#include <cstddef>
#include <span>

class QMXMidiChangeMap
{
public:
    static constexpr std::size_t capacity = 2048;
    static constexpr int numParameters = 62;

    struct Change
    {
        int position = 0;
        int parameter = 0;
        float value = 0.0f;
    };

    void clear() noexcept { mSize = 0; }

    // Adds a change after every change at the same or an earlier position; false (and nothing stored)
    // when the map is full.
    bool add (int position, int parameter, float value) noexcept
    {
        if (mSize == capacity)
            return false;
        // Events arrive in time order, so this normally appends; only a learning event offered again
        // at the end of the block may have to move in front of later ones.
        std::size_t at = mSize;
        while (at > 0 && mChanges[at - 1].position > position)
        {
            mChanges[at] = mChanges[at - 1];
            --at;
        }
        mChanges[at] = { position, parameter, value };
        ++mSize;
        return true;
    }

    std::size_t size() const noexcept { return mSize; }
    bool empty() const noexcept { return mSize == 0; }
    std::span<const Change> changes() const noexcept { return { mChanges.data(), mSize }; }

    // Calls f (offset, length, changes at offset) for the sub-blocks of a block of numSamples samples:
    // one starting at 0 (possibly without changes), then one at each further position where changes
    // happen, each running up to the next one or to the end of the block.
    template <typename F>
    void forEachSubBlock (int numSamples, F&& f) const
    {
        std::size_t i = 0;
        int offset = 0;
        for (;;)
        {
            const std::size_t first = i;
            while (i < mSize && mChanges[i].position == offset)
                ++i;
            const int next = i < mSize ? mChanges[i].position : numSamples;
            f (offset, next - offset, std::span<const Change> (mChanges.data() + first, i - first));
            if (i == mSize)
                return;
            offset = next;
        }
    }

    // The parameters that any change names.
    std::bitset<numParameters> parameters() const noexcept
    {
        std::bitset<numParameters> set;
        for (std::size_t i = 0; i < mSize; ++i)
            if (mChanges[i].parameter >= 0 && mChanges[i].parameter < numParameters)
                set.set (static_cast<std::size_t> (mChanges[i].parameter));
        return set;
    }

private:
    std::array<Change, capacity> mChanges {};
    std::size_t mSize = 0;
};
