#pragma once
// QMXSketchAbstract: base of the editor's product sketch. It owns the child sketches in z-order,
// decides which are in view, routes mouse and key events to the child under the pointer, keeps the
// parameter values the children read and composites the children's backing canvases into the frame.

#include "dsp/KYRChangeTracked.h"
#include "gui/core/QMXAnimator.h"
#include "gui/core/QMXGPUContext.h"
#include "gui/core/QMXKeyHandler.h"
#include "signals/QMXSignals.h"
#include "vector/KYRChecked.h"
#include "visuals/KYRSketch.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace juce
{
class OpenGLContext;
}

// What a sketch is built for: the design size of the editor and whether it composites through OpenGL.
struct QMXSketchVisualParams
{
    std::uint32_t width = 826;
    std::uint32_t height = 428;
    bool gpu = false;
};

// A gesture the sketch asks the host to open (begin) or close on one parameter.
struct QMXSketchGesture
{
    std::uint32_t parameterIndex = 0;
    bool begin = false;
};

class QMXSketchAbstract : public QMXSignals::Trackable, public juce::QMXKeyHandler
{
public:
    static constexpr int numParameters = 62;
    // 1/60 s: sketches step one frame per prepared frame
    static constexpr float frameStep = 0.016666668f;
    // Left edge of the sliding advanced page and the width of its window.
    static constexpr float paneOrigin = 466.0f;
    static constexpr float paneWidth = 360.0f;

    // Milliseconds on a monotonic clock.
    using Clock = std::function<double()>;
    using ParameterEdit = KYRSketch::ParameterEdit;
    using Gesture = QMXSketchGesture;
    // Pending value pairs {value, earlierValue}, both normalised, packed into one 64-bit word each.
    using ValuePairs = std::array<std::atomic<std::uint64_t>, numParameters>;
    using EnablementMap = std::map<int, std::map<int, bool>>;

    struct ParameterView
    {
        const float* plainValue = nullptr;
        const std::uint8_t* changed = nullptr;
        const std::uint8_t* increased = nullptr;
        const std::uint8_t* decreased = nullptr;
    };

    struct ValueSet
    {
        std::array<float, numParameters> normalised {};
        std::array<float, numParameters> plain {};
        std::array<std::uint8_t, numParameters> changed {};
        std::array<std::uint8_t, numParameters> increased {};
        std::array<std::uint8_t, numParameters> decreased {};
    };

    static std::uint64_t packPair (float value, float earlierValue) noexcept;
    static std::pair<float, float> unpackPair (std::uint64_t bits) noexcept;

    explicit QMXSketchAbstract (const QMXSketchVisualParams& visualParams, Clock clock = {});
    ~QMXSketchAbstract() override;

    virtual void addSketchComponents (std::vector<std::shared_ptr<juce::QMXComponent>> components);
    virtual void update (float dt);
    virtual void afterUpdate (float dt);
    virtual void setTransport (const std::pair<double, double>& transport);
    virtual void tempoChanged (double tempo);
    virtual bool isInterestedInFileDrag (const juce::StringArray& files);
    virtual void filesDropped (const juce::StringArray& files, int x, int y, std::vector<ParameterEdit>& edits);
    virtual void reset();
    virtual void darkModeChanged();
    virtual void advancedPaneChanged();

    bool handleKeyDown (QMXKeyEvent& event) override;
    bool handleKeyUp (QMXKeyEvent& event) override;
    bool isHandlerFor (juce::Component* component) override;

    void addChildSketch (std::shared_ptr<KYRSketch> child);
    // Render thread. Does nothing unless context is current on this thread (or the sketch is offscreen).
    void prepareFrame (juce::OpenGLContext* context, bool refresh);
    bool isOutOfView (const KYRSketch& child) const noexcept;
    // Render thread. Composites the children in view; a child that throws while rendering is never
    // rendered again. Nothing escapes.
    void renderToTarget (QMXRenderTarget* target, int minZ, int maxZ) noexcept;
    bool mouseEvent (int kind, const juce::MouseEvent& event, std::vector<ParameterEdit>& edits, std::vector<Gesture>& gestures);
    void resetMeters();
    void setDarkMode (int mode);
    void setMeteringEnabled (bool enabled);
    void setFocusedId (int id);
    void setParameterEnablement (EnablementMap enablement);
    void applyParameterValues (bool changed, ValuePairs& pairs);
    void releaseGPUResources();

    // The element origin a child's events and focus ring are shifted by (the pane offset for the
    // sliding page's children).
    float childOffsetX (const KYRSketch& child) const noexcept;
    static bool slidesWithPane (const KYRSketch& child) noexcept { return child.mElement->panelGroup == 4; }

    QMXSketchVisualParams mVisualParams;
    std::vector<ParameterView> mValueViews;
    std::vector<ParameterView> mDisplayViews;
    bool mGPU;
    std::vector<std::shared_ptr<KYRSketch>> mChildren;
    std::vector<std::shared_ptr<KYRSketch>> mVisibleChildren;
    std::set<int> mFailedIds;
    QMXGPUContext::Owner mGPUContext;
    bool mFirstValues = true;
    std::atomic<bool> mAdvancedOpen { false };
    std::atomic<float> mPaneOffset { 0.0f };
    KYRChecked<int> mActiveChild;
    std::int32_t mLastMouseKind = -1;
    std::int32_t mFocusedId = -1;
    std::atomic<std::int32_t> mFocusChild { -1 };
    std::vector<int> mOpenGestures;
    ValueSet mValues;
    ValueSet mDisplay;
    QMXAnimator mValueAnimator;
    float mPhysicalScale = 0.0f;
    double mLastSecond = 0.0;
    std::uint8_t mForceRender = 1;

    // The editor's UI scale times the host's scale of the frame, applied on forced preparations; the
    // editor's render pass sets it every frame (tests and benchmarks without an editor set it themselves).
    std::atomic<float> mFrameScale { 1.0f };
    // Without OpenGL (tests, benchmarks): canvases render offscreen, nothing is composited.
    bool mOffscreen = false;
    // Runs between the read of a pending pair and its compare-and-swap (a seam for tests).
    std::function<void (int index)> mBeforePairSwap;

private:
    void restartClock() noexcept;
    void prepareChildren (bool refresh);
    void renderChild (KYRSketch& child, bool intoTarget, const std::array<int, 4>& viewport);
    bool sendToChild (int index, int kind, const juce::MouseEvent& event, std::vector<ParameterEdit>& edits);
    int findTarget (const juce::MouseEvent& event);
    void collectGestures (std::size_t firstEdit, int kind, std::vector<ParameterEdit>& edits, std::vector<Gesture>& gestures);
    void applyValue (int index, float x);
    float plainOf (int index, float normalised) const noexcept;

    Clock mClock;
};
