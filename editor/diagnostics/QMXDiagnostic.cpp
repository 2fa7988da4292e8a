/*
 * Turns a map of facts and two usage records into an ordered list of styled runs, for the
 * clipboard or for a menu item. buildDiagnosticsText() writes the runs, joinRuns() makes plain
 * text of them, and makeParagraphs() cuts them into paragraphs for TextCaches to draw. The menu
 * item fixes its size on construction but builds its text anew at each paint, so usage figures can
 * change while it is open. The renderer's name is shared state behind a mutex and stands in when
 * the display adapter has no name.
 */
#include "editor/diagnostics/QMXDiagnostic.h"

#include "definition/QMXParameterInfo.h"
#include "definition/QMXProductTables.h"
#include "editor/diagnostics/QMXOptional.h"
#include "gui/core/QMXDrawWithSkia.h"
#include "gui/core/QMXGPU.h"
#include "gui/text/QMXParagraph.h"
#include "gui/widgets/QMXPopupMenu.h"

#include <cmath>
#include <mutex>

#ifndef KYR_BUILD_ID
// Used when the build does not define an identifier of its own.
#define KYR_BUILD_ID "unknown"
#endif

using namespace kyr::canvas;

namespace
{
constexpr std::uint32_t baseColour = 0xff000000;
constexpr std::uint32_t secondColour = 0xff111111;
constexpr float baseSize = 14.0f;
constexpr int popupTextColourId = 0x1000600;
constexpr int popupBackgroundColourId = 0x1000700;

QMXTextStyle makeStyle (std::int32_t fontId, std::int32_t alignment)
{
    return QMXTextStyle (fontId, baseSize, baseColour, alignment, secondColour, 0.0f);
}

// The four looks of the report.
struct Styles
{
    QMXTextStyle label = makeStyle (QMXTextRegular, 0);
    QMXTextStyle value = makeStyle (QMXTextBold, 0);
    QMXTextStyle latency = makeStyle (QMXTextItalic, 0);
    // The one look with alignment 1. makeParagraphs() cuts wherever the alignment changes, so
    // titles become paragraphs of their own.
    QMXTextStyle title = makeStyle (QMXTextItalic, 1);
};

// Appends runs in call order. It holds references to the run list and the map, so both must
// outlive it.
class RunWriter
{
public:
    RunWriter (DiagnosticRuns& runs, const QMXDiagnostic::InfoMap& info) : mRuns (runs), mInfo (info) {}

    void add (const juce::String& text, const QMXTextStyle& style) { mRuns.push_back ({ text, style }); }
    // Uses the label look so that the line break stays in the same paragraph group as the fields
    // around it.
    void newline() { add ("\n", mStyles.label); }
    void title (const juce::String& text) { add (text + "\n", mStyles.title); }

    // label, value, newline
    void field (const juce::String& label, const juce::String& value)
    {
        add (label, mStyles.label);
        add (value, mStyles.value);
        newline();
    }

    void fieldFor (const juce::String& label, const std::string& key) { field (label, lookUp (key)); }

    // A missing fact shows as "?", so its line still appears in the report.
    juce::String lookUp (const std::string& key) const
    {
        const auto found = mInfo.find (key);
        return found != mInfo.end() ? found->second : juce::String ("?");
    }

    bool has (const std::string& key) const { return mInfo.count (key) != 0; }

    const Styles& styles() const noexcept { return mStyles; }

private:
    DiagnosticRuns& mRuns;
    const QMXDiagnostic::InfoMap& mInfo;
    Styles mStyles;
};

// A local static is built on first use, so the lock also works for calls made during static
// initialisation.
std::mutex& rendererMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& rendererText()
{
    static std::string text;
    return text;
}
} // namespace

