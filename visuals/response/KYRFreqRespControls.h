#pragma once
// KYRFreqRespControls: the interactive layer of a frequency-response display. Each band has a main
// handle at (frequency, resonance) and a slope square beside it; a bar at the bottom spans the two main
// handles and the strip at the right edge steps the display's scale. The main handles are drawn by the
// parameters' own sketch controls, which this class places and shows; it paints the bar, drop lines,
// connectors and slope squares, and turns mouse and key gestures into parameter edits.
// The render thread paints and feeds values; the message thread delivers mouse and key events.

#include "definition/QMXProductTables.h"
#include "gui/buttons/QMXSketchControl.h"
#include "gui/core/QMXKeyHandler.h"
#include "vector/KYRRange.h"
#include "visuals/KYRSketch.h"
#include "visuals/host/QMXSketchAbstract.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class KYRFreqRespControls : public KYRSketch, public juce::QMXKeyHandler
{
public:
    // The band records of one display and the parameters they link, band by band in slot order.
    class FilterBands
    {
    public:
        FilterBands();
        explicit FilterBands (std::vector<QMXBandInfo> bands);
        void assign (std::vector<QMXBandInfo> bands);

        std::vector<QMXBandInfo> mBands;
        std::vector<unsigned> mParameterIndexes;
        // what lookups that find no band return: id -1, no linked slot
        QMXBandInfo mSpare;
    };

    // handle geometry in element units
    static constexpr float handleDiameter = 36.0f;
    static constexpr float slopeHandleSize = 13.0f;
    // centre of a slope square beside the main centre: 18 + 11
    static constexpr float slopeOffset = 29.0f;
    // a point this close to a handle's edge still hits it
    static constexpr float hitTolerance = 1.0f;
    // width of the scale strip at the right edge
    static constexpr float scaleStripWidth = 20.0f;

    KYRFreqRespControls (int id, KYRRange<float> frequencyRange, FilterBands bands, unsigned scaleParameter, unsigned barId);
    ~KYRFreqRespControls() override;

    // --- render thread ---------------------------------------------------------------------------
    // Takes the plain value of every band parameter whose view reports a change; true when any did.
    // views is indexed by parameter.
    bool updateParameterValues (const std::vector<QMXSketchAbstract::ParameterView>& views);
    // heights: per pixel column of the curve, the height above the bottom edge (h - y)
    virtual void setCurveLevels (const float* heights, float dt);
    void setDecibelRange (float decibelRange);
    void setFocusedId (int id) override;
    FocusBounds getFocusBounds() override;
    void addSketchComponents (std::vector<std::shared_ptr<juce::QMXComponent>> components) override;

    // --- message thread ------------------------------------------------------------------------------
    bool mouseEvent (int kind, const juce::MouseEvent& event, std::vector<ParameterEdit>& edits) override;
    // keys on the display, while the bar is marked
    bool handleKeyDown (const juce::KeyPress& key) override;
    bool handleKeyUp (const juce::KeyPress& key) override;
    // keys on a band control (this object listens to every band control)
    bool handleKeyDown (QMXKeyEvent& event) override;
    bool handleKeyUp (QMXKeyEvent& event) override;
    bool isHandlerFor (juce::Component* component) override;

    // --- any thread ----------------------------------------------------------------------------------
    // the pointer is over the scale strip (the background lights its scale)
    bool isHoveringScale() const noexcept { return mHoveringScale.load() != 0; }
    float getDecibelRange() const noexcept { return mDecibelRange.load(); }
    float plainValue (unsigned parameter) const;

    // --- geometry (any thread) -------------------------------------------------------------------------
    // the handle of one band: type 0 or 1 the main circle, 2 or 3 the slope square on that side; any other
    // type an empty path; a band without a resonance slot throws std::runtime_error
    juce::Path handlePath (unsigned band, unsigned type) const;
    juce::Point<float> handleCentre (unsigned band) const;
    juce::Point<float> slopeCentre (unsigned band, unsigned type) const;
    // whether (x, y) hits the handle (circle radius + tolerance, square grown by the tolerance)
    bool hitsHandle (unsigned band, unsigned type, float x, float y) const;
    // the bar under the two main handles; fewer than two bands throw std::out_of_range
    juce::Rectangle<float> barBounds() const;
    const QMXBandInfo& bandForParameter (unsigned parameter) const;
    // index of the band holding the parameter, -1 for none
    int bandIndexForParameter (unsigned parameter) const;
    // the slot of the band that links the parameter (5 when none does)
    unsigned slotOf (unsigned band, unsigned parameter) const;
    // the sketch control kept for a parameter, or null
    juce::QMXSketchControl* controlFor (unsigned parameter) const;
    // shows the band's control of one slot on its main handle and hides the others
    void showBandControl (unsigned band, unsigned slot);

    // drag values from the values at press; normalised
    float frequencyForDrag (unsigned band, float dx) const;
    float resonanceForDrag (unsigned band, float dy) const;
    float slopeForDrag (unsigned band, float dy, unsigned slot) const;

    // layer 0
    void paintControls (QMXCanvas* canvas);
    // the sketch drawing function of the band controls: the handle with its shadow
    static void paintHandle (QMXCanvas* canvas, juce::QMXSketchControl::ControlPainter* painter);

    // Gives a control the keyboard focus (a seam: tests record the request).
    std::function<void (juce::QMXSketchControl&)> mTakeFocus;

    KYRRange<float> mFrequencyRange;
    FilterBands mFilterBands;
    std::uint32_t mScaleParameter;
    std::uint32_t mBarId;
    std::atomic<std::int32_t> mMarkedId { -1 };
    std::map<unsigned, std::atomic<float>> mPlainValues;
    std::map<unsigned, float> mValuesAtPress;
    std::atomic<float> mDecibelRange { 12.0f };
    std::vector<std::atomic<float>> mCurveLevels;
    float mPressX = 0.0f;
    float mPressY = 0.0f;
    std::uint8_t mDragging = 0;
    std::int32_t mActiveId = -1;
    std::int32_t mPressedControl = -1;
    std::atomic<std::uint8_t> mHoveringScale { 0 };
    std::uint32_t mPressModifiers = 0;
    // 0 undecided, 1 horizontal, 2 vertical
    std::uint32_t mDragAxis = 0;

private:
    float width() const noexcept { return mElement->bounds.width; }
    float height() const noexcept { return mElement->bounds.height; }
    void takeFocus (juce::QMXSketchControl* control, const juce::MouseEvent& event);
    juce::QMXSketchControl* frequencyOrResonanceControl (const QMXBandInfo& band) const;
    // false when the gesture ends here (a reset applied, or nothing more on a drag)
    bool appendBarEdits (const juce::MouseEvent& event, int kind, float dx, std::vector<ParameterEdit>& edits);
    void appendHandleEdits (const juce::MouseEvent& event, int kind, float dx, float dy, std::vector<ParameterEdit>& edits);
    void limitResonances (std::vector<ParameterEdit>& edits, std::size_t firstEdit) const;
    float normalisedAtPress (unsigned parameter) const;
};
