/*
 * Feeds hand-made MIDI blocks to a ChartCapture and checks the notes, counters and song that come
 * out. Events go through process() with a host position, tempo and meter; finished notes wait in a
 * queue until collect() moves them into the notes array, which is read under the capture's lock.
 * So a test has to arm before the block it wants recorded and collect before it reads the notes.
 * Expected beats follow from the samples per beat, rate x 60 / tempo: 22050 at the default 44100
 * Hz and 120 BPM.
 */
#include "ChartCapture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double kNoPosition = -1.0;

// MIDI channels here are 1-16 as the framework counts them; the recorder stores 0-15.
juce::MidiMessage on (int channel, int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

juce::MidiMessage off (int channel, int note)
{
    return juce::MidiMessage::noteOff (channel, note);
}

struct Timed
{
    juce::MidiMessage message;
    int sample;
};

// addEvent keeps the buffer sorted by sample, and events of one sample in the order they were
// added. A list may therefore name a later event first, and a note on written before its note off
// at the same sample stays before it.
juce::MidiBuffer midiOf (std::initializer_list<Timed> events)
{
    juce::MidiBuffer buffer;
    for (const auto& e : events)
        buffer.addEvent (e.message, e.sample);
    return buffer;
}

// Members are built in this order and destroyed in reverse, so the framework is up before the
// capture exists and goes down after it.
struct Recorder
{
    juce::ScopedJuceInitialiser_GUI juce;   // arming starts the recorder's message-thread timer
    ChartCapture capture;

    explicit Recorder (double rate = 44100.0) { capture.sampleRate = rate; }

    void block (std::initializer_list<Timed> events, int samples, double position,
                double tempo = 120.0, int num = 4, int den = 4)
    {
        capture.process (midiOf (events), samples, position, tempo, num, den);
    }

    // Collects first, since finished notes sit in the queue until then and the array would lack
    // them. The result is copied while the lock is still held. Notes come in the order they ended,
    // not the order they started.
    juce::Array<ChartCapture::CapturedNote> notes()
    {
        capture.collect();
        const juce::ScopedLock sl (capture.lock);
        return capture.notes;
    }
};
} // namespace

// At 48000 Hz and 120 BPM a beat is 24000 samples, so a note off at sample 1920 gives 1920 / 24000
// = 0.08 beat. An armed recorder publishes the beat at the block's end.
TEST (Capture, NoteAgainstTheHostBeat)
{
    Recorder r (48000.0);
    r.capture.arm (true);
    r.block ({ { on (1, 60, 90), 0 }, { off (1, 60), 1920 } }, 2048, 8.0);

    const auto notes = r.notes();
    ASSERT_EQ (notes.size(), 1);
    EXPECT_EQ (notes[0].note, 60);
    EXPECT_EQ (notes[0].velocity, 90);
    EXPECT_EQ (notes[0].channel, 0);
    EXPECT_DOUBLE_EQ (notes[0].start, 8.0);
    EXPECT_NEAR (notes[0].length, 0.08, 1e-12);
    EXPECT_EQ (r.capture.noteCount.load(), 1);
    EXPECT_NEAR (r.capture.beat.load(), 8.0 + 2048.0 / 24000.0, 1e-12);
}

TEST (Capture, ShortestLengths)
{
    // A note off at its own note on's sample, and a note still held when recording stops 0.1 beat later.
    Recorder r;
    r.capture.arm (true);
    // The held note starts at sample 0 but is listed second, because it ends when arm (false)
    // closes it. Its 2205 / 22050 = 0.1 beat is then raised to 0.25, while an ordinary note off
    // has the lower floor of 0.0625.
    r.block ({ { on (1, 62), 100 }, { off (1, 62), 100 }, { on (2, 64), 0 } }, 2205, 0.0);
    r.capture.arm (false);

    const auto notes = r.notes();
    ASSERT_EQ (notes.size(), 2);
    EXPECT_EQ (notes[0].note, 62);
    EXPECT_DOUBLE_EQ (notes[0].length, 0.0625);
    EXPECT_EQ (notes[1].note, 64);
    EXPECT_EQ (notes[1].channel, 1);
    EXPECT_DOUBLE_EQ (notes[1].length, 0.25);
    EXPECT_EQ (r.capture.noteCount.load(), 2);
}

