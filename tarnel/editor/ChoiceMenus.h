#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The menus of Tarnel's panels that set a choice parameter: item id = choice + 1.

struct ChoiceItem
{
    int id;
    const char* text;
};

// The items in the order given, the one of currentChoice ticked.
juce::PopupMenu choiceMenu (const std::vector<ChoiceItem>& items, int currentChoice);

// The parameter's value truncated to a whole number; 0 for an ID the tree lacks.
int choiceOf (const juce::AudioProcessorValueTreeState& parameters, const char* parameterID);

// Sets the parameter to the choice menuID - 1, notifying the host. A dismissed menu (0) sets
// nothing; false then.
bool applyChoiceMenuResult (juce::AudioProcessorValueTreeState& parameters, const char* parameterID, int menuID);
