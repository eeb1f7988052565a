#pragma once

#include "TarnelEditorTestSupport.h"

#include "common/controls/ControlTestSupport.h"

#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace paneltest
{

using tarneltest::getParameter;
using tarneltest::parameter;
using tarneltest::setParameter;
using editortest::waitUntil;
using tarneleditortest::accentPixels;
using tarneleditortest::rightPanelTitleArea;
using tarneleditortest::titlePixels;

// One item of a popup menu as the user sees it.
struct MenuRow
{
    int id;
    juce::String text;
    bool ticked;

    bool operator== (const MenuRow& other) const
    {
        return id == other.id && text == other.text && ticked == other.ticked;
    }
};

inline std::ostream& operator<< (std::ostream& os, const MenuRow& row)
{
    return os << "{" << row.id << ", \"" << row.text << "\", " << (row.ticked ? "ticked" : "-") << "}";
}

inline std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.itemID, item.text, item.isTicked });
    }
    return rows;
}

// A parameter change as host automation makes it: on a thread of its own.
inline void automate (TarnelAudioProcessor& processor, const juce::String& id, float plainValue)
{
    std::thread ([&] { setParameter (processor, id, plainValue); }).join();
}

// Tarnel's window, opened, with its panels.
class TarnelWindowTest : public tarneleditortest::WindowTest
{
protected:
    void SetUp() override { open(); }

    // Puts the window on the screen and aims the mouse at target, one of its children.
    void showWindow (juce::Component& target)
    {
        if (shown == nullptr)
            shown = std::make_unique<editortest::DesktopWindow> (*window, juce::Point<int> (100, 100));
        mouse = std::make_unique<editortest::Mouse> (target);
    }

    void showRightTab (int tab)
    {
        processor->rightTab = tab;
        window->toggleUIComponents();
        editortest::pumpMessages();
    }
};

} // namespace paneltest
