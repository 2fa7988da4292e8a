#pragma once
// QMXHUDDescription: the layout of the editor's heads-up panel: its rectangle and, per selector button,
// the parameter it sets, its bounds and the choices it cycles through. hudDescription is the product's
// own, which is empty.

#include <cstdint>
#include <string>
#include <vector>

struct QMXHUDDescription
{
    struct Item
    {
        float value = 0.0f; // the parameter's plain value
        std::string text;   // tooltip text, may be empty
    };

    struct Entry
    {
        bool remembers = false;
        std::int32_t parameterIndex = 0; // 0..61
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f; // editor coordinates
        std::vector<Item> items;
    };

    QMXHUDDescription() = default;
    // deep: every entry gets its own copy of its items
    QMXHUDDescription (const QMXHUDDescription& other);
    QMXHUDDescription& operator= (const QMXHUDDescription& other);
    QMXHUDDescription (QMXHUDDescription&&) noexcept = default;
    QMXHUDDescription& operator= (QMXHUDDescription&&) noexcept = default;

    static Item copyItem (const Item& item);

    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    std::vector<Entry> entries;
};

// the product's description: rectangle (0, 0, 0, 0), no entries
const QMXHUDDescription& hudDescription();
