/*
 * Finds laid-out paragraphs by text and style and builds one on a miss. The map owns the
 * paragraphs while the queue holds the same keys in insertion order, so both must gain and lose a
 * key together.
 */
#include "gui/widgets/QMXTextCache.h"

std::strong_ordering QMXTextCache::Key::operator<=> (const Key& other) const noexcept
{
    if (auto c = text.compare (other.text); c != 0)
        return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    return style <=> other.style;
}

QMXTextCache::QMXTextCache (int capacity) : mCapacity (capacity) {}

QMXTextStyle QMXTextCache::plainStyle (std::uint32_t colour) { return QMXTextStyle (0, 14.0f, colour, 0, 0xff111111u, 0.0f); }

juce::QMXParagraph& QMXTextCache::getParagraph (const std::string& text, std::uint32_t colour)
{
    return getParagraph (text, plainStyle (colour));
}

juce::QMXParagraph& QMXTextCache::getParagraph (const std::string& text, const QMXTextStyle& style)
{
    Key key { text, style };
    if (auto found = mEntries.find (key); found != mEntries.end())
        return found->second;

    // With capacity 2 and entries A then B, reading A and then adding C still drops A. The check
    // for an empty queue means a capacity of 0 holds one paragraph.
    if (! mQueue.empty() && static_cast<int> (mEntries.size()) >= mCapacity)
    {
        mEntries.erase (mQueue.front());
        mQueue.pop_front();
    }
    auto [entry, inserted] = mEntries.try_emplace (key);
    // Moved only after try_emplace has copied the key into the map.
    mQueue.push_back (std::move (key));
    auto& paragraph = entry->second;
    paragraph.reset (false);
    paragraph.setText (text, style);
    paragraph.layout (300.0f);
    return paragraph;
}

bool QMXTextCache::contains (const std::string& text, const QMXTextStyle& style) const
{
    return mEntries.contains (Key { text, style });
}
