/*
 * Drives a processor block by block with hand-made MIDI and transport positions, then checks the
 * audio, the published host values and the song built from what was recorded. The usual order is
 * to prepare, arm the recorder, process blocks and read currentSong(). Plug-in tests take their
 * beats from a play head, while the app tests run from the processor's own tempo or its click.
 * Expected beats are worked out from sample offsets, so sample rate, tempo and block sizes belong
 * together and must be changed together.
 */
#include "ProcessorFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Wrapper = juce::AudioProcessor;

// A processor made inside a test body is destroyed before these members, so JUCE stays initialised
// and head stays valid for as long as the processor can point to it.
struct Processor : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    FakePlayHead head;

    // The second channel is shifted by 100 samples, starting at sin(1) = 0.84 where the first
    // starts at 0, so swapped or duplicated channels would show up in a comparison.
    static void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, std::sin (0.01f * (float) (i + 100 * channel)));
    }

    // Has a pitch wheel on a second channel besides the note, so a pass-through check covers more
    // than notes. Needs a block of more than 200 samples.
    static juce::MidiBuffer someMidi()
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
        midi.addEvent (juce::MidiMessage::pitchWheel (2, 1000), 10);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 200);
        return midi;
    }

    // Compares sample positions and raw bytes in order, so the same events in another order count
    // as different.
    static bool sameMidi (const juce::MidiBuffer& a, const juce::MidiBuffer& b)
    {
        if (a.getNumEvents() != b.getNumEvents())
            return false;
        // Testing a's end alone is enough because the event counts are already known to be equal.
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        {
            const auto x = *i, y = *j;
            if (x.samplePosition != y.samplePosition || x.numBytes != y.numBytes
                || std::memcmp (x.data, y.data, (size_t) x.numBytes) != 0)
                return false;
        }
        return true;
    }
};
} // namespace

