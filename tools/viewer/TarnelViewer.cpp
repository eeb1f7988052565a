// Opens Tarnel's editor in a real window and saves a screenshot of it.
//
//   TarnelViewer <screenshot.png>
#include "Viewer.h"

#include "tarnel/engine/TarnelAudioProcessor.h"

int main (int argc, char* argv[])
{
    return viewer::run (argc, argv, "TarnelViewer", [] { return std::make_unique<TarnelAudioProcessor>(); },
                        [] (juce::AudioProcessorEditor&) { return std::vector<viewer::PixelCheck>(); });
}
