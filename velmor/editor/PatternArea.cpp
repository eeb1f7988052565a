/*
 * Decides per mouse event whether pattern snapping applies: the snap setting, inverted by Shift.
 */
#include "velmor/editor/PatternArea.h"

#include "velmor/engine/processor/EditorLink.h"

bool isPatternSnapActive (EditorLink& link, const juce::ModifierKeys& mods)
{
    return link.snapOn() != mods.isShiftDown();
}
