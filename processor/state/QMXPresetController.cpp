/*
 * Reads the user and factory preset files into one list, tracks which preset is selected and
 * whether the processor's parameters still match it, and writes edits back to the user file. Edits
 * pass through changeUserFile, which reads the file afresh under a lock, lets a callback alter the
 * JSON, writes it and rebuilds the lists with loadPresets. A reload replaces the lists, so an
 * index or reference taken before an edit does not hold after it; identifiers and copied records
 * do. selectPreset moves the selection and announces it by signals, whose receivers may call back
 * into the controller. setUpPresetFiles names the files to read and so comes before other use.
 */
#include "processor/state/QMXPresetController.h"

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXProductTables.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace
{
using nlohmann::json;

// Channel count of the first bus in the given direction. A processor without such a bus, such as a
// synth with no input, counts as 0.
int mainBusChannels (juce::AudioProcessor& processor, bool isInput)
{
    const auto* bus = processor.getBus (isInput, 0);
    return bus != nullptr ? bus->getNumberOfChannels() : 0;
}

// toStdString gives UTF-8, the encoding nlohmann::json works in, so names with accents compare and
// store correctly.
std::string utf8 (const juce::String& s) { return s.toStdString(); }

// Decides in writeUserPreset whether the first element of the list can take a saved preset or a
// new section must go in front of it.
bool isSection (const json& element)
{
    if (! element.is_object())
        return false;
    const auto name = element.find ("section");
    return name != element.end() && name->is_string();
}

// The result points into the document so that callers can edit in place; it is good only as long
// as the document lives. Null when a level is missing or has the wrong type.
json* sectionsOf (json& document)
{
    if (! document.is_object())
        return nullptr;
    const auto q = document.find (pluginCode);
    if (q == document.end() || ! q->is_object())
        return nullptr;
    const auto sections = q->find ("sections");
    return sections != q->end() && sections->is_array() ? &*sections : nullptr;
}

json* presetsOf (json& section)
{
    if (! section.is_object())
        return nullptr;
    const auto presets = section.find ("presets");
    return presets != section.end() && presets->is_array() ? &*presets : nullptr;
}

// A missing or non-string member reads as empty instead of throwing. So a preset without "uuid" in
// the file equals a listed one whose identifier is empty.
std::string stringMember (const json& object, const char* key)
{
    const auto it = object.find (key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Both name and identifier must agree, because the file may have changed since the lists were read
// and another preset may now stand at the recorded place.
bool isSamePreset (const json& element, const QMXPreset& preset)
{
    return element.is_object() && stringMember (element, "name") == utf8 (preset.name)
           && stringMember (element, "uuid") == utf8 (preset.uuid);
}

// Result of locate. A null presets pointer means not found, and the two indices then say nothing.
struct FilePlace
{
    json* presets = nullptr;
    std::size_t section = 0;
    std::size_t position = 0;
};

// The element of a listed user preset: at its recorded place when that still holds it, else (only for
// a real identifier) the first element carrying that identifier. An empty identifier is never searched
// for, since every preset without one shares it.
FilePlace locate (json& document, const QMXPreset& preset)
{
    auto* sections = sectionsOf (document);
    if (sections == nullptr)
        return {};
    // The recorded indices come from an earlier read, and the file may have shrunk since, so both
    // are checked against the present sizes before use.
    if (preset.fileSection < sections->size())
        if (auto* presets = presetsOf ((*sections)[preset.fileSection]);
            presets != nullptr && preset.filePosition < presets->size() && isSamePreset ((*presets)[preset.filePosition], preset))
            return { presets, preset.fileSection, preset.filePosition };
    if (preset.uuid.isEmpty())
        return {};
    const auto identifier = utf8 (preset.uuid);
    // Searches every section and ignores the name, so a preset that was moved or renamed in the
    // file meanwhile is still found.
    for (std::size_t s = 0; s < sections->size(); ++s)
        if (auto* presets = presetsOf ((*sections)[s]))
            for (std::size_t p = 0; p < presets->size(); ++p)
                if ((*presets)[p].is_object() && stringMember ((*presets)[p], "uuid") == identifier)
                    return { presets, s, p };
    return {};
}

json userSectionTemplate()
{
    // A braced list of pairs that start with a string becomes a JSON object. The explicit
    // json::array() gives an empty array; plain braces would give null.
    return { { "section", "User" }, { "about", "User presets. Hooray!\n" }, { "presets", json::array() } };
}
} // namespace

// Reads no file yet. The processor is held by reference and must outlive the controller.
QMXPresetController::QMXPresetController (juce::AudioProcessor& processor, QMXPluginState& pluginState,
                                          QMXPresetLocations locations, kyr::platform::AtomicFileWriter writer)
    : mProcessor (processor), mPluginState (pluginState), mLocations (std::move (locations)), mWriter (std::move (writer))
{
}

void QMXPresetController::setUpPresetFiles()
{
    // The user file goes first, so mLoadStatus[0] is its status; writeUserPreset relies on that
    // position for its error text.
    mFiles = { { QMXPresetFiles::userSource, mLocations.userFile }, { QMXPresetFiles::factorySource, mLocations.factoryFile } };
    loadPresets();
}

// Rebuilds the lists from the files, then works out the default preset and the selection anew, as
// old indices mean nothing in the new lists. The processor's parameter values stay as they are.
void QMXPresetController::loadPresets()
{
    const auto oldSections = mSections;
    mSections.clear();
    mPresets.clear();
    mLoadStatus.clear();

    QMXPresetLists lists;
    const int inputs = mainBusChannels (mProcessor, true);
    const int outputs = mainBusChannels (mProcessor, false);
    for (const auto& file : mFiles)
        mLoadStatus.push_back (readPresetFile (file, inputs, outputs, lists, mWriter));
    mPresets = std::move (lists.presets);
    mSections = std::move (lists.sections);

    for (auto& section : mSections)
    {
        // The expanded state is carried over by name, so it survives a reload that shifts the
        // sections. Sections sharing a name take the state of the first old one; a new name keeps
        // what the reader gave it.
        const auto old = std::find_if (oldSections.begin(), oldSections.end(), [&] (const auto& o) { return o.name == section.name; });
        if (old != oldSections.end())
            section.opened = old->opened;
    }

    // A favourite naming a user preset wins; otherwise the last favourite found does.
    bool foundFavorite = false;
    for (const auto& favorite : lists.favorites)
    {
        const auto index = findPresetIndex (favorite);
        if (! index)
            continue;
        mDefaultIndex = index.get();
        foundFavorite = true;
        if (mPresets[index.get()].source == QMXPresetFiles::userSource)
            break;
    }
    // Without any factory preset this yields 0, which is out of range for an empty list; the
    // bounds test on target below covers that.
    if (! foundFavorite)
        mDefaultIndex = firstFactoryIndex();

    // Dropping the selection keeps selectPreset from returning early when the new index happens to
    // equal the old one, so the selection is announced again after each reload.
    mHasCurrent = false;
    const auto recorded = mPluginState.getState().getStringAttribute ("LastPresetRecorded");
    // An empty identifier must not be looked up: it would match the first preset that has none.
    const auto recordedIndex = recorded.isNotEmpty() ? findPresetIndex (recorded) : KYRChecked<unsigned>();
    const unsigned target = recordedIndex.valueOr (mDefaultIndex);
    if (target < mPresets.size() && mPresets[target].sectionIndex < mSections.size())
    {
        // Selected without undo and without applying values, so a reload does not overwrite the
        // sound the processor currently has.
        selectPreset (target, 0, false);
        mSections[mPresets[target].sectionIndex].opened = true;
        // The default preset stands in here although its values were not applied, so the flag is
        // computed from a full comparison. For a recorded preset the flag stays as it was.
        if (! recordedIndex)
            updateModified ({}, {});
    }
    onPresetsLoaded.emit();
}

// Makes the preset current and announces it; apply also sets its values, and recordUndo of 1
// brackets the change for undo. False when the index is out of range or the preset is already
// current and unmodified. Choosing the current preset again after a change is therefore let
// through and brings its values back.
bool QMXPresetController::selectPreset (unsigned index, int recordUndo, bool apply)
{
    if (mPresets.empty() || index >= mPresets.size())
        return false;
    if (mHasCurrent && index == mCurrentIndex && ! mModified)
        return false;

    // Read before mCurrentIndex is overwritten, since the begin signal must name the preset being
    // left.
    const unsigned previous = mCurrentIndex;
    const bool hadCurrent = mHasCurrent;
    mCurrentIndex = index;
    mHasCurrent = true;
    const auto sectionIndex = mPresets[index].sectionIndex;
    if (sectionIndex < mSections.size() && ! mSections[sectionIndex].opened)
    {
        mSections[sectionIndex].opened = true;
        onSectionOpened.emit (sectionIndex);
    }
    // With no earlier selection there is no preset to go back to, so nothing is recorded.
    const bool record = recordUndo == 1 && hadCurrent;
    // Begin is sent before any value is set, and End after the last announcement, so a receiver
    // capturing the state at both gets the old and the new values.
    if (record)
        onPresetChangeBegin.emit (previous < mPresets.size() ? mPresets[previous].uuid : juce::String());
    if (apply)
        applyPresetValues (index);
    // Copies: a receiver may reload the lists.
    const auto name = mPresets[index].name;
    const auto identifier = mPresets[index].uuid;
    onPresetNameChanged.emit (name, true);
    onPresetIdChanged.emit (identifier);
    onPresetIndexChanged.emit (index);
    if (record)
        onPresetChangeEnd.emit (identifier);
    return true;
}

bool QMXPresetController::selectPresetByUuid (const std::string& identifier)
{
    return selectPreset (findPresetIndex (juce::String::fromUTF8 (identifier.c_str())).get(), 1, true);
}

// Restores the selection and flag alone: the values are not applied, and no undo step is recorded,
// which matters when an undo itself leads here. An unlisted identifier changes nothing.
void QMXPresetController::restoreSelection (const juce::String& identifier, bool modified)
{
    const auto index = findPresetIndex (identifier);
    if (! index)
        return;
    selectPreset (index.get(), 0, false);
    // selectPreset may return early without a word, so the flag, name and identifier are announced
    // here in any case.
    mModified = modified;
    onModifiedChanged.emit (modified);
    const auto name = mPresets[index.get()].name;
    onPresetNameChanged.emit (name, false);
    onPresetIdChanged.emit (identifier);
}

void QMXPresetController::selectRecordedPreset()
{
    const auto identifier = getLastPresetRecorded();
    // What a newly built toolbar shows, "None" for an identifier that no listed preset has.
    onPresetNameChanged.emit (getPresetName (identifier).get(), false);
    const auto index = findPresetIndex (identifier);
    if (! index)
        return;
    selectPreset (index.get(), 0, false);
    // The preset's values were not applied, so the flag comes from comparing the processor's
    // present values with it.
    mModified = anyParameterModified ({});
    // The flag is announced even when it did not change: the toolbar shows it.
    onModifiedChanged.emit (mModified);
}

// Sets the preset's values on the processor, passing over locked parameters and those for which
// the preset holds no usable number; these keep their present value.
void QMXPresetController::applyPresetValues (unsigned index)
{
    if (index < mPresets.size())
    {
        const auto locks = mPluginState.getParameterLockStates();
        // A copy, because a listener told of a value below may reload the lists while the loop
        // still runs.
        const auto values = mPresets[index].values;
        const auto& parameters = mProcessor.getParameters();
        for (unsigned j = 0; j < static_cast<unsigned> (numParameters) && j < values.size(); ++j)
        {
            if (locks[j] || ! values[j].isValid() || static_cast<int> (j) >= parameters.size())
                continue;
            const float lo = normaliseParameterValue (j, parameterMinimum (j));
            const float hi = normaliseParameterValue (j, parameterMaximum (j));
            // std::clamp needs its lower bound first. Should a parameter normalise its minimum to
            // 1 and its maximum to 0, min and max put the bounds back in order, and a stored 1.2
            // becomes 1.
            const float v = std::clamp (values[j].get(), std::min (lo, hi), std::max (lo, hi));
            // setValue alone does not tell listeners; the second call does. No gesture is opened
            // around them.
            parameters[static_cast<int> (j)]->setValue (v);
            parameters[static_cast<int> (j)]->sendValueChangedMessageToListeners (v);
        }
    }
    // Cleared after the loop, since listeners may have raised the flag while only part of the
    // values were in place.
    mModified = false;
    onModifiedChanged.emit (false);
}

// Parameter 0 never counts as modified, nor does one for which the current preset holds no valid
// value.
bool QMXPresetController::isParameterModified (unsigned index, float normalisedValue) const
{
    if (index == 0 || mPresets.empty() || ! mHasCurrent || mCurrentIndex >= mPresets.size())
        return false;
    const auto& values = mPresets[mCurrentIndex].values;
    if (index >= values.size() || ! values[index].isValid())
        return false;
    // Compared after denormalising and snapping, so a difference smaller than a step does not
    // count. On a linear 0 to 100 parameter with steps of 1, 0.501 and 0.5 would both be 50.
    return denormaliseAndSnapParameterValue (index, normalisedValue) != denormaliseAndSnapParameterValue (index, values[index].get());
}

// Judges the changed parameter by the announced value and leaves it out of the scan, so the result
// does not hang on what getValue returns for it at that moment. With both arguments empty all
// parameters are scanned.
void QMXPresetController::updateModified (KYRChecked<unsigned> changedIndex, KYRChecked<float> changedValue)
{
    const bool modified = (changedIndex && changedValue && isParameterModified (changedIndex.get(), changedValue.get()))
                          || anyParameterModified (changedIndex);
    setModified (modified);
}

bool QMXPresetController::anyParameterModified (KYRChecked<unsigned> except) const
{
    const auto& parameters = mProcessor.getParameters();
    for (int position = 0; position < numParameters && position < parameters.size(); ++position)
    {
        const int parameterIndex = parameters[position]->getParameterIndex();
        if (except && parameterIndex == static_cast<int> (except.get()))
            continue;
        if (isParameterModified (static_cast<unsigned> (parameterIndex), parameters[position]->getValue()))
            return true;
    }
    return false;
}

// Announces changes of the flag only. Code that needs the announcement regardless sets mModified
// and emits directly, as restoreSelection does.
void QMXPresetController::setModified (bool modified)
{
    if (modified == mModified)
        return;
    mModified = modified;
    onModifiedChanged.emit (modified);
}

KYRChecked<QMXPreset> QMXPresetController::getPreset (unsigned index) const
{
    if (index >= mPresets.size())
        return {};
    return mPresets[index];
}

// The first match wins when identifiers are shared. An empty identifier matches the first preset
// without one, so callers that may hold an empty one test for it beforehand.
KYRChecked<unsigned> QMXPresetController::findPresetIndex (const juce::String& identifier) const
{
    for (std::size_t i = 0; i < mPresets.size(); ++i)
        if (mPresets[i].uuid == identifier)
            return static_cast<unsigned> (i);
    return {};
}

// The result is always valid, "None" standing for both an unlisted identifier and an unnamed
// preset, so callers take get() without a check.
KYRChecked<juce::String> QMXPresetController::getPresetName (const juce::String& identifier) const
{
    const auto index = findPresetIndex (identifier);
    if (! index || mPresets[index.get()].name.isEmpty())
        return juce::String ("None");
    return mPresets[index.get()].name;
}

KYRChecked<juce::String> QMXPresetController::getPresetNote (const juce::String& identifier) const
{
    return mPresets[findPresetIndex (identifier).get()].note;
}

// Falls back to the fixed default identifier. loadPresets reads the attribute itself instead, so
// that with nothing recorded it lands on the favourite.
juce::String QMXPresetController::getLastPresetRecorded() const
{
    const auto recorded = mPluginState.getState().getStringAttribute ("LastPresetRecorded");
    return recorded.isNotEmpty() ? recorded : juce::String (defaultPresetId);
}

unsigned QMXPresetController::firstFactoryIndex() const
{
    for (std::size_t i = 0; i < mPresets.size(); ++i)
        if (mPresets[i].source == QMXPresetFiles::factorySource)
            return static_cast<unsigned> (i);
    return 0;
}

// Runs one edit of the user file. The callback returns whether it altered the document; on false
// nothing is written or reloaded, and if it throws, the file stays as it was because writing comes
// last. With create false, a file that does not exist gives false.
bool QMXPresetController::changeUserFile (bool create, const std::function<bool (json&)>& change)
{
    const auto& file = mLocations.userFile;
    if (file.getFullPathName().isEmpty())
        throw std::runtime_error ("no user preset file: the documents folder is unknown");
    if (! create && ! file.existsAsFile())
        return false;
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory())
        throw std::runtime_error (utf8 (file.getFullPathName()) + ": its folder cannot be created");

    bool changed = false;
    {
        // Held across read, change and write, so that two plug-in instances taking this lock
        // cannot overwrite each other's edit.
        kyr::platform::AdvisoryFileLock lock (utf8 (presetLockFileFor (file).getFullPathName()));
        auto document = parsePresetDocument (loadPresetText (file), file);
        changed = change (document);
        if (changed)
            writePresetDocument (file, document, mWriter);
    }
    // Reloaded after the lock is released: a receiver of onPresetsLoaded may start an edit of its
    // own, which takes the same lock.
    if (changed)
        loadPresets();
    return changed;
}

// Stores the preset's identifier as the favourite in the user file, creating the file if needed; a
// factory preset can be chosen too. Choosing the present default does nothing.
void QMXPresetController::setDefaultPreset (unsigned index)
{
    if (mPresets.empty() || index == mDefaultIndex || index >= mPresets.size())
        return;
    const auto previous = mDefaultIndex;
    mDefaultIndex = index;
    const auto identifier = utf8 (mPresets[index].uuid);
    try
    {
        changeUserFile (true, [&] (json& document)
                        {
                            // Null means there is no content yet and may be filled. Any other type
                            // is somebody's data and is refused rather than overwritten.
                            if (document.is_null())
                                document = json::object();
                            if (! document.is_object())
                                throw std::runtime_error (utf8 (mLocations.userFile.getFullPathName()) + ": not a preset file");
                            // operator[] adds a missing key with a null value, which the next test
                            // turns into an object.
                            auto& q = document[pluginCode];
                            if (q.is_null())
                                q = json::object();
                            if (! q.is_object())
                                throw std::runtime_error (utf8 (mLocations.userFile.getFullPathName()) + ": \"QNR7\" is not an object");
                            q["favorite"] = identifier;
                            return true;
                        });
    }
    catch (...)
    {
        // The write failed, so the earlier default is put back before the caller sees the
        // exception.
        mDefaultIndex = previous;
        throw;
    }
    onDefaultPresetChanged.emit();
}

// Switching off matters only for the present default and passes the role to the first factory
// preset. With default 7 and first factory preset 3, switching off 7 makes 3 the default;
// switching off 5 does nothing.
void QMXPresetController::setFavorite (const juce::String& identifier, bool on)
{
    const auto index = findPresetIndex (identifier);
    if (! index)
        return;
    if (on)
        setDefaultPreset (index.get());
    else if (index.get() == mDefaultIndex)
        setDefaultPreset (firstFactoryIndex());
}

// Stores a preset in the first section of the user file, then selects it from the reloaded lists.
// The string references must not point into mPresets, because name is still used after the reload.
void QMXPresetController::writeUserPreset (const juce::String& name, const juce::String& note, const juce::String& url,
                                           const juce::String& identifier, const std::array<float, numParameters>& values)
{
    json values_ = json::object();
    // JSON object keys are strings, so the parameter index is written as text: "0", "1" and so on.
    for (unsigned i = 0; i < static_cast<unsigned> (numParameters); ++i)
        values_[std::to_string (i)] = static_cast<double> (snapParameterValue (i, values[i]));
    json preset = { { "name", utf8 (name) }, { "note", utf8 (note) }, { "url", utf8 (url) }, { "uuid", utf8 (identifier) }, { "values", std::move (values_) } };

    const auto label = utf8 (mLocations.userFile.getFullPathName());
    changeUserFile (true, [&] (json& document)
                    {
                        if (document.is_null())
                            document = json::object();
                        if (! document.is_object())
                            throw std::runtime_error (label + ": not a preset file");
                        auto& q = document[pluginCode];
                        if (q.is_null())
                            q = json::object();
                        if (! q.is_object())
                            throw std::runtime_error (label + ": \"QNR7\" is not an object");
                        const auto sectionsIt = q.find ("sections");
                        if (sectionsIt == q.end() || ! sectionsIt->is_array())
                            q["sections"] = json::array();
                        auto& sections = q["sections"];
                        // When the list is empty or starts with something else, a new section is
                        // inserted in front and the existing elements move up by one.
                        if (sections.empty() || ! isSection (sections.front()))
                            sections.insert (sections.begin(), userSectionTemplate());
                        // Taken after the insertion, which may reallocate the array and leave an
                        // earlier reference dangling.
                        auto& first = sections.front();
                        if (! first.contains ("presets"))
                            first["presets"] = json::array();
                        auto& target = first["presets"];
                        if (! target.is_array())
                            throw std::runtime_error (label + ": cannot use push_back() with " + target.type_name());
                        const auto sameName = std::find_if (target.begin(), target.end(), [&] (const json& e)
                                                            { return e.is_object() && stringMember (e, "name") == utf8 (name); });
                        // A preset of the same name is replaced whole, identifier included, and
                        // keeps its position. Saving "Lead" twice thus leaves one "Lead" carrying
                        // the second identifier.
                        if (sameName != target.end())
                            *sameName = preset;
                        else
                            target.push_back (preset);
                        return true;
                    });

    // A save is only done when the preset can be chosen: a file the reader cannot list it from is a
    // failure to report, not a success.
    const auto index = findPresetIndex (identifier);
    if (! index)
        throw std::runtime_error (label + ": the preset \"" + utf8 (name) + "\" was written but cannot be read back"
                                  + (mLoadStatus.empty() || mLoadStatus[0].isEmpty() ? std::string() : " (" + utf8 (mLoadStatus[0]) + ")"));
    selectPreset (index.get(), 1, true);
    // If the reload already selected this preset unmodified, selectPreset returned early, so the
    // flag is announced here in any case.
    mModified = false;
    onModifiedChanged.emit (false);
}

// The identifier comes first here but fourth in writeUserPreset; all are juce::String, so the
// compiler would not notice a swap.
void QMXPresetController::addUserPreset (const juce::String& identifier, const juce::String& name, const juce::String& note,
                                         const juce::String& url, const std::array<float, numParameters>& values)
{
    writeUserPreset (name, note, url, identifier, values);
}

juce::String QMXPresetController::createUserPreset (const juce::String& name, const juce::String& note, const juce::String& url,
                                                    const std::array<float, numParameters>& values)
{
    // Lowercase like the listed identifiers, because findPresetIndex compares exactly.
    const auto identifier = juce::Uuid().toDashedString().toLowerCase();
    writeUserPreset (name, note, url, identifier, values);
    return identifier;
}

// Saves new values under the preset's present name, which makes writeUserPreset replace the
// element of that name. Unlisted and factory presets are silently left alone.
void QMXPresetController::updateUserPreset (const juce::String& identifier, const juce::String& url,
                                            const std::array<float, numParameters>& values)
{
    const auto index = findPresetIndex (identifier);
    if (! index || mPresets[index.get()].source != QMXPresetFiles::userSource)
        return;
    // A copy, since the write reloads the lists and would leave references into them dangling.
    const auto preset = mPresets[index.get()];
    writeUserPreset (preset.name, preset.note, url, identifier, values);
}

// Changes name and note in place; values, url and identifier in the file stay. False when nothing
// differs, for a factory preset, or when the element is not found in the first section, where
// writeUserPreset stores presets.
bool QMXPresetController::editUserPreset (const juce::String& identifier, const juce::String& name, const juce::String& note)
{
    const auto currentName = getPresetName (identifier).get();
    const auto currentNote = getPresetNote (identifier).get();
    if (name == currentName && note == currentNote)
        return false;
    const auto preset = mPresets[findPresetIndex (identifier).get()];
    if (preset.source != QMXPresetFiles::userSource)
        return false;
    const bool edited = changeUserFile (false, [&] (json& document)
                                        {
                                            const auto place = locate (document, preset);
                                            if (place.presets == nullptr || place.section != 0)
                                                return false;
                                            auto& element = (*place.presets)[place.position];
                                            element["name"] = utf8 (name);
                                            element["note"] = utf8 (note);
                                            return true;
                                        });
    if (edited && identifier == getLastPresetRecorded())
        onPresetNameChanged.emit (name, false);
    return edited;
}

bool QMXPresetController::deleteUserPreset (unsigned index)
{
    if (index >= mPresets.size() || mPresets[index].source != QMXPresetFiles::userSource)
        return false;
    // Copied for locate, which needs the recorded place along with name and identifier.
    const auto preset = mPresets[index];
    return changeUserFile (false, [&] (json& document)
                           {
                               const auto place = locate (document, preset);
                               if (place.presets == nullptr)
                                   return false;
                               place.presets->erase (place.position);
                               return true;
                           });
}

// position is the index the preset ends up at within its own section's array in the file. It must
// be below the array's size; otherwise nothing is written.
bool QMXPresetController::moveUserPreset (unsigned index, int position)
{
    if (index >= mPresets.size() || mPresets[index].source != QMXPresetFiles::userSource || position < 0)
        return false;
    const auto preset = mPresets[index];
    return changeUserFile (false, [&] (json& document)
                           {
                               const auto place = locate (document, preset);
                               if (place.presets == nullptr || static_cast<std::size_t> (position) >= place.presets->size())
                                   return false;
                               // Taking the element out first makes position the final index in
                               // both directions. From A B C D, moving A to 2 gives B C D, then B
                               // C A D; moving D to 1 gives A D B C. The last index becomes an
                               // insertion at the end of the shortened array.
                               auto element = std::move ((*place.presets)[place.position]);
                               place.presets->erase (place.position);
                               place.presets->insert (place.presets->begin() + position, std::move (element));
                               return true;
                           });
}
