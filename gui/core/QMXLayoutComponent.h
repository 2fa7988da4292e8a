#pragma once
// juce::QMXLayoutComponent: a full-panel layer with the background art and the group labels of the
// editor, drawn from the drawing document through JUCE's own painting. The drawing lists are rebuilt
// only when the language, the dark mode or the set of visible parameters changes.

#include "gui/core/KYRDataMover.h"
#include "gui/core/QMXSkiaJuceComponent.h"
#include "gui/drawing/QMDrawingData.h"

#include <functional>
#include <memory>
#include <set>

namespace juce
{
class QMXLayoutComponent : public QMXTempJuceSkiaComponent
{
public:
    struct Data
    {
        int language = 0;
        int darkMode = 0; // 0 light, 1 dark
        std::set<int> visibleParameters;
    };

    // the document's section readers (a seam for tests; the defaults are QMDrawingData's)
    struct Readers
    {
        std::function<QMXDrawingList (const QMDrawingData::DocumentPtr&, int language, int layer, bool advanced,
                                      const QMDrawingData::ParameterSet&)>
            labels;
        std::function<QMXDrawingList (const QMDrawingData::DocumentPtr&, int layer, bool advanced, const QMDrawingData::ParameterSet&)>
            background;
    };
    static Readers defaultReaders();

    // variant 0 is the main panel, 1 the advanced panel
    QMXLayoutComponent (int language, int darkMode, int variant, Readers readers = defaultReaders());

    // message thread: each commits the staged data and asks JUCE to repaint
    void setLanguage (int language);
    void setDarkMode (int darkMode);
    void setVisibleParameters (std::set<int> visibleParameters);

    void paintSkia (kyr::canvas::QMXCanvas* canvas) override;

    int variant;
    KYRDataMover<Data> dataMover;
    int drawnLanguage, drawnDarkMode;
    std::set<int> drawnVisibleParameters;
    QMXDrawingList background;
    QMXDrawingList labels;
    std::shared_ptr<QMDrawingData> drawingData;

private:
    template <typename Change>
    void change (Change&& apply)
    {
        {
            auto writer = dataMover.write();
            apply (*writer);
        }
        repaint();
    }

    Readers mReaders;
};
} // namespace juce
