/*
 * Builds five modal forms from shared row builders and carries out their changes through the
 * preset controller. A form's constructor adds its rows to mRows and its focusable parts to
 * mFocusList, then hands the rows over with finishRows. The confirm button and the Return key both
 * end in commit(), which validates, runs the change inside guarded() and emits the number of modal
 * levels to close. A failed change leaves the form open with a message. Saving under a name
 * already in use changes nothing itself but requests the replace form, which receives the entered
 * values through its settings.
 */
#include "editor/browser/QMXPresetDialogs.h"

#include "definition/QMXProductTables.h"
#include "gui/widgets/QMXClickableLink.h"
#include "processor/state/QMXPresetController.h"
#include "processor/state/QMXPresetFile.h"

namespace juce
{
namespace
{
constexpr std::uint32_t white = 0xffffffffu;
constexpr std::uint32_t noOutline = 0xff111111u;

// each channel moved the fraction of the way towards white
std::uint32_t towardsWhite (std::uint32_t argb, float amount) noexcept
{
    // Alpha is copied unchanged; only the three colour channels move. With amount 0.2 a channel of
    // 100 becomes 100 + 155 * 0.2 = 131. An amount from 0 to 1 keeps each result within 255, so no
    // channel spills into its neighbour.
    std::uint32_t out = argb & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const float c = static_cast<float> ((argb >> shift) & 0xffu);
        out |= static_cast<std::uint32_t> (std::lround (c + (255.0f - c) * amount)) << shift;
    }
    return out;
}

// The escaped bytes are the UTF-8 forms of the curly quotation marks, so they have to go through
// fromUTF8 to become single characters.
String quoted (const String& text) { return String::fromUTF8 ("\xe2\x80\x9c") + text + String::fromUTF8 ("\xe2\x80\x9d"); }

// a shared pointer to a part of a row, sharing the row's ownership
template <typename Part, typename Row>
std::shared_ptr<Component> partOf (const std::shared_ptr<Row>& row, Part& part)
{
    // The aliasing constructor points at the part but counts references on the row. The part is a
    // member of the row, so a separate owner would try to delete it on its own.
    return std::shared_ptr<Component> (row, &part);
}
} // namespace

std::shared_ptr<QMXPresetDialog> QMXPresetDialog::create (std::shared_ptr<QMXPresetController> controller, const Values& values,
                                                          String presetURL, QMXModalViewer::ModalSettings settings)
{
    const auto found = settings.values.find (QMXPresetModalKey::kind);
    // The kind has to be numeric. Text or a boolean would otherwise convert silently to some
    // integer and could open the wrong dialog; here it gives an empty pointer, as an unknown
    // number does below.
    if (found == settings.values.end() || ! (found->second.isInt() || found->second.isInt64() || found->second.isDouble()))
        return nullptr;
    switch (static_cast<int> (found->second))
    {
        case QMXPresetModalKind::save: return std::make_shared<QMXPresetSaveModal> (controller, values, presetURL, settings);
        case QMXPresetModalKind::update: return std::make_shared<QMXPresetUpdateModal> (controller, values, presetURL, settings);
        case QMXPresetModalKind::edit: return std::make_shared<QMXPresetEditModal> (controller, values, presetURL, settings);
        case QMXPresetModalKind::remove: return std::make_shared<QMXPresetDeleteModal> (controller, values, presetURL, settings);
        case QMXPresetModalKind::replace: return std::make_shared<QMXPresetReplaceModal> (controller, values, presetURL, settings);
        default: return nullptr;
    }
}

// Takes its own copy of the control values and the URL, so commit() stores them as they were when
// the dialog was built, even if the controls move while it is open.
QMXPresetDialog::QMXPresetDialog (std::shared_ptr<QMXPresetController> controller, const Values& values, String presetURL,
                                  QMXModalViewer::ModalSettings modalSettings)
    : mController (std::move (controller)), mValues (values), mPresetURL (std::move (presetURL))
{
    // Has to be in place before a derived constructor's body runs, since those bodies look up the
    // preset's uuid through settingText.
    settings = std::move (modalSettings);
    setInterceptsMouseClicks (true, true);
}

