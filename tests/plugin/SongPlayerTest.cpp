/*
 * Drives SongPlayer block by block through process and checks the MIDI, the samples and the public
 * state that come out. Songs made of notes run at 48 kHz through a synth and need no waiting, so
 * their events can be checked to the block and sample. Recordings run at 44.1 kHz behind a
 * read-ahead thread, so those tests sleep to let it fill before they render. Stems have to be
 * installed before playRecording has any effect, while playNotes needs none. Later tests render on
 * a second thread while the test thread swaps, starts, seeks and stops; others cover opening files
 * and a disk that stops answering.
 */
#include "EncodedAudio.h"
#include "MessagePump.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <cmath>
#include <thread>

#include <sys/stat.h>

using testaudio::Channels;

namespace
{
// ---------------------------------------------------------------------------------------------
// Note playback: 48 kHz, blocks of 375 samples, so at 120 BPM a beat is 64 blocks and block ends
// fall on exact binary fractions of a beat.

struct Sent
{
    // block counts from the making of the fixture, not from the last start; sample is the offset
    // inside that block. The MIDI bytes are held as int so that sums like 0xb0 + channel - 1
    // compare without casts.
    int block, sample, status, data1, data2;
};

struct NotePlayback : ::testing::Test
{
    NotePlayback()
    {
        synth.prepare (48000.0);
        player.prepare (48000.0, block);
    }

    // Renders blocks and collects every MIDI event the player hands to the synth.
    std::vector<Sent> run (int blocks)
    {
        std::vector<Sent> sent;
        juce::AudioBuffer<float> buffer (2, block);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            // The player renders the synth itself and leaves the block's events in midi, which has
            // to be read before the next call.
            player.process (buffer, &synth);
            for (const auto e : player.midi)
                sent.push_back ({ rendered, e.samplePosition, e.data[0], e.data[1], e.data[2] });
            ++rendered;
        }
        return sent;
    }

    static constexpr int block = 375;
    PlayInSynth synth;
    SongPlayer player;
    // Goes on across run calls: after run (5) the next events are numbered from block 5.
    int rendered = 0;
};

// The order differs from SongPlayer::Note: here kind comes before velocity so that both can be
// left out, while a Note written in braces takes velocity first.
SongPlayer::Note note (double start, double length, int pitch, int kind = PlayInSynth::keys, int velocity = 100)
{
    return { start, length, pitch, velocity, kind };
}

// Channels count from 1 here but from 0 in the status byte, so channel 10 is status 0xb9.
// Controller 123 with value 0 is MIDI's All Notes Off.
bool isAllNotesOff (const Sent& s, int channel)
{
    return s.status == 0xb0 + channel - 1 && s.data1 == 123 && s.data2 == 0;
}
} // namespace

TEST_F (NotePlayback, EventsAreBuiltInPlayingOrder)
{
    player.playNotes ({ note (1.0, 1.0, 60), note (0.0, 1.0, 60), note (4.0, 0.0, 64, PlayInSynth::keys, 0),
                        note (2.0, 0.5, 40, PlayInSynth::bass, 200) },
                      120.0, 0.0);

    const auto& ev = player.events;
    ASSERT_EQ (ev.size(), 8u);
    // At beats 1 and 2 the note-off stands before the note-on; the other way round, the repeated
    // 60 would be cut off as it starts. Velocity 200 becomes 127, and 0 becomes 1 because a MIDI
    // note-on with velocity 0 counts as a note-off. The note of length 0 gets 0.02 beats, so its
    // off comes after its on.
    const struct { double beat; int note; bool on; int velocity; } expected[] = {
        { 0.0, 60, true, 100 }, { 1.0, 60, false, 0 }, { 1.0, 60, true, 100 }, { 2.0, 60, false, 0 },
        { 2.0, 40, true, 127 }, { 2.5, 40, false, 0 }, { 4.0, 64, true, 1 }, { 4.02, 64, false, 0 },
    };
    for (size_t i = 0; i < ev.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (ev[i].beat, expected[i].beat) << i;
        EXPECT_EQ (ev[i].note, expected[i].note) << i;
        EXPECT_EQ (ev[i].on, expected[i].on) << i;
        EXPECT_EQ (ev[i].velocity, expected[i].velocity) << i;
    }
    // The song's end comes from the lengths as given: the last note ends at 4.0 + 0.0, although
    // its note-off lies at 4.02.
    EXPECT_DOUBLE_EQ (player.lastBeat, 4.0);
}

TEST_F (NotePlayback, TempoIsClampedAndStartSkipsStrayNoteOffs)
{
    // Zero and negative tempos fall back to 120; the others are held within 20 to 400, so 1000
    // becomes 400, 10 becomes 20 and 97.5 stays.
    const struct { double tempo, bpm; } tempos[] = { { 0.0, 120.0 }, { -3.0, 120.0 }, { 1000.0, 400.0 }, { 10.0, 20.0 }, { 97.5, 97.5 } };
    for (const auto& t : tempos)
    {
        player.playNotes ({ note (0.0, 1.0, 60) }, t.tempo, 0.0);
        EXPECT_DOUBLE_EQ (player.bpm.load(), t.bpm) << t.tempo;
    }

    // The note ending at beat 8 is not sent; playback begins with the note starting there.
    player.playNotes ({ note (6.0, 2.0, 50), note (8.0, 1.0, 52), note (7.0, 3.0, 55) }, 120.0, 8.0);
    // In playing order the events are 50 on at 6, 55 on at 7, 50 off at 8, 52 on at 8, 52 off at 9
    // and 55 off at 10. nextEvent has to point at the fourth. The 55, which would still be
    // sounding at beat 8, is not picked up in its middle.
    ASSERT_LT (player.nextEvent, player.events.size());
    EXPECT_TRUE (player.events[player.nextEvent].on);
    EXPECT_EQ (player.events[player.nextEvent].note, 52);
    EXPECT_DOUBLE_EQ (player.currentBeat.load(), 8.0);

    player.playNotes ({ note (0.0, 1.0, 60) }, 120.0, -2.0);
    EXPECT_DOUBLE_EQ (player.currentBeat.load(), 0.0);
    EXPECT_EQ (player.nextEvent, 0u);
}

