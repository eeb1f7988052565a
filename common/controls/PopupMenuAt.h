#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Shows menu asynchronously for owner, below-right of screenArea. onResult gets the chosen
// item's ID, 0 when the menu was dismissed, once the menu closes; it is not called when owner
// is gone by then. The menu belongs to owner's window: closePopupMenusWithin closes it.
void showPopupMenuAt (juce::PopupMenu menu, juce::Component& owner, juce::Rectangle<int> screenArea,
                      std::function<void (int itemID)> onResult);

// The same at the 1 x 1 area at screenPoint (a corner of the control that was clicked).
void showPopupMenuAt (juce::PopupMenu menu, juce::Component& owner, juce::Point<int> screenPoint,
                      std::function<void (int itemID)> onResult);

// Closes at once, without a choice, every menu shown above for window or a component inside
// it, and every one whose owner is gone. A window calls it as it closes, before its look and
// feel goes: the framework keeps a menu on the screen, modal and drawn with that look, after
// the component it was shown for is deleted. Message thread only.
void closePopupMenusWithin (juce::Component& window);
