#pragma once
// QMXPopupMenuHandler: remembers whether one of the editor's popup menus (its own, a control's choice
// menu or the preset row menu) is open, so the editor can refuse mouse hits meanwhile.

class QMXPopupMenuHandler
{
public:
    virtual ~QMXPopupMenuHandler() = default;

    // slot of the menu-shown signals
    void setPopupMenuOpen (bool open) noexcept { mPopupMenuOpen = open; }

    bool mPopupMenuOpen = false;
};
