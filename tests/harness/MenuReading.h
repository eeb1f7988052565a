#pragma once

// Reading a popup menu the way a test states it: one line per item, items by id, submenus by
// their text. Nothing here needs a display.

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <vector>

namespace editortest
{

// One line of a menu as a test reads it: the text, "---" for a separator, a trailing ">" for
// a submenu.
inline std::vector<juce::String> linesOf (const juce::PopupMenu& menu)
{
    std::vector<juce::String> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back (item.isSeparator ? "---" : item.text + (item.subMenu != nullptr ? ">" : ""));
    }
    return lines;
}

// The item with this id in the menu or any of its submenus, or nullptr.
inline const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();
    return nullptr;
}

// The submenu with this text, searched through every level, or nullptr.
inline const juce::PopupMenu* findSubMenu (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text && it.getItem().subMenu != nullptr)
            return it.getItem().subMenu.get();
    return nullptr;
}

inline std::vector<juce::String> texts (std::initializer_list<const char*> list)
{
    return { list.begin(), list.end() };
}

} // namespace editortest
