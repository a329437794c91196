// The render paths of the synth and the players must not allocate. This executable counts every
// malloc, calloc and realloc (operator new and JUCE's heap blocks both end there) made by a thread
// while it has counting switched on: through the C library's entry points in a plain build, through
// the allocator's hooks in a sanitizer build (whose allocator replaces those entry points).

#include "AllocatorHooks.h"
#include "ProcessorFixtures.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}

// Counts the allocations of the current thread for its lifetime.
struct AllocationCount
{
    AllocationCount() noexcept
    {
        allocations = 0;
        counting = true;
    }
    ~AllocationCount() { counting = false; }
    long count() const noexcept { return allocations; }
};
} // namespace

#if QUORBEL_SANITIZER_ALLOCATOR
namespace
{
void onMalloc (const volatile void*, size_t) { noteAllocation(); }
void onFree (const volatile void*) {}
const int hooked = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
} // namespace
#else
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);

void* malloc (size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* block, size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (block, size);
}
}
#endif

namespace
{
using RealtimeAllocation = ::testing::Test;

juce::MidiMessage loudOn (int channel, int note) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 110); }
} // namespace

TEST_F (RealtimeAllocation, TheCounterSeesAllocations)
{
    long seen = 0;
    {
        AllocationCount count;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (loudOn (1, 60), 0);
        seen = count.count();
    }
    EXPECT_GE (seen, 2);
}

TEST_F (RealtimeAllocation, TheSynthRendersWithoutAllocating)
{
    PlayInSynth synth;
    synth.prepare (48000.0);
    synth.startClick (132.0, 4, 2);

    // Blocks of every kind of event, long system exclusive messages among them, built beforehand.
    std::vector<juce::MidiBuffer> blocks (40);
    for (int b = 0; b < 40; ++b)
    {
        auto& midi = blocks[(size_t) b];
        for (int n = 0; n < 8; ++n)
            midi.addEvent (loudOn (1 + (b + n) % 16, 30 + (b * 7 + n * 5) % 70), n * 60);
        midi.addEvent (juce::MidiMessage::noteOff (1 + b % 16, 30 + b % 70), 400);
        const juce::uint8 sysex[20] = {};
        midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, 20), 100);
        if (b % 10 == 9)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 479);
    }
    juce::AudioBuffer<float> buffer (2, 480);

    AllocationCount count;
    for (int round = 0; round < 5; ++round)
    {
        for (const auto& midi : blocks)
            synth.process (midi, buffer, round % 2 == 0);
        synth.allNotesOff();
    }
    EXPECT_EQ (count.count(), 0);
}

TEST_F (RealtimeAllocation, NotePlaybackRendersWithoutAllocating)
{
    PlayInSynth synth;
    synth.prepare (44100.0);
    SongPlayer player;
    player.prepare (44100.0, 256);

    std::vector<SongPlayer::Note> notes;
    for (int i = 0; i < 1500; ++i)
        notes.push_back ({ (i % 500) * 0.01, 0.25, 28 + i % 80, 90, i % 4 });
    player.playNotes (notes, 140.0, 0.0);
    juce::AudioBuffer<float> buffer (2, 256);

    AllocationCount count;
    for (int b = 0; b < 600 && ! player.finished.load(); ++b)
        player.process (buffer, &synth);
    player.playing = false;
    player.reset = true;
    player.process (buffer, &synth);
    EXPECT_EQ (count.count(), 0);
    EXPECT_TRUE (player.finished.load());
}

// A player prepared at 44.1 kHz with a stereo 48 kHz sine recording of the given length installed;
// null when the recording did not open.
std::unique_ptr<SongPlayer::Opened> installTake (SongPlayer& player, const testaudio::ScratchFolder& folder, int frames)
{
    auto file = testaudio::writeWav (folder.dir.getChildFile ("take.wav"), 48000.0, 2, frames,
                                     [] (int c, int i) { return (float) std::sin (0.01 * i + c); });
    player.prepare (44100.0, 441);
    juce::String error;
    auto opened = SongPlayer::open ({ file }, error);
    if (opened != nullptr)
        player.install (opened.get());
    return opened;
}

// Waits until the ring holds what the player's next block of that many samples reads: the read-ahead
// thread has caught up, however busy the machine, and no block plays silence while it waits.
void waitForTheRing (const SongPlayer& player, int samples)
{
    const auto& stem = *player.stems.getFirst();
    const int frames = juce::roundToInt (samples * stem.fileRate / player.sampleRate) + 4;
    for (int i = 0; i < 60000 && ! stem.ring->hasFrames (frames); ++i)
        juce::Thread::sleep (1);
}