bool QMXPresetDialog::keyPressed (const KeyPress& key)
{
    if (key.getKeyCode() != KeyPress::returnKey)
        return false;
    commit();
    // The key counts as handled even when commit() refuses the input or fails, so Return does not
    // travel further while the dialog stays open.
    return true;
}

String QMXPresetDialog::settingText (int key) const
{
    const auto found = settings.values.find (key);
    return found == settings.values.end() ? String() : found->second.toString();
}

String QMXPresetDialog::quotedPresetName() const
{
    return quoted (mController->getPresetName (settingText (QMXPresetModalKey::presetUuid)).valueOr ("None"));
}

// Runs the change and reports whether it finished, so callers close the dialog only on true. An
// exception ends the change at the throwing step: setFavorite is not reached when the create or
// edit before it throws. Only exceptions derived from std::exception are turned into a message;
// others pass through. The template is defined here, so its callers have to be in this source
// file.
template <typename Change>
bool QMXPresetDialog::guarded (Change&& change)
{
    try
    {
        change();
        return true;
    }
    catch (const std::exception& e)
    {
        showMessage (String::fromUTF8 (e.what()));
        return false;
    }
}

// --- building blocks ----------------------------------------------------------------------------------

std::shared_ptr<QMXTextBlock> QMXPresetDialog::addTitle (const String& text)
{
    mTitle = text;
    auto block = std::make_shared<QMXTextBlock>();
    block->setTextStyle (QMXTextStyle (2, 17.0f, white, 1, noOutline, 0.0f));
    block->setText (text.toStdString());
    block->setBoundsForWidth (0, 0, 280, 0, 12);
    mRows.push_back (block);
    return block;
}

// Shared base of the name, notes and URL rows. The row goes into mRows for layout, while the
// editor inside it goes into mFocusList, so the order of the add calls sets both the visual order
// and the focus order.
std::shared_ptr<QMXTextEditorWithLabel> QMXPresetDialog::addTextField (const String& label, bool optional)
{
    auto row = std::make_shared<QMXTextEditorWithLabel> (192, 26, label, 96, 8, 4, optional);
    auto& editor = row->getEditor();
    editor.setTextStyle (QMXTextStyle (0, 18.0f, white, 0, noOutline, 0.0f));
    editor.getScaffold()->setColour (0x1000200, getColour (0x3000002));
    // Return reaches the dialog, which commits; Escape reaches the viewer, which dismisses
    editor.consumeReturnAndEscape = false;
    editor.rebuildPainterData();
    mRows.push_back (row);
    mFocusList.push_back (partOf (row, editor));
    return row;
}

std::shared_ptr<QMXTextEditorWithLabel> QMXPresetDialog::addNameField (const String& text, const String& placeholder)
{
    auto row = addTextField ("Preset Name", false);
    auto& editor = row->getEditor();
    editor.setText (text);
    editor.resetCaretAndSelection();
    editor.setPlaceholderText (placeholder, getColour (0x3000004));
    return row;
}

std::shared_ptr<QMXTextEditorWithLabel> QMXPresetDialog::addNotesField (const String& text)
{
    auto row = addTextField ("Notes", true);
    row->getEditor().setText (text);
    row->getEditor().resetCaretAndSelection();
    return row;
}

// The check box is a two-state button: index 1 means ticked and 0 unticked, and the commit()
// methods read it back by testing for 1.
std::shared_ptr<QMXPresetDialog::ToggleRow> QMXPresetDialog::addMakeDefaultRow (const String& label, bool on)
{
    auto button = std::make_shared<QMXTextButton> (0, 2);
    button->setShape (QMXTextButton::checkBox);
    button->setOutlineVisible (true);
    button->cycleOnClick = true;
    button->setWantsKeyboardFocus (true);
    button->setSelectedIndex (on ? 1u : 0u, false);
    auto row = std::make_shared<ToggleRow> (button, 192, 26, label, 96, 12, 4, false);
    mRows.push_back (row);
    mFocusList.push_back (button);
    return row;
}

