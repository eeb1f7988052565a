/*
 * Builds Vapella's window and keeps its size and preset number in step with the processor. The
 * constructor restores both from the processor's UI state and gives the window a constrainer: the
 * smallest size comes from the main display's scale against 1920 x 1080, the largest from the
 * whole desktop, with a fixed aspect ratio. Each resize lays the stage panels out on a grid and
 * writes the new size back through setUiSize. Picking a preset stores its number and loads its
 * values, while the reset button pushes a fixed patch through the parameters so the host is
 * notified.
 */
#include "vapella/AudioPluginAudioProcessorEditor.h"

#include "vapella/FactoryPresets.h"
#include "vapella/ParameterLayout.h"

namespace
{
// Proportions that place the reset button inside the header row, at the right of the EQ column.
constexpr int panelGapPixels = 4;
constexpr int resetButtonWidthPixels = 35;
constexpr int resetButtonMaxHeightPixels = 25;
constexpr float headerHeightPerWindowHeight = 0.08f;
constexpr float resetButtonHeightPerHeaderHeight = 0.6f;
constexpr float eqColumnUsedWidth = 0.9f;

// A known-good starting patch, normalised, by parameter index.
constexpr std::array<float, vapella::parameterCount> resetPatch {
    0.0f,        0.07f,       0.0f,        0.29000008f, 0.35f,       1.0f,        1.0f,        0.8650001f,
    1.0f,        0.42857143f, 0.43500006f, 0.72500026f, 1.0f,        0.6849999f,  0.6800001f,  1.0f,
    0.2857143f,  0.54499996f, 0.65999997f, 0.5199999f,  0.3149999f,  0.83500004f, 0.73000014f, 0.73499984f,
    0.50000006f, 0.4250001f,  0.59000003f, 0.46999994f, 0.6199999f,  0.4250002f,  0.001149f,   0.000188f,
    0.000336f,   0.000499f,   0.0f,        0.9449999f,  0.0f,        0.78f,       0.74500006f, 0.0f,
    0.0f,        0.0f,        0.0f,        1.0f,        1.0f,        0.0f
};
} // namespace

AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse),
      processor (processorToUse),
      inputBlock ("Input", processorToUse.getValueTreeState()),
      tapBlock ("Multitap Delay", processorToUse.getValueTreeState()),
      delayBlock ("Late Delay", processorToUse.getValueTreeState()),
      mixer ("Mixer", processorToUse.getValueTreeState()),
      eqBlock ("Shelf EQ", processorToUse.getValueTreeState()),
      diffusionBlock ("Early Diffusion", processorToUse.getValueTreeState()),
      lateDiffusionBlock ("Late Diffusion", processorToUse.getValueTreeState()),
      header ("Vapella", processorToUse.getValueTreeState()),
      routeBlock ("Route", processorToUse.getValueTreeState()),
      constrainer (std::make_unique<juce::ComponentBoundsConstrainer>())
{
    // The button is a member, so this callback cannot outlive the editor it captures.
    resetButton.onClick = [this] { resetParameters(); };

    const auto stored = processor.getUiState();
    // No notification: restoring the shown number must not reach comboBoxChanged and reload the
    // preset over the restored parameters. The listener is also only added on the next line.
    header.presetBox.setSelectedId (stored.presetId, juce::dontSendNotification);
    header.presetBox.addListener (this);

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto scale = getDisplayScale (displays);
    // At scale 1 this gives (int) (1276.2 * 0.4) = 510 and (int) (703.8 * 0.4) = 281, the same
    // bounds the processor uses for saved sizes.
    const auto minimumSize = getMinimumSize (scale);
    const auto maximumSize = getMaximumSize (displays);
    // The jmax calls keep the maximum from falling below the minimum on a desktop smaller than the
    // scaled minimum.
    constrainer->setSizeLimits (minimumSize.x, minimumSize.y,
                                juce::jmax (minimumSize.x, maximumSize.x), juce::jmax (minimumSize.y, maximumSize.y));
    constrainer->setFixedAspectRatio (aspectRatio);
    setConstrainer (constrainer.get());

    // A zero width or height means no size was stored. The default at scale 1 is 1276 x 703.
    if (stored.width != 0 && stored.height != 0)
        setStoredSize (stored.width, stored.height);
    else
        setSize (getDefaultSize (scale).x, getDefaultSize (scale).y);

    addAndMakeVisible (resetButton);
    addAndMakeVisible (inputBlock);
    addAndMakeVisible (tapBlock);
    addAndMakeVisible (delayBlock);
    addAndMakeVisible (diffusionBlock);
    addAndMakeVisible (lateDiffusionBlock);
    addAndMakeVisible (mixer);
    addAndMakeVisible (eqBlock);
    addAndMakeVisible (routeBlock);
    addAndMakeVisible (header);

    // Set after the panels are added as children, so they pick it up as well.
    setLookAndFeel (&lookAndFeel);
    setResizable (true, true);
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    // Detached first so the box holds no listener pointer while the editor's members are torn
    // down.
    header.presetBox.removeListener (this);
    // Members are destroyed before the base component, which would otherwise keep a pointer to the
    // destroyed lookAndFeel.
    setLookAndFeel (nullptr);
    // Cleared before the constrainer is freed so the component never points at a deleted
    // constrainer.
    setConstrainer (nullptr);
    constrainer.reset();
}

