#include "ProcessorTestSupport.h"

#include <algorithm>
#include <thread>

namespace
{

using namespace velmortest;

constexpr double rate = 48000.0;

void setPoints (Pattern& pattern, const std::vector<PatternPoint>& points)
{
    pattern.clear();
    for (const auto& p : points)
        pattern.insertPoint (p.x, p.y, p.tension, p.type, true, p.clearTails);
    pattern.buildSegments();
}

PatternPoint point (double x, double y, PointMode mode, bool clearTails = false)
{
    PatternPoint p;
    p.x = x;
    p.y = y;
    p.type = (int32_t) mode;
    p.clearTails = clearTails;
    return p;
}

// Runs the processor one small block at a time and records the envelope phase after each (the
// phase the editor is shown, that of the block's last sample).
std::vector<double> tracePhase (VelmorAudioProcessor& processor, int blocks, int blockSize,
                                const std::vector<std::pair<int, juce::MidiMessage>>& midi = {},
                                ManualPlayHead* playHead = nullptr)
{
    std::vector<double> phases;
    juce::AudioBuffer<float> silence (2, blockSize);
    size_t next = 0;
    for (int b = 0; b < blocks; ++b)
    {
        std::vector<std::pair<int, juce::MidiMessage>> events;
        while (next < midi.size() && midi[next].first < (b + 1) * blockSize)
        {
            events.emplace_back (midi[next].first - b * blockSize, midi[next].second);
            ++next;
        }
        silence.clear();
        render (processor, silence, blockSize, events, playHead);
        phases.push_back (processor.editorLink().envelopePhase());
    }
    return phases;
}

// The transport's own values (beats per sample, seconds per beat) are checked in
// Transport.TempoAndBarFromThePlayHead; the synced pre-delay of one beat ("predelaysync" 7)
// shows the samples per beat.
TEST (VelmorAudioProcessorEnvelope, PlayHeadTempoValues)
{
    VelmorAudioProcessor processor;
    setParameter (processor, "predelaysync", 7.0f);
    processor.prepareToPlay (rate, 64);
    ManualPlayHead playHead;
    processor.setPlayHead (&playHead);
    const auto& link = processor.editorLink();

    render (processor, noise (2, 64, 1), 64);
    EXPECT_EQ (processor.getPredelaySyncSamples(), 24000);
    EXPECT_DOUBLE_EQ (link.barSeconds(), 2.0);
    EXPECT_DOUBLE_EQ (link.beatsPerSecond(), 2.0);

    playHead.signature = { 3, 4 };
    render (processor, noise (2, 64, 1), 64);
    EXPECT_DOUBLE_EQ (link.barSeconds(), 1.5);

    playHead.hasTimeSignature = false;
    render (processor, noise (2, 64, 1), 64);
    EXPECT_DOUBLE_EQ (link.barSeconds(), 2.0);

    // Tempos are taken from 20 to 999 bpm; any other keeps the last good one (120 here).
    // Samples per beat: (int) (60 / bpm x 48000).
    struct Case { double bpm; int samplesPerBeat; };
    const Case cases[] = { { 0.0, 24000 }, { -60.0, 24000 }, { std::numeric_limits<double>::quiet_NaN(), 24000 },
                           { std::numeric_limits<double>::infinity(), 24000 }, { 0.001, 24000 }, { 19.999, 24000 },
                           { 999.5, 24000 }, { 20.0, 144000 }, { 999.0, 2882 }, { 2.0, 2882 } };
    for (const auto& c : cases)
    {
        playHead.bpm = c.bpm;
        render (processor, noise (2, 64, 1), 64);
        EXPECT_EQ (processor.getPredelaySyncSamples(), c.samplesPerBeat) << c.bpm;
    }
    processor.setPlayHead (nullptr);
}

TEST (VelmorAudioProcessorEnvelope, PatternSwitchWaitsForTheBeatWhilePlaying)
{
    VelmorAudioProcessor processor;
    setParameter (processor, "patsync", 3.0f);
    processor.prepareToPlay (rate, 64);
    ManualPlayHead playHead;
    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> silence (2, 18000);
    silence.clear();
    auto& link = processor.editorLink();

    // At 30000 the next beat is 18000 samples away (48000): the switch comes in the sample
    // after them.
    playUpTo (processor, playHead, 30000);
    link.choosePattern (4);
    render (processor, silence, 64, {}, &playHead);
    EXPECT_EQ (link.pendingPatternNumber(), 4);
    EXPECT_TRUE (playsPattern (processor, 1));
    silence.setSize (2, 1);
    render (processor, silence, 64, {}, &playHead);
    EXPECT_EQ (link.pendingPatternNumber(), 0);
    EXPECT_TRUE (playsPattern (processor, 4));

    // On the beat: at once, in the next sample.
    playUpTo (processor, playHead, 96000);
    link.choosePattern (7);
    render (processor, silence, 64, {}, &playHead);
    EXPECT_EQ (link.pendingPatternNumber(), 0);
    EXPECT_TRUE (playsPattern (processor, 7));
    processor.setPlayHead (nullptr);

    // Numbers outside 1..12 never reach the audio thread (none waits: the switch above is done).
    link.choosePattern (0);
    link.choosePattern (13);
    EXPECT_EQ (link.pendingPatternNumber(), 0);
}

TEST (VelmorAudioProcessorEnvelope, ASwitchQueuedWhileTheAudioThreadSwitchesIsNeverLost)
{
    // Host automation of "pattern" keeps queueing switches from a thread of its own while
    // the blocks run, so the audio thread is nearly always in the middle of a switch when
    // the last one (pattern 7) arrives. Whatever it was doing, pattern 7 must end up current.
    VelmorAudioProcessor processor;
    processor.prepareToPlay (rate, 512);
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (processor.getTotalNumInputChannels(), 512);
        juce::MidiBuffer midi;
        while (! stop)
        {
            block.clear();
            midi.clear();
            processor.processBlock (block, midi);
        }
    });

    constexpr int trials = 500, lastPattern = 7;
    auto& link = processor.editorLink();
    int lost = 0;
    for (int trial = 0; trial < trials; ++trial)
    {
        for (int i = 0; i < 100; ++i)
            link.choosePattern (1 + (i + trial) % VelmorAudioProcessor::numBankPatterns);
        link.choosePattern (lastPattern);

        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (link.pendingPatternNumber() != 0 && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        if (link.pendingPatternNumber() != 0 || link.currentPatternIndex() != lastPattern - 1)
            ++lost;
    }
    stop = true;
    audio.join();
    EXPECT_EQ (lost, 0) << "of " << trials;
}