std::shared_ptr<QMXTextEditorWithLabel> QMXPresetDialog::addURLRow()
{
    auto row = addTextField ("Preset URL", false);
    auto& editor = row->getEditor();
    editor.setTextStyle (QMXTextStyle (1, 16.0f, white, 0, noOutline, 0.0f));
    editor.setText (mPresetURL);
    editor.setReadOnly (true);
    // Together with the read-only state this makes the whole URL the selection as soon as the
    // field gains focus, ready for a copy command.
    editor.selectAllOnFocus = true;
    // reachable with Tab and copyable with the keyboard, but the mouse passes over it
    editor.setInterceptsMouseClicks (false, false);
    editor.resetCaretAndSelection();
    return row;
}

// The link is placed by its own bounds and marked as floating; x is 296 + 30 = 326. It is not
// added to mFocusList.
void QMXPresetDialog::addHelpLink()
{
    auto link = std::make_shared<QMXClickableLink>();
    link->setLink ("?", std::string (productPageURL) + "/faq#copypaste");
    link->setBounds (296 + 30, -28, 30, 24);
    link->getProperties().set ("floating", true);
    mRows.push_back (link);
}

// Reserves an empty place for messages at this position among the rows. Forms that skip this call
// get their block from showMessage on the first failure.
std::shared_ptr<QMXTextBlock> QMXPresetDialog::addMessageBlock()
{
    mMessageBlock = std::make_shared<QMXTextBlock>();
    mMessageBlock->setBounds (0, 10, 220, 30);
    mRows.push_back (mMessageBlock);
    return mMessageBlock;
}

// Replaces the previous message, since one block is reused for the dialog's lifetime. The text can
// be a validation notice from commit() or the exception text caught by guarded().
void QMXPresetDialog::showMessage (const String& text)
{
    if (mMessageBlock == nullptr)
    {
        // a dialog without a message place gets one above its buttons when something goes wrong
        auto block = std::make_shared<QMXTextBlock>();
        block->setBounds (0, 10, 220, 30);
        // Inserting before the last row relies on the button row having been added last: title,
        // buttons becomes title, message, buttons.
        mRows.insert (mRows.empty() ? mRows.end() : mRows.end() - 1, block);
        mMessageBlock = std::move (block);
        // The form was given the earlier row list, so the extended one has to be handed over again
        // before the new block can take part in the layout.
        finishRows();
    }
    mMessage = text;
    mMessageBlock->setTextStyle (QMXTextStyle (1, 14.0f, white, 1, noOutline, 0.0f));
    mMessageBlock->setText (text.toStdString());
    mMessageBlock->setBoundsForWidth (0, 6, mMessageBlock->getWidth(), 0, 18);
    // The block's bounds have just been set for the new text, so the rows are laid out again
    // around it.
    resized();
    markChildrenNeedRepaint();
}

// Adds the confirm button at index 0 and Cancel at index 1, both focusable in that order. It also
// sets mButtonRow, which getButtonRow dereferences without a check, so each form has to call this
// in its constructor. It should stay the last row added, because showMessage inserts in front of
// it.
std::shared_ptr<QMXTextButtonRow> QMXPresetDialog::addButtonRow (const String& confirmLabel)
{
    auto row = std::make_shared<QMXTextButtonRow> (Point<int> (80, 24), Point<int> (6, 8));
    const auto base = getColour (0x3000002);
    const String labels[] { confirmLabel, "Cancel" };
    for (std::size_t i = 0; i < 2; ++i)
    {
        auto& button = *row->buttons[i];
        button.setText (labels[i].toStdString(), QMXTextStyle (0, 14.0f, white, 1, noOutline, 0.0f));
        button.setShape (QMXTextButton::roundedRectangle);
        // The confirm button gets the base colour moved a fifth of the way to white, which sets it
        // apart from Cancel.
        button.getScaffold()->setColour (QMXTextButton::background, i == 0 ? towardsWhite (base, 0.2f) : base);
        button.getScaffold()->setColour (QMXTextButton::outline, 0xb2ffffffu);
        button.setOutlineVisible (true);
        button.cycleOnClick = false;
        button.setWantsKeyboardFocus (true);
        mFocusList.push_back (row->buttons[i]);
    }
    row->buttons[0]->clicked.connect (this, &QMXPresetDialog::commit);
    row->buttons[1]->clicked.connect (this, &QMXPresetDialog::cancel);
    mRows.push_back (row);
    mButtonRow = row;
    return row;
}

