// The preset browser and the five preset dialogs in the editor on screen: the "browser" and "dialog-*"
// pictures of the editor's picture list, each in both themes at UI scale 100 and 200 %.

#include "EditorWindow.h"

#include "definition/QMXParameterHelpers.h"
#include "editor/browser/QMXPresetDialogs.h"
#include "editor/browser/QMXPresetView.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using namespace editorgl;
namespace Key = juce::QMXPresetModalKey;
namespace Kind = juce::QMXPresetModalKind;

// Fixed ids, so that the dialogs can be asked for by the same uuids that are written into the user
// file.
constexpr const char* vocalId = "7d1c2b7e-0000-4000-8000-000000000046";
constexpr const char* drumsId = "7d1c2b7e-0000-4000-8000-000000000047";

// Builds one preset as JSON with parameters 0 to 61 at their defaults. The name, note and uuid go
// in unescaped, so they must not contain quotes or backslashes.
std::string presetText (const std::string& name, const std::string& uuid, const std::string& note)
{
    std::string values;
    for (unsigned i = 0; i < 62; ++i)
        values += (i == 0 ? "\"" : ",\"") + std::to_string (i) + "\":" + std::to_string (parameterDefaultValue (i));
    return R"({"name":")" + name + R"(","note":")" + note + R"(","uuid":")" + uuid + R"(","values":{)" + values + "}}";
}

// user presets with a long note, so the browser shows wrapped rows
std::unique_ptr<juce::QMXAudioProcessor> makeProcessorWithUserPresets()
{
    // The favorite is the second preset, which has an empty note, so the list holds a row with a
    // note and one without.
    const std::string document = R"({"QNR7":{"favorite":")" + std::string (drumsId) + R"(","sections":[{"section":"User","presets":[)"
                                 + presetText ("Vocal Chain", vocalId,
                                               "a long note that wraps over more than one line of the browser, with <b>markup</b> shown as it is")
                                 + "," + presetText ("Drum Bus", drumsId, "") + "]}]}}";
    const auto file = scratchFolder().getChildFile ("Documents/Corvantis/KyrUserPresets.json");
    file.getParentDirectory().createDirectory();
    // The file is complete before the processor is made, so the presets are there from its start.
    file.replaceWithText (document);
    return makeProcessor();
}

// A null uuid leaves the key out, as a Save for a new preset has no preset to name.
juce::QMXModalViewer::ModalSettings request (int kind, const char* uuid)
{
    auto s = juce::makePresetModalSettings (kind);
    if (uuid != nullptr)
        s.values[Key::presetUuid] = juce::String (uuid);
    return s;
}

TEST (ModalShots, BrowserAndDialogsInBothThemesAtBothScales)
{
    auto processor = makeProcessorWithUserPresets();
    processor->prepareToPlay (48000.0, 512);
    EditorWindow window (*processor);
    window.open();
    ASSERT_TRUE (window.waitForFrames (3));
    auto& editor = *window;

    struct State
    {
        const char* name;
        std::function<void (juce::QMXAudioProcessorEditor&)> enter;
    };
    // Replace is opened here without a Save dialog before it, so the values for the new preset are
    // filled in by hand beside the uuid of the one to be replaced.
    auto replace = request (Kind::replace, drumsId);
    replace.values[Key::name] = "Drum Bus";
    replace.values[Key::note] = "";
    replace.values[Key::makeDefault] = false;
    const State states[] {
        { "browser", [] (auto& e) {
             // Selecting first means the browser opens with the long-note preset as the current
             // one.
             e.mPresetController->selectPresetByUuid (vocalId);
             e.setModalState (1, true, {});
         } },
        { "dialog-save", [] (auto& e) { e.setModalState (2, true, request (Kind::save, nullptr)); } },
        { "dialog-save-error", [] (auto& e) {
             // Committing the newly opened Save dialog, with no name typed, brings up its error.
             e.setModalState (2, true, request (Kind::save, nullptr));
             if (auto* dialog = dynamic_cast<juce::QMXPresetDialog*> (e.mModalViewer->getContent()))
                 dialog->commit();
         } },
        { "dialog-update", [] (auto& e) { e.setModalState (2, true, request (Kind::update, vocalId)); } },
        { "dialog-edit", [] (auto& e) { e.setModalState (2, true, request (Kind::edit, vocalId)); } },
        { "dialog-delete", [] (auto& e) { e.setModalState (2, true, request (Kind::remove, drumsId)); } },
        { "dialog-replace", [replace] (auto& e) { e.setModalState (2, true, replace); } },
    };

    for (const auto& state : states)
    {
        SCOPED_TRACE (state.name);
        ASSERT_TRUE (onMessageThread ([&] {
            // Each picture starts from state 0 with an empty stack. Otherwise the dialogs would
            // pile up, and the second Save request, identical to the one already showing, would be
            // ignored and its picture taken of the old dialog.
            editor.setModalState (0, false, {});
            editor.mModalStack.clear();
            state.enter (editor);
        }));
        window.captureEveryLook (state.name, juce::QMXAudioProcessorEditor::closedWidth);
        // A fatal failure inside a called function returns from that function alone, so the loop
        // has to check for it and stop here.
        ASSERT_FALSE (::testing::Test::HasFatalFailure());
    }
    // The last state entered was a dialog, so taking the pictures must have left it open.
    ASSERT_TRUE (onMessageThread ([&] {
        EXPECT_EQ (editor.mModalState, 2);
        EXPECT_TRUE (editor.mModalViewer->isShownFlag());
    }));
}
} // namespace