TEST_F (Processor, IdentityAndBusesByWrapper)
{
    struct Row
    {
        Wrapper::WrapperType wrapper;
        int inputs, outputs;
        bool midiEffect;
    };
    // Input and output bus counts per wrapper: the app has no input, and the Audio Unit has no
    // audio buses at all.
    const Row rows[] = {
        { Wrapper::wrapperType_VST3, 1, 1, true },
        { Wrapper::wrapperType_Standalone, 0, 1, false },
        { Wrapper::wrapperType_AudioUnit, 0, 0, true },
    };

    for (const auto& row : rows)
    {
        const auto p = makeProcessor (row.wrapper);
        const auto* name = Wrapper::getWrapperTypeDescription (row.wrapper);

        EXPECT_EQ (p->getName(), "QUORBEL by OSTREL") << name;
        EXPECT_EQ (p->isMidiEffect(), row.midiEffect) << name;
        EXPECT_EQ (p->isApp(), row.wrapper == Wrapper::wrapperType_Standalone) << name;
        EXPECT_TRUE (p->acceptsMidi() && p->producesMidi() && p->hasEditor()) << name;
        EXPECT_EQ (p->getTailLengthSeconds(), 0.0) << name;
        EXPECT_EQ (p->getNumPrograms(), 1) << name;
        EXPECT_EQ (p->getCurrentProgram(), 0) << name;
        EXPECT_EQ (p->getProgramName (5), "QUORBEL") << name;
        EXPECT_TRUE (p->getParameters().isEmpty()) << name;

        // Fatal checks, because the lines below dereference bus 0 and would crash if it were
        // missing.
        ASSERT_EQ (p->getBusCount (true), row.inputs) << name;
        ASSERT_EQ (p->getBusCount (false), row.outputs) << name;
        if (row.inputs > 0)
        {
            EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
            EXPECT_EQ (p->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
            EXPECT_TRUE (p->getBus (true, 0)->isEnabled());
        }
        if (row.outputs > 0)
        {
            EXPECT_EQ (p->getBus (false, 0)->getName(), "Output") << name;
            EXPECT_EQ (p->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo()) << name;
            EXPECT_TRUE (p->getBus (false, 0)->isEnabled()) << name;
        }
    }
}

TEST_F (Processor, NewProcessorDefaults)
{
    const auto p = makeProcessor (Wrapper::wrapperType_VST3);

    const auto song = p->currentSong();
    EXPECT_EQ (song.title, "Untitled");
    EXPECT_DOUBLE_EQ (song.bpm, 120.0);
    EXPECT_EQ (song.timeSigNum, 4);
    EXPECT_EQ (song.timeSigDen, 4);
    EXPECT_TRUE (song.tracks.isEmpty());

    const auto take = p->getTake();
    EXPECT_TRUE (take.times.empty());
    EXPECT_EQ (take.barOne, 0);
    EXPECT_DOUBLE_EQ (take.quarters, 1.0);
    EXPECT_TRUE (take.recordings.isEmpty());

    EXPECT_FALSE (p->hostSeen.load());
    EXPECT_FALSE (p->hostPlaying.load());
    // NaN stands for "no position". It never equals itself, so it has to be tested with isnan.
    EXPECT_TRUE (std::isnan (p->hostPpq.load()));
    EXPECT_TRUE (std::isnan (p->hostSeconds.load()));
    EXPECT_TRUE (p->follow.load());
    EXPECT_FALSE (p->beatBoxActive.load());
    EXPECT_TRUE (p->overrides.hasType ("OVERRIDES"));
    EXPECT_EQ (p->overrides.getNumChildren(), 0);
    EXPECT_TRUE (p->webOnly.isVoid());
    EXPECT_TRUE (p->songId.isEmpty() && p->file.isEmpty());
    EXPECT_FALSE (p->capture.armed.load());
}

TEST_F (Processor, PublishesTheHostPosition)
{
    const auto p = makeProcessor (Wrapper::wrapperType_VST3);
    p->prepareToPlay (44100.0, 512);
    p->setPlayHead (&head);

    // A position with quarters only: no seconds, tempo or meter.
    juce::AudioPlayHead::PositionInfo info;
    info.setPpqPosition (17.5);
    info.setIsPlaying (true);
    head.position = info;

    p->capture.arm (true);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    p->processBlock (buffer, midi);

    EXPECT_TRUE (p->hostSeen.load());
    EXPECT_TRUE (p->hostPlaying.load());
    EXPECT_DOUBLE_EQ (p->hostPpq.load(), 17.5);
    EXPECT_TRUE (std::isnan (p->hostSeconds.load()));
    // The position carried no tempo or meter, so the recorder shows 120 BPM and 4 beats.
    EXPECT_DOUBLE_EQ (p->capture.bpm.load(), 120.0);
    EXPECT_EQ (p->capture.sigNum.load(), 4);

    // A play head without a position, then no play head: the last sighting stays, the rest clears.
    midi.clear();
    // An empty position and a null play head are separate cases for the processor, and both must
    // end in the same state.
    head.position = {};
    p->processBlock (buffer, midi);
    p->setPlayHead (nullptr);
    p->processBlock (buffer, midi);
    EXPECT_TRUE (p->hostSeen.load());
    EXPECT_FALSE (p->hostPlaying.load());
    EXPECT_TRUE (std::isnan (p->hostPpq.load()));
    EXPECT_TRUE (std::isnan (p->hostSeconds.load()));

    // The note was never released, yet it has to appear in the song. It came at sample 0, so its
    // start is exactly the block's 17.5.
    p->capture.arm (false);
    const auto song = p->currentSong();
    ASSERT_EQ (song.tracks.size(), 1);
    EXPECT_DOUBLE_EQ (song.tracks[0].notes[0].startBeat, 17.5);
}

TEST_F (Processor, HostTimingReachesTheRecorder)
{
    const auto p = makeProcessor (Wrapper::wrapperType_VST3);
    p->prepareToPlay (48000.0, 1024);
    p->setPlayHead (&head);
    // 8 quarters at 90 BPM are 5.33 seconds, the value expected in hostSeconds below.
    head.set (8.0, 90.0);
    p->capture.arm (true);

    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (3, 48, (juce::uint8) 77), 0);
    midi.addEvent (juce::MidiMessage::noteOff (3, 48), 800);   // 90 BPM at 48 kHz: 32000 samples a beat
    p->processBlock (buffer, midi);

    EXPECT_DOUBLE_EQ (p->hostSeconds.load(), 8.0 * 60.0 / 90.0);
    const auto song = p->currentSong();
    ASSERT_EQ (song.tracks.size(), 1);
    // Song channels count from 0, so MIDI channel 3 is stored as 2.
    EXPECT_EQ (song.tracks[0].channel, 2);
    EXPECT_DOUBLE_EQ (song.bpm, 90.0);
    EXPECT_DOUBLE_EQ (song.tracks[0].notes[0].startBeat, 8.0);
    // The note lasted 800 / 32000 = 0.025 beats but is stored as 0.0625: very short notes come out
    // longer than they were played.
    EXPECT_DOUBLE_EQ (song.tracks[0].notes[0].lengthBeats, 0.0625);
    EXPECT_EQ (song.tracks[0].notes[0].velocity, 77);
}

