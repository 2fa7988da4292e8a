/*
 * Copies panel descriptions entry by entry and hands out one shared, default-constructed instance.
 */
#include "definition/QMXHUDDescription.h"

QMXHUDDescription::Item QMXHUDDescription::copyItem (const Item& item)
{
    return Item { item.value, item.text };
}

QMXHUDDescription::QMXHUDDescription (const QMXHUDDescription& other)
    : x (other.x),
      y (other.y),
      width (other.width),
      height (other.height)
{
    entries.reserve (other.entries.size());
    for (const auto& e : other.entries)
    {
        // The item list starts empty here and is filled below through copyItem.
        Entry copy { e.remembers, e.parameterIndex, e.x, e.y, e.width, e.height, {} };
        copy.items.reserve (e.items.size());
        for (const auto& item : e.items)
            copy.items.push_back (copyItem (item));
        entries.push_back (std::move (copy));
    }
}

QMXHUDDescription& QMXHUDDescription::operator= (const QMXHUDDescription& other)
{
    // The copy is completed before it is moved in, so an exception while copying leaves the target
    // unchanged.
    if (this != &other)
        *this = QMXHUDDescription (other);
    return *this;
}

const QMXHUDDescription& hudDescription()
{
    static const QMXHUDDescription description;
    return description;
}