// A second note on for a sounding key ends the first note at that sample and starts another: 11025
// / 22050 = 0.5 beat, so they run from 4.0 to 4.5 and from 4.5 to 5.0. Key 60 on channel 2 keeps
// its full beat.
TEST (Capture, RepeatedNoteOnClosesTheFirstAndChannelsAreSeparateKeys)
{
    Recorder r;
    r.capture.arm (true);
    // 120 BPM at 44100 Hz: 22050 samples per beat.
    r.block ({ { on (1, 60), 0 }, { on (2, 60), 0 }, { on (1, 60, 70), 11025 } }, 22050, 4.0);
    r.block ({ { off (1, 60), 0 }, { off (2, 60), 0 } }, 512, 5.0);

    const auto notes = r.notes();
    ASSERT_EQ (notes.size(), 3);
    EXPECT_EQ (notes[0].channel, 0);
    EXPECT_DOUBLE_EQ (notes[0].start, 4.0);
    EXPECT_DOUBLE_EQ (notes[0].length, 0.5);
    EXPECT_EQ (notes[1].velocity, 70);
    EXPECT_DOUBLE_EQ (notes[1].start, 4.5);
    EXPECT_DOUBLE_EQ (notes[1].length, 0.5);
    EXPECT_EQ (notes[2].channel, 1);
    EXPECT_DOUBLE_EQ (notes[2].length, 1.0);
}

// The controller comes on channel 6 while the notes sound on 2 and 10, so it clears held notes
// across channels. They are discarded, not closed: neither the later note offs nor the disarming
// may turn them into notes.
TEST (Capture, AllNotesOffAndAllSoundOffForgetHeldNotes)
{
    for (const int controller : { 123, 120 })
    {
        Recorder r;
        r.capture.arm (true);
        r.block ({ { on (2, 40), 0 }, { on (10, 36), 0 },
                   { juce::MidiMessage::controllerEvent (6, controller, 0), 10 } }, 512, 0.0);
        r.block ({ { off (2, 40), 0 }, { off (10, 36), 0 } }, 512, 1.0);
        r.capture.arm (false);

        EXPECT_TRUE (r.notes().isEmpty()) << controller;
        EXPECT_EQ (r.capture.noteCount.load(), 0) << controller;
    }
}

TEST (Capture, OtherEventsAndUnmatchedNoteOffsAreIgnored)
{
    Recorder r;
    r.capture.arm (true);
    r.block ({ { off (1, 60), 0 }, { juce::MidiMessage::pitchWheel (1, 9000), 5 },
               { juce::MidiMessage::controllerEvent (1, 7, 100), 6 }, { on (1, 61, 0), 7 } }, 512, 0.0);
    EXPECT_TRUE (r.notes().isEmpty());
}

TEST (Capture, OwnClockWithoutAPosition)
{
    Recorder r;
    // Idle blocks move the recorder's own clock too, but an idle block publishes the beat at its
    // start and an armed one the beat at its end. After two idle blocks beat is thus one block
    // long; the armed block starts at two and publishes three.
    for (const double missing : { kNoPosition, std::numeric_limits<double>::quiet_NaN() })
        r.block ({}, 512, missing);

    const double twoBlocks = 2.0 * 512.0 / 22050.0;
    EXPECT_NEAR (r.capture.beat.load(), 512.0 / 22050.0, 1e-12);

    r.capture.arm (true);
    r.block ({ { on (1, 60), 0 }, { off (1, 60), 441 } }, 512, kNoPosition);

    const auto notes = r.notes();
    ASSERT_EQ (notes.size(), 1);
    EXPECT_NEAR (notes[0].start, twoBlocks, 1e-12);
    EXPECT_NEAR (notes[0].length, 0.0625, 1e-12);   // 441 samples is 0.02 beat
    EXPECT_NEAR (r.capture.beat.load(), 3.0 * 512.0 / 22050.0, 1e-12);
}

TEST (Capture, MissingTempoAndMeterKeepTheLastOnes)
{
    Recorder r;
    r.block ({}, 512, 0.0, 90.0, 7, 8);
    r.block ({}, 512, 0.0, 0.0, 0, 0);
    // NaN compares false with any number, so a plain test for a tempo of zero or less would let it
    // through.
    r.block ({}, 512, 0.0, std::numeric_limits<double>::quiet_NaN(), 0, 0);

    EXPECT_DOUBLE_EQ (r.capture.bpm.load(), 90.0);
    EXPECT_EQ (r.capture.sigNum.load(), 7);
    EXPECT_EQ (r.capture.sigDen.load(), 8);

    // Without a position the clock runs at the kept tempo: 90 BPM is 29400 samples per beat.
    r.capture.arm (true);
    r.block ({ { on (1, 60), 0 }, { off (1, 60), 14700 } }, 29400, kNoPosition, 0.0, 0, 0);
    const auto notes = r.notes();
    ASSERT_EQ (notes.size(), 1);
    EXPECT_NEAR (notes[0].length, 0.5, 1e-12);

    const auto song = r.capture.takeSong();
    EXPECT_DOUBLE_EQ (song.bpm, 90.0);
    EXPECT_EQ (song.timeSigNum, 7);
    EXPECT_EQ (song.timeSigDen, 8);
}

