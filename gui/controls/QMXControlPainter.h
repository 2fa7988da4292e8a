#pragma once
// juce::QMXControl::Painter: draws a control on the render thread from the data the control hands
// over: hover markers, the inactive fade, the lock frame, the parameter's background and label
// drawings, then the derived painter's own drawing (paintControl).

#include "gui/controls/QMXControl.h"
#include "gui/core/KYRDataMover.h"
#include "gui/drawing/QMXDrawingItem.h"
#include "gui/text/QMXStyledText.h"
#include "platform/canvas/QMXPath.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace juce
{
class QMXControl::Painter : public QMXSkiaComponent::PainterBase
{
public:
    // animator roles
    enum Animator : std::size_t
    {
        valueGlide = 0,
        inactiveFade = 1,
        commitFlash = 2,
        dimming = 3,
        arrowHover = 4,
        hoverMarkers = 5,
        tapFlash = 6
    };
    static constexpr std::size_t animatorCount = 7;

    // the value text: two lines, a and b
    struct TextData
    {
        QMXStyledText a;
        QMXStyledText b;
        Rectangle<float> bounds;
    };

    struct Data
    {
        std::int32_t language = 12;
        std::int32_t theme = 2;
        std::uint8_t hoverMarkers = 1;
        float value = 0.0f;
        float inactive = 0.0f;
        std::uint8_t locked = 0;
        std::uint8_t hovered = 0;
        std::uint8_t dimmed = 0;
        std::uint8_t lockable = 0;
        std::shared_ptr<const TextData> text;
    };

    Painter (QMXControl* control, std::size_t animators, std::shared_ptr<const QMXControlRecord> record, float initialValue);
    ~Painter() override;

    void paint (kyr::canvas::QMXCanvas* canvas) override;
    virtual void paintControl (kyr::canvas::QMXCanvas* canvas, const Data& data);

    void paintCommon (kyr::canvas::QMXCanvas* canvas, const Data& data);
    // rebuilds the drawing lists when language, theme or the hover setting changed; returns whether it did
    bool updateLabels (std::optional<Data> data = std::nullopt);
    // replaces the text in one write of the mover
    void setTextData (std::unique_ptr<TextData> text);
    static kyr::canvas::QMXPath buildLockFrame (const QMXControlRecord& record);

    // the mover's newest data as paint would take it (render thread)
    const Data& takeData();
    // the opacity the control is drawn with: 1 - inactive x 0.6, times the tap flash
    float layerOpacity (const Data& data) const noexcept;
    // grey 0.5 or white 1 at 45 % for the lock frame over the accent
    static std::uint32_t lockFrameColour (const QMXColour3& accent) noexcept;

    QMXSkiaComponent::RenderNode* renderNode = nullptr;
    std::shared_ptr<const QMXControlRecord> record;
    float hoverAlpha = 0.0f;
    std::int32_t language = 12;
    std::int32_t theme = 2;
    std::uint8_t hoverMarkerSetting = 1;
    std::uint8_t settingsValid = 0;
    QMXDrawingList labels;
    QMXDrawingList backgrounds;
    KYRDataMover<Data> dataMover;
    std::shared_ptr<QMDrawingJSON> drawingDocument;
    std::atomic<std::uint8_t> needsRepaint { 0 };
    kyr::canvas::QMXPath lockFrame;
    bool lockFrameBuilt = false;
    // how often the drawing lists were rebuilt (tests)
    int labelBuilds = 0;

private:
    const Data* mCurrent = nullptr;
};
} // namespace juce