TEST_F (NotePlayback, KindsGoOutOnTheirChannelsAndPlaybackEndsWithAllNotesOff)
{
    // Beat 35/128 is sample 6562.5: block 17, sample 187.
    const double start = 35.0 / 128.0;
    // The guitar's length of 2.0 - start makes it end on beat 2, the latest end of the five, from
    // which the close of playback is reckoned. Kind 7 comes out as keys on channel 1.
    player.playNotes ({ note (start, 1.0, 36, PlayInSynth::drumKit), note (start, 1.0, 40, PlayInSynth::bass),
                        note (start, 1.0, 60, PlayInSynth::keys), note (start, 2.0 - start, 52, PlayInSynth::guitar),
                        note (start, 1.0, 62, 7) },
                      120.0, 0.0);
    // 200 blocks are 3.125 beats, well past the close at block 160, so the run also shows that the
    // closing messages go out only once.
    const auto sent = run (200);

    // The start silences the synth on the four channels.
    ASSERT_GE (sent.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (sent[(size_t) i].block, 0);
        EXPECT_EQ (sent[(size_t) i].sample, 0);
        EXPECT_TRUE (isAllNotesOff (sent[(size_t) i], std::array { 1, 2, 3, 10 }[(size_t) i]));
    }

    std::vector<Sent> ons;
    for (const auto& s : sent)
        if ((s.status & 0xf0) == 0x90)
            ons.push_back (s);
    ASSERT_EQ (ons.size(), 5u);
    // The five notes share a beat and keep the order they were given in. The half of sample 187.5
    // is dropped, not rounded up.
    const struct { int channel, note; } expected[] = { { 10, 36 }, { 2, 40 }, { 1, 60 }, { 3, 52 }, { 1, 62 } };
    for (size_t i = 0; i < ons.size(); ++i)
    {
        EXPECT_EQ (ons[i].status, 0x90 + expected[i].channel - 1) << i;
        EXPECT_EQ (ons[i].data1, expected[i].note) << i;
        EXPECT_EQ (ons[i].block, 17);
        EXPECT_EQ (ons[i].sample, 187);
    }

    // The synth heard each note as its own kind.
    const int kinds[] = { PlayInSynth::drumKit, PlayInSynth::bass, PlayInSynth::keys, PlayInSynth::guitar, PlayInSynth::keys };
    // Voices are taken from 0 upwards in the order of the note-ons, and a voice keeps its kind
    // after its note has ended, so it can still be read after the run.
    for (int v = 0; v < 5; ++v)
        EXPECT_EQ (synth.voice (v).kind, kinds[v]) << v;

    // The last note ends at beat 2; playback ends in the first block whose end passes beat 2.5,
    // block 160 (block 159 ends exactly on 2.5), with all notes off at its last sample.
    std::vector<Sent> closing;
    // block > 0 leaves out the messages sent at the start. No note here has pitch 123, so data1 is
    // enough to pick out the rest.
    for (const auto& s : sent)
        if (s.block > 0 && s.data1 == 123)
            closing.push_back (s);
    ASSERT_EQ (closing.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (closing[i].block, 160);
        EXPECT_EQ (closing[i].sample, block - 1);
        EXPECT_TRUE (isAllNotesOff (closing[i], std::array { 1, 2, 3, 10 }[i]));
    }
    // The mode stays at 2 after the end, so it is playing and finished that tell whether the song
    // is over.
    EXPECT_FALSE (player.playing.load());
    EXPECT_TRUE (player.finished.load());
    EXPECT_EQ (player.mode.load(), 2);
}

TEST_F (NotePlayback, NoteOffsComeOutOnTimeAndTheBeatIsPublished)
{
    player.playNotes ({ note (0.0, 1.0, 60, PlayInSynth::bass), note (1.0, 1.0, 60, PlayInSynth::bass) }, 120.0, 0.0);
    // 80 blocks are 1.25 beats: both note-ons and the first note-off fall inside, the second
    // note-off at beat 2 does not, which leaves three events.
    const auto sent = run (80);

    std::vector<Sent> notes;
    for (const auto& s : sent)
        if (s.data1 == 60)
            notes.push_back (s);
    ASSERT_EQ (notes.size(), 3u);
    // Bass goes out on channel 2, hence 0x91 for a note-on and 0x81 for a note-off.
    EXPECT_EQ (notes[0].status, 0x91);
    EXPECT_EQ (notes[1].status, 0x81);   // released before it sounds again
    EXPECT_EQ (notes[2].status, 0x91);
    EXPECT_EQ (notes[1].block, 64);
    EXPECT_EQ (notes[2].block, 64);
    EXPECT_EQ (notes[1].sample, 0);
    EXPECT_DOUBLE_EQ (player.currentBeat.load(), 1.25);

    // A new tempo takes effect at the next block.
    player.bpm = 60.0;
    run (1);
    // At 60 BPM a beat is 48000 samples or 128 blocks, so this block adds 1/128 where the earlier
    // ones added 1/64. The beat already reached is kept, not rescaled.
    EXPECT_DOUBLE_EQ (player.currentBeat.load(), 1.25 + 1.0 / 128.0);
}