TEST (Capture, IdleRecorderWritesNothing)
{
    Recorder r;
    r.block ({ { on (1, 60), 0 }, { off (1, 60), 100 } }, 512, 3.0);
    EXPECT_TRUE (r.notes().isEmpty());
    EXPECT_DOUBLE_EQ (r.capture.beat.load(), 3.0);
}

TEST (Capture, ArmingAgainAddsAndClearEmpties)
{
    Recorder r;
    r.capture.arm (true);
    r.block ({ { on (1, 60), 0 }, { off (1, 60), 100 } }, 512, 0.0);
    r.capture.arm (false);
    r.capture.arm (true);
    r.block ({ { on (1, 62), 0 }, { off (1, 62), 100 } }, 512, 4.0);
    EXPECT_EQ (r.notes().size(), 2);

    {
        const juce::ScopedLock sl (r.capture.lock);
        r.capture.names.set (0, "KEYS");
    }
    r.block ({ { on (1, 64), 0 } }, 512, 8.0);
    r.capture.clear();

    EXPECT_TRUE (r.notes().isEmpty());
    EXPECT_EQ (r.capture.noteCount.load(), 0);
    EXPECT_DOUBLE_EQ (r.capture.beat.load(), 0.0);
    EXPECT_TRUE (r.capture.armed.load());

    // The held note was forgotten with the take; the name stays.
    r.block ({ { off (1, 64), 0 } }, 512, 9.0);
    EXPECT_TRUE (r.notes().isEmpty());
    EXPECT_EQ (r.capture.takeSong().tracks.size(), 0);
    const juce::ScopedLock sl (r.capture.lock);
    EXPECT_EQ (r.capture.names[0], "KEYS");
}

// The four blocks move the own clock on by 2048 samples; without the restart the next note would
// start near beat 0.093. The last block has a position again, and its 16.0 wins over the own
// clock.
TEST (Capture, ClearWhileArmedRestartsTheClock)
{
    Recorder r;
    r.capture.arm (true);
    for (int i = 0; i < 4; ++i)
        r.block ({}, 512, kNoPosition);

    r.capture.clear();
    r.block ({ { on (1, 60), 0 }, { off (1, 60), 2205 } }, 4096, kNoPosition);
    r.block ({ { on (1, 62), 0 }, { off (1, 62), 2205 } }, 512, 16.0);

    const auto notes = r.notes();
    ASSERT_EQ (notes.size(), 2);
    EXPECT_DOUBLE_EQ (notes[0].start, 0.0);
    EXPECT_DOUBLE_EQ (notes[0].length, 0.1);
    EXPECT_DOUBLE_EQ (notes[1].start, 16.0);
}

