/*
 * Moves MIDI between the host's buffer and the per-sample pass. At each block's start the note
 * events are copied into a list of fixed capacity and the buffer is emptied. The buffer then gets
 * the held note-offs that fall due and, when enabled, the level controller. Note-offs beyond the
 * block wait in a second list, with a countdown measured from the next block's start.
 * forEachNoteOnNow counts the listed events down, and the next block's start removes those it
 * counted past.
 */
#include "velmor/engine/processor/MidiIo.h"

#include "velmor/engine/processor/SessionSettings.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int midiListCapacity = 512;
constexpr double hitNoteSeconds = 0.1;

} // namespace

MidiIo::MidiIo()
{
    midiNoteEvents.reserve (midiListCapacity);
    pendingMidiOut.reserve (midiListCapacity);
}

void MidiIo::processMidiAtBlockStart (juce::MidiBuffer& midi, int numSamples, double level, ControllerOutput output)
{
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        // The list keeps the capacity the constructor gave it: a flood of notes beyond it is
        // dropped rather than grow the list on the audio thread.
        if (! message.isNoteOnOrOff() || midiNoteEvents.size() == midiNoteEvents.capacity())
            continue;
        midiNoteEvents.push_back ({ metadata.samplePosition, message.isNoteOn() ? 1 : 0, message.getNoteNumber(),
                                    (int) message.getVelocity(), message.getChannel() - 1 });
    }
    midi.clear();

    for (auto it = pendingMidiOut.begin(); it != pendingMidiOut.end();)
    {
        // Example with 512 samples: a countdown of 30 is sent at sample 30, while 700 becomes 188
        // for the next block.
        if (it->countdown < numSamples)
        {
            midi.addEvent (it->message, it->countdown);
            it = pendingMidiOut.erase (it);
        }
        else
        {
            it->countdown -= numSamples;
            ++it;
        }
    }

    // Only events the last per-sample pass counted past are negative here; events just added start
    // at 0 or more.
    midiNoteEvents.erase (std::remove_if (midiNoteEvents.begin(), midiNoteEvents.end(),
                                          [] (const NoteEvent& e) { return e.offset < 0; }),
                          midiNoteEvents.end());

    // The setting holds the controller number plus one, so 0 sends nothing.
    if (const auto controller = output.controller; controller > 0)
    {
        const auto value = controllerValue (level, output.bipolar);
        const auto channel = juce::jlimit (0, 15, output.channel);
        // Status 0xB0 is a control change, with the channel in its low four bits.
        midi.addEvent (juce::MidiMessage ((juce::uint8) (0xB0 | channel), (juce::uint8) ((controller - 1) & 0x7F),
                                          (juce::uint8) value),
                       0);
    }
}

int MidiIo::controllerValue (double level, bool bipolar)
{
    // Halves away from zero, as a level of exactly 0.5 must send 64.
    auto value = (int) std::round (level * 127.0);
    // Example: level 0.25 rounds 31.75 to 32, bipolar gives 32 - 64 = -32, and the mask turns that
    // into 96.
    if (bipolar)
        value -= 64;
    return value & 0x7F;
}

bool MidiIo::isForChannel (int channel, int chosen) noexcept
{
    return channel == chosen || chosen == SessionSettings::midiChannelAny;
}

void MidiIo::sendHitNotes (juce::MidiBuffer& midi, int sample, int numSamples, int noteSetting, float level,
                           double sampleRate)
{
    if (noteSetting <= 0)
        return;
    // Example: a setting of 61 plays note 60.
    const auto note = (noteSetting - 1) & 0x7F;
    // Halves to even, the default rounding mode.
    const auto velocity = juce::jlimit (0, 127, (int) std::nearbyint (level * 127.0f));
    // Status 0x90 without channel bits sends on MIDI channel 1.
    midi.addEvent (juce::MidiMessage (0x90, note, velocity), sample);

    const auto noteOff = juce::MidiMessage (0x80, note, 0);
    // Example at 48000 Hz: the note-off comes 4800 samples later, so a hit at sample 100 of a
    // 512-sample block is held with the countdown 4900 - 512 = 4388.
    const auto offPosition = sample + (int) (sampleRate * hitNoteSeconds);
    if (offPosition < numSamples)
        midi.addEvent (noteOff, offPosition);
    else if (pendingMidiOut.size() < pendingMidiOut.capacity())
        pendingMidiOut.push_back ({ noteOff, offPosition - numSamples });
}