TEST_F (NotePlayback, ABusyPlayerSkipsTheBlock)
{
    player.playNotes ({ note (0.0, 4.0, 60) }, 120.0, 0.0);
    run (10);
    const double beat = player.currentBeat.load();

    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    // The lock is held by the same thread that calls process, so this works only if process tries
    // the lock instead of waiting for it, which would hang here, and if the lock is not
    // re-entrant.
    player.lock.enter();
    player.process (buffer, &synth);
    player.lock.exit();
    EXPECT_DOUBLE_EQ (player.currentBeat.load(), beat);
    EXPECT_EQ (buffer.getMagnitude (0, block), 0.0f) << "not even the synth renders";

    // The skipped block is not made up for: the song goes on one block after the beat where it was
    // held.
    run (1);
    EXPECT_DOUBLE_EQ (player.currentBeat.load(), beat + 1.0 / 64.0);
}

TEST_F (NotePlayback, AStopSilencesTheSynthAndVoicesRingOutWithoutPlayback)
{
    player.playNotes ({ note (0.0, 8.0, 40, PlayInSynth::bass) }, 120.0, 0.0);
    run (5);
    ASSERT_TRUE (synth.voice (0).active);

    // A stop takes two flags: playing holds the song, and reset has the next block send all notes
    // off. That block carries these four messages and no note events.
    player.playing = false;
    player.reset = true;
    const auto sent = run (1);
    ASSERT_EQ (sent.size(), 4u);
    EXPECT_TRUE (isAllNotesOff (sent[3], 10));
    EXPECT_TRUE (synth.voice (0).released);

    // The released bass fades over the following blocks while nothing plays.
    juce::AudioBuffer<float> buffer (1, block);
    buffer.clear();
    player.process (buffer, &synth);
    EXPECT_GT (buffer.getMagnitude (0, block), 0.0f);
}

TEST_F (NotePlayback, MoreEventsThanTheBufferHoldsGoOutInLaterBlocks)
{
    std::vector<SongPlayer::Note> many;
    // The note-ons all fall due at the first sample, while the note-offs at beat 4 lie far beyond
    // the 5 blocks rendered (5/64 of a beat). i % 128 keeps the pitches valid, so they repeat, and
    // a repeated pitch still has to go out.
    for (int i = 0; i < 1000; ++i)
        many.push_back (note (0.0, 4.0, i % 128));
    player.playNotes (many, 120.0, 0.0);

    const auto sent = run (5);
    int ons = 0;
    for (const auto& s : sent)
        ons += (s.status & 0xf0) == 0x90 ? 1 : 0;
    EXPECT_EQ (ons, 1000);
    // Had they all fitted into block 0, the count alone would say nothing about events being
    // carried over.
    EXPECT_GT (sent.back().block, 0);
}

TEST_F (NotePlayback, ASeekGoesOnFromTheBeatAndReleasesWhatSounded)
{
    player.playNotes ({ note (0.0, 0.5, 60), note (1.0, 0.5, 61), note (2.0, 0.5, 62), note (3.0, 0.5, 63),
                        note (4.0, 0.5, 64) }, 120.0, 0.0);
    run (16);   // a quarter of the first beat

    player.seekNotes (3.0);
    // The seek publishes the new beat itself, before a block is rendered; the all notes off for
    // the 60 still sounding follows in the next block.
    EXPECT_DOUBLE_EQ (player.currentBeat.load(), 3.0);
    const auto sent = run (1);
    ASSERT_GE (sent.size(), 2u);
    EXPECT_TRUE (std::any_of (sent.begin(), sent.end(), [] (const Sent& e) { return isAllNotesOff (e, 1); }));
    // The first note-on after the seek is 63, so 61 and 62, which were jumped over, are not sent
    // late.
    const auto on = std::find_if (sent.begin(), sent.end(), [] (const Sent& e) { return e.status == 0x90; });
    ASSERT_NE (on, sent.end());
    EXPECT_EQ (on->data1, 63);
    EXPECT_EQ (on->sample, 0);
    EXPECT_DOUBLE_EQ (player.currentBeat.load(), 3.0 + 1.0 / 64.0);

    // Before the song, or not a number: from the start.
    for (const double beat : { -2.0, std::nan ("") })
    {
        // NaN compares false with everything, so a plain test for beat < 0 would let it through.
        // Both values have to land on beat 0, where 60 starts. The song is still playing, so no
        // new start is needed.
        player.seekNotes (beat);
        const auto again = run (1);
        const auto first = std::find_if (again.begin(), again.end(), [] (const Sent& e) { return e.status == 0x90; });
        ASSERT_NE (first, again.end()) << beat;
        EXPECT_EQ (first->data1, 60) << beat;
    }
}

// ---------------------------------------------------------------------------------------------
// Recordings: 44.1 kHz, blocks of 441 samples (10 ms).

namespace
{
constexpr double recRate = 44100.0;
constexpr int recBlock = 441;

struct RecordingPlayback : ::testing::Test
{
    RecordingPlayback() { player.prepare (recRate, recBlock); }

    void install (const juce::Array<juce::File>& files)
    {
        juce::String error;
        auto opened = SongPlayer::open (files, error);
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_NE (opened, nullptr) << error;
        // opened is destroyed when this helper returns while the player plays on, so the player
        // has to have taken what it needs by the end of this call.
        player.install (opened.get());
    }

    // Renders in step with the read-ahead thread: a short wait first, then a little each block.
    Channels run (int blocks, int channels = 2)
    {
        // The read-ahead thread needs real time to fill up after an install, start or seek, and
        // the blocks below are rendered faster than real time. Without the wait the first ones
        // could come out silent.
        juce::Thread::sleep (200);
        Channels out;
        juce::AudioBuffer<float> buffer (channels, recBlock);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            player.process (buffer, nullptr);
            testaudio::append (out, buffer);
            // Four blocks are 40 ms of sound but take far less to render, so the thread gets a
            // pause to refill.
            if (b % 4 == 3)
                juce::Thread::sleep (2);
        }
        return out;
    }