TEST (Capture, TakeSongHasOnePartPerChannel)
{
    Recorder r;
    r.capture.arm (true);
    // Channel 10 (stored as 9) and channel 3 (stored as 2); two notes of channel 3 start together.
    r.block ({ { on (10, 36), 0 }, { on (3, 55), 11025 }, { on (3, 43), 11025 }, { on (3, 50), 0 } }, 512, 0.0);
    // This block starts at host beat 2.0, so the notes begun at 0.5 last 1.5 beats. Their offset
    // of 11025 lies past the first block's 512 samples and still counts as 0.5 beat.
    r.block ({ { off (10, 36), 0 }, { off (3, 55), 0 }, { off (3, 43), 0 }, { off (3, 50), 0 } }, 512, 2.0);

    auto song = r.capture.takeSong();
    EXPECT_EQ (song.title, "Untitled");
    EXPECT_DOUBLE_EQ (song.bpm, 120.0);
    EXPECT_TRUE (song.markers.isEmpty());
    EXPECT_TRUE (song.meters.isEmpty());
    EXPECT_FALSE (song.heard);
    ASSERT_EQ (song.tracks.size(), 2);

    const auto& pitched = song.tracks[0];
    EXPECT_EQ (pitched.channel, 2);
    EXPECT_EQ (pitched.name, "CHANNEL 3");
    EXPECT_FALSE (pitched.isDrums);
    EXPECT_EQ (pitched.kit, -1);
    ASSERT_EQ (pitched.notes.size(), 3);
    // Notes are sorted by start and, where starts are equal, by pitch: 50 at beat 0, then 43
    // before 55 at 0.5, though 55 was sent first.
    EXPECT_EQ (pitched.notes[0].pitch, 50);
    EXPECT_EQ (pitched.notes[1].pitch, 43);
    EXPECT_EQ (pitched.notes[2].pitch, 55);
    EXPECT_DOUBLE_EQ (pitched.notes[1].startBeat, 0.5);
    EXPECT_DOUBLE_EQ (pitched.notes[1].lengthBeats, 1.5);

    const auto& drums = song.tracks[1];
    EXPECT_EQ (drums.channel, 9);
    EXPECT_EQ (drums.name, "DRUMS");
    EXPECT_TRUE (drums.isDrums);

    {
        const juce::ScopedLock sl (r.capture.lock);
        r.capture.names.set (2, "BASS");
        r.capture.names.set (9, "");
    }
    song = r.capture.takeSong();
    EXPECT_EQ (song.tracks[0].name, "BASS");
    EXPECT_EQ (song.tracks[1].name, "DRUMS");
}

TEST (Capture, ReplacedTakeDropsSoundingNotes)
{
    Recorder r;
    r.capture.arm (true);
    r.block ({ { on (1, 60), 0 } }, 512, 0.0);

    juce::Array<ChartCapture::CapturedNote> restored;
    restored.add ({ 64, 80, 3, 1.0, 0.5 });
    // Replacing the take sets the count, tempo and meter to the restored ones and forgets key 60,
    // which is still down. Otherwise arm (false) would close it into a second track.
    r.capture.replaceTake (restored, { { 3, "HORNS" } }, 100.0, 3, 4);
    EXPECT_EQ (r.capture.noteCount.load(), 1);

    r.block ({ { off (1, 60), 0 } }, 512, 1.0, 0.0, 0, 0);
    r.capture.arm (false);

    const auto song = r.capture.takeSong();
    ASSERT_EQ (song.tracks.size(), 1);
    EXPECT_EQ (song.tracks[0].name, "HORNS");
    EXPECT_EQ (song.tracks[0].notes.size(), 1);
    EXPECT_DOUBLE_EQ (song.bpm, 100.0);
    EXPECT_EQ (song.timeSigNum, 3);
}

// While the message thread stalls nothing collects the finished notes (no message loop runs here):
// ten seconds of a dense take (about 1,000 notes a second on twelve keys) lose nothing; past the
// queue's room every lost note is counted, and clearing starts the count again.
TEST (Capture, AStallOfSecondsLosesNothingAndWhatIsLostIsCounted)
{
    Recorder r;
    r.capture.arm (true);

    const auto denseBlocks = [&] (int blocks, double& position)
    {
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;

            for (int k = 0; k < 12; ++k)
            {
                midi.addEvent (on (1 + k % 4, 48 + k), 0);
                midi.addEvent (off (1 + k % 4, 48 + k), 256);
            }

            r.capture.process (midi, 512, position, 120.0, 4, 4);
            position += 512.0 / 44100.0 * 2.0;   // beats at 120 bpm
        }
    };

    double position = 0.0;
    // Rounded up, 861.3 blocks become 862, or 10344 notes, which the queue must hold at once.
    const int tenSeconds = (int) std::ceil (10.0 * 44100.0 / 512.0);
    denseBlocks (tenSeconds, position);
    EXPECT_EQ (r.capture.noteCount.load(), 12 * tenSeconds);
    EXPECT_EQ (r.capture.dropped.load(), 0);
    EXPECT_EQ (r.notes().size(), 12 * tenSeconds);

    // A stall long enough to fill the queue: 6,000 blocks of 12 notes.
    r.capture.clear();
    denseBlocks (6000, position);
    // Kept notes alone are counted here, so this and dropped add up to the 72000 played.
    EXPECT_EQ (r.capture.noteCount.load(), ChartCapture::kQueuedNotes);
    EXPECT_EQ (r.capture.dropped.load(), 6000 * 12 - ChartCapture::kQueuedNotes);
    EXPECT_EQ (r.notes().size(), ChartCapture::kQueuedNotes);

    r.capture.clear();
    EXPECT_EQ (r.capture.dropped.load(), 0);
}
