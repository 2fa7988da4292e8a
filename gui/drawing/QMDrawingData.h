#pragma once
// juce::QMDrawingData: the companion that layout components hold on to the shared drawing document,
// and the section readers through which every user turns a part of the document into a drawing list.
// Readers take one snapshot of the document and never change it (a missing member inserts nothing).

#include "gui/drawing/QMDrawingJSON.h"
#include "gui/drawing/QMXDrawingItem.h"

#include <memory>
#include <set>
#include <string_view>

namespace juce
{
class QMDrawingData
{
public:
    // the ordered set of parameter indices the background and title readers are given
    using ParameterSet = std::set<int>;
    using DocumentPtr = std::shared_ptr<QMDrawingJSON>;

    explicit QMDrawingData (DocumentPtr document) : mJSON (std::move (document)) {}
    const DocumentPtr& getJSON() const noexcept { return mJSON; }

    struct SharedHolder
    {
        // The live companion, or a new one over QMDrawingJSON::getShared. Thread-safe.
        static std::shared_ptr<QMDrawingData> get();
    };

    // Layer 1 is the dark layer ("dark" styles); any other value the normal one ("default").
    static QMXDrawingList buildBackground (const DocumentPtr& document, int layer, bool advanced,
                                          const ParameterSet& parameters);
    static QMXDrawingList buildClumpLabels (const DocumentPtr& document, int language, int layer, bool advanced,
                                            const ParameterSet& parameters);
    static QMXDrawingList buildNamedLayer (const DocumentPtr& document, std::string_view name);
    static QMXDrawingList buildParamLabel (const DocumentPtr& document, int parameter, int language, int layer);
    static QMXDrawingList buildParamBackground (const DocumentPtr& document, int parameter, int layer);
    // falls back to the "en" drawing when the value has none for the language
    static QMXDrawingList buildChoiceLabel (const DocumentPtr& document, int parameter, int value, int language,
                                            int layer);
    static QMXDrawingList buildHudLabel (const DocumentPtr& document, int group, int item, int language);

    // Turns an array of drawing objects (or an object's member values in key order) into a list, with the
    // styles of layerName ("dark" or "default") and the hide rule over parameters. An object with a member
    // of the wrong kind is left out; an unusable value (a negative dash, a NaN blur) leaves out only its
    // effect.
    static QMXDrawingList parseDrawing (const QMDrawingJSON::Json& value, std::string_view layerName,
                                        const ParameterSet& parameters);

private:
    DocumentPtr mJSON;
};
} // namespace juce