QMXDiagnostic::TextCaches::TextCaches (InfoMap infoIn, const UsageRecord& dsp, const UsageRecord& gpu, std::function<void()> onClickIn)
    : info (std::move (infoIn)), dspUsage (dsp), gpuUsage (gpu), onClick (std::move (onClickIn))
{
    // Reads the member info, because infoIn has already been moved from.
    runs = QMXDiagnostic::buildDiagnosticsText (info, dsp, gpu, QMXDiagnostic::menuText);
    // measuring restarts now: the usage lines read "Loading..." until the first averages arrive
    for (const auto& record : { dsp, gpu })
        if (record != nullptr)
        {
            record->setEnabled (true);
            record->restart();
        }

    // These paragraphs serve only to measure the item; paint() makes its own in the menu's text
    // colour.
    const auto paragraphs = QMXDiagnostic::makeParagraphs (runs, baseColour);
    float longest = 0.0f;
    float total = 0.0f;
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
    {
        paragraphs[i]->layout (QMXDiagnostic::layoutWidth);
        longest = std::max (longest, paragraphs[i]->getLongestLine());
        // The gap of 8 before each paragraph but the first must match the one in paint(). Heights
        // of 20, 300 and 20 add up to 20 + 308 + 28 = 356.
        total += paragraphs[i]->getHeight() + (i > 0 ? 8.0f : 0.0f);
    }
    width = longest + 20.0f;
    height = total;
    // The extra 4 makes up for the offset at which paint() draws. A longest line of 200.5 gives a
    // width of 220.5 and a component 224 wide.
    setSize (static_cast<int> (width) + 4, static_cast<int> (height) + 4);
}

QMXDiagnostic::TextCaches::~TextCaches() = default;

void QMXDiagnostic::TextCaches::mouseDown (const juce::MouseEvent& event)
{
    if (onClick)
        onClick();
    // From here on paint() shows the notice instead of the report.
    copied = true;
    repaint();
    if (auto* parent = getParentComponent())
        parent->mouseDown (event.getEventRelativeTo (parent));
}

void QMXDiagnostic::TextCaches::paint (juce::Graphics& g)
{
    // The records are held weakly, so the menu does not keep them alive; one that has gone is
    // passed on as null.
    runs = QMXDiagnostic::buildDiagnosticsText (info, dspUsage.lock(), gpuUsage.lock(), QMXDiagnostic::menuText);
    const auto textColour = findColour (popupTextColourId).getARGB();
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);

    if (! copied)
    {
        const auto paragraphs = QMXDiagnostic::makeParagraphs (runs, textColour);
        for (const auto& paragraph : paragraphs)
            paragraph->layout (width);
        juce::drawWithSkia (g, area, [&] (QMXCanvas* canvas) {
            canvas->translate (4.0f, 4.0f);
            QMXPaint line ((textColour & 0x00ffffffu) | (38u << 24));
            line.setStyle (QMXPaintStyle::stroke);
            line.setStrokeWidth (1.0f);
            float y = 0.0f;
            for (std::size_t i = 0; i < paragraphs.size(); ++i)
            {
                if (i > 0)
                {
                    // The line lies in the middle of the gap of 8. Drawing starts 4 to the right,
                    // so a length of w - 8 also leaves 4 free at the right edge.
                    canvas->drawLine (0.0f, y + 4.0f, w - 8.0f, y + 4.0f, line);
                    y += 8.0f;
                }
                const float ph = paragraphs[i]->getHeight();
                paragraphs[i]->paint (*canvas, QMXRect::makeXYWH (0.0f, y, w - 4.0f, ph));
                y += ph;
            }
        });
        return;
    }

    const auto background = findColour (popupBackgroundColourId).getARGB();
    juce::QMXParagraph message;
    message.setText ("Diagnostics copied to clipboard", QMXTextStyle (QMXTextItalic, 18.0f, textColour, 1, secondColour, 0.0f));
    message.layout (w - 20.0f);
    juce::drawWithSkia (g, area, [&] (QMXCanvas* canvas) {
        // The menu's background colour at alpha 230 goes beneath the notice, whatever alpha the
        // colour itself has.
        canvas->drawRect (QMXRect::makeXYWH (0.0f, 0.0f, w, h), QMXPaint ((background & 0x00ffffffu) | (230u << 24)));
        message.paint (*canvas, QMXRect::makeXYWH (0.0f, 0.0f, w, h));
    });
}

