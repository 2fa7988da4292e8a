#pragma once
// QMXPresetController: the presets of the user and factory files as one list with sections, the
// current and default preset, the modified flag, applying presets to the processor's parameters while
// honouring the parameter locks, and every change to the user preset file. Message thread only.

#include "platform/AtomicFile.h"
#include "processor/QMXPluginState.h"
#include "processor/state/QMXPresetFile.h"
#include "signals/QMXSignals.h"
#include "vector/KYRChecked.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QMXPresetController : public QMXSignals::Trackable
{
public:
    static constexpr int numParameters = QMXPluginState::numParameters;

    QMXPresetController (juce::AudioProcessor& processor, QMXPluginState& pluginState,
                         QMXPresetLocations locations = QMXPresetLocations::standard(),
                         kyr::platform::AtomicFileWriter writer = kyr::platform::AtomicFileWriter());
    ~QMXPresetController() override = default;

    QMXPresetController (const QMXPresetController&) = delete;
    QMXPresetController& operator= (const QMXPresetController&) = delete;

    QMXSignals::Signal<void()> onDefaultPresetChanged;
    QMXSignals::Signal<void (bool)> onModifiedChanged;
    // (name, selected): selected is true when a selection emits it, false for a restore or an edit.
    QMXSignals::Signal<void (const juce::String&, bool)> onPresetNameChanged;
    QMXSignals::Signal<void (const juce::String&)> onPresetIdChanged;
    QMXSignals::Signal<void (juce::String)> onPresetChangeBegin;
    QMXSignals::Signal<void (unsigned)> onPresetIndexChanged;
    QMXSignals::Signal<void (unsigned)> onSectionOpened;
    QMXSignals::Signal<void (juce::String)> onPresetChangeEnd;
    QMXSignals::Signal<void()> onPresetsLoaded;

    // Builds the file list (user file first) and loads both files.
    void setUpPresetFiles();
    // Rebuilds the lists from the files and selects the recorded or the default preset. Never throws;
    // getLoadStatus tells per file why reading stopped or what it skipped.
    void loadPresets();

    // recordUndo 1 makes the change one undo step. index must name a listed preset.
    bool selectPreset (unsigned index, int recordUndo, bool apply);
    // Throws "KYRChecked: value not valid" when no preset has the identifier.
    bool selectPresetByUuid (const std::string& identifier);
    void restoreSelection (const juce::String& identifier, bool modified);
    // Makes the preset that the plug-in state records (the default preset's identifier when it records
    // none) current without applying it, and judges the modified flag against the parameters' values
    // now, announcing the name and the flag as a newly opened editor shows them. Run when an editor opens
    // and after the host restored the plug-in's state.
    void selectRecordedPreset();
    void applyPresetValues (unsigned index);

    bool isParameterModified (unsigned index, float normalisedValue) const;
    void updateModified (KYRChecked<unsigned> changedIndex, KYRChecked<float> changedValue);

    KYRChecked<QMXPreset> getPreset (unsigned index) const;
    KYRChecked<unsigned> findPresetIndex (const juce::String& identifier) const;
    KYRChecked<juce::String> getPresetName (const juce::String& identifier) const;
    KYRChecked<juce::String> getPresetNote (const juce::String& identifier) const;
    juce::String getLastPresetRecorded() const;

    // The file changes below throw std::runtime_error naming the file and the reason when the user file
    // cannot be parsed or written; the file and the lists are then unchanged. Each runs under the user
    // file's lock, so instances in other processes never interleave their changes.
    void setDefaultPreset (unsigned index);
    void setFavorite (const juce::String& identifier, bool on);
    // Adds the preset to the first user section, or replaces the one of the same name there. values are
    // plain values, snapped to each parameter's step. Also throws when the preset written cannot be
    // listed afterwards.
    void writeUserPreset (const juce::String& name, const juce::String& note, const juce::String& url,
                          const juce::String& identifier, const std::array<float, numParameters>& values);
    void addUserPreset (const juce::String& identifier, const juce::String& name, const juce::String& note,
                        const juce::String& url, const std::array<float, numParameters>& values);
    juce::String createUserPreset (const juce::String& name, const juce::String& note, const juce::String& url,
                                   const std::array<float, numParameters>& values);
    void updateUserPreset (const juce::String& identifier, const juce::String& url,
                           const std::array<float, numParameters>& values);
    // Renames and re-notes a preset of the first user section; false when it is not there (nothing is
    // written then). Throws "KYRChecked: value not valid" when no listed preset has the identifier.
    bool editUserPreset (const juce::String& identifier, const juce::String& name, const juce::String& note);
    // Act on exactly the user preset that index names. False, with nothing changed, when the index is
    // stale (the file no longer holds that preset where the list says), names a factory preset, or the
    // position lies outside the section.
    bool deleteUserPreset (unsigned index);
    bool moveUserPreset (unsigned index, int position);

    const std::vector<QMXPreset>& getPresets() const noexcept { return mPresets; }
    const std::vector<QMXPresetSection>& getSections() const noexcept { return mSections; }
    unsigned getDefaultIndex() const noexcept { return mDefaultIndex; }
    unsigned getCurrentIndex() const noexcept { return mCurrentIndex; }
    bool hasCurrentPreset() const noexcept { return mHasCurrent; }
    bool isModified() const noexcept { return mModified; }
    // Whether the browser shows the section expanded; an index outside the list is ignored.
    void setSectionOpened (unsigned sectionIndex, bool opened) noexcept
    {
        if (sectionIndex < mSections.size())
            mSections[sectionIndex].opened = opened;
    }
    // Sets the flag; emits onModifiedChanged only when it changed.
    void setModified (bool modified);
    const std::vector<QMXPresetFileEntry>& getFiles() const noexcept { return mFiles; }
    // Per file, why reading stopped or which entries were skipped ("" when everything was read).
    const std::vector<juce::String>& getLoadStatus() const noexcept { return mLoadStatus; }

private:
    // Runs change on the user file's document under its lock and writes it when change returns true,
    // then reloads. Returns what change returned.
    bool changeUserFile (bool create, const std::function<bool (nlohmann::json&)>& change);
    unsigned firstFactoryIndex() const;
    // Whether any of the processor's parameters but the one at index except differs from the current
    // preset.
    bool anyParameterModified (KYRChecked<unsigned> except) const;

    juce::AudioProcessor& mProcessor;
    QMXPluginState& mPluginState;
    QMXPresetLocations mLocations;
    kyr::platform::AtomicFileWriter mWriter;

    unsigned mDefaultIndex = 0;
    unsigned mCurrentIndex = 0;
    bool mHasCurrent = true;
    bool mModified = false;
    std::vector<QMXPresetSection> mSections;
    std::vector<QMXPreset> mPresets;
    std::vector<QMXPresetFileEntry> mFiles;
    std::vector<juce::String> mLoadStatus;
};
