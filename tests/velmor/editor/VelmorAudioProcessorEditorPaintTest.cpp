/*
 * Checks what the editor paints beneath its children by rendering it with editortest::paintOf and
 * sampling pixels at fixed points, in the default 690 x 650 window. Colours are compared per
 * channel within a tolerance, ignoring alpha. countMarks counts any pixel that differs from the
 * background, which shows text is present without fixing its shape. Most tests change a parameter
 * with set or state through editorLink, call refresh and then probe the new render.
 */
#include "WindowTestSupport.h"

namespace
{

using namespace windowtest;

// Expected colours are ARGB, but near never looks at the alpha byte.
constexpr juce::uint32 background = 0xff181818;
constexpr juce::uint32 accent = 0xff9ca7ff;
constexpr juce::uint32 inactive = 0xff666666;
constexpr juce::uint32 yellow = 0xffffd42a;
constexpr juce::uint32 patternColour = 0xff565c8d;

// Passes only when red, green and blue are each within tolerance; with tolerance 0 each channel
// must match exactly.
bool near (juce::Colour actual, juce::uint32 expected, int tolerance = 2)
{
    const juce::Colour e (expected);
    return std::abs (actual.getRed() - e.getRed()) <= tolerance && std::abs (actual.getGreen() - e.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - e.getBlue()) <= tolerance;
}

// What the window paints under its children, in its default 690 x 650 state.
class VelmorAudioProcessorEditorPaint : public WindowTest
{
protected:
    // Renders the whole editor again on every call, so it suits single checks; expectProbes
    // renders once for many points.
    juce::Colour pixel (int x, int y)
    {
        return editortest::paintOf (*editor).getPixelAt (x, y);
    }

    struct Probe
    {
        const char* what;
        juce::Point<int> at;
        juce::uint32 colour;
        // Default of 2; blended colours use 3 and the outlined name box uses 8.
        int tolerance = 2;
    };

    void expectProbes (std::initializer_list<Probe> probes)
    {
        // One render serves every probe in the list, so all of them see the same state.
        const auto image = editortest::paintOf (*editor);
        for (const auto& p : probes)
        {
            const auto actual = image.getPixelAt (p.at.x, p.at.y);
            EXPECT_TRUE (near (actual, p.colour, p.tolerance))
                << p.what << " at " << p.at.toString() << ": " << actual.toDisplayString (true) << " instead of "
                << juce::Colour (p.colour).toDisplayString (true);
        }
    }

    // Pixels of the area that differ from the background.
    int countMarks (Box area)
    {
        const auto image = editortest::paintOf (*editor);
        int marks = 0;
        // The area is half-open: x runs from getX up to, but not including, getRight.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                marks += near (image.getPixelAt (x, y), background, 0) ? 0 : 1;
        return marks;
    }

    // Makes the editor apply a parameter or editorLink change before the next render.
    void refresh() { editor->toggleUIComponents(); }
};

TEST_F (VelmorAudioProcessorEditorPaint, DefaultWindow)
{
    open();
    expectProbes ({
        { "background", { 5, 5 }, background },
        { "below the shadow", { 100, 314 }, background },
        { "point-mode dot", { 415, 252 }, inactive },
        // white at alpha 0x4c over the background: 0x18 + 0xe7 x 0.298
        { "mark under Reverb", { 340, 218 }, 0xff5d5d5d, 3 },
        { "no mark under Send", { 260, 218 }, background },
        { "no continuous-play glyph while synced", { 530, 252 }, background },
        { "rotate left", { 507, 287 }, accent },
        { "rotate right", { 527, 287 }, accent },
        { "undo, nothing to undo", { 440, 287 }, inactive },
        { "redo, nothing to redo", { 475, 287 }, inactive },
        { "reverb follower off", { 562, 247 }, inactive },
        { "pre-delay note, free time", { 599, 98 }, inactive },
        { "name box outline", { 15, 285 }, accent, 8 },
        { "viewport shown: points down", { 624, 24 }, accent },
        { "no low band at 20 Hz", { 604, 60 }, background },
        { "no high band at 20 kHz", { 670, 60 }, background },
        { "no ring without the band panel", { 610, 49 }, background },
    });
    // The counted areas match the slope buttons' boxes shifted 2 pixels right, so only text is
    // needed, not its shape.
    EXPECT_GT (countMarks ({ 292, 85, 25, 20 }), 0) << "low-cut slope text";
    EXPECT_GT (countMarks ({ 367, 85, 25, 20 }), 0) << "high-cut slope text";
    // A red channel below the background's 0x18 means the pixel is darker than the background,
    // which is the shadow.
    EXPECT_LT (pixel (100, 310).getRed(), 0x18) << "shadow under the tool row";
}

// Trigger 1 or 2 shows a green play sign, or pause bars when always playing; trigger 0 or 3 shows
// nothing. At x 528 and 538 the probes fall inside the bars (526..531, 536..541), and x 533 falls
// in the gap.
TEST_F (VelmorAudioProcessorEditorPaint, ContinuousPlayGlyphFollowsTriggerAndSwitch)
{
    open();
    constexpr juce::uint32 green = 0xff00ff00, pause = 0xffffff00;
    // Play sign (526, 245) (526, 260) (541, 252.5); pause bars (526, 245, 5, 15) and (536, 245, 5, 15).
    struct Case { float trigger; bool always; juce::uint32 at528, at533, at538; };
    const Case cases[] = {
        { 1, false, green, green, background },
        { 2, false, green, green, background },
        { 1, true, pause, background, pause },
        { 2, true, pause, background, pause },
        { 0, true, background, background, background },
        { 3, false, background, background, background },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.trigger) + (c.always ? " always" : ""));
        // Sets the trigger parameter itself, not editorLink state, then refresh makes the glyph
        // follow.
        set ("trigger", c.trigger);
        processor.editorLink().setAlwaysPlaying (c.always);
        refresh();
        expectProbes ({ { "x 528", { 528, 250 }, c.at528 }, { "x 533", { 533, 250 }, c.at533 }, { "x 538", { 538, 250 }, c.at538 } });
    }
}