    // Declared before the player and so destroyed after it: the player may hold files in this
    // folder open until it goes.
    testaudio::ScratchFolder folder;
    SongPlayer player;
};

// Sample indices where |x| crosses threshold after having been below it.
std::vector<int> onsets (const std::vector<float>& x, float threshold)
{
    std::vector<int> found;
    // A sample over the threshold counts when it lies more than 5000 samples (about 113 ms) after
    // the last onset found. The swings of one click therefore give one onset, while a sound held
    // longer would give another.
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold && (found.empty() || (int) i - found.back() > 5000))
            found.push_back ((int) i);
    return found;
}

// An audio thread that renders the player through a synth, a block a millisecond, until it goes;
// counts the blocks and those heard above a quiet level.
struct AudioThread
{
    // The thread starts while the object is being built and holds this, the player and both
    // counters by reference. They have to outlive it, and the object must stay where it was made.
    AudioThread (SongPlayer& player, std::atomic<int>& blocks, std::atomic<int>& heard)
        : thread ([this, &player, &blocks, &heard]
          {
              PlayInSynth synth;
              synth.prepare (recRate);
              juce::AudioBuffer<float> buffer (2, recBlock);
              while (! stop.load())
              {
                  buffer.clear();
                  player.process (buffer, &synth);
                  ++blocks;
                  // 0.2 lies below the 0.25 and -0.5 that the takes rendered here hold, so a block
                  // of a take counts and a silent one does not.
                  heard += buffer.getMagnitude (0, recBlock) > 0.2f ? 1 : 0;
                  std::this_thread::sleep_for (std::chrono::milliseconds (1));
              }
          })
    {
    }
    // Waits for the block in progress. After this the counters stand still and the test thread has
    // the player to itself again.
    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    // Has to stand before thread: members are built in the order of declaration, and the new
    // thread reads stop at once.
    std::atomic<bool> stop { false };
    std::thread thread;
};

// b has to be at least as long as a.
std::vector<float> difference (const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> d (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        d[i] = a[i] - b[i];
    return d;
}
} // namespace