// The send pattern playing, 12..23, as the saved state names it (a switch queued by a block
// that is not playing is done within that block, so none waits).
int savedSendPatternIndex (VelmorAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr)
        return -1;
    return VelmorAudioProcessor::numBankPatterns + xml->getIntAttribute ("currsendpattern") - 1;
}

TEST (VelmorAudioProcessorEnvelope, NoteOnSelectsPatternByPitchClass)
{
    struct Case { int channel; int triggerChannel; int note; bool noteOn; int expectedIndex; };
    const Case cases[] = {
        { 10, 9, 62, true, 2 },    // D on the pattern channel -> pattern 3
        { 10, 9, 71, true, 11 },   // B -> pattern 12
        { 10, 9, 48, true, 0 },    // C -> pattern 1
        { 3, 9, 62, true, 0 },     // other channel
        { 3, 16, 62, true, 2 },    // any channel
        { 10, -1, 62, true, 0 },   // off
        { 10, 9, 62, false, 0 },   // note-off
    };
    for (const auto& c : cases)
    {
        VelmorAudioProcessor processor;
        processor.prepareToPlay (rate, 64);
        auto& link = processor.editorLink();
        link.setPatternChannel (c.triggerChannel);
        const auto message = c.noteOn ? juce::MidiMessage::noteOn (c.channel, c.note, (juce::uint8) 100)
                                      : juce::MidiMessage::noteOff (c.channel, c.note);
        render (processor, noise (2, 128, 1), 64, { { 70, message } });
        EXPECT_EQ (link.currentPatternIndex(), c.expectedIndex) << c.note << " " << c.channel;
        EXPECT_EQ (savedSendPatternIndex (processor), c.expectedIndex + 12) << c.note;
    }
}

