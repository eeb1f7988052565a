#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Shows menu asynchronously for owner, below-right of a 1 x 1 area at screenPoint (a corner of
// the control that was clicked). onResult gets the chosen item's ID, 0 when the menu was
// dismissed, once the menu closes; it is not called when owner is gone by then.
void showPopupMenuAt (juce::PopupMenu menu, juce::Component& owner, juce::Point<int> screenPoint,
                      std::function<void (int itemID)> onResult);