TEST_F (RecordingPlayback, PlaysAtThePositionOfItsBeatTimesWithItsClicks)
{
    // A take at 100 BPM: beats at 0.1, 0.7, 1.3 and 1.9 s, marked by an impulse on the right channel.
    const double beatTimes[] = { 0.1, 0.7, 1.3, 1.9 };
    auto file = testaudio::writeWav (folder.dir.getChildFile ("take.wav"), recRate, 2, 88200, [&] (int c, int i)
    {
        // Each beat marks a single sample; 0.7 s, for instance, is sample 30870.
        for (double t : beatTimes)
            if (c == 1 && i == (int) std::lround (t * recRate))
                return 0.8f;
        return 0.0f;
    });
    install ({ file });
    EXPECT_NEAR (player.recordingLength(), 2.0, 1e-9);

    std::vector<SongPlayer::Click> clicks;
    for (int k = 0; k < 4; ++k)
        clicks.push_back ({ beatTimes[k], k % 2 == 0 });
    // The start at 0.5 s lies past the click at 0.1 s, so nextClick begins at 1. A last argument
    // of 0.0 sets no stop time, and the take plays to its end.
    player.playRecording (0.5, clicks, 0.0);
    EXPECT_EQ (player.nextClick, 1u);
    EXPECT_EQ (player.mode.load(), 1);

    const auto out = run (155);   // 0.5 s to the take's end at 2.0 s

    // The clicks sound on both channels, the recording's right channel only on the right. Clicks are
    // placed from the transport's read position, which its resampler keeps a few samples ahead.
    const auto marks = onsets (difference (out[1], out[0]), 0.4f);
    // A click adds the same to both channels, so right minus left cancels it and leaves the marks,
    // while the left channel alone holds nothing but clicks.
    const auto ticks = onsets (out[0], 0.01f);
    ASSERT_EQ (marks.size(), 3u);
    ASSERT_EQ (ticks.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
    {
        // Output counts from the start at 0.5 s, so the beat at 0.7 s is expected at 0.2 * 44100 =
        // 8820. The index is k + 1 because the first beat was skipped.
        const double expected = (beatTimes[k + 1] - 0.5) * recRate;
        EXPECT_NEAR (marks[k], expected, 2.0) << "beat " << k + 1;
        EXPECT_NEAR (ticks[k], expected, 5.0) << "click " << k + 1;

        // Clicks 0 and 2 are accented. Of the three heard, only the middle one (k = 1, at 1.3 s)
        // therefore peaks at 0.6, the others at 0.35.
        float peak = 0.0f;
        for (int i = ticks[k]; i < ticks[k] + 100; ++i)
            peak = std::max (peak, std::abs (out[0][(size_t) i]));
        EXPECT_NEAR (peak, (k + 1) % 2 == 0 ? 0.6f : 0.35f, 0.01f) << "accent of click " << k + 1;
    }

    // The transport stopped reading where the take ends.
    EXPECT_NEAR (player.stems.getFirst()->transport.getCurrentPosition(), 2.0, 0.02);
    EXPECT_TRUE (player.finished.load());
}

TEST_F (RecordingPlayback, ClicksJustBeforeTheStartStillSoundButOlderOnesDoNot)
{
    auto file = testaudio::writeWav (folder.dir.getChildFile ("quiet.wav"), recRate, 1, 88200, [] (int, int) { return 0.0f; });
    install ({ file });

    // 0.99995 s is about 2 samples before the start and sounds on the first samples; 0.9 s is 100
    // ms before it and is passed over. The 60 blocks reach 1.6 s, past the click at 1.5 s.
    player.playRecording (1.0, { { 0.9, true }, { 0.99995, true }, { 1.5, false } }, 0.0);
    EXPECT_EQ (player.nextClick, 1u);
    const auto out = run (60);
    const auto ticks = onsets (out[0], 0.01f);
    ASSERT_EQ (ticks.size(), 2u);
    EXPECT_LE (ticks[0], 2);
    EXPECT_NEAR (ticks[1], 0.5 * recRate, 5.0);
}

TEST_F (RecordingPlayback, StopsInTheBlockThatReachesItsStopTime)
{
    auto file = testaudio::writeWav (folder.dir.getChildFile ("level.wav"), recRate, 2, 88200, [] (int, int) { return 0.25f; });
    install ({ file });
    player.playRecording (0.0, {}, 1.005);

    juce::Thread::sleep (200);
    juce::AudioBuffer<float> buffer (2, recBlock);
    // b is the number of blocks rendered so far. Block 101 covers 1.00 to 1.01 s and so holds the
    // stop time of 1.005 s: its middle still sounds and finished is set in it, and from block 102
    // on there is silence.
    for (int b = 1; b <= 103; ++b)
    {
        buffer.clear();
        player.process (buffer, nullptr);
        if (b <= 101)
            EXPECT_NEAR (buffer.getSample (0, recBlock / 2), 0.25f, 1e-4) << "block " << b;
        else
            EXPECT_EQ (buffer.getMagnitude (0, recBlock), 0.0f) << "block " << b;
        EXPECT_EQ (player.finished.load(), b >= 101) << "block " << b;
        if (b % 4 == 0)
            juce::Thread::sleep (2);
    }
    EXPECT_FALSE (player.playing.load());
}

TEST_F (RecordingPlayback, OutputChannelsTakeTheLeftThenTheRight)
{
    auto file = testaudio::writeWav (folder.dir.getChildFile ("lr.wav"), recRate, 2, 44100,
                                     [] (int c, int) { return c == 0 ? 0.25f : -0.5f; });
    install ({ file });

    // A mono output takes the left channel alone; a mix of both would give -0.125. With four
    // outputs, channels 2 and 3 repeat the right one.
    for (const int channels : { 1, 2, 4 })
    {
        player.playRecording (0.2, {}, 0.0);
        const auto out = run (20, channels);
        ASSERT_EQ ((int) out.size(), channels);
        for (int c = 0; c < channels; ++c)
            EXPECT_NEAR (out[(size_t) c][5000], c == 0 ? 0.25f : -0.5f, 1e-4) << channels << " channels, channel " << c;
    }
}

TEST_F (RecordingPlayback, StemsAreMixedAndResampledToThePlayersRate)
{
    // A mono stem at 22.05 kHz with a step at 0.5 s, and a stereo stem at the player's rate.
    auto low = testaudio::writeWav (folder.dir.getChildFile ("low.wav"), 22050.0, 1, 22050,
                                    [] (int, int i) { return i >= 11025 ? 0.5f : 0.0f; });
    auto high = testaudio::writeWav (folder.dir.getChildFile ("high.wav"), recRate, 2, 44100, [] (int, int) { return 0.125f; });
    install ({ low, high });
    // The length is in seconds at each stem's own rate: 22050 frames at 22.05 kHz and 44100 at
    // 44.1 kHz are both 1 s.
    EXPECT_NEAR (player.recordingLength(), 1.0, 1e-9);

    player.playRecording (0.0, {}, 0.0);
    const auto out = run (90);
    for (int c = 0; c < 2; ++c)
    {
        // Samples 10000 and 30000 lie at about 0.23 and 0.68 s, either side of the step: first the
        // stereo stem alone, then 0.125 + 0.5. The mono stem has to reach both channels.
        EXPECT_NEAR (out[(size_t) c][10000], 0.125f, 1e-3);
        EXPECT_NEAR (out[(size_t) c][30000], 0.625f, 1e-2);
        int step = 0;
        // 0.375 is halfway up the step from 0.125 to 0.625, so the crossing marks 0.5 s, sample
        // 22050 at the player's rate though sample 11025 in the file.
        while (out[(size_t) c][(size_t) step] < 0.375f)
            ++step;
        EXPECT_NEAR (step, 22050, 4) << "channel " << c;
    }
}

TEST_F (RecordingPlayback, TheReadAheadThreadStartsWithTheFirstStems)
{
    EXPECT_EQ (player.readAhead, nullptr);
    // Installing nothing does not start the thread; it takes stems to do so.
    player.install (nullptr);
    EXPECT_EQ (player.readAhead, nullptr);

    install ({ testaudio::writeWav (folder.dir.getChildFile ("a.wav"), recRate, 1, 4410, [] (int, int) { return 0.0f; }) });
    ASSERT_NE (player.readAhead, nullptr);
    EXPECT_EQ (player.readAhead->getThreadName(), "QUORBEL playback");
    EXPECT_TRUE (player.readAhead->isThreadRunning());

    player.playRecording (0.0, {}, 0.0);
    EXPECT_EQ (player.mode.load(), 1);
    // Taking the stems away also ends the playback that was reading from them.
    player.install (nullptr);
    EXPECT_EQ (player.mode.load(), 0);
    EXPECT_FALSE (player.playing.load());
    EXPECT_TRUE (player.stems.isEmpty());
    EXPECT_EQ (player.recordingLength(), 0.0);

    // Without stems a start does nothing.
    player.playRecording (0.0, {}, 0.0);
    EXPECT_EQ (player.mode.load(), 0);
}

TEST_F (RecordingPlayback, PublishesItsPositionAndStemCountAndSeeks)
{
    // A ramp: the sample at t seconds is 0.1 t, so what plays tells where the transport reads.
    auto ramp = testaudio::writeWav (folder.dir.getChildFile ("ramp.wav"), recRate, 2, 88200,
                                     [] (int, int i) { return (float) (0.1 * i / recRate); });
    EXPECT_EQ (player.stemCount.load(), 0);
    // The same file given twice makes two stems, which play together and double the level.
    install ({ ramp, ramp });
    EXPECT_EQ (player.stemCount.load(), 2);
    EXPECT_EQ (player.position.load(), 0.0);

    player.playRecording (0.5, {}, 0.0);
    // The start publishes its position before any block is rendered; after that it moves with the
    // blocks, 10 ms each.
    EXPECT_DOUBLE_EQ (player.position.load(), 0.5);
    run (10);   // 0.1 s
    EXPECT_NEAR (player.position.load(), 0.6, 0.001);

    player.seekRecording (1.5);
    EXPECT_DOUBLE_EQ (player.position.load(), 1.5);
    auto out = run (1);
    // The two ramps together rise by 0.2 a second, so 1.5 s reads as 0.3 and the tolerance of
    // 0.002 allows for 10 ms, one block.
    EXPECT_NEAR (out[0][0], 2 * 0.15f, 0.002f);   // both stems
    EXPECT_NEAR (player.position.load(), 1.51, 0.001);

    // Never before the start; a paused recording moves too.
    player.playing = false;
    for (const double seconds : { -3.0, std::nan ("") })
    {
        player.seekRecording (seconds);
        // No block is rendered between the seek and this check, so the seek has to publish the
        // position itself.
        EXPECT_EQ (player.position.load(), 0.0) << seconds;
    }
    player.seekRecording (1.0);
    player.playRecording (1.0, {}, 0.0);
    out = run (1);
    EXPECT_NEAR (out[0][0], 2 * 0.1f, 0.002f);

    player.install (nullptr);
    EXPECT_EQ (player.stemCount.load(), 0);
}

// A recording FFmpeg reads plays as its WAV would after seeks ahead, back near the start and back: ALAC
// in caf to the sample, AAC in m4a within its coding error (which is larger in the encoder's first frames).
TEST_F (RecordingPlayback, TheTypesFFmpegReadsPlayAndSeekLikeAWav)
{
    // The expected wave is worked out from the time, so the output can be compared from whatever
    // point a seek lands on.
    const auto sine = [] (double seconds) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * seconds); };
    std::vector<float> samples (2 * 44100);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = sine ((double) i / recRate);

    // 1/32768 is one step of a 16-bit sample.
    const struct { const encodedaudio::Type& type; float within; } cases[] = {
        { encodedaudio::kTypes[3], 1.0f / 32768.0f },
        { encodedaudio::kTypes[0], 0.02f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type.extension);
        const auto file = folder.dir.getChildFile ("sine").withFileExtension (c.type.extension);
        ASSERT_TRUE (encodedaudio::write (file, { samples }, 44100, c.type));
        install ({ file });
        // AAC is coded in frames of 1024 samples, and 88200 is not a multiple of that, so the
        // length is only checked roughly.
        EXPECT_NEAR (player.recordingLength(), 2.0, 0.1);
        for (const double from : { 1.5, 0.05, 0.6 })
        {
            SCOPED_TRACE (from);
            player.playRecording (from, {}, 0.0);
            const auto out = run (5, 1);
            ASSERT_EQ (out[0].size(), (size_t) (5 * recBlock));
            float worst = 0.0f;
            // Compares from the first sample, with no alignment. The sine changes by up to 0.031
            // from one sample to the next, so a seek that landed one sample off would already
            // exceed both tolerances.
            for (size_t i = 0; i < out[0].size(); ++i)
                worst = std::max (worst, std::abs (out[0][i] - sine (from + (double) i / recRate)));
            EXPECT_LT (worst, c.within);
        }
        player.playing = false;
    }
}

