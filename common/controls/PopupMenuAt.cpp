#include "common/controls/PopupMenuAt.h"

#include <algorithm>
#include <vector>

namespace
{

struct OpenMenu
{
    juce::Component::SafePointer<juce::Component> owner, window;
};

// Menus shown through showPopupMenuAt and not yet deleted; the message thread's alone.
std::vector<OpenMenu>& openMenus()
{
    static std::vector<OpenMenu> menus;
    return menus;
}

void forgetDeletedMenus()
{
    auto& menus = openMenus();
    menus.erase (std::remove_if (menus.begin(), menus.end(), [] (const OpenMenu& menu) { return menu.window == nullptr; }),
                 menus.end());
}

} // namespace

void showPopupMenuAt (juce::PopupMenu menu, juce::Component& owner, juce::Rectangle<int> screenArea,
                      std::function<void (int itemID)> onResult)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    const auto modalBefore = modal.getNumModalComponents();
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&owner).withTargetScreenArea (screenArea),
                        [safe = juce::Component::SafePointer<juce::Component> (&owner),
                         result = std::move (onResult)] (int itemID)
                        {
                            if (safe != nullptr)
                                result (itemID);
                        });

    // A menu shown asynchronously is the newest modal component once the call returns (an
    // empty menu shows nothing).
    forgetDeletedMenus();
    if (modal.getNumModalComponents() > modalBefore)
        openMenus().push_back ({ &owner, modal.getModalComponent (0) });
}

void showPopupMenuAt (juce::PopupMenu menu, juce::Component& owner, juce::Point<int> screenPoint,
                      std::function<void (int itemID)> onResult)
{
    showPopupMenuAt (std::move (menu), owner, { screenPoint.x, screenPoint.y, 1, 1 }, std::move (onResult));
}

void closePopupMenusWithin (juce::Component& window)
{
    forgetDeletedMenus();
    // A closing menu moves the focus, which runs other components' code: walk a copy.
    const auto menus = openMenus();
    for (const auto& menu : menus)
    {
        const auto* owner = menu.owner.getComponent();
        if (menu.window == nullptr || (owner != nullptr && owner != &window && ! window.isParentOf (owner)))
            continue;

        // The hidden menu is deleted only once its end is delivered: it lets go of the look
        // now, as the framework's own dismissal of every menu does.
        menu.window->setLookAndFeel (nullptr);
        // The menu's own way out, as the Escape key takes it: submenus closed, the modal state
        // ended with no choice (0), the menu hidden.
        menu.window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    }
}