TEST (VelmorAudioProcessorEnvelope, MidiNoteRunsOneCycleAndParks)
{
    // "Rate Hz" at 10 Hz: one cycle is 4800 samples. Phase 0.25: parked at 0.25.
    VelmorAudioProcessor processor;
    setParameter (processor, "trigger", 1.0f);
    setParameter (processor, "sync", 0.0f);
    setParameter (processor, "rate", 10.0f);
    setParameter (processor, "phase", 0.25f);
    processor.prepareToPlay (rate, 16);
    processor.editorLink().setRetriggerChannel (0);

    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    const auto phases = tracePhase (processor, 700, 16, { { 1600, note } });
    const auto step = (double) getParameter (processor, "rate") / rate; // the stored rate, 10 within a float step
    EXPECT_DOUBLE_EQ (phases[50], 0.25);
    // After the block holding the note (its 16 samples advanced the phase from 0.25).
    EXPECT_NEAR (phases[100], 0.25 + 16.0 * step, 1e-12);
    EXPECT_NEAR (phases[200], 0.25 + 1616.0 * step, 1e-12);
    // One full cycle later the phase is parked at 0.25 again.
    EXPECT_DOUBLE_EQ (phases[100 + 300 + 1], 0.25);
    EXPECT_DOUBLE_EQ (phases[699], 0.25);
}

TEST (VelmorAudioProcessorEnvelope, MidiCycleWithPhaseZeroParksAtTheEnd)
{
    VelmorAudioProcessor processor;
    setParameter (processor, "trigger", 1.0f);
    setParameter (processor, "sync", 0.0f);
    setParameter (processor, "rate", 10.0f);
    processor.prepareToPlay (rate, 16);
    const auto phases = tracePhase (processor, 4, 16);
    EXPECT_DOUBLE_EQ (phases.back(), 1.0);
}

TEST (VelmorAudioProcessorEnvelope, MidiRetriggerWaitsForThePendingSwitch)
{
    VelmorAudioProcessor processor;
    setParameter (processor, "trigger", 1.0f);
    setParameter (processor, "sync", 0.0f);
    setParameter (processor, "rate", 10.0f);
    processor.prepareToPlay (rate, 16);
    auto& link = processor.editorLink();
    link.setPatternChannel (0);
    link.setRetriggerChannel (0);

    // The note both selects pattern 3 and retriggers; not playing, the switch (and with it the
    // restart) happens in the note's own sample.
    const auto phases = tracePhase (processor, 3, 16, { { 20, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90) } });
    EXPECT_EQ (link.currentPatternIndex(), 2);
    // Restart at sample 20 before its phase step: 12 steps up to the block's end.
    const auto step = (double) getParameter (processor, "rate") / rate;
    EXPECT_NEAR (phases[1], 12.0 * step, 1e-12);
    // The one-shot runs: the next block moves the phase on instead of parking it at 1.
    EXPECT_NEAR (phases[2], 28.0 * step, 1e-12);
}

TEST (VelmorAudioProcessorEnvelope, HalfBeatPatternGatesTheReverbInSync)
{
    const auto response = writeImpulseFile ("env-stereo.wav", { 0, 0 }, 0.5f, rate);
    VelmorAudioProcessor processor;
    processor.setIRFile (response.getFullPathName());
    openSendPath (processor);
    setParameter (processor, "drywet", 1.0f);
    setParameter (processor, "sync", 7.0f); // one beat per cycle
    processor.prepareToPlay (rate, 64);

    // Full level for the first half of the cycle, silent for the second.
    auto& link = processor.editorLink();
    setPoints (link.shownPattern(), { point (0.0, 0.0, PointMode::Hold), point (0.5, 1.0, PointMode::Hold) });
    processor.markReverbPatternChanged();

    ManualPlayHead playHead;
    playHead.playing = true;
    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> ones (2, 48000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 48000);
    const auto output = render (processor, ones, 64, {}, &playHead).audio;

    // At 120 bpm a beat is 24000 samples: level 1 for 12000, 0 for 12000. Wet = 0.25 x level.
    for (const auto sample : { 100, 6000, 11900, 24100, 30000, 35900 })
        EXPECT_NEAR (output.getSample (0, sample), 0.25f, 1e-4f) << sample;
    for (const auto sample : { 12100, 18000, 23900, 36100, 47000 })
        EXPECT_NEAR (output.getSample (0, sample), 0.0f, 1e-4f) << sample;
    processor.setPlayHead (nullptr);
}

