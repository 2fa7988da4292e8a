#pragma once
// The preset browser and dialog tests' fixture: a controller over a factory file and a user file in a
// temporary folder, a processor with the 62 parameters, and helpers to write preset documents, to
// deliver keys the way JUCE's peer does and to record the controller's selection signals.

#include "processor/QMXPluginState.h"
#include "processor/state/QMXPresetController.h"
#include "tests/processor/PresetTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
// JUCE's Linux message loop step (juce_linux_Messaging.cpp); the tests pump it by hand.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace browsertest
{
using nlohmann::json;

inline json preset (const std::string& name, const std::string& uuid, const std::string& note = {})
{
    return { { "name", name }, { "uuid", uuid }, { "note", note }, { "values", { { "2", 50.0 } } } };
}

inline json section (const std::string& name, std::vector<json> presets) { return { { "section", name }, { "presets", presets } }; }

inline json document (std::vector<json> sections, const std::string& favorite = {})
{
    json q = { { "sections", sections } };
    if (! favorite.empty())
        q["favorite"] = favorite;
    return { { "QNR7", q } };
}

// Hands the key to the component and then up its parents until one consumes it, as JUCE's peer does.
inline juce::Component* deliverKey (juce::Component& target, const juce::KeyPress& key)
{
    for (auto* c = &target; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            return c;
    return nullptr;
}

inline juce::KeyPress character (char c) { return juce::KeyPress (c, juce::ModifierKeys(), static_cast<juce::juce_wchar> (c)); }

struct SelectionLog : QMXSignals::Trackable
{
    void connectTo (QMXPresetController& c)
    {
        c.onPresetChangeBegin.connect (this, &SelectionLog::begin);
        c.onPresetIndexChanged.connect (this, &SelectionLog::index);
    }
    void begin (juce::String) { ++undoSteps; }
    void index (unsigned i) { indexes.push_back (i); }
    int undoSteps = 0;
    std::vector<unsigned> indexes;
};

class ControllerFixture : public ::testing::Test
{
protected:
    // factory sections "Factory A" (F1, F2) and "Factory B" (F3); a user section "User" (U1, U2, U3)
    ControllerFixture()
    {
        presettest::writeText (factoryFile, document ({ section ("Factory A", { preset ("F1", "f1"), preset ("F2", "f2", "warm") }),
                                                         section ("Factory B", { preset ("F3", "f3") }) })
                                                 .dump());
        presettest::writeText (userFile, document ({ section ("User", { preset ("U1", "u1", "first"), preset ("U2", "u2"), preset ("U3", "u3") }) })
                                              .dump());
        controller = makeController();
        // the processor takes the current preset's values, so it starts unmodified
        controller->applyPresetValues (controller->getCurrentIndex());
    }

    std::shared_ptr<QMXPresetController> makeController()
    {
        auto c = std::make_shared<QMXPresetController> (processor, state, QMXPresetLocations { userFile, factoryFile });
        c->onPresetIdChanged.connect (&state, &QMXPluginState::setLastPresetRecorded);
        c->setUpPresetFiles();
        return c;
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& p : controller->getPresets())
            out.push_back (p.name.toStdString());
        return out;
    }

    json userDocument() const { return json::parse (presettest::readText (userFile)); }

    // runs what the message thread has queued (asynchronous rebuilds, retired contents)
    static void drainMessages()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    TemporaryFolder folder;
    juce::File userFile = presettest::fileIn (folder, "Documents/Corvantis/KyrUserPresets.json");
    juce::File factoryFile = presettest::fileIn (folder, "data/QNR7/QMPresets.json");
    presettest::TestProcessor processor;
    QMXPluginState state;
    std::shared_ptr<QMXPresetController> controller;
};
} // namespace browsertest