// Call after the last row has been added; a row pushed to mRows later is not handed over until
// this runs again.
void QMXPresetDialog::finishRows()
{
    setRows (mRows);
    resized();
}

// --- the dialogs --------------------------------------------------------------------------------------

QMXPresetSaveModal::QMXPresetSaveModal (std::shared_ptr<QMXPresetController> controller, const Values& values, String presetURL,
                                        QMXModalViewer::ModalSettings modalSettings)
    : QMXPresetDialog (std::move (controller), values, std::move (presetURL), std::move (modalSettings))
{
    addTitle ("Create New Preset");
    nameRow = addNameField ({}, "New Preset");
    notesRow = addNotesField ({});
    defaultRow = addMakeDefaultRow ("Make Default", false);
    urlRow = addURLRow();
    addHelpLink();
    addMessageBlock();
    addButtonRow ("Save");
    finishRows();
}

void QMXPresetSaveModal::commit()
{
    const auto name = nameRow->getEditor().getText();
    // Only an empty name is refused; one made of spaces passes this test.
    if (name.isEmpty())
    {
        showMessage (nameRequired);
        return;
    }
    const auto note = notesRow->getEditor().getText();
    const bool makeDefault = defaultRow->getChild().getSelectedIndex() == 1;
    // The search covers the controller's whole preset list, factory presets included, and stops at
    // the first match. A match saves nothing: the uuid, name, note and default flag travel to the
    // replace dialog, and this dialog stays open beneath it.
    for (const auto& preset : mController->getPresets())
    {
        // exact, code point by code point: "Foo" beside "foo" is a new preset
        if (preset.name.compare (name) != 0)
            continue;
        auto request = makePresetModalSettings (QMXPresetModalKind::replace);
        request.values[QMXPresetModalKey::presetUuid] = preset.uuid;
        request.values[QMXPresetModalKey::name] = name;
        request.values[QMXPresetModalKey::note] = note;
        request.values[QMXPresetModalKey::makeDefault] = makeDefault;
        mDialogRequested.emit (request);
        return;
    }
    if (guarded ([&] {
            const auto uuid = mController->createUserPreset (name, note, mPresetURL, mValues);
            // Uses the uuid the controller has just returned, so the new preset has to exist
            // first. The flag is passed on when it is false too.
            mController->setFavorite (uuid, makeDefault);
        }))
        mCloseRequested.emit (1);
}

QMXPresetUpdateModal::QMXPresetUpdateModal (std::shared_ptr<QMXPresetController> controller, const Values& values, String presetURL,
                                            QMXModalViewer::ModalSettings modalSettings)
    : QMXPresetDialog (std::move (controller), values, std::move (presetURL), std::move (modalSettings))
{
    addTitle ("Update " + quotedPresetName());
    urlRow = addURLRow();
    addHelpLink();
    // Added after the URL row because its width is taken from that row.
    auto explanation = std::make_shared<QMXTextBlock>();
    explanation->setLines ({ "Copy and paste this URL into any\n", productName, "to instantly set all controls to this preset." });
    explanation->setBoundsForWidth (0, 12, urlRow->getWidth(), 40, 0);
    mRows.push_back (explanation);
    addButtonRow ("Save");
    finishRows();
}

void QMXPresetUpdateModal::commit()
{
    if (guarded ([&] { mController->updateUserPreset (settingText (QMXPresetModalKey::presetUuid), mPresetURL, mValues); }))
        mCloseRequested.emit (1);
}