TEST (VelmorAudioProcessorEnvelope, FreeModeRunsAtTheRateWhateverTheBlockSize)
{
    for (const auto blockSize : { 7, 64, 480 })
    {
        VelmorAudioProcessor processor;
        setParameter (processor, "trigger", 3.0f);
        setParameter (processor, "sync", 0.0f);
        setParameter (processor, "rate", 3.0f);
        processor.prepareToPlay (rate, blockSize);
        ManualPlayHead playHead;
        processor.setPlayHead (&playHead);

        // 0.1 s at 3 Hz: 0.3 cycles, then a transport start that must not move the phase.
        juce::AudioBuffer<float> silence (2, 4800);
        silence.clear();
        render (processor, silence, blockSize, {}, &playHead);
        EXPECT_NEAR (processor.editorLink().envelopePhase(), 4799.0 * 3.0 / 48000.0, 1e-9) << blockSize;
        playHead.playing = true;
        playHead.samplePosition = 96000;
        render (processor, silence, blockSize, {}, &playHead);
        EXPECT_NEAR (processor.editorLink().envelopePhase(), 9599.0 * 3.0 / 48000.0 - 0.0, 1e-9) << blockSize;
        processor.setPlayHead (nullptr);
    }
}

// Wet only, the response of this file, playing one beat a cycle ("sync" 1/4 at 120 bpm), the
// reverb pattern of the given points.
void playClearTailsPattern (VelmorAudioProcessor& processor, const juce::File& response, int blockSize,
                            const std::vector<PatternPoint>& points, ManualPlayHead& playHead)
{
    processor.setIRFile (response.getFullPathName());
    openSendPath (processor);
    setParameter (processor, "drywet", 1.0f);
    setParameter (processor, "sync", 7.0f);
    processor.prepareToPlay (rate, blockSize);
    setPoints (processor.editorLink().shownPattern(), points);
    processor.markReverbPatternChanged();
    playHead.playing = true;
    processor.setPlayHead (&playHead);
}

// Hold points at y 0, the reverb at full level, at each x; those at a flagged x clear the tails.
std::vector<PatternPoint> fullLevelPoints (const std::vector<double>& xs, const std::vector<double>& flagged)
{
    std::vector<PatternPoint> points;
    for (const auto x : xs)
        points.push_back (point (x, 0.0, PointMode::Hold, std::find (flagged.begin(), flagged.end(), x) != flagged.end()));
    return points;
}

TEST (VelmorAudioProcessorEnvelope, ClearTailsCrossingResetsTheTail)
{
    // A response impulse 20000 samples late: the reset at the pattern's clear-tails point
    // (x 0.5 of a 24000-sample cycle, sample 12000) drops the pending echo of sample 100.
    const auto response = writeImpulseFile ("env-late.wav", { 20000, 20000 }, 0.5f, rate);
    for (const auto flagged : { false, true })
    {
        VelmorAudioProcessor processor;
        ManualPlayHead playHead;
        playClearTailsPattern (processor, response, 512, fullLevelPoints ({ 0.0, 0.5 }, flagged ? std::vector { 0.5 } : std::vector<double> {}), playHead);
        juce::AudioBuffer<float> input (2, 24000);
        input.clear();
        input.setSample (0, 100, 1.0f);
        const auto output = render (processor, input, 512, {}, &playHead).audio;
        EXPECT_NEAR (output.getSample (0, 20100), flagged ? 0.0f : 0.25f, 1e-5f) << flagged;
        processor.setPlayHead (nullptr);
    }
}

struct ClearThenReloadCase
{
    const char* description;
    int reshapeBeforeBlock; // the block before which "irgain" moves, asking for a reload
};

