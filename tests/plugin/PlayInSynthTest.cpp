/*
 * Plays MIDI into a PlayInSynth block by block and checks both the state of its voices and the
 * audio it adds to the buffer. The first tests cover how notes get, share and give up voices, the
 * next ones the click and the beat it publishes, and the last compares voices with formulas
 * written out in double precision. A synth is prepared with a sample rate, then given its
 * instrument, seed or click, then rendered by process(), which is where notes start, the clock
 * advances and requests from other threads take effect.
 */
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace
{
constexpr double rate = 44100.0;

// Sends the messages at sample 0 of a block of numSamples and renders it.
void play (PlayInSynth& synth, std::initializer_list<juce::MidiMessage> messages, bool byChannel = false,
           int numSamples = 64)
{
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent (m, 0);
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    synth.process (midi, buffer, byChannel);
}

// Renders blocks of 441 samples, 10 ms at this rate, and drops the sound; the tests use it to let
// voices age.
void renderSeconds (PlayInSynth& synth, double seconds)
{
    juce::AudioBuffer<float> buffer (1, 441);
    for (int i = 0; i < juce::roundToInt (seconds * 100.0); ++i)
    {
        buffer.clear();
        synth.process ({}, buffer, false);
    }
}

juce::MidiMessage synthOn (int channel, int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

// The test framework builds a new fixture for each test, so voices fill from 0 and their numbers
// can be worked out from the order of the note ons.
struct Prepared : ::testing::Test
{
    Prepared() { synth.prepare (rate); }
    PlayInSynth synth;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Voices

TEST_F (Prepared, AllVoicesBusyStealsInRotationAndFreeVoicesComeFirst)
{
    synth.instrument = PlayInSynth::bass;
    for (int i = 0; i < PlayInSynth::numVoices; ++i)
        play (synth, { synthOn (1, 30 + i) });
    for (int i = 0; i < PlayInSynth::numVoices; ++i)
        EXPECT_EQ (synth.voice (i).note, 30 + i);

    // With no voice free, these notes take over voices 0 and then 1. Their numbers differ from
    // those sounding, since a repeated note would go back to its own voice.
    play (synth, { synthOn (1, 80) });
    play (synth, { synthOn (1, 81) });
    EXPECT_EQ (synth.voice (0).note, 80);
    EXPECT_EQ (synth.voice (1).note, 81);
    EXPECT_EQ (synth.voice (2).note, 32);

    // Two released bass notes fade out after a quarter second; their voices are taken before stealing
    // goes on with voice 2.
    play (synth, { juce::MidiMessage::noteOff (1, 39), juce::MidiMessage::noteOff (1, 35) });
    renderSeconds (synth, 0.3);
    EXPECT_FALSE (synth.voice (9).active);
    EXPECT_FALSE (synth.voice (5).active);

    // Two voices are free: the lower number goes first, 5 and then 9, although 9 was released
    // first. The third note finds none and steals voice 2, where the rotation had stopped.
    play (synth, { synthOn (1, 90), synthOn (1, 91), synthOn (1, 92) });
    EXPECT_EQ (synth.voice (5).note, 90);
    EXPECT_EQ (synth.voice (9).note, 91);
    EXPECT_EQ (synth.voice (2).note, 92);
}

TEST_F (Prepared, ASoundingNoteIsTakenAgainExceptOnTheDrumKit)
{
    synth.instrument = PlayInSynth::bass;
    play (synth, { synthOn (1, 40) }, false, 4410);
    // The second note on starts voice 0 afresh: its age is the 64 samples of this block, not 4474
    // with the 4410 before.
    play (synth, { synthOn (1, 40) }, false, 64);
    EXPECT_EQ (synth.voice (0).note, 40);
    EXPECT_NEAR (synth.voice (0).age, 64 / rate, 1e-12);
    EXPECT_FALSE (synth.voice (1).active);

    // Changing the instrument leaves sounding voices alone, so the bass note still holds voice 0
    // and the drum hits go to 1 and 2. Two hits on one drum overlap instead of sharing a voice.
    synth.instrument = PlayInSynth::drumKit;
    play (synth, { synthOn (1, 38) });
    play (synth, { synthOn (1, 38) });
    EXPECT_EQ (synth.voice (1).note, 38);
    EXPECT_EQ (synth.voice (2).note, 38);
    EXPECT_TRUE (synth.voice (2).active);
}

TEST_F (Prepared, VelocitySetsTheGainWithAFloor)
{
    // The gain is velocity / 127, raised to 0.05 where it is lower: 6 / 127 is 0.047 and gets the
    // floor, 64 / 127 is about 0.504 and stays.
    const struct { int velocity; double gain; } cases[] = { { 1, 0.05 }, { 6, 0.05 }, { 64, 64.0 / 127.0 }, { 127, 1.0 } };
    for (const auto& c : cases)
    {
        PlayInSynth fresh;
        fresh.prepare (rate);
        play (fresh, { synthOn (1, 60, c.velocity) });
        EXPECT_DOUBLE_EQ (fresh.voice (0).gain, c.gain) << "velocity " << c.velocity;
    }
}

TEST_F (Prepared, TheKindComesFromTheChannelOrFromTheInstrument)
{
    // By channel, 10 is the drum kit, 2 the bass and 3 the guitar, while 1 and 16 are keys,
    // whatever the instrument says. Without byChannel the instrument decides, and channel 10 has
    // no special part.
    const struct { int channel; bool byChannel; int instrument; int kind; } cases[] = {
        { 10, true, PlayInSynth::keys, PlayInSynth::drumKit },
        { 2, true, PlayInSynth::keys, PlayInSynth::bass },
        { 3, true, PlayInSynth::keys, PlayInSynth::guitar },
        { 1, true, PlayInSynth::bass, PlayInSynth::keys },
        { 16, true, PlayInSynth::bass, PlayInSynth::keys },
        { 10, false, PlayInSynth::guitar, PlayInSynth::guitar },
        { 1, false, PlayInSynth::drumKit, PlayInSynth::drumKit },
    };
    for (const auto& c : cases)
    {
        PlayInSynth fresh;
        fresh.prepare (rate);
        fresh.instrument = c.instrument;
        play (fresh, { synthOn (c.channel, 60) }, c.byChannel);
        EXPECT_TRUE (fresh.voice (0).active);
        EXPECT_EQ (fresh.voice (0).kind, c.kind) << "channel " << c.channel;
        EXPECT_DOUBLE_EQ (fresh.voice (0).freq, 440.0 * std::pow (2.0, -9.0 / 12.0));
    }
}

// Notes take voices in the order sent: drum 0, bass 1, keys 2, guitar 3. Bass and keys both play
// note 60, so a note off that matched by number alone would release the bass too.
TEST_F (Prepared, NoteOffsReleaseAllButDrumsAndOnlyTheirOwnKind)
{
    play (synth, { synthOn (10, 38), synthOn (2, 60), synthOn (1, 60), synthOn (3, 64) }, true);
    play (synth, { juce::MidiMessage::noteOff (10, 38), juce::MidiMessage::noteOff (1, 60),
                   juce::MidiMessage::noteOff (3, 64) }, true);

    EXPECT_FALSE (synth.voice (0).released);   // drum notes run their course
    EXPECT_FALSE (synth.voice (1).released);   // the bass on channel 2 was not addressed
    EXPECT_TRUE (synth.voice (2).released);
    EXPECT_TRUE (synth.voice (3).released);
    // Releasing a string also sets its damping: 0.92 for a note off, 0.85 when all notes are ended
    // at once.
    EXPECT_FLOAT_EQ (synth.voice (3).damping, 0.92f);
}

TEST_F (Prepared, AllNotesOffByControllerAndByRequest)
{
    for (const int controller : { 120, 123 })
    {
        PlayInSynth fresh;
        fresh.prepare (rate);
        play (fresh, { synthOn (10, 36), synthOn (2, 40), synthOn (1, 60), synthOn (3, 64) }, true);
        // Sent on channel 5, where nothing sounds, yet it releases the notes of the other
        // channels.
        play (fresh, { juce::MidiMessage::controllerEvent (5, controller, 0) }, true);
        EXPECT_TRUE (fresh.voice (0).active) << "the kick runs its course";
        for (int v = 1; v < 4; ++v)
            EXPECT_TRUE (fresh.voice (v).released) << "controller " << controller << " voice " << v;
        EXPECT_FLOAT_EQ (fresh.voice (3).damping, 0.85f);
    }

    // A request from another thread waits for the start of the next block.
    play (synth, { synthOn (2, 40), synthOn (1, 60) }, true);
    synth.allNotesOff();
    EXPECT_FALSE (synth.voice (0).released);
    play (synth, {}, true);
    EXPECT_TRUE (synth.voice (0).released);
    EXPECT_TRUE (synth.voice (1).released);
}

// The note at sample 40 sounds for the remaining 24 of the block's 64 samples, hence its age.
// Valid offsets are 0 to 63, so the event at 64 must start nothing.
TEST_F (Prepared, EventsAreHandledAtTheirSampleAndNeverPastTheBlock)
{
    juce::MidiBuffer midi;
    midi.addEvent (synthOn (1, 60), 40);
    midi.addEvent (synthOn (1, 62), 64);
    juce::AudioBuffer<float> buffer (1, 64);
    buffer.clear();
    synth.process (midi, buffer, false);

    EXPECT_NEAR (synth.voice (0).age, 24 / rate, 1e-12);
    EXPECT_FALSE (synth.voice (1).active);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 0.0f) << i;
}

// Voices 0 to 4 are keys, bass, kick, crash and guitar, in the order sent. The waits add up to
// 0.5, 1.2, 6.8 and 7.1 s, placed around the ends of the voices; the two short blocks before them
// add under 3 ms.
TEST_F (Prepared, VoicesEndByTheirOwnRules)
{
    play (synth, { synthOn (1, 60), synthOn (2, 40), synthOn (10, 36), synthOn (10, 49), synthOn (3, 52) }, true);
    play (synth, { juce::MidiMessage::noteOff (3, 52) }, true);

    renderSeconds (synth, 0.5);
    EXPECT_FALSE (synth.voice (2).active) << "a kick lasts 0.42 s";
    EXPECT_TRUE (synth.voice (3).active) << "a crash lasts 1.1 s";

    renderSeconds (synth, 0.7);
    EXPECT_FALSE (synth.voice (3).active);

    renderSeconds (synth, 5.6);
    EXPECT_TRUE (synth.voice (0).active) << "a held keys note sounds up to 7 s";
    EXPECT_FALSE (synth.voice (4).active) << "a released guitar string dies away";

    renderSeconds (synth, 0.3);
    EXPECT_FALSE (synth.voice (0).active);
    EXPECT_TRUE (synth.voice (1).active) << "a held bass note sounds until released";
    EXPECT_FALSE (synth.voice (1).released);
}

// Uses no fixture, because that would prepare the synth. The note on must be passed over, leaving
// the voice free, and process() must still return.
TEST (PlayInSynth, AGuitarNoteBeforePrepareStaysSilent)
{
    PlayInSynth synth;
    synth.instrument = PlayInSynth::guitar;
    play (synth, { synthOn (1, 52) });
    EXPECT_FALSE (synth.voice (0).active);
}

TEST_F (Prepared, OutputStaysInsideUnityWithMoreNotesThanVoices)
{
    // 45 notes at full velocity start at samples 0 to 44, with the click on top. The first of the
    // ten blocks carries them all, so the rendered second holds both the crowded attack and the
    // decay.
    juce::MidiBuffer midi;
    int n = 0;
    for (int note : { 36, 38, 42, 49, 57, 51, 41, 46, 37 })
        midi.addEvent (synthOn (10, note, 127), n++);
    for (int note = 28; note < 40; ++note)
        midi.addEvent (synthOn (2, note, 127), n++);
    for (int note = 60; note < 72; ++note)
        midi.addEvent (synthOn (1, note, 127), n++);
    for (int note = 40; note < 52; ++note)
        midi.addEvent (synthOn (3, note, 127), n++);
    synth.startClick (240.0, 4, 1);

    juce::AudioBuffer<float> buffer (2, 4410);
    float loudest = 0.0f;
    for (int block = 0; block < 10; ++block)
    {
        buffer.clear();
        synth.process (block == 0 ? midi : juce::MidiBuffer(), buffer, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float s = buffer.getSample (c, i);
                ASSERT_LE (std::abs (s), 1.0f);
                loudest = std::max (loudest, std::abs (s));
            }
    }
    EXPECT_GT (loudest, 0.9f) << "the mix should drive the limiter";
}

TEST (PlayInSynth, ASeededRenderIsTheSameEveryTime)
{
    // A hat, a snare and a plucked string, all made from noise: the same seed gives the same samples,
    // another seed other ones.
    const auto renderWith = [] (juce::int64 seed)
    {
        PlayInSynth synth;
        synth.prepare (rate);
        // Seeded before process() handles the first note on, so the noise of the whole render
        // comes from this seed.
        synth.seedNoise (seed);
        juce::MidiBuffer midi;
        for (const auto& m : { synthOn (10, 42), synthOn (10, 38), synthOn (3, 52) })
            midi.addEvent (m, 0);
        juce::AudioBuffer<float> buffer (1, 4410);
        buffer.clear();
        synth.process (midi, buffer, true);
        return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    };
    const auto first = renderWith (7);
    EXPECT_EQ (renderWith (7), first);
    EXPECT_NE (renderWith (8), first);
}

TEST_F (Prepared, AddsToTheBufferWithoutClearingIt)
{
    PlayInSynth twin;
    twin.prepare (rate);
    juce::MidiBuffer midi;
    midi.addEvent (synthOn (1, 69), 0);

    juce::AudioBuffer<float> silent (2, 256), filled (2, 256);
    silent.clear();
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (filled.getWritePointer (c), 0.25f, 256);

    // Both synths render the same note, one over silence and one over 0.25. For the exact match
    // below, the limiter has to work on the synth's own mix, with the result added in one step;
    // limiting the whole buffer would bend the 0.25.
    synth.process (midi, silent, false);
    twin.process (midi, filled, false);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (filled.getSample (c, i), 0.25f + silent.getSample (c, i));
    EXPECT_NE (silent.getSample (0, 200), 0.0f);
}

// ---------------------------------------------------------------------------------------------
// The click

namespace
{
struct ClickCase
{
    int beatsPerBar;
    int countInBars;
};

class Click : public ::testing::TestWithParam<ClickCase> {};

// Peak of a click: tanh (0.9 × its level), the tone reaching its crest within a few samples.
constexpr float accentPeak = 0.4197f, plainPeak = 0.2775f;
} // namespace

// Renders the count-in and two bars more, checking the clock after each block, then reads the
// clicks back from the collected audio. A beat is 24000 samples, or 50 blocks. With four beats a
// bar and one bar of count-in, beatNow runs from -4 to 8 over 600 blocks.
TEST_P (Click, BeatStartsAtTheCountInAndAccentsFallOnBarStarts)
{
    const auto [beatsPerBar, countInBars] = GetParam();
    const double clickRate = 48000.0;
    const int spb = 24000;   // 120 BPM
    const int block = 480;
    const double countIn = beatsPerBar * countInBars;

    PlayInSynth synth;
    synth.prepare (clickRate);
    synth.startClick (120.0, beatsPerBar, countInBars);
    EXPECT_DOUBLE_EQ (synth.beatNow.load(), -countIn);
    EXPECT_DOUBLE_EQ (synth.countInBeats.load(), countIn);
    EXPECT_DOUBLE_EQ (synth.samplesPerBeat.load(), spb);

    const int beats = (int) countIn + 2 * beatsPerBar;
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (1, block);
    for (int b = 0; b < beats * spb / block; ++b)
    {
        buffer.clear();
        synth.process ({}, buffer, false);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        const double samples = (double) (b + 1) * block;
        ASSERT_DOUBLE_EQ (synth.beatNow.load(), samples / spb - countIn);
        ASSERT_DOUBLE_EQ (synth.clickSampleCount.load(), samples);
        // Both sides are whole numbers that a double holds exactly, so == works here. With a
        // count-in of zero the branch is not entered, as samples starts at 480.
        if (samples == countIn * spb)
        {
            EXPECT_DOUBLE_EQ (synth.beatNow.load(), 0.0) << "the take starts on a whole bar";
        }
    }

    const int clickLength = 2400;   // 50 ms
    for (int k = 0; k < beats; ++k)
    {
        const int onset = k * spb;
        if (k > 0)
        {
            EXPECT_EQ (out[(size_t) onset - 1], 0.0f) << "silence before beat " << k;
        }
        EXPECT_NE (out[(size_t) onset], 0.0f) << "a click on the first sample of beat " << k;

        float peak = 0.0f;
        int crossings = 0;
        for (int i = onset; i < onset + clickLength; ++i)
        {
            peak = std::max (peak, std::abs (out[(size_t) i]));
            // A sine changes sign twice a cycle, so the count gives the pitch: 1700 Hz x 0.05 s x
            // 2 = 170.
            crossings += (out[(size_t) i] < 0.0f) != (out[(size_t) i + 1] < 0.0f) ? 1 : 0;
        }
        // Beats are counted from the start of the count-in. Its length is a whole number of bars,
        // so the accents also fall on the take's bar starts.
        const bool accent = k % beatsPerBar == 0;
        EXPECT_NEAR (peak, accent ? accentPeak : plainPeak, 0.005f) << "beat " << k;
        EXPECT_NEAR (crossings, accent ? 170 : 100, 3) << "beat " << k;   // 1700 or 1000 Hz for 50 ms
        for (int i = onset + clickLength + 1; i < onset + spb; i += 97)
            ASSERT_EQ (out[(size_t) i], 0.0f) << "beat " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (PlayInSynth, Click,
                          ::testing::Values (ClickCase { 4, 1 }, ClickCase { 4, 2 }, ClickCase { 3, 1 }, ClickCase { 2, 0 }));

TEST (PlayInSynthClick, StopsAtOnceAndRestartsFromTheCountIn)
{
    PlayInSynth synth;
    synth.prepare (48000.0);
    synth.startClick (120.0, 4, 1);
    juce::AudioBuffer<float> buffer (2, 480);
    for (int b = 0; b < 60; ++b)
        synth.process ({}, buffer, false);
    const double beat = synth.beatNow.load();

    // Clearing the flag freezes the published beat and sample count without resetting them: 28800
    // samples are 1.2 beats, so the beat stays at -2.8.
    synth.clickOn = false;
    for (int b = 0; b < 10; ++b)
    {
        buffer.clear();
        synth.process ({}, buffer, false);
    }
    EXPECT_DOUBLE_EQ (synth.beatNow.load(), beat);
    EXPECT_DOUBLE_EQ (synth.clickSampleCount.load(), 60 * 480.0);
    EXPECT_EQ (buffer.getMagnitude (0, 480), 0.0f);

    // Starting again resets both: two bars of three give -6, and at 60 BPM a block of 480 samples
    // is 0.01 beat, so the next value is -5.99.
    synth.startClick (60.0, 3, 2);
    EXPECT_DOUBLE_EQ (synth.beatNow.load(), -6.0);
    synth.process ({}, buffer, false);
    EXPECT_DOUBLE_EQ (synth.beatNow.load(), 480.0 / 48000.0 - 6.0);
    EXPECT_DOUBLE_EQ (synth.clickSampleCount.load(), 480.0);
}

TEST (PlayInSynthClick, AnEmptyBufferLeavesTheClockWhereItIs)
{
    PlayInSynth synth;
    synth.prepare (48000.0);
    synth.startClick (120.0, 4, 1);
    juce::AudioBuffer<float> block (2, 100);
    // Moves the clock to 100 samples first, so that a reset to zero would show as well as an
    // advance.
    synth.process ({}, block, false);

    for (auto [channels, samples] : { std::pair { 0, 0 }, std::pair { 2, 0 }, std::pair { 0, 64 } })
    {
        juce::AudioBuffer<float> empty (channels, samples);
        synth.process ({}, empty, false);
        EXPECT_DOUBLE_EQ (synth.clickSampleCount.load(), 100.0);
        EXPECT_DOUBLE_EQ (synth.beatNow.load(), 100.0 / 24000.0 - 4.0);
    }
}

// Zero is not raised to the lowest tempo as other small values are: the beat is set to -4 and
// stays there, with no click.
TEST (PlayInSynthClick, ATempoOfZeroRunsNoClock)
{
    PlayInSynth synth;
    synth.prepare (48000.0);
    synth.startClick (0.0, 4, 1);
    juce::AudioBuffer<float> buffer (1, 480);
    buffer.clear();
    synth.process ({}, buffer, false);
    EXPECT_EQ (buffer.getMagnitude (0, 480), 0.0f);
    EXPECT_DOUBLE_EQ (synth.beatNow.load(), -4.0);
}

TEST (PlayInSynthClick, TheTempoIsBoundedToTheClicksRange)
{
    // An absurd tempo would make the beat count overflow an int; it runs at the nearest bound.
    struct Case { double bpm; double expected; };
    for (const auto& c : { Case { 1.0e300, 480.0 }, Case { 481.0, 480.0 }, Case { 5.0, 20.0 }, Case { 1.0e-300, 20.0 },
                           Case { 96.0, 96.0 } })
    {
        PlayInSynth synth;
        synth.prepare (48000.0);
        synth.startClick (c.bpm, 4, 1);
        EXPECT_EQ (synth.clickBpm.load(), c.expected) << c.bpm;
        // The bounds give 6000 and 144000 samples a beat and 96 BPM gives 30000, all whole
        // numbers, so the cast to int below loses nothing and the beat can land on -3.
        EXPECT_DOUBLE_EQ (synth.samplesPerBeat.load(), 48000.0 * 60.0 / c.expected) << c.bpm;

        // One beat of samples moves the published beat from -4 to -3.
        juce::AudioBuffer<float> buffer (1, (int) (48000.0 * 60.0 / c.expected));
        buffer.clear();
        synth.process ({}, buffer, false);
        EXPECT_DOUBLE_EQ (synth.beatNow.load(), -3.0) << c.bpm;
    }
}

TEST (PlayInSynthClick, TheMessageThreadStartsAndStopsWhileTheAudioThreadRenders)
{
    PlayInSynth synth;
    synth.prepare (48000.0);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    // The lambda holds references to synth, stop and blocks, so the thread must be joined before
    // they go out of scope.
    std::thread audio ([&]
    {
        juce::MidiBuffer midi;
        midi.addEvent (synthOn (1, 60), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 200);
        juce::AudioBuffer<float> buffer (2, 256);
        while (! stop.load())
        {
            buffer.clear();
            synth.process (midi, buffer, false);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        synth.instrument = round % 4;
        synth.startClick (60.0 + round * 10, 1 + round % 5, round % 3);
        juce::Thread::sleep (3);
        synth.clickOn = false;
        synth.allNotesOff();
    }
    synth.startClick (120.0, 4, 1);
    // A loaded machine may give the audio thread few turns: let it render a few blocks into the last
    // click before it stops, however long that takes.
    const int rendered = blocks.load();
    // A block already under way at startClick may be the first one counted, so one more would not
    // prove that the new click ran. The count of 5000 turns bounds the wait.
    for (int waited = 0; waited < 5000 && (blocks.load() < rendered + 4 || blocks.load() <= 40); ++waited)
        juce::Thread::sleep (1);
    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 40);
    const double beat = synth.beatNow.load();
    EXPECT_GT (beat, -4.0);
    // Read after the join, when no other thread writes. Beat and sample count agree if both belong
    // to the last start: 24000 samples a beat at 120 BPM, less 4 beats of count-in.
    EXPECT_DOUBLE_EQ (beat, synth.clickSampleCount.load() / 24000.0 - 4.0);
}

// ---------------------------------------------------------------------------------------------
// The voices against a plain reference of their formulas: keys, bass, kick and the three toms (the
// kinds without noise) rendered alone from sample 0, each output sample tanh (0.9 x the voice's
// single-precision sample), compared over their first 4,096 samples.

namespace
{
// State of one voice, advanced one sample per call, so a formula must be called once for each
// sample and in order, with t set by the caller. Angles are in radians and grow without wrapping,
// cycles run from 0 to 1, and lowA and lowB are filter memories.
struct Reference
{
    double sr = rate, f = 440.0, g = 1.0, t = 0.0;
    double angleA = 0.0, angleB = 0.0, cycleA = 0.0, cycleB = 0.0, cycleC = 0.0, lowA = 0.0, lowB = 0.0;

    // Triangle of period 1 between -1 and 1: 0 gives -1, 0.25 gives 0 and 0.5 gives 1.
    static double tri (double x) { return std::abs (2.0 * (x - std::floor (x + 0.5))) * 2.0 - 1.0; }
    void position (double& x, double hz) const { x += hz / sr; if (x >= 1.0) x -= 1.0; }
    void angle (double& a, double hz) const { a += 2.0 * juce::MathConstants<double>::pi * hz / sr; }
    // The share of its old value that a one-pole low-pass keeps per sample; 1 minus it is the step
    // towards the input. The cutoff is held to 0.45 of the rate.
    double coefficient (double hz) const { return std::exp (-2.0 * juce::MathConstants<double>::pi * std::min (hz, 0.45 * sr) / sr); }

    // A sine at f whose frequency is swung by a second one at 14 f, plus a quieter triangle. The
    // swing d starts at (1.35 g + 0.05) f and shrinks with t. angleB moves first because angleA
    // uses its new value, so the order of the lines is part of the formula.
    double keys()
    {
        const double d = (1.35 * g * std::exp (-t / 0.18) + 0.05) * f;
        angle (angleB, 14.0 * f);
        angle (angleA, f + std::sin (angleB) * d);
        position (cycleC, f);
        double level = (0.3 * std::exp (-t / 0.45) + 0.12) * g * std::exp (-0.25 * t);
        // Fade-in over 4 ms, about 176 samples; the first sample is 0.
        if (t < 0.004)
            level *= t / 0.004;
        return (0.7 * std::sin (angleA) + 0.3 * tri (cycleC)) * level;
    }

    // Two saws, 6 cents below and above f, go through two equal low-passes in a row. The cutoff
    // falls from 400 + 2600 g towards 220 Hz, so it starts at 3000 Hz for g = 1. lowB must follow
    // lowA, whose new value it takes in.
    double bass()
    {
        const double k = std::pow (2.0, 6.0 / 1200.0);
        position (cycleA, f / k);
        position (cycleB, f * k);
        const double x = (2.0 * cycleA - 1.0) + (2.0 * cycleB - 1.0);
        const double fc = 220.0 + (180.0 + 2600.0 * g) * std::exp (-t / 0.12);
        const double a = fc < 20.0 ? coefficient (20.0) : coefficient (fc);
        lowA += (x - lowA) * (1.0 - a);
        lowB += (lowA - lowB) * (1.0 - a);
        double level = (0.22 * std::exp (-t / 0.18) + 0.28) * g;
        if (t < 0.006)
            level *= t / 0.006;
        return lowB * level * 0.5;
    }

    // The pitch drops from 150 Hz towards 42 Hz. There is no fade-in, unlike in keys and bass.
    double kick()
    {
        angle (angleA, 42.0 + 108.0 * std::exp (-t / 0.045));
        return std::sin (angleA) * 1.1 * std::exp (-t / 0.11) * g;
    }

    // The pitch starts at from and sinks towards 0.55 of it, for example from 95 to about 52 Hz.
    double tom (double from)
    {
        angle (angleA, from * (0.55 + 0.45 * std::exp (-t / 0.09)));
        return std::sin (angleA) * 0.9 * std::exp (-t / 0.1) * g;
    }
};
} // namespace

TEST_F (Prepared, EachVoiceFollowsItsFormulaFromTheFirstSample)
{
    struct Case
    {
        const char* what;
        int channel, note, velocity;
        std::function<double (Reference&)> voice;
    };

    const Case cases[] = {
        { "keys", 1, 69, 127, [] (Reference& r) { return r.keys(); } },
        { "keys, soft and low", 1, 45, 40, [] (Reference& r) { return r.keys(); } },
        { "bass", 2, 40, 100, [] (Reference& r) { return r.bass(); } },
        { "kick", 10, 36, 110, [] (Reference& r) { return r.kick(); } },
        { "low tom", 10, 41, 90, [] (Reference& r) { return r.tom (95.0); } },
        { "mid tom", 10, 47, 90, [] (Reference& r) { return r.tom (135.0); } },
        { "high tom", 10, 50, 90, [] (Reference& r) { return r.tom (185.0); } },
    };

    for (const auto& c : cases)
    {
        // A new synth and a new Reference for each case keep the voice alone and let both start
        // from zero phase.
        PlayInSynth fresh;
        fresh.prepare (rate);

        juce::MidiBuffer midi;
        midi.addEvent (synthOn (c.channel, c.note, c.velocity), 0);
        juce::AudioBuffer<float> buffer (1, 4096);
        buffer.clear();
        fresh.process (midi, buffer, true);

        Reference r;
        r.f = 440.0 * std::pow (2.0, (c.note - 69) / 12.0);
        r.g = juce::jlimit (0.05, 1.0, c.velocity / 127.0);
        double largest = 0.0, worst = 0.0;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Worked out from i instead of summed up, so no rounding error builds up in t.
            r.t = i / rate;
            const auto expected = (float) std::tanh (0.9 * (double) (float) c.voice (r));
            worst = std::max (worst, (double) std::abs (buffer.getSample (0, i) - expected));
            largest = std::max (largest, (double) std::abs (expected));
        }

        EXPECT_LT (worst, 1.0e-5) << c.what;
        EXPECT_GT (largest, 0.05) << c.what;   // the voice was heard
    }
}
