#pragma once
// The preset dialogs: juce::QMXPresetDialog, the building blocks shared by the five forms that create,
// update, edit, delete and replace user presets, and the forms themselves. A dialog changes presets only
// through the preset controller and closes itself by asking its owner to close modal levels.

#include "editor/browser/QMXPresetModalSettings.h"
#include "gui/buttons/QMXGenericForm.h"
#include "gui/buttons/QMXTextButton.h"
#include "gui/textedit/QMXComponentWithLabel.h"
#include "gui/textedit/QMXTextBlock.h"
#include "gui/textedit/QMXTextEditor.h"

#include <array>
#include <memory>

class QMXPresetController;

namespace juce
{
class QMXPresetDialog : public QMXPresetModal
{
public:
    static constexpr int numValues = 62;
    using Values = std::array<float, numValues>;
    using ToggleRow = QMXComponentWithLabel<QMXTextButton>;

    static constexpr const char* nameRequired = "Preset name is required";

    // The dialog that key 0 asks for, built with these arguments; empty when key 0 is missing or names
    // no dialog.
    static std::shared_ptr<QMXPresetDialog> create (std::shared_ptr<QMXPresetController> controller, const Values& values,
                                                    String presetURL, QMXModalViewer::ModalSettings settings);

    QMXPresetDialog (std::shared_ptr<QMXPresetController> controller, const Values& values, String presetURL,
                     QMXModalViewer::ModalSettings settings);

    // Return commits; every other key goes on to the modal viewer (Escape dismisses there)
    bool keyPressed (const KeyPress& key) override;

    const std::shared_ptr<QMXTextBlock>& getMessageBlock() const noexcept { return mMessageBlock; }
    const Rows& getFocusList() const noexcept { return mFocusList; }
    const String& getPresetURL() const noexcept { return mPresetURL; }
    const String& getTitle() const noexcept { return mTitle; }
    // the message shown under the fields, empty while none is
    const String& getMessage() const noexcept { return mMessage; }
    QMXTextButtonRow& getButtonRow() const noexcept { return *mButtonRow; }

protected:
    std::shared_ptr<QMXTextBlock> addTitle (const String& text);
    std::shared_ptr<QMXTextEditorWithLabel> addTextField (const String& label, bool optional);
    std::shared_ptr<QMXTextEditorWithLabel> addNameField (const String& text, const String& placeholder);
    std::shared_ptr<QMXTextEditorWithLabel> addNotesField (const String& text);
    std::shared_ptr<ToggleRow> addMakeDefaultRow (const String& label, bool on);
    std::shared_ptr<QMXTextEditorWithLabel> addURLRow();
    void addHelpLink();
    std::shared_ptr<QMXTextBlock> addMessageBlock();
    void showMessage (const String& text);
    std::shared_ptr<QMXTextButtonRow> addButtonRow (const String& confirmLabel);
    void finishRows();

    // the settings' value of the key as text (empty when absent)
    String settingText (int key) const;
    // “name” of the preset that key 3 names ("None" when no preset has it)
    String quotedPresetName() const;
    // runs a change of the user file; a failure is shown in the dialog, which then stays open
    template <typename Change>
    bool guarded (Change&& change);

    std::shared_ptr<QMXPresetController> mController;
    Values mValues;
    String mPresetURL;
    std::shared_ptr<QMXTextBlock> mMessageBlock;
    std::shared_ptr<QMXTextButtonRow> mButtonRow;
    String mTitle;
    String mMessage;
};

class QMXPresetSaveModal : public QMXPresetDialog
{
public:
    QMXPresetSaveModal (std::shared_ptr<QMXPresetController> controller, const Values& values, String presetURL,
                        QMXModalViewer::ModalSettings settings);
    void commit() override;

    std::shared_ptr<QMXTextEditorWithLabel> nameRow, notesRow, urlRow;
    std::shared_ptr<ToggleRow> defaultRow;
};

class QMXPresetUpdateModal : public QMXPresetDialog
{
public:
    QMXPresetUpdateModal (std::shared_ptr<QMXPresetController> controller, const Values& values, String presetURL,
                          QMXModalViewer::ModalSettings settings);
    void commit() override;

    std::shared_ptr<QMXTextEditorWithLabel> urlRow;
};

class QMXPresetEditModal : public QMXPresetDialog
{
public:
    QMXPresetEditModal (std::shared_ptr<QMXPresetController> controller, const Values& values, String presetURL,
                        QMXModalViewer::ModalSettings settings);
    void commit() override;

    std::shared_ptr<QMXTextEditorWithLabel> nameRow, notesRow;
    std::shared_ptr<ToggleRow> defaultRow;
};

class QMXPresetDeleteModal : public QMXPresetDialog
{
public:
    QMXPresetDeleteModal (std::shared_ptr<QMXPresetController> controller, const Values& values, String presetURL,
                          QMXModalViewer::ModalSettings settings);
    void commit() override;
};

class QMXPresetReplaceModal : public QMXPresetDialog
{
public:
    QMXPresetReplaceModal (std::shared_ptr<QMXPresetController> controller, const Values& values, String presetURL,
                           QMXModalViewer::ModalSettings settings);
    void commit() override;
};
} // namespace juce