// Loud input until the clear-tails point's block, silence from there on, and a reload asked for
// close to the clear (as a reshape knob turned while playing does): the standby engine is primed
// from the send history and fades in. Whatever the clear silenced stays silent: from the clear's
// block on the wet signal is exactly 0, whether the reload comes after the clear (primed from a
// history that then holds only the silence since it) or is fading in when the clear comes.
TEST (VelmorAudioProcessorEnvelope, WhatClearTailsSilencesStaysSilentThroughAReload)
{
    // A response impulse 3000 samples late: the noise before the clear would sound up to 3000
    // samples after it. One beat of 24000 samples per cycle ("sync" 1/4 at 120 bpm), the flagged
    // point at x 0.5: the crossing is at sample 12000, in block 23 of 512 samples (off its
    // start, where the phase would land exactly on the point), whose start the reset takes
    // effect at. Noise in blocks 0 to 22. A reload asked for before block 20 starts there, primes
    // and fades in from block 21 over 2400 samples, so block 23 is in the middle of the fade.
    constexpr int blockSize = 512, clearBlock = 23, silentFrom = clearBlock * blockSize, numBlocks = 45;
    const auto response = writeImpulseFile ("clear-reload.wav", { 3000, 3000 }, 0.5f, rate);
    for (const auto c : { ClearThenReloadCase { "reload asked two blocks after the clear", clearBlock + 2 },
                          ClearThenReloadCase { "fading in when the clear comes", clearBlock - 3 } })
    {
        SCOPED_TRACE (c.description);
        VelmorAudioProcessor processor;
        ManualPlayHead playHead;
        playClearTailsPattern (processor, response, blockSize, fullLevelPoints ({ 0.0, 0.5 }, { 0.5 }), playHead);
        auto& link = processor.editorLink();
        const auto input = noise (2, numBlocks * blockSize, 83);
        juce::AudioBuffer<float> block (2, blockSize);
        float peakBeforeClear = 0.0f, peakFromClear = 0.0f;
        const auto versionBefore = link.response()->version;
        for (int index = 0; index < numBlocks; ++index)
        {
            if (index == c.reshapeBeforeBlock)
                setParameter (processor, "irgain", -1.0f);
            block.clear();
            if (index * blockSize < silentFrom)
                for (int channel = 0; channel < 2; ++channel)
                    block.copyFrom (channel, 0, input, channel, index * blockSize, blockSize);
            const auto output = render (processor, block, blockSize, {}, &playHead).audio;
            auto& peak = index < clearBlock ? peakBeforeClear : peakFromClear;
            peak = juce::jmax (peak, output.getMagnitude (0, blockSize));
            processor.runIRLoadJob();
        }
        processor.setPlayHead (nullptr);
        ASSERT_EQ ((int) (link.response()->version - versionBefore), 1) << "reloads";
        EXPECT_GT (peakBeforeClear, 0.05f) << "the tail before the clear sounds";
        EXPECT_EQ (peakFromClear, 0.0f);
    }
}

TEST (VelmorAudioProcessorEnvelope, ResetEnvelopePhaseJumpsLevelsToThePattern)
{
    // In MIDI mode playing continuously the phase runs on from where the restart put it: one
    // sample later it is one step of "rate" past it.
    VelmorAudioProcessor processor;
    setParameter (processor, "trigger", 1.0f);
    setParameter (processor, "sync", 0.0f);
    processor.setAlwaysPlaying (true);
    processor.prepareToPlay (rate, 64);
    setParameter (processor, "phase", 0.3f);
    processor.resetEnvelopePhase (true);
    juce::AudioBuffer<float> silence (2, 1);
    silence.clear();
    render (processor, silence, 1);
    const auto step = (double) getParameter (processor, "rate") / rate;
    EXPECT_DOUBLE_EQ (processor.editorLink().envelopePhase() - step, (double) 0.3f);

    // Level at x: clamp((1 - y) x (max - min) + min + offset, 0, 1) = 1 x 0.5 + 0.2 + 0.1.
    setParameter (processor, "min", 0.2f);
    setParameter (processor, "max", 0.7f);
    EXPECT_NEAR (processor.reverbLevelAt (0.5, 0.2, 0.7, 0.1), 0.8, 1e-9);
    EXPECT_NEAR (processor.sendLevelAt (0.5, 0.2, 0.7, 0.6), 1.0, 1e-9);
    EXPECT_NEAR (processor.sendLevelAt (0.5, 0.2, 0.7, -0.9), 0.0, 1e-9);
}

TEST (VelmorAudioProcessorEnvelope, ClearTailsCrossingsWithinFiveMsRequestOneReset)
{
    // Two flagged points 3 ms or 6 ms apart (a cycle of one beat, 24000 samples; blocks of 64),
    // the first off a block's start (12000) or on one (12032, block 188), where the phase lands
    // exactly on it; an impulse between them, in a later block than the first crossing. Its echo
    // 20000 samples later survives when the second crossing asks for no reset, and is gone when
    // it does.
    const auto response = writeImpulseFile ("env-late.wav", { 20000, 20000 }, 0.5f, rate);
    struct Case { juce::int64 firstSample; int gapSamples; int impulseSample; bool echoSurvives; };
    for (const Case c : { Case { 12000, 144, 12072, true }, Case { 12000, 290, 12072, false },
                          Case { 12032, 144, 12100, true }, Case { 12032, 290, 12100, false } })
    {
        SCOPED_TRACE (juce::String (c.firstSample) + " + " + juce::String (c.gapSamples));
        VelmorAudioProcessor processor;
        ManualPlayHead playHead;
        // The point's x as the play head's position gives the phase there (one beat a cycle).
        auto phaseAt = [&playHead] (juce::int64 sample)
        {
            playHead.samplePosition = sample;
            return *playHead.getPosition()->getPpqPosition();
        };
        const auto first = phaseAt (c.firstSample), second = phaseAt (c.firstSample + c.gapSamples);
        playHead.samplePosition = 0;
        playClearTailsPattern (processor, response, 64, fullLevelPoints ({ 0.0, first, second }, { first, second }), playHead);
        juce::AudioBuffer<float> input (2, 32128);
        input.clear();
        input.setSample (0, c.impulseSample, 1.0f);
        const auto output = render (processor, input, 64, {}, &playHead).audio;
        EXPECT_NEAR (output.getSample (0, c.impulseSample + 20000), c.echoSurvives ? 0.25f : 0.0f, 1e-5f);
        processor.setPlayHead (nullptr);
    }
}

