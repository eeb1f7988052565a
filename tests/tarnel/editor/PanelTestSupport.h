#pragma once

#include "common/controls/ControlTestSupport.h"
#include "tarnel/TarnelTestSupport.h"

#include "tarnel/editor/TarnelAudioProcessorEditor.h"

#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace paneltest
{

using tarneltest::getParameter;
using tarneltest::parameter;
using tarneltest::setParameter;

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

// Long enough for the panels' request timers (10 ms) and posted repaints to run.
inline void settle()
{
    editortest::pumpMessages (60);
}

// Tarnel's processor and its window.
class TarnelWindowTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        mouse.reset();
        shown.reset();
        editor.reset();
        editortest::pumpMessages();
    }

    // Puts the window on the screen and aims the mouse at target, one of its children.
    void showWindow (juce::Component& target)
    {
        shown = std::make_unique<editortest::DesktopWindow> (*editor, juce::Point<int> (600, 300));
        mouse = std::make_unique<editortest::Mouse> (target);
    }

    void showRightTab (int tab)
    {
        processor.rightTab = tab;
        editor->toggleUIComponents();
        settle();
    }

    TarnelAudioProcessor processor;
    std::unique_ptr<TarnelAudioProcessorEditor> editor = std::make_unique<TarnelAudioProcessorEditor> (processor);
    std::unique_ptr<editortest::DesktopWindow> shown;
    std::unique_ptr<editortest::Mouse> mouse;
};

} // namespace paneltest