TEST_F (Processor, PlugInPassesAudioAndMidiThrough)
{
    const auto p = makeProcessor (Wrapper::wrapperType_VST3);
    p->prepareToPlay (44100.0, 256);
    p->setPlayHead (&head);
    head.set (0.0, 120.0);
    p->capture.arm (true);

    juce::AudioBuffer<float> buffer (2, 256), original (2, 256);
    fill (buffer);
    original.makeCopyOf (buffer);
    auto midi = someMidi();
    // Copied before the call, since processBlock could change midi in place.
    const auto sent = midi;

    p->processBlock (buffer, midi);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i));
    EXPECT_TRUE (sameMidi (midi, sent));

    // Without an input bus the outputs carry nothing of what the buffer held.
    auto layout = p->getBusesLayout();
    // Leaves no input with a stereo output, one of the layouts the processor accepts.
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (p->setBusesLayout (layout));
    // Filled again so that silence afterwards proves the processor cleared the buffer.
    fill (buffer);
    p->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_TRUE (sameMidi (midi, sent));
}

TEST_F (Processor, AppClearsTheOutputAndRecords)
{
    const auto p = makeProcessor (Wrapper::wrapperType_Standalone);
    p->prepareToPlay (0.0, 256);   // no usable rate: 44100
    p->capture.arm (true);

    juce::AudioBuffer<float> buffer (2, 256);
    fill (buffer);
    auto midi = someMidi();
    const auto sent = midi;
    p->processBlock (buffer, midi);

    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_TRUE (sameMidi (midi, sent));

    const auto song = p->currentSong();
    ASSERT_EQ (song.tracks.size(), 1);
    // With no host the tempo is 120 BPM, which at 44100 Hz is 22050 samples a beat; the note came
    // at sample 3.
    EXPECT_NEAR (song.tracks[0].notes[0].startBeat, 3.0 / 22050.0, 1e-12);
}

TEST_F (Processor, AppPlaysASongThroughTheSynth)
{
    const auto p = makeProcessor (Wrapper::wrapperType_Standalone);
    p->prepareToPlay (48000.0, 512);

    // Two beats of a C major chord on keys at 120 BPM: one second of sound.
    std::vector<SongPlayer::Note> notes;
    for (int pitch : { 60, 64, 67 })
        notes.push_back ({ 0.0, 2.0, pitch, 100, PlayInSynth::keys });
    // Ends after 48000 samples, or 93.75 blocks. The 40 blocks measured below cover about 0.43 s
    // and so lie wholly inside the chord.
    p->player.playNotes (notes, 120.0, 0.0);

    float loudest = 0.0f;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        p->processBlock (buffer, midi);
        loudest = std::max (loudest, buffer.getMagnitude (0, 512));
    }
    EXPECT_GT (loudest, 0.01f);
    EXPECT_LE (loudest, 1.0f);

    // After the notes end and release, the app is silent again.
    for (int block = 0; block < 200; ++block)
    {
        buffer.clear();
        p->processBlock (buffer, midi);
    }
    // The last of 240 blocks, about 2.56 s in, leaves roughly 1.5 s for the release. The limit is
    // a small level rather than zero because a decaying voice need not reach exact silence.
    EXPECT_LT (buffer.getMagnitude (0, 512), 1.0e-4f);
}