// Resets heard with ones in, through a response that is one delta resetProbeDelay samples late:
// the output plays 0.25 wherever the reverb holds the input of that many samples before, and a
// reset at a block's start silences it from there for as long (less than the 5 ms between two
// resets, so that two silences never run together).
constexpr int resetProbeDelay = 200;

juce::File resetProbeResponse()
{
    return writeImpulseFile ("env-probe.wav", { resetProbeDelay, resetProbeDelay }, 0.5f, rate);
}

juce::AudioBuffer<float> ones (int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, samples);
    return buffer;
}

// The samples at which the output falls silent after sounding: the starts of the blocks whose
// tails were reset.
std::vector<int> resetsHeard (const juce::AudioBuffer<float>& output)
{
    std::vector<int> starts;
    bool sounding = false;
    for (int i = 0; i < output.getNumSamples(); ++i)
    {
        const auto silent = std::abs (output.getSample (0, i)) < 1.0e-3f;
        if (sounding && silent)
            starts.push_back (i);
        sounding = ! silent;
    }
    return starts;
}

std::vector<int> blockStartsOf (const std::vector<int>& samples, int blockSize)
{
    std::vector<int> starts;
    for (const auto sample : samples)
        starts.push_back (sample / blockSize * blockSize);
    return starts;
}

struct EntryCase
{
    const char* description;
    std::vector<PatternPoint> points;
    int blockSize;
    int sync;          // "sync" choice: 2 a 32nd of a beat a cycle, 7 one beat, 10 two bars
    int cycle;         // samples of a cycle at 120 bpm: 750, 24000, 192000
    int firstCrossing; // the sample at which the phase first enters the flagged segment after the start
    int crossings;     // one a cycle
};

// The transport plays from 0 at 120 bpm. The phase lands exactly on a point wherever a block
// starts there (its position comes from the host), and every sample of blocks of 1 does.
TEST (VelmorAudioProcessorEnvelope, EachEntryIntoAFlaggedSegmentResetsTheTailOnce)
{
    const std::vector<double> quarters { 0.0, 0.25, 0.5, 0.75 };
    const auto quartersFlaggedAt = [&quarters] (double x) { return fullLevelPoints (quarters, { x }); };
    constexpr int beat = 24000, shortCycle = beat / 32, twoBars = 8 * beat;
    const EntryCase cases[] = {
        { "no flagged point: nothing resets, every echo sounds", fullLevelPoints (quarters, {}), 512, 7, beat, 6000, 4 },
        { "a point inside the cycle, crossed between block starts", quartersFlaggedAt (0.25), 511, 7, beat, 6000, 4 },
        { "the pattern's start, wrapped into between block starts", quartersFlaggedAt (0.0), 512, 7, beat, beat, 4 },
        { "the pattern's start, on every block's start it wraps into", quartersFlaggedAt (0.0), 480, 7, beat, beat, 4 },
        { "a point inside the cycle, landed on at block starts", quartersFlaggedAt (0.5), 480, 7, beat, 12000, 4 },
        { "the pattern's start, in blocks of 1", quartersFlaggedAt (0.0), 1, 2, shortCycle, shortCycle, 3 },
        { "a point inside the cycle, in blocks of 1", quartersFlaggedAt (0.5), 1, 2, shortCycle, shortCycle / 2, 3 },
        { "the pattern's start, in blocks of 4096", quartersFlaggedAt (0.0), 4096, 7, beat, beat, 4 },
        { "a point inside the cycle, in blocks of 4096", quartersFlaggedAt (0.25), 4096, 7, beat, 6000, 4 },
        { "a two-bar pattern's start, on block starts", quartersFlaggedAt (0.0), 512, 10, twoBars, twoBars, 2 },
        { "the pattern's only point, at its start", fullLevelPoints ({ 0.0 }, { 0.0 }), 512, 7, beat, beat, 4 },
        { "a point at x 1, the start of the cycle", fullLevelPoints ({ 0.25, 0.5, 1.0 }, { 1.0 }), 480, 7, beat, beat, 4 },
    };
    const auto response = resetProbeResponse();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        VelmorAudioProcessor processor;
        ManualPlayHead playHead;
        playClearTailsPattern (processor, response, c.blockSize, c.points, playHead);
        setParameter (processor, "sync", (float) c.sync);
        std::vector<int> crossings;
        for (int k = 0; k < c.crossings; ++k)
            crossings.push_back (c.firstCrossing + k * c.cycle);

        const auto output = render (processor, ones (crossings.back() + 2 * resetProbeDelay), c.blockSize, {}, &playHead).audio;
        processor.setPlayHead (nullptr);
        const auto flagged = std::any_of (c.points.begin(), c.points.end(), [] (const auto& p) { return p.clearTails; });
        EXPECT_EQ (resetsHeard (output), flagged ? blockStartsOf (crossings, c.blockSize) : std::vector<int> {});
        EXPECT_NEAR (output.getSample (0, output.getNumSamples() - 1), 0.25f, 1e-4f) << "sounding at the end";
    }
}

