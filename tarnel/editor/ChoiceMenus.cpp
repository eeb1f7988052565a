/*
 * Choice menus map item id to choice + 1: choiceMenu ticks the item whose id - 1 is the current
 * choice, choiceOf reads the value back, and applyChoiceMenuResult writes id - 1, so id 0 from a
 * dismissed menu never writes.
 */
#include "tarnel/editor/ChoiceMenus.h"

#include "common/controls/ParameterWrite.h"

juce::PopupMenu choiceMenu (const std::vector<ChoiceItem>& items, int currentChoice)
{
    juce::PopupMenu menu;
    for (const auto& item : items)
        menu.addItem (item.id, item.text, true, item.id - 1 == currentChoice);
    return menu;
}

int choiceOf (const juce::AudioProcessorValueTreeState& parameters, const char* parameterID)
{
    const auto* value = parameters.getRawParameterValue (parameterID);
    return value != nullptr ? (int) value->load() : 0;
}

bool applyChoiceMenuResult (juce::AudioProcessorValueTreeState& parameters, const char* parameterID, int menuID)
{
    auto* parameter = parameters.getParameter (parameterID);
    if (menuID == 0 || parameter == nullptr)
        return false;
    writeChoice (*parameter, menuID - 1);
    return true;
}