juce::String QMXDiagnostic::dspUsageText (std::optional<float> usage)
{
    if (! usage)
        return "Loading...";
    // One decimal is kept, so 12.34 reads "12.3%".
    return juce::String (*usage, 1) + "%";
}

juce::String QMXDiagnostic::gpuUsageText (std::optional<float> usage)
{
    if (! usage)
        return "Loading...";
    // Rounded down before the test: 0.9 reads "< 1%" and 7.8 reads "7%".
    const double v = std::floor (static_cast<double> (*usage));
    if (v < 1.0)
        return "< 1%";
    return juce::String (static_cast<juce::uint64> (v)) + "%";
}

// Samples divided by kHz give milliseconds: 480 samples at 48 kHz are 10 ms. The negated test on
// the rate also turns away NaN, which a plain "<= 0" would let through.
std::optional<juce::String> QMXDiagnostic::latencyMsText (double latencySamples, double sampleRateKHz)
{
    // a rate of 0 would make the milliseconds infinite or NaN, which no integer can hold
    if (! (sampleRateKHz > 0.0))
        return std::nullopt;
    const double ms = latencySamples / sampleRateKHz;
    if (! std::isfinite (ms))
        return std::nullopt;
    // Gives values below 1 enough decimals to show a digit other than 0. For 0.05, -log10 is about
    // 1.3, which rounds up to 2 decimals; 0.5 gets 1. Values of 1 and above, and 0, get none and
    // are rounded to a whole number.
    const int decimals = ms > 0.0 ? static_cast<int> (std::ceil (std::max (0.0, -std::log10 (ms)))) : 0;
    if (decimals > 0)
        return juce::String (ms, decimals);
    return juce::String (static_cast<juce::int64> (std::llround (ms)));
}

// Both modes share one order of fields. The clipboard text adds headings marked with "#" and the
// system, preference and test sections, while the menu text ends with the hint to click.
DiagnosticRuns QMXDiagnostic::buildDiagnosticsText (InfoMap info, UsageRecord dsp, UsageRecord gpu, int mode)
{
    DiagnosticRuns runs;
    RunWriter out (runs, info);
    const auto& styles = out.styles();
    const bool full = mode == clipboardText;
    const juce::String product (productName);

    out.title (full ? "# " + product + " Info" : product + " Info");
    out.fieldFor ("Architecture: ", "architecture");
    // Left out when there is no problem to report, instead of showing "?".
    if (out.has ("audioProblem"))
        out.fieldFor ("Audio: ", "audioProblem");
    out.field ("Build: ", buildIdentifier());
    out.fieldFor ("Channels: ", "channels");
    out.field ("DSP Usage: ", dspUsageText (QMXOptional::nonNegative (dsp)));
    out.field ("GPU: ", adapterText());
    out.field ("GPU Usage: ", gpuUsageText (QMXOptional::nonNegative (gpu)));
    if (full)
        out.fieldFor ("DAW: ", "daw");
    out.fieldFor ("Format: ", "format");
    out.field ("HiDPI: ", out.lookUp ("scale") + "x");

    // Both keys are checked first because at() throws on a missing one. If no milliseconds can be
    // worked out, the line shows the sample count alone.
    if (out.has ("sampleRate") && out.has ("latency"))
    {
        const auto latency = info.at ("latency");
        out.add ("Latency: ", styles.label);
        out.add (latency, styles.value);
        if (const auto ms = latencyMsText (latency.getDoubleValue(), info.at ("sampleRate").getDoubleValue()))
            out.add (" (" + *ms + " ms)", styles.latency);
        out.newline();
    }

    out.fieldFor ("Max Buffer Size: ", "bufferSize");
    if (full)
        out.field ("Presets: ", out.lookUp ("numFactoryPresets") + " (Factory), " + out.lookUp ("numUserPresets") + " (User)");
    out.fieldFor ("Version: ", "version");

    if (full)
    {
        out.field ("Sample Rate: ", out.lookUp ("sampleRate") + " kHz");
        out.fieldFor ("Settings: ", "setting");
        out.newline();
        out.title ("### System Info");
        out.fieldFor ("Model: ", "model");
        out.fieldFor ("OS: ", "os");
        out.fieldFor ("Processor: ", "processor");
        out.fieldFor ("Processor Cores: ", "cores");
        out.newline();
        out.title ("### Preferences");
        out.add (out.lookUp ("preferences"), styles.label);
        out.newline();
        out.title ("### Tests");
        out.fieldFor ("Prefs Test: ", "prefsTest");
    }
    else
    {
        out.add ("Click to Copy to Clipboard", styles.title);
    }
    return runs;
}