TEST_F (Processor, BusLayouts)
{
    const auto p = makeProcessor (Wrapper::wrapperType_VST3);
    const auto none = juce::AudioChannelSet::disabled();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    struct Row
    {
        juce::AudioChannelSet in, out;
        bool supported;
    };
    // Input and output must match as none, mono or stereo, with one exception: no input with a
    // stereo output. A matching 5.1 pair is still refused.
    const Row rows[] = {
        { none, stereo, true },    { stereo, stereo, true },  { mono, mono, true },
        { none, none, true },      { stereo, mono, false },   { mono, stereo, false },
        { stereo, none, false },   { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
    };

    for (const auto& row : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.outputBuses.add (row.out);
        // This call also compares the number of buses with the processor's own, so a layout
        // without buses has to be put to isBusesLayoutSupported directly, as below.
        EXPECT_EQ (p->checkBusesLayoutSupported (layout), row.supported)
            << row.in.getDescription() << " -> " << row.out.getDescription();
    }

    // No buses at all, as in an Audio Unit.
    EXPECT_TRUE (p->isBusesLayoutSupported ({}));
}

// A loaded song hides the recorder's notes without removing them, so clearing it brings them back.
TEST_F (Processor, LoadedSongAndTheRecordersSong)
{
    const auto p = makeProcessor (Wrapper::wrapperType_VST3);
    p->prepareToPlay (44100.0, 512);
    p->capture.arm (true);
    juce::AudioBuffer<float> buffer (2, 512);
    auto midi = someMidi();
    p->processBlock (buffer, midi);
    p->capture.arm (false);

    ChartTake take;
    take.times = { 0.5, 1.0, 1.5 };
    take.barOne = 1;

    OstrelChart::Song empty;
    empty.title = "Nothing";
    // A song without tracks does not count as loaded, and the take passed with it is dropped too:
    // getTake() stays empty and the recorded track still shows.
    p->setLoadedSong (empty, take);
    EXPECT_FALSE (p->hasLoadedSong);
    EXPECT_TRUE (p->getTake().times.empty());
    EXPECT_EQ (p->currentSong().title, "Untitled");
    EXPECT_EQ (p->currentSong().tracks.size(), 1);

    OstrelChart::Song song;
    song.title = "Blue";
    song.bpm = 96.0;
    song.heard = true;
    song.markers.add ({ "VERSE", 0.0 });
    song.tracks.add ({});
    song.tracks.getReference (0).notes.add ({ 40, 90, 0.0, 1.0 });
    p->setLoadedSong (song, take);
    // Set after loading so that the clear below has a name to remove.
    p->file = "blue.mid";

    EXPECT_TRUE (p->hasLoadedSong);
    EXPECT_EQ (p->currentSong().title, "Blue");
    EXPECT_TRUE (p->currentSong().heard);
    EXPECT_EQ (p->getTake().barOne, 1);
    EXPECT_EQ (p->getTake().times.size(), 3u);

    p->clearLoadedSong();
    EXPECT_TRUE (p->file.isEmpty());
    EXPECT_FALSE (p->hasLoadedSong);
    EXPECT_EQ (p->currentSong().title, "Untitled");
    EXPECT_EQ (p->currentSong().tracks.size(), 1);   // the recorder's notes are still there
    EXPECT_TRUE (p->getTake().times.empty());
}

namespace
{
// The app with the click started: 120 BPM at 48 kHz is 24000 samples a beat; one bar of count-in.
struct PlayIn : Processor
{
    // Created after the base fixture's JUCE initialiser and destroyed before it.
    std::unique_ptr<QuorbelProcessor> p = makeProcessor (Wrapper::wrapperType_Standalone);
    juce::AudioBuffer<float> buffer { 2, 4096 };

    // The click starts four beats before beat 0, so the first 4 x 24000 = 96000 samples are
    // count-in. The tests count their blocks from there, and a change of tempo, meter or rate
    // shifts all their numbers.
    PlayIn()
    {
        p->prepareToPlay (48000.0, 4096);
        p->synth.instrument = PlayInSynth::drumKit;
        p->capture.arm (true);
        p->synth.startClick (120.0, 4, 1);
    }

    // part refers to the start of buffer without copying, so after the call buffer holds what was
    // rendered. samples must not exceed 4096, the size of buffer and of the prepared block.
    void block (int samples, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, samples);
        p->processBlock (part, midi);
    }

    bool anyVoiceSounds() const
    {
        for (int i = 0; i < PlayInSynth::numVoices; ++i)
            if (p->synth.voice (i).active)
                return true;
        return false;
    }
};

// Takes MIDI channels from 1. Without offAt the note gets no note-off and stays held.
juce::MidiBuffer note (int channel, int pitch, int at, int offAt = -1)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) 100), at);
    if (offAt >= 0)
        midi.addEvent (juce::MidiMessage::noteOff (channel, pitch), offAt);
    return midi;
}
} // namespace

