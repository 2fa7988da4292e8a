#pragma once
// QMXTextCache: laid-out paragraphs of menu and tooltip texts, kept per (text, style) so each is shaped
// once. A full cache drops the entry inserted first (first in, first out), however recently it was read.
// Message thread only.

#include "gui/text/QMXParagraph.h"
#include "gui/text/QMXTextStyle.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>

class QMXTextCache
{
public:
    explicit QMXTextCache (int capacity);
    QMXTextCache (const QMXTextCache&) = delete;
    QMXTextCache& operator= (const QMXTextCache&) = delete;

    // regular font (id 0), size 14, the colour, left aligned
    juce::QMXParagraph& getParagraph (const std::string& text, std::uint32_t colour);
    // the cached paragraph, laid out at width 300; valid until its entry is evicted
    juce::QMXParagraph& getParagraph (const std::string& text, const QMXTextStyle& style);

    bool contains (const std::string& text, const QMXTextStyle& style) const;
    int size() const noexcept { return static_cast<int> (mEntries.size()); }
    int capacity() const noexcept { return mCapacity; }

    // the style of getParagraph (text, colour)
    static QMXTextStyle plainStyle (std::uint32_t colour);

private:
    struct Key
    {
        std::string text;
        QMXTextStyle style;
        std::strong_ordering operator<=> (const Key& other) const noexcept;
        bool operator== (const Key& other) const noexcept { return (*this <=> other) == 0; }
    };

    int mCapacity;
    std::deque<Key> mQueue;
    std::map<Key, juce::QMXParagraph> mEntries;
};
