#include "velmor/editor/GridSelector.h"

GridSelector::GridSelector (VelmorAudioProcessor&, bool) {}