QMXPresetEditModal::QMXPresetEditModal (std::shared_ptr<QMXPresetController> controller, const Values& values, String presetURL,
                                        QMXModalViewer::ModalSettings modalSettings)
    : QMXPresetDialog (std::move (controller), values, std::move (presetURL), std::move (modalSettings))
{
    const auto uuid = settingText (QMXPresetModalKey::presetUuid);
    const auto index = mController->findPresetIndex (uuid);
    addTitle ("Edit " + quotedPresetName());
    // The index is empty when no preset has the uuid; the fields then start out blank and the box
    // unticked instead of reading past the list.
    nameRow = addNameField (index ? mController->getPresets()[index.get()].name : String(), {});
    notesRow = addNotesField (index ? mController->getPresets()[index.get()].note : String());
    defaultRow = addMakeDefaultRow ("Make Default", index && index.get() == mController->getDefaultIndex());
    addMessageBlock();
    addButtonRow ("Save");
    finishRows();
}

void QMXPresetEditModal::commit()
{
    const auto name = nameRow->getEditor().getText();
    if (name.isEmpty())
    {
        showMessage (nameRequired);
        return;
    }
    const auto uuid = settingText (QMXPresetModalKey::presetUuid);
    const bool makeDefault = defaultRow->getChild().getSelectedIndex() == 1;
    if (guarded ([&] {
            // Passes the name and note but no control values or URL, which is why this form has no
            // URL row. The preset is addressed by uuid, so renaming it does not affect which one
            // is meant.
            mController->editUserPreset (uuid, name, notesRow->getEditor().getText());
            mController->setFavorite (uuid, makeDefault);
        }))
        mCloseRequested.emit (1);
}

QMXPresetDeleteModal::QMXPresetDeleteModal (std::shared_ptr<QMXPresetController> controller, const Values& values, String presetURL,
                                            QMXModalViewer::ModalSettings modalSettings)
    : QMXPresetDialog (std::move (controller), values, std::move (presetURL), std::move (modalSettings))
{
    addTitle ("Delete " + quotedPresetName() + "?");
    addButtonRow ("Delete");
    finishRows();
}

void QMXPresetDeleteModal::commit()
{
    // The index is looked up at commit time, not when the dialog is built, because the controller
    // deletes by position and positions can shift while the dialog is open. If the preset is
    // already gone, nothing is deleted and the dialog simply closes.
    const auto index = mController->findPresetIndex (settingText (QMXPresetModalKey::presetUuid));
    if (index && ! guarded ([&] { mController->deleteUserPreset (index.get()); }))
        return;
    mCloseRequested.emit (1);
}

QMXPresetReplaceModal::QMXPresetReplaceModal (std::shared_ptr<QMXPresetController> controller, const Values& values, String presetURL,
                                              QMXModalViewer::ModalSettings modalSettings)
    : QMXPresetDialog (std::move (controller), values, std::move (presetURL), std::move (modalSettings))
{
    addTitle ("Replace " + quotedPresetName() + "?");
    addButtonRow ("Replace");
    finishRows();
}

// Completes a save whose name was already taken, using the name, note and default flag from the
// settings and the copied control values and URL.
void QMXPresetReplaceModal::commit()
{
    auto uuid = settingText (QMXPresetModalKey::presetUuid);
    const auto name = settingText (QMXPresetModalKey::name);
    const auto note = settingText (QMXPresetModalKey::note);
    const auto found = settings.values.find (QMXPresetModalKey::makeDefault);
    // A missing flag counts as false.
    const bool makeDefault = found != settings.values.end() && static_cast<bool> (found->second);
    const auto index = mController->findPresetIndex (uuid);
    // Also false when no preset has the uuid any more; the change then goes through addUserPreset
    // with the uuid from the settings.
    const bool factory = index && mController->getPresets()[index.get()].source == QMXPresetFiles::factorySource;
    if (! guarded ([&] {
            // A factory preset keeps its own identity: taking its uuid would shadow it for good, since
            // presets are found by uuid with the user section first.
            if (factory)
                uuid = mController->createUserPreset (name, note, mPresetURL, mValues);
            else
                mController->addUserPreset (uuid, name, note, mPresetURL, mValues);
            mController->setFavorite (uuid, makeDefault);
        }))
        return;
    // Two levels: this dialog and the save dialog beneath it that requested it. Cancelling or
    // failing never gets here, so the entered text in the save dialog remains.
    mCloseRequested.emit (2);
}
} // namespace juce