struct HostMove
{
    bool playing;
    juce::int64 position; // where the host plays from (when playing)
    int samples;
};

// Blocks of 480, one beat a cycle (24000 samples), the points at 0.25 (sample 6000 of a cycle) and
// 0.75 (18000) flagged. The transport starting, or the host relocating, begins a new pass: it
// enters the flagged segment it begins on, not those it passes over.
TEST (VelmorAudioProcessorEnvelope, APassBeginningOnAFlaggedPointResetsTheTail)
{
    struct Case
    {
        const char* description;
        std::vector<HostMove> moves;
        std::vector<int> resets; // output samples: block starts of 480
    };
    const Case cases[] = {
        { "the transport starting on a flagged point (then 0.75 landed on at 16800)",
          { { false, 0, 4800 }, { true, 30000, 14400 } }, { 4800, 16800 } },
        { "the transport starting off the flagged points (0.25 crossed at 8400)",
          { { false, 0, 4800 }, { true, 26400, 9600 } }, { 8160 } },
        { "a relocation back onto a flagged point (0.25 crossed at 6000, 0.75 landed on at 21600)",
          { { true, 0, 9600 }, { true, 6000, 14400 } }, { 5760, 9600, 21600 } },
        { "a relocation back past flagged points (0.9 to 0.1; 0.25 crossed at 25200)",
          { { true, 0, 21600 }, { true, 26400, 9600 } }, { 5760, 17760, 24960 } },
    };
    constexpr int blockSize = 480;
    const auto response = resetProbeResponse();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        VelmorAudioProcessor processor;
        ManualPlayHead playHead;
        playClearTailsPattern (processor, response, blockSize, fullLevelPoints ({ 0.0, 0.25, 0.5, 0.75 }, { 0.25, 0.75 }),
                               playHead);
        int length = 0;
        for (const auto& move : c.moves)
            length += move.samples;
        juce::AudioBuffer<float> output (2, length);
        int written = 0;
        for (const auto& move : c.moves)
        {
            playHead.playing = move.playing;
            playHead.samplePosition = move.position;
            const auto part = render (processor, ones (move.samples), blockSize, {}, &playHead).audio;
            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom (channel, written, part, channel, 0, move.samples);
            written += move.samples;
        }
        processor.setPlayHead (nullptr);
        EXPECT_EQ (resetsHeard (output), c.resets);
    }
}

