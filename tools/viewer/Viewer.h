#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

// Opens one of our plug-ins' editors in a real window (under Xvfb in the tests), saves a
// screenshot of it and checks colours of it. Each product's viewer is a main() that names its
// processor and its checks.
namespace viewer
{

// A point of the editor, in the editor's own coordinates, and the colour the screen must show
// there (alpha ignored), give or take tolerance per channel.
struct PixelCheck
{
    juce::String what;
    juce::Point<int> at;
    juce::uint32 argb;
    int tolerance;
};

// The checks for an editor; throws std::runtime_error when the editor is not the one expected.
using ChecksFor = std::function<std::vector<PixelCheck> (juce::AudioProcessorEditor&)>;

// Exit code when there is no display to open: CTest counts the test as skipped.
constexpr int exitSkipped = 77;

// Called with the editor once it is on the screen, before it settles: a viewer that shows a
// state only the editor can enter (an overlay, a menu) enters it here.
using Prepare = std::function<void (juce::AudioProcessorEditor&)>;

// The whole viewer: "<name> <screenshot.png> [arguments the product's viewer reads]" opens the
// editor of the processor that create makes, at the screen's top-left corner, lets it settle,
// looks again until every check holds or a minute has passed, then writes the screenshot and
// reports the checks. The screenshot and the checks' positions are in
// screen pixels: the editor's own coordinates times the desktop's scale factor. Returns 0 when
// the screenshot is written and every check matches, 1 otherwise, exitSkipped without a display.
int run (int argc, char* argv[], const char* name, const std::function<std::unique_ptr<juce::AudioProcessor>()>& create,
         const ChecksFor& checksFor, const Prepare& prepare = {});

} // namespace viewer