float AudioPluginAudioProcessorEditor::getDisplayScale (juce::Rectangle<int> mainDisplayArea)
{
    // Taking the smaller ratio makes the window fit both ways. For example, 3840 x 1600 gives min
    // (1600 / 1080, 3840 / 1920) = min (1.48, 2.0) = 1.48.
    return juce::jmin ((float) mainDisplayArea.getHeight() / (float) referenceDisplayHeight,
                       (float) mainDisplayArea.getWidth() / (float) referenceDisplayWidth);
}

float AudioPluginAudioProcessorEditor::getDisplayScale (const juce::Displays& displays)
{
    for (const auto& display : displays.displays)
        if (display.isMain)
            return getDisplayScale (display.totalArea);
    // With no display flagged main, the reference area is used, giving a scale of 1.
    return getDisplayScale ({ referenceDisplayWidth, referenceDisplayHeight });
}

juce::Point<int> AudioPluginAudioProcessorEditor::getDefaultSize (float displayScale)
{
    return { (int) (displayScale * baseWidth), (int) (displayScale * baseHeight) };
}

juce::Point<int> AudioPluginAudioProcessorEditor::getMinimumSize (float displayScale)
{
    return { (int) (displayScale * baseWidth * minimumSizeFactor), (int) (displayScale * baseHeight * minimumSizeFactor) };
}

juce::Point<int> AudioPluginAudioProcessorEditor::getMaximumSize (const juce::Displays& displays)
{
    // A window larger than every display together shows nothing more, and its backing image
    // alone can take gigabytes.
    const auto desktop = displays.getTotalBounds (false);
    // An empty desktop (no displays known) falls back to the reference 1920 x 1080.
    if (desktop.isEmpty())
        return { referenceDisplayWidth, referenceDisplayHeight };
    return { desktop.getWidth(), desktop.getHeight() };
}

void AudioPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (MyLookAndFeel::windowBackgroundArgb));
}

