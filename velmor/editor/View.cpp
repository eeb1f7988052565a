#include "velmor/editor/View.h"

View::View (VelmorAudioProcessor&) {}
