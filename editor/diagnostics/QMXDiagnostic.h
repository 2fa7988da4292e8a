#pragma once
// QMXDiagnostic: the diagnostics report. It turns the editor's collected facts and the two load meters
// into styled runs: a short form for the live "Diagnostics" menu item and a Markdown form for the
// clipboard; and it builds that menu item.

#include "editor/diagnostics/DiagnosticRun.h"
#include "processor/QMXCPUUsage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce
{
class QMXParagraph;
}

class QMXDiagnostic
{
public:
    using InfoMap = std::map<std::string, juce::String>;
    using UsageRecord = std::shared_ptr<QMXCPUUsage>;
    using Paragraphs = std::vector<std::unique_ptr<juce::QMXParagraph>>;

    enum Mode : int
    {
        clipboardText = 0,
        menuText = 1
    };

    static constexpr int closeDelayMs = 850;
    static constexpr int refreshMs = 1000;
    static constexpr float layoutWidth = 1000.0f;

    static DiagnosticRuns buildDiagnosticsText (InfoMap info, UsageRecord dsp, UsageRecord gpu, int mode);

    // The live menu item: a row hosting the report, refreshed every second; a click calls onClick,
    // shows "Diagnostics copied to clipboard" and closes the menu a moment later. Creating it restarts
    // and enables both load meters.
    static std::unique_ptr<juce::PopupMenu::CustomComponent> getPopupMenu (InfoMap info, UsageRecord dsp, UsageRecord gpu,
                                                                           juce::LookAndFeel& lookAndFeel,
                                                                           std::function<void()> onClick);

    // the run texts joined: the clipboard's Markdown document for mode 0
    static juce::String joinRuns (const DiagnosticRuns& runs);

    // Paragraphs of the runs: a new one wherever the alignment changes, the last run of each cut at its
    // first newline, every run in its own font and size but in colour.
    static Paragraphs makeParagraphs (const DiagnosticRuns& runs, std::uint32_t colour);

    // "3.2%", or "Loading..." without a reading
    static juce::String dspUsageText (std::optional<float> usage);
    // "< 1%", "12%", or "Loading..." without a reading
    static juce::String gpuUsageText (std::optional<float> usage);
    // The latency in milliseconds with as many decimals as its first significant digit needs; none when
    // the rate is not above 0 or the result is not a finite number.
    static std::optional<juce::String> latencyMsText (double latencySamples, double sampleRateKHz);

    // the source's short commit hash, fixed when the build was configured
    static juce::String buildIdentifier();
    // The display adapter found at start-up; without one, the OpenGL renderer the editor reported.
    static juce::String adapterText();
    // Any thread: the GL_RENDERER text of the editor's context; the first non-empty text is kept.
    static void setRendererText (const std::string& renderer);

    class TextCaches;
};

// The menu item's content: it keeps the facts and rebuilds the two usage lines on every paint.
class QMXDiagnostic::TextCaches : public juce::Component
{
public:
    TextCaches (InfoMap info, const UsageRecord& dsp, const UsageRecord& gpu, std::function<void()> onClick);
    ~TextCaches() override;

    // copies (through onClick), shows the confirmation, then lets the row schedule the menu's closing
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    InfoMap info;
    bool copied = false;
    float width = 0.0f;
    float height = 0.0f;
    DiagnosticRuns runs;
    std::weak_ptr<QMXCPUUsage> dspUsage;
    std::weak_ptr<QMXCPUUsage> gpuUsage;
    std::function<void()> onClick;
};
