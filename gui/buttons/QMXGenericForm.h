#pragma once
// juce::QMXGenericForm: the base of the preset dialogs. It stacks its rows in a column centred
// horizontally and placed at the golden section of the free height, moving them by transforms only,
// and gives them Tab traversal. juce::QMXPresetModal adds the dialogs' focus order and cancel.

#include "gui/buttons/QMXModalViewer.h"
#include "gui/core/QMXMetaComponent.h"
#include "signals/QMXSignals.h"

#include <memory>
#include <vector>

namespace juce
{
class QMXGenericForm : public QMXMetaComponent
{
public:
    using Rows = std::vector<std::shared_ptr<Component>>;

    // Walks the rows, wrapping at both ends and skipping rows that cannot take the focus. When no row
    // can, the walk gives up after one round and answers null.
    class GenericFormFocusTraverser : public KeyboardFocusTraverser
    {
    public:
        explicit GenericFormFocusTraverser (Rows rows);
        Component* getNextComponent (Component* current) override;
        Component* getPreviousComponent (Component* current) override;
        Component* getDefaultComponent (Component* parent) override;
        std::vector<Component*> getAllComponents (Component* parent) override;

    private:
        Component* step (Component* current, int direction) const;
        Rows mRows;
    };

    // rows with the JUCE property "floating" keep their place in the order but take no height
    void setRows (Rows rows);
    const Rows& getRows() const noexcept { return rows; }

    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;
    void resized() override;

    bool centreVertically = true;

protected:
    Rows rows;
};

class QMXPresetModal : public QMXGenericForm, public QMXSignals::Trackable
{
public:
    // Follows the dialog's focus list, wrapping at both ends; an empty list leaves the focus where it is.
    class PresetKeyboardFocusTraverser : public KeyboardFocusTraverser
    {
    public:
        explicit PresetKeyboardFocusTraverser (const Rows* focusList);
        Component* getNextComponent (Component* current) override;
        Component* getPreviousComponent (Component* current) override;
        Component* getDefaultComponent (Component* parent) override;
        std::vector<Component*> getAllComponents (Component* parent) override;

    private:
        Component* step (Component* current, int direction) const;
        const Rows* mFocusList;
    };

    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;

    virtual void commit() = 0;
    // closes this dialog's level
    virtual void cancel();

    QMXSignals::Signal<void (unsigned int)> mCloseRequested;
    QMXSignals::Signal<void (QMXModalViewer::ModalSettings)> mDialogRequested;
    Rows mRows;
    Rows mFocusList;
    QMXModalViewer::ModalSettings settings;
};
} // namespace juce