void AudioPluginAudioProcessorEditor::resized()
{
    using Track = juce::Grid::TrackInfo;
    using Fr = juce::Grid::Fr;

    juce::Grid grid;
    // Columns split the width 540:540:330 and rows split the height 1:2:2:2, all after the 4-pixel
    // gaps.
    grid.templateColumns = { Track (Fr (540)), Track (Fr (540)), Track (Fr (330)) };
    grid.templateRows = { Track (Fr (1)), Track (Fr (2)), Track (Fr (2)), Track (Fr (2)) };
    grid.setGap (juce::Grid::Px (panelGapPixels));
    // The header spans row 1 across all three columns, and the EQ fills column 3 of rows 2 and 3.
    // The rest auto-place row by row into the free cells: tap and diffusion, then delay and late
    // diffusion, then input, route and mixer. Reordering this list moves the panels.
    grid.items = { juce::GridItem (header).withArea (1, 1, 2, 4),
                   juce::GridItem (tapBlock),
                   juce::GridItem (diffusionBlock),
                   juce::GridItem (eqBlock).withArea (2, 3, 4, 4),
                   juce::GridItem (delayBlock),
                   juce::GridItem (lateDiffusionBlock),
                   juce::GridItem (inputBlock),
                   juce::GridItem (routeBlock),
                   juce::GridItem (mixer) };
    grid.performLayout (getLocalBounds());

    const auto height = getHeight();
    const auto eqWidth = eqBlock.getWidth();
    const auto usedWidth = (int) (eqColumnUsedWidth * (float) eqWidth);
    // The button is 60% of a header taken as 8% of the window height, capped at 25 px. For a
    // height of 703: min (25, 33.7) = 25.
    const auto buttonHeight = (int) juce::jmin ((float) resetButtonMaxHeightPixels,
                                                headerHeightPerWindowHeight * (float) height * resetButtonHeightPerHeaderHeight);
    const auto headerHeight = juce::jmax (0, (int) (headerHeightPerWindowHeight * (float) height));
    // The right edge sits at 95% of the EQ column's width, the end of its centred 90%. For a
    // height of 703 the header is 56, so y = (56 - 25) / 2 = 15.
    resetButton.setBounds (eqBlock.getX() + (eqWidth - usedWidth) / 2 + usedWidth - resetButtonWidthPixels,
                           (headerHeight - buttonHeight) / 2,
                           resetButtonWidthPixels,
                           buttonHeight);

    // A zero-sized layout pass is not stored, since a zero dimension is read back as "no size
    // stored".
    if (getWidth() != 0 && height != 0)
        processor.setUiSize (getWidth(), height);
}

void AudioPluginAudioProcessorEditor::showUiState (int width, int height, int presetId)
{
    header.presetBox.setSelectedId (presetId, juce::dontSendNotification);
    // Zero width or height means no stored size, so the current size stays.
    if (width != 0 && height != 0)
        setStoredSize (width, height);
}

void AudioPluginAudioProcessorEditor::setStoredSize (int width, int height)
{
    // A stored size comes from a saved state, so it gets the limits and the aspect ratio a
    // drag gets. The width leads, as it does for the sizes this editor stores.
    juce::Rectangle<int> bounds (width, height);
    constrainer->checkBounds (bounds, {}, {}, false, false, false, false);
    setSize (bounds.getWidth(), bounds.getHeight());
}

void AudioPluginAudioProcessorEditor::comboBoxChanged (juce::ComboBox* box)
{
    const auto id = box->getSelectedId();
    // Ids outside 1..factoryPresetCount, such as 0 when nothing is selected, are ignored.
    if (id < 1 || id > vapella::factoryPresetCount)
        return;
    processor.setUiPresetId (id);
    // Combo ids start at 1, so preset id n is entry n - 1.
    processor.loadPreset (vapella::factoryPresets[(size_t) (id - 1)]);
}

void AudioPluginAudioProcessorEditor::resetParameters()
{
    auto& tree = processor.getValueTreeState();
    // Entries of resetPatch follow parameterIds by index, and any id the tree lacks is skipped.
    for (int index = 0; index < vapella::parameterCount; ++index)
        if (auto* parameter = tree.getParameter (vapella::parameterIds[(size_t) index]))
            parameter->setValueNotifyingHost (resetPatch[(size_t) index]);
}