juce::String QMXDiagnostic::joinRuns (const DiagnosticRuns& runs)
{
    juce::String text;
    for (const auto& run : runs)
        text += run.text;
    return text;
}

// Starts a new paragraph at each change of alignment and gives the runs one common colour. In the
// menu text this yields the title, the block of fields and the closing hint.
QMXDiagnostic::Paragraphs QMXDiagnostic::makeParagraphs (const DiagnosticRuns& runs, std::uint32_t colour)
{
    Paragraphs paragraphs;
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        const auto& run = runs[i];
        if (i == 0 || run.style.alignment != runs[i - 1].style.alignment)
        {
            paragraphs.push_back (std::make_unique<juce::QMXParagraph>());
            paragraphs.back()->reset (false);
        }
        const bool lastOfGroup = i + 1 == runs.size() || runs[i + 1].style.alignment != run.style.alignment;
        auto text = run.text;
        // The paragraph break already ends the line, so the group's last run is cut at its first
        // line break. "X Info\n" becomes "X Info", and a lone "\n" becomes empty and is skipped.
        if (lastOfGroup && text.containsChar ('\n'))
            text = text.upToFirstOccurrenceOf ("\n", false, false);
        if (text.isEmpty())
            continue;
        auto style = run.style;
        style.colour = colour;
        paragraphs.back()->setText (text.toStdString(), style);
    }
    return paragraphs;
}

std::unique_ptr<juce::PopupMenu::CustomComponent> QMXDiagnostic::getPopupMenu (InfoMap info, UsageRecord dsp, UsageRecord gpu,
                                                                               juce::LookAndFeel& lookAndFeel,
                                                                               std::function<void()> onClick)
{
    auto content = std::make_unique<TextCaches> (std::move (info), dsp, gpu, std::move (onClick));
    // The size is read before the content is moved into the item, after which the pointer is null.
    const int w = content->getWidth();
    const int h = content->getHeight();
    auto item = std::make_unique<juce::QMXPopupMenu::CustomComponent> (std::move (content), w, h, closeDelayMs, refreshMs);
    // TextCaches finds its colours through this look and feel. JUCE does not take ownership of it,
    // so it has to outlive the item.
    item->setLookAndFeel (&lookAndFeel);
    return item;
}

juce::String QMXDiagnostic::buildIdentifier() { return KYR_BUILD_ID; }

juce::String QMXDiagnostic::adapterText()
{
    const auto& adapter = QMXGPU::getDisplayAdapterInfo().deviceString;
    if (! adapter.empty())
        return juce::String (adapter);
    const std::lock_guard<std::mutex> lock (rendererMutex());
    return juce::String (rendererText());
}

void QMXDiagnostic::setRendererText (const std::string& renderer)
{
    // One lock covers both the test and the write, so two callers cannot both find the text empty.
    // The first name that is not empty stays, and later ones are ignored.
    const std::lock_guard<std::mutex> lock (rendererMutex());
    if (rendererText().empty())
        rendererText() = renderer;
}
