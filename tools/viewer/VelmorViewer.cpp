// Opens Velmor's editor in a real window and saves a screenshot of it.
//
//   VelmorViewer <screenshot.png>
#include "Viewer.h"

#include "velmor/engine/VelmorAudioProcessor.h"

int main (int argc, char* argv[])
{
    return viewer::run (argc, argv, "VelmorViewer", [] { return std::make_unique<VelmorAudioProcessor>(); },
                        [] (juce::AudioProcessorEditor&) { return std::vector<viewer::PixelCheck>(); });
}