TEST_F (RealtimeAllocation, RecordingPlaybackRendersWithoutAllocating)
{
    testaudio::ScratchFolder folder;
    SongPlayer player;
    auto opened = installTake (player, folder, 96000);
    ASSERT_NE (opened, nullptr);

    std::vector<SongPlayer::Click> clicks;
    for (int k = 0; k < 8; ++k)
        clicks.push_back ({ 0.25 * k, k % 4 == 0 });
    player.playRecording (0.1, clicks, 1.5);
    juce::AudioBuffer<float> buffer (2, 882);

    // Blocks smaller than the prepared size, of that size and of twice that size all play.
    long counted = 0;
    float loudest = 0.0f;
    for (int b = 0; b < 200 && ! player.finished.load(); ++b)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, std::array { 300, 441, 882 }[(size_t) b % 3]);
        waitForTheRing (player, block.getNumSamples());
        {
            AllocationCount count;
            player.process (block, nullptr);
            counted += count.count();
        }
        loudest = std::max (loudest, block.getMagnitude (0, block.getNumSamples()));
        // A bar picked on the page moves the transports back; what plays after it allocates nothing either.
        if (b == 40)
            player.seekRecording (0.2);
    }
    EXPECT_EQ (counted, 0);
    EXPECT_GT (loudest, 0.9f);
    EXPECT_TRUE (player.finished.load());
    EXPECT_EQ (player.underruns.load(), 0);
}

TEST_F (RealtimeAllocation, ARecordingPlayedToItsEndAllocatesNothing)
{
    // With a message loop, a change message posted at the stream's end would allocate in its queue.
    juce::ScopedJuceInitialiser_GUI juce;
    testaudio::ScratchFolder folder;
    SongPlayer player;
    auto opened = installTake (player, folder, 24000);
    ASSERT_NE (opened, nullptr);
    player.playRecording (0.0, {}, 0.0);

    // Half a second of audio is 50 blocks of 441 at 44.1 kHz: the 50th ends it; blocks of silence follow.
    juce::AudioBuffer<float> buffer (2, 441);
    long counted = 0;
    int endedIn = 0;
    for (int block = 1; block <= 60; ++block)
    {
        buffer.clear();
        waitForTheRing (player, buffer.getNumSamples());
        {
            AllocationCount count;
            player.process (buffer, nullptr);
            counted += count.count();
        }
        if (endedIn == 0 && player.finished.load())
            endedIn = block;
    }
    EXPECT_EQ (counted, 0);
    EXPECT_EQ (endedIn, 50);
}

TEST_F (RealtimeAllocation, TheProcessorProcessesWithoutAllocating)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // Blocks of notes on every channel, controllers and long system exclusive messages, built beforehand.
    std::vector<juce::MidiBuffer> blocks (64);
    for (int b = 0; b < 64; ++b)
    {
        auto& midi = blocks[(size_t) b];
        for (int n = 0; n < 6; ++n)
            midi.addEvent (loudOn (1 + (b + n) % 16, 30 + (b * 5 + n * 7) % 70), n * 40);
        midi.addEvent (juce::MidiMessage::noteOff (1 + b % 16, 30 + (b * 5) % 70), 300);
        const juce::uint8 sysex[24] = {};
        midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, 24), 100);
        if (b % 16 == 15)
            midi.addEvent (juce::MidiMessage::allNotesOff (3), 479);
    }

    for (const auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        auto p = makeProcessor (wrapper);
        FakePlayHead head;
        head.set (4.0, 128.0);
        p->setPlayHead (&head);
        p->prepareToPlay (48000.0, 480);
        p->capture.arm (true);
        juce::AudioBuffer<float> buffer (2, 480);

        // Plain blocks; in the app also PLAY IN through its count-in, and a beat-box take.
        const int rounds = wrapper == juce::AudioProcessor::wrapperType_Standalone ? 3 : 1;
        long counted = 0;
        for (int round = 0; round < rounds; ++round)
        {
            p->synth.instrument = round == 1 ? PlayInSynth::drumKit : PlayInSynth::keys;
            p->beatBoxActive = round == 2;
            if (round > 0)
                p->synth.startClick (240.0, 3, 1);

            for (int pass = 0; pass < 4; ++pass)
            {
                for (auto midi : blocks)
                {
                    AllocationCount count;
                    p->processBlock (buffer, midi);
                    counted += count.count();
                }
            }
        }

        EXPECT_EQ (counted, 0) << juce::AudioProcessor::getWrapperTypeDescription (wrapper);
        p->capture.arm (false);
        EXPECT_GT (p->capture.noteCount.load(), 100);
    }
}

TEST_F (RealtimeAllocation, PlayInLeavesOutWhatOutgrowsItsRoomRatherThanAllocating)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    p->prepareToPlay (48000.0, 480);
    p->capture.arm (true);
    p->synth.startClick (120.0, 4, 0);

    // A system exclusive message larger than the room reserved for a block, then a note.
    const std::vector<juce::uint8> sysex (40000, 0x10);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex.data(), (int) sysex.size()), 0);
    midi.addEvent (loudOn (1, 60), 10);
    juce::AudioBuffer<float> buffer (2, 480);

    long counted = 0;
    for (int block = 0; block < 4; ++block)
    {
        AllocationCount count;
        p->processBlock (buffer, midi);
        counted += count.count();
    }

    EXPECT_EQ (counted, 0);
    p->capture.arm (false);
    EXPECT_EQ (p->capture.noteCount.load(), 4);   // the note of every block is still recorded
}
