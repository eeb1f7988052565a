#include "common/controls/PopupMenuAt.h"

void showPopupMenuAt (juce::PopupMenu menu, juce::Component& owner, juce::Point<int> screenPoint,
                      std::function<void (int itemID)> onResult)
{
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&owner)
                            .withTargetScreenArea ({ screenPoint.x, screenPoint.y, 1, 1 }),
                        [safe = juce::Component::SafePointer<juce::Component> (&owner),
                         result = std::move (onResult)] (int itemID)
                        {
                            if (safe != nullptr)
                                result (itemID);
                        });
}