// With the panel closed, the switch shows a yellow disc with a dark centre; with it open, the
// colours swap. With trigger 0 the switch is not drawn at all.
TEST_F (VelmorAudioProcessorEditorPaint, AudioTriggerGlyphShowsThePanelState)
{
    open();
    set ("trigger", 2);
    refresh();
    // The switch at (455, 15, 25, 25): a disc of radius 10 around (467.5, 27.5).
    expectProbes ({ { "disc", { 472, 27 }, yellow }, { "centre dot", { 467, 27 }, background },
                    { "outside the disc", { 457, 17 }, background } });
    processor.editorLink().setPanelOpen (EditorLink::Panel::audio, true);
    refresh();
    expectProbes ({ { "dark disc", { 472, 27 }, background }, { "yellow centre", { 467, 27 }, yellow },
                    { "filled switch", { 457, 17 }, yellow } });
    set ("trigger", 0);
    refresh();
    expectProbes ({ { "hidden switch", { 467, 27 }, background } });
}

// No refresh is called here: the recorded edit and the undo alone must change the arrows in the
// next render.
TEST_F (VelmorAudioProcessorEditorPaint, UndoArrowLightsAfterAnEdit)
{
    open();
    auto& link = processor.editorLink();
    auto& pattern = link.shownPattern();
    // The copy taken before the insert is handed to recordEdit as the state an undo returns to.
    auto before = pattern.getPointsCopy();
    pattern.insertPoint (0.5, 0.5, 0.0, 1, true, false);
    link.recordEdit (pattern, std::move (before));
    expectProbes ({ { "undo", { 440, 287 }, accent }, { "redo", { 475, 287 }, inactive } });
    // Undoing the only edit empties the undo side and fills the redo side, so the two arrows swap.
    pattern.undo();
    expectProbes ({ { "undo", { 440, 287 }, inactive }, { "redo", { 475, 287 }, accent } });
}

TEST_F (VelmorAudioProcessorEditorPaint, MarksFollowSendViewEQPanelAndEnvelopePanel)
{
    open();
    auto& link = processor.editorLink();
    link.showSendPatternAsync (true);
    // Showing the send pattern is asynchronous, so settle waits until the link reports it before
    // anything is painted.
    ASSERT_TRUE (settle ([&link] { return link.showingSend(); }));
    refresh();
    // the accent at alpha 0x4c over the background
    expectProbes ({ { "mark under Send", { 260, 218 }, 0xff3f435d, 3 }, { "no mark under Reverb", { 340, 218 }, background } });

    link.setEqPanel (1);
    refresh();
    expectProbes ({ { "no mark with an EQ panel", { 260, 218 }, background } });
    // Opening an EQ panel removes the send mark and the high-cut slope text.
    EXPECT_EQ (countMarks ({ 367, 85, 25, 20 }), 0) << "the high-cut slope text goes with its switch";

    link.setEqPanel (0);
    link.setPanelOpen (EditorLink::Panel::envelope, true);
    set ("sendenvon", 1);
    refresh();
    // The lit Envelope button joins the panel: (W - 105, 190, 90, 65) in the send colour.
    expectProbes ({ { "joint", { 630, 200 }, accent }, { "send follower on", { 562, 247 }, accent } });
    link.showSendPatternAsync (false);
    ASSERT_TRUE (settle ([&link] { return ! link.showingSend(); }));
    refresh();
    // After switching back to the reverb view, the joint is drawn in white.
    expectProbes ({ { "joint", { 630, 200 }, 0xffffffff }, { "reverb follower off", { 562, 247 }, inactive } });
}

TEST_F (VelmorAudioProcessorEditorPaint, SwitchGlyphsFollowTheirParameters)
{
    open();
    set ("predelayusesync", 1);
    set ("showviewport", 0);
    set ("split_low", 200.0f);   // a third of the way on the logarithmic axis
    set ("split_high", 2000.0f); // two thirds
    processor.editorLink().setBandsPanelShown (true);
    processor.editorLink().setPanelOpen (EditorLink::Panel::browser, true);
    refresh();
    // Every switch glyph changed above is probed from a single render.
    expectProbes ({
        { "pre-delay note, synced", { 599, 98 }, accent },
        { "viewport hidden: points up", { 624, 31 }, accent },
        { "not down", { 624, 24 }, background },
        { "low band", { 604, 60 }, patternColour },
        { "middle band dark", { 637, 60 }, background },
        { "high band", { 670, 60 }, patternColour },
        { "ring of the open band panel", { 610, 49 }, accent },
        { "filled name box", { 17, 274 }, accent },
    });
}

// With the viewport hidden, the window is 315 high; the pixel at y 310, which is darker than the
// background in the default window, must now be plain background.
TEST_F (VelmorAudioProcessorEditorPaint, NoShadowInACollapsedWindow)
{
    open();
    set ("showviewport", 0);
    refresh();
    ASSERT_EQ (editor->getHeight(), 315);
    expectProbes ({ { "no shadow", { 100, 310 }, background } });
}

} // namespace