TEST_F (PlayIn, CountInIsHeardButNotRecorded)
{
    // This first block starts at beat -4, so the note at sample 10 falls well inside the count-in.
    block (480, note (1, 38, 10, 200));
    EXPECT_TRUE (anyVoiceSounds());
    EXPECT_GT (buffer.getMagnitude (0, 480), 0.0f);
    for (int b = 1; b < 200; ++b)
        block (480);
    // 200 blocks of 480 are exactly the 96000 samples of count-in, so the beat lands on 0.
    EXPECT_DOUBLE_EQ (p->synth.beatNow.load(), 0.0);
    p->capture.arm (false);
    EXPECT_TRUE (p->currentSong().tracks.isEmpty());
}

TEST_F (PlayIn, DrumNotesAreRecordedOnChannelTenFromTheBlocksFirstBeat)
{
    // 210 x 480 = 100800 samples, or 4.2 beats from -4, which puts the next block at beat 0.2.
    for (int b = 0; b < 210; ++b)
        block (480);

    // The block starts at beat 0.2; a note at its first sample starts there.
    block (480, note (1, 38, 0, 240));
    p->capture.arm (false);

    const auto song = p->currentSong();
    ASSERT_EQ (song.tracks.size(), 1);
    // The note was sent on channel 1. With the drum kit chosen it is filed under MIDI channel 10,
    // counted from 0 as 9.
    EXPECT_EQ (song.tracks[0].channel, 9);
    EXPECT_EQ (song.tracks[0].name, "DRUMS");
    EXPECT_DOUBLE_EQ (song.bpm, 120.0);
    ASSERT_EQ (song.tracks[0].notes.size(), 1);
    EXPECT_NEAR (song.tracks[0].notes[0].startBeat, 0.2, 1e-9);
    // Held for 240 / 24000 = 0.01 beats and stored as 0.0625.
    EXPECT_NEAR (song.tracks[0].notes[0].lengthBeats, 0.0625, 1e-9);
}

TEST_F (PlayIn, CountInEndingInsideABlock)
{
    // 137 blocks of 700 samples end 100 samples before beat 0.
    for (int b = 0; b < 137; ++b)
        block (700);

    // Not the drum kit, so the recorded note keeps the channel it was played on: 2, stored as 1.
    p->synth.instrument = PlayInSynth::keys;
    // Beat 0 falls at sample 100 of this block. This note starts and ends before it and must be
    // left out, although the block goes on into the recorded part.
    juce::MidiBuffer midi = note (2, 60, 50, 90);
    midi.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90), 340);
    midi.addEvent (juce::MidiMessage::noteOff (2, 64), 580);
    block (700, midi);
    p->capture.arm (false);

    const auto song = p->currentSong();
    ASSERT_EQ (song.tracks.size(), 1);
    EXPECT_EQ (song.tracks[0].channel, 1);
    ASSERT_EQ (song.tracks[0].notes.size(), 1);
    EXPECT_EQ (song.tracks[0].notes[0].pitch, 64);
    // Sample 340 is 240 samples after beat 0. Measuring from the start of the block instead would
    // give 340 / 24000.
    EXPECT_NEAR (song.tracks[0].notes[0].startBeat, 240.0 / 24000.0, 1e-9);
    EXPECT_DOUBLE_EQ (song.tracks[0].notes[0].lengthBeats, 0.0625);
}

TEST_F (PlayIn, BeatBoxTakeHearsOnlyTheClick)
{
    p->beatBoxActive = true;
    block (480, note (1, 40, 0));
    EXPECT_GT (buffer.getMagnitude (0, 480), 0.0f);   // the click
    // Blocks 200 to 209 lie after beat 0, so the empty song at the end cannot be put down to the
    // count-in.
    for (int b = 1; b < 210; ++b)
        block (480, note (1, 40, 0));

    // The notes were never released, so a voice started by one of them could still be active here.
    EXPECT_FALSE (anyVoiceSounds());
    p->capture.arm (false);
    EXPECT_TRUE (p->currentSong().tracks.isEmpty());
}