TEST_F (RecordingPlayback, ReadsAndSeeksWhileTheAudioThreadRenders)
{
    auto file = testaudio::writeWav (folder.dir.getChildFile ("long.wav"), recRate, 2, 3 * 44100, [] (int, int) { return 0.25f; });
    install ({ file });
    player.playRecording (0.0, { { 0.5, true }, { 1.0, false }, { 1.5, true } }, 0.0);

    std::atomic<int> blocks { 0 }, heard { 0 };
    auto audio = std::make_unique<AudioThread> (player, blocks, heard);

    // What the window does every tick and on a bar pick, against the running audio thread.
    double seen = 0.0;
    for (int round = 0; round < 300; ++round)
    {
        // The audio thread moves on between any two lines here, so the position can only be held
        // to the 3 s of the file and a little over.
        seen = player.position.load();
        EXPECT_TRUE (seen >= 0.0 && seen <= 3.1) << seen;
        EXPECT_EQ (player.stemCount.load(), 1);
        if (round % 10 == 0)
            player.seekRecording (0.25 * (round % 7));
        // From here the notes play, but the stems stay installed: stemCount is still 1, and
        // seekRecording goes on being called alongside.
        if (round == 150)
            player.playNotes ({ { 0.0, 1.0, 60, 100, PlayInSynth::keys }, { 2.0, 1.0, 62, 100, PlayInSynth::keys } }, 120.0, 0.0);
        if (round > 150 && round % 10 == 5)
        {
            player.seekNotes (0.5 * (round % 5));
            (void) player.currentBeat.load();
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    audio.reset();
    // Set low so that a slow machine passes; it shows only that the audio thread kept running.
    EXPECT_GT (blocks.load(), 50);
}

TEST_F (RecordingPlayback, TheEndIsToldThroughFinishedWithNoMessageFromTheAudioThread)
{
    // Change messages are delivered through JUCE's message manager, which has to exist for the
    // pumping below.
    juce::ScopedJuceInitialiser_GUI juce;
    auto file = testaudio::writeWav (folder.dir.getChildFile ("short.wav"), recRate, 2, 13230, [] (int, int) { return 0.25f; });
    install ({ file });
    player.playRecording (0.0, {}, 0.0);

    struct Changes : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        // A plain int will do, since JUCE calls change listeners on the message thread, here the
        // test's own.
        int count = 0;
    } changes;
    player.stems.getFirst()->transport.addChangeListener (&changes);

    std::atomic<int> blocks { 0 }, heard { 0 };
    auto audio = std::make_unique<AudioThread> (player, blocks, heard);
    // Gives up after about 5 s, so a player that never finishes fails the check below instead of
    // hanging the test.
    for (int waited = 0; waited < 5000 && ! player.finished.load(); ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_TRUE (player.finished.load());

    // Blocks after the end play silence and post nothing either.
    const int atEnd = blocks.load();
    while (blocks.load() < atEnd + 20)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    audio.reset();

    // Messages wait until they are pumped. The audio thread has been joined by now, so one that it
    // had posted would be delivered here and counted.
    pumpWaiting();
    EXPECT_EQ (changes.count, 0);
    EXPECT_GT (heard.load(), 0);
    EXPECT_NEAR (player.position.load(), 0.3, 0.01);
    // changes is a local and goes before the fixture's player, so it has to come off the transport
    // first.
    player.stems.getFirst()->transport.removeChangeListener (&changes);
}

TEST_F (RecordingPlayback, SurvivesSwapsWhilePlaying)
{
    auto first = testaudio::writeWav (folder.dir.getChildFile ("first.wav"), recRate, 2, 66150, [] (int, int) { return 0.25f; });
    auto second = testaudio::writeWav (folder.dir.getChildFile ("second.wav"), recRate, 1, 88200, [] (int, int) { return -0.5f; });

    std::atomic<int> blocks { 0 }, heard { 0 };
    {
        // An audio thread renders all along while this thread opens, swaps, starts and stops.
        const AudioThread audio (player, blocks, heard);

        // Even rounds install the 1.5 s take and odd ones the 2 s take; the last round is 11,
        // which leaves the second one in place for the checks after the loop.
        for (int round = 0; round < 12; ++round)
        {
            juce::String error;
            auto opened = SongPlayer::open ({ round % 2 == 0 ? first : second }, error);
            ASSERT_NE (opened, nullptr) << error;
            player.install (opened.get());
            player.playRecording (0.05 * round, { { 0.1, true }, { 0.6, false }, { 1.1, true } }, 1.2);
            juce::Thread::sleep (15);
            // Both takes are longer than 1 s, and the length is asked for while the audio thread
            // is rendering.
            EXPECT_GT (player.recordingLength(), 1.0);
            // Every third round notes take over from a recording that is still playing, without a
            // stop in between.
            if (round % 3 == 0)
                player.playNotes ({ note (0.0, 0.5, 60), note (0.5, 0.5, 36, PlayInSynth::drumKit) }, 180.0, 0.0);
            juce::Thread::sleep (10);
            player.playing = false;
            player.reset = true;
        }
        player.playRecording (0.0, {}, 0.0);
        juce::Thread::sleep (50);
    }
    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (heard.load(), 10);

    // The last swap left the second take, which still plays.
    EXPECT_NEAR (player.recordingLength(), 2.0, 1e-9);
    player.playRecording (0.5, {}, 0.0);
    const auto out = run (10);
    // Sample 2000 is about 45 ms after the start. The take is mono, so hearing it on channel 1
    // shows that it reaches the right side too.
    EXPECT_NEAR (out[1][2000], -0.5f, 1e-4);
}

// ---------------------------------------------------------------------------------------------
// Opening files

TEST (SongPlayerOpen, RefusesWhatItCannotPlayWithASentence)
{
    testaudio::ScratchFolder folder;
    const auto good = testaudio::writeRawWav (folder.dir.getChildFile ("good.wav"), 2, 44100, 100);
    juce::String error;

    EXPECT_EQ (SongPlayer::open ({}, error), nullptr);
    EXPECT_EQ (error, "No recording to play.");

    // These lie outside the limits that the edge cases further down still meet: 64 channels, 8000
    // Hz and 384000 Hz.
    const struct { const char* name; int channels, rate, frames; } bad[] = {
        { "many channels.wav", 65, 44100, 10 },
        { "too slow.wav", 1, 4000, 100 },
        { "too fast.wav", 1, 400000, 100 },
        { "empty.wav", 2, 44100, 0 },
    };
    for (const auto& b : bad)
    {
        const auto file = testaudio::writeRawWav (folder.dir.getChildFile (b.name), b.channels, b.rate, b.frames);
        // Cleared so that the message for the file before cannot pass for this one's.
        error = {};
        // The good file stands first, so one bad file refuses the whole list and the message has
        // to name that one.
        EXPECT_EQ (SongPlayer::open ({ good, file }, error), nullptr) << b.name;
        EXPECT_EQ (error, juce::String ("Could not play ") + b.name + ".");
    }

    const auto text = folder.dir.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");
    EXPECT_EQ (SongPlayer::open ({ text }, error), nullptr);
    EXPECT_EQ (error, "Could not play notes.txt.");
    EXPECT_EQ (SongPlayer::open ({ good, folder.dir.getChildFile ("missing.wav") }, error), nullptr);
    EXPECT_EQ (error, "Could not play missing.wav.");

    // A FIFO named like audio is refused at once rather than waited on.
    const auto fifo = folder.dir.getChildFile ("pipe.wav");
    // Opening a FIFO to read blocks until something opens it to write, which nothing here does.
    // Code that opened the file before looking at its type would hang the test.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (SongPlayer::open ({ good, fifo }, error), nullptr);
    EXPECT_EQ (error, "Could not play pipe.wav.");

    const struct { int channels, rate; } edges[] = { { 64, 44100 }, { 1, 8000 }, { 1, 384000 } };
    for (const auto& e : edges)
    {
        const auto file = testaudio::writeRawWav (folder.dir.getChildFile ("edge.wav"), e.channels, e.rate, 100);
        error = {};
        const auto opened = SongPlayer::open ({ good, file }, error);
        ASSERT_NE (opened, nullptr) << e.channels << " channels at " << e.rate;
        // Accepting the list means a reader for each of the two files and an untouched error.
        EXPECT_EQ (opened->readers.size(), 2);
        EXPECT_TRUE (error.isEmpty());
    }
}

namespace
{
// A file on a disk that stops answering: every read waits while `stalled` is set.
struct StallingReader : juce::AudioFormatReader
{
    StallingReader (std::unique_ptr<juce::AudioFormatReader> file, std::atomic<bool>& stall)
        : juce::AudioFormatReader (nullptr, "stalling"), inner (std::move (file)), stalled (stall)
    {
        // The base class has no stream of its own, since reads go to inner. Callers take the
        // format from these public fields, so they have to match; usesFloatingPointData tells
        // whether the int buffers really hold floats.
        sampleRate = inner->sampleRate;
        bitsPerSample = inner->bitsPerSample;
        lengthInSamples = inner->lengthInSamples;
        numChannels = inner->numChannels;
        usesFloatingPointData = inner->usesFloatingPointData;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Polls, so a read already waiting goes on about a millisecond after the flag is cleared.
        while (stalled.load())
            juce::Thread::sleep (1);
        return inner->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
    }

    std::unique_ptr<juce::AudioFormatReader> inner;
    // Held by reference and read on the read-ahead thread, so the flag has to outlive the reader.
    std::atomic<bool>& stalled;
};
} // namespace

TEST_F (RecordingPlayback, AStallingDiskPlaysCountedSilenceAndNeverHoldsTheAudioThread)
{
    // A rising ramp from 0.25, so that where playback resumes can be read off the first sample heard.
    constexpr int frames = 88200;
    const auto file = testaudio::writeWav (folder.dir.getChildFile ("slow.wav"), recRate, 2, frames,
                                           [] (int, int i) { return 0.25f + 0.5f * (float) i / frames; });
    juce::WavAudioFormat wav;
    // Passing true has JUCE delete the stream if no reader can be made; otherwise the reader owns
    // it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);

    std::atomic<bool> stalled { true };
    SongPlayer::Opened opened;
    // Opened is filled by hand instead of by SongPlayer::open, to get the stalling reader in
    // between. stalled is already true, so not a single frame is read ahead before the stall.
    opened.readers.add (new StallingReader (std::move (reader), stalled));
    player.install (&opened);
    // The player's read-ahead thread keeps reading through the reader, which waits on `stalled`: the
    // stems go before `stalled` does, however the test ends.
    const struct Uninstall
    {
        SongPlayer& player;
        ~Uninstall() { player.install (nullptr); }
    } uninstall { player };
    player.playRecording (0.0, {}, 0.0);

    // The audio thread renders while the disk answers nothing; the stall ends only once it has
    // rendered every block, so an audio thread that waited for the disk would never get there.
    Channels out;
    // Written on the audio thread along with out; both are read here only after render has joined
    // it.
    double longest = 0.0;
    const auto render = [&] (int blocks)
    {
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, recBlock);
            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                const auto start = std::chrono::steady_clock::now();
                player.process (buffer, nullptr);
                longest = std::max (longest, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
                testaudio::append (out, buffer);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
        audio.join();
    };

    render (50);
    const double longestWhileStalled = longest;
    // One underrun for each of the 50 blocks. The transport stays at 0, so the silence uses up
    // none of the recording.
    EXPECT_EQ (player.underruns.load(), 50);
    EXPECT_EQ (player.stems.getFirst()->transport.getCurrentPosition(), 0.0);
    for (const auto& channel : out)
        for (const auto sample : channel)
            ASSERT_EQ (sample, 0.0f);

    // Once the disk answers, the recording goes on from where the stall began.
    stalled.store (false);
    out.clear();
    // While blocks still come out silent each adds one underrun, giving 50 + 10 * round. The loop
    // ends after the first round in which some block did not underrun, or gives up after 200
    // rounds.
    for (int round = 0; round < 200 && player.underruns.load() == 50 + 10 * round; ++round)
        render (10);
    ASSERT_EQ (out.size(), 2u);
    // The ramp starts at 0.25 and has no zeros, so the first non-zero sample is the first recorded
    // frame heard.
    const auto heard = std::find_if (out[0].begin(), out[0].end(), [] (float x) { return x != 0.0f; });
    ASSERT_NE (heard, out[0].end());
    // The ramp climbs 0.5 over 88200 frames, so 0.01 stands for 1764 frames or 4 blocks. Had the
    // 50 silent blocks been skipped in the recording, this would read about 0.375.
    EXPECT_NEAR (*heard, 0.25f, 0.01f);
    // The silent blocks count as underruns, not as frames missed by the ring.
    EXPECT_EQ (player.stems.getFirst()->ring->missedFrames(), 0);

    std::cout << "longest render call while the disk stalled: " << longestWhileStalled << " ms, after: " << longest
              << " ms" << std::endl;
    // The times depend on the machine, so they are reported and not checked; RecordProperty puts
    // this one in GoogleTest's XML report.
    RecordProperty ("longestRenderMsWhileStalled", juce::String (longestWhileStalled, 3).toStdString());
}