TEST (VelmorAudioProcessorEnvelope, AMidiOneShotStartingOnAFlaggedPointResetsAtEachNoteOnly)
{
    // "Rate Hz" at 10 Hz: a cycle is 4800 samples. Notes at 10000, 30000 and 50000 start a cycle
    // at "phase", where the flagged point is: each resets the tail at the start of its block of
    // 512. The cycle then runs out and parks at "phase" (at 1.0 when "phase" is 0), and staying
    // there resets nothing.
    const auto response = resetProbeResponse();
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    for (const auto phase : { 0.0f, 0.25f })
    {
        SCOPED_TRACE (phase);
        VelmorAudioProcessor processor;
        ManualPlayHead playHead;
        playClearTailsPattern (processor, response, 512, fullLevelPoints ({ 0.0, 0.25, 0.5, 0.75 }, { (double) phase }),
                               playHead);
        setParameter (processor, "trigger", 1.0f);
        setParameter (processor, "sync", 0.0f);
        setParameter (processor, "rate", 10.0f);
        setParameter (processor, "phase", phase);
        processor.editorLink().setRetriggerChannel (0);
        const auto output = render (processor, ones (60000), 512, { { 10000, note }, { 30000, note }, { 50000, note } },
                                    &playHead).audio;
        processor.setPlayHead (nullptr);
        EXPECT_EQ (resetsHeard (output), (std::vector<int> { 9728, 29696, 49664 }));
    }
}

TEST (VelmorAudioProcessorEnvelope, TheClearTailsProgramResetsFourTimesACycle)
{
    // "Clear Tails": four dips a cycle, the bottom point of each flagged (x 0.125, 0.375, 0.625,
    // 0.875); "sync" 1/16, a cycle of a quarter beat (6000 samples at 120 bpm), so a flagged point
    // every 1500 samples from 750 on. The program's levels would hide a silence in the dips:
    // "min" 1 plays the reverb at full level throughout. Its synced pre-delay of an eighth of a
    // beat (3000 samples) keeps feeding the reverb after a reset, so each still silences it for
    // the probe's delay.
    VelmorAudioProcessor processor;
    processor.loadProgram (1);
    ASSERT_EQ (processor.getProgramName (processor.getCurrentProgram()), "Clear Tails");
    ManualPlayHead playHead;
    playClearTailsPattern (processor, resetProbeResponse(), 512, currentReverbPattern (processor.editorLink()).getPointsCopy(),
                           playHead);
    setParameter (processor, "sync", 5.0f);
    setParameter (processor, "min", 1.0f);
    constexpr int cycles = 4;
    const auto output = render (processor, ones (cycles * 6000), 512, {}, &playHead).audio;
    processor.setPlayHead (nullptr);

    // Heard from the first block that starts after the pre-delayed input sounds, at 3200.
    std::vector<int> crossings;
    for (int sample = 750; sample < cycles * 6000; sample += 1500)
        if (sample / 512 * 512 > 3000 + resetProbeDelay)
            crossings.push_back (sample);
    EXPECT_EQ (crossings.size(), (size_t) cycles * 4 - 2);
    EXPECT_EQ (resetsHeard (output), blockStartsOf (crossings, 512));
}

} // namespace

namespace
{

TEST (VelmorAudioProcessorEnvelope, ASwitchWithTheSequencerOpenHandsItsPatternBackOnTheMessageThread)
{
    // The sequencer renders into reverb pattern 1; a switch to pattern 4 on the audio thread
    // leaves the closing to the message thread, which gives pattern 1 the points it had
    // before the sequencer opened and returns to pattern editing. Until then a render writes
    // into no pattern: pattern 4 is not the one the sequencer opened.
    VelmorAudioProcessor processor;
    processor.prepareToPlay (rate, 64);
    auto& link = processor.editorLink();
    const auto saved = link.bankPattern (0).getPointsCopy();
    processor.setUIMode (3);
    paintSequencerStep (link, 10.0);
    ASSERT_NE (link.bankPattern (0).getNumPoints(), saved.size());

    setParameter (processor, "pattern", 4.0f);
    render (processor, noise (2, 64, 1), 64);
    ASSERT_EQ (link.currentPatternIndex(), 3);

    const auto pattern4 = link.bankPattern (3).getPointsCopy();
    paintSequencerStep (link, 100.0);
    EXPECT_TRUE (pointsEqual (link.bankPattern (3).getPointsCopy(), pattern4));

    processor.handlePendingRequests();
    EXPECT_FALSE (link.sequencer().isActive());
    EXPECT_EQ (link.editMode(), 0);
    EXPECT_TRUE (pointsEqual (link.bankPattern (0).getPointsCopy(), saved));
    EXPECT_TRUE (pointsEqual (link.bankPattern (3).getPointsCopy(), pattern4));
}

} // namespace
