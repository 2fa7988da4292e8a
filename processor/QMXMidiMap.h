#pragma once
// QMXMidiMap: which parameter each MIDI source drives. A fixed table over every learnable key (pitch
// bend, controllers 0..127, notes 0..127), ordered by type and then number like an ordered map, so it
// can be copied into a queued call and looked up on the audio thread without allocating.

#include <array>
#include <cstddef>
#include <cstdint>

// Kinds of MIDI event that can drive a parameter; none is never mapped.
enum class QMXMidiMessageType : std::int32_t
{
    pitchBend = 0,
    controller = 1,
    note = 2,
    none = 3
};

class QMXMidiMap
{
public:
    static constexpr int numParameters = 62;
    // Pitch bend has the single number -1; controllers and notes have 0..127.
    static constexpr std::size_t numKeys = 1 + 128 + 128;

    struct Entry
    {
        QMXMidiMessageType type;
        int number;
        int parameter;
    };

    // Whether (type, number) names a learnable key.
    static constexpr bool isLearnable (QMXMidiMessageType type, int number) noexcept
    {
        return keyIndex (type, number) >= 0;
    }

    // Maps the key to parameter 0..61, replacing an earlier entry; false (and no change) for a key
    // that cannot be learned or a parameter outside 0..61.
    constexpr bool set (QMXMidiMessageType type, int number, int parameter) noexcept
    {
        const int key = keyIndex (type, number);
        if (key < 0 || parameter < 0 || parameter >= numParameters)
            return false;
        mParameters[static_cast<std::size_t> (key)] = static_cast<std::int8_t> (parameter);
        return true;
    }

    constexpr void erase (QMXMidiMessageType type, int number) noexcept
    {
        const int key = keyIndex (type, number);
        if (key >= 0)
            mParameters[static_cast<std::size_t> (key)] = unmapped;
    }

    constexpr void clear() noexcept { mParameters.fill (unmapped); }

    // The mapped parameter, or -1.
    constexpr int find (QMXMidiMessageType type, int number) const noexcept
    {
        const int key = keyIndex (type, number);
        return key < 0 ? -1 : mParameters[static_cast<std::size_t> (key)];
    }

    constexpr std::size_t size() const noexcept
    {
        std::size_t n = 0;
        for (auto p : mParameters)
            n += p != unmapped ? 1 : 0;
        return n;
    }

    constexpr bool empty() const noexcept { return size() == 0; }

    // Calls f (Entry) for every entry, by type and then number.
    template <typename F>
    constexpr void forEach (F&& f) const
    {
        for (std::size_t key = 0; key < numKeys; ++key)
            if (mParameters[key] != unmapped)
                f (entryAt (key));
    }

    constexpr bool operator== (const QMXMidiMap&) const = default;

private:
    static constexpr std::int8_t unmapped = -1;

    static constexpr int keyIndex (QMXMidiMessageType type, int number) noexcept
    {
        switch (type)
        {
            case QMXMidiMessageType::pitchBend: return number == -1 ? 0 : -1;
            case QMXMidiMessageType::controller: return number >= 0 && number < 128 ? 1 + number : -1;
            case QMXMidiMessageType::note: return number >= 0 && number < 128 ? 129 + number : -1;
            case QMXMidiMessageType::none: break;
        }
        return -1;
    }

    constexpr Entry entryAt (std::size_t key) const noexcept
    {
        const int k = static_cast<int> (key);
        const int parameter = mParameters[key];
        if (k == 0)
            return { QMXMidiMessageType::pitchBend, -1, parameter };
        if (k < 129)
            return { QMXMidiMessageType::controller, k - 1, parameter };
        return { QMXMidiMessageType::note, k - 129, parameter };
    }

    std::array<std::int8_t, numKeys> mParameters = makeEmpty();

    static constexpr std::array<std::int8_t, numKeys> makeEmpty() noexcept
    {
        std::array<std::int8_t, numKeys> a {};
        a.fill (unmapped);
        return a;
    }
};
