// An armed audio thread against the message thread and a host thread that saves and restores the
// state. Meant for the ThreadSanitizer build, where any race between them is reported; in the plain
// build it checks that the take stays whole.

#include "ProcessorFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Notes stay held across blocks: a melodic note is released 17 blocks after it starts (channel 1,
// note 40 starts in block 0 and ends in block 17), a drum note 5 blocks after. Offsets stay below
// 256, the block size used here.
std::vector<juce::MidiBuffer> someBlocks()
{
    std::vector<juce::MidiBuffer> blocks (32);
    for (int b = 0; b < 32; ++b)
    {
        auto& midi = blocks[(size_t) b];
        midi.addEvent (juce::MidiMessage::noteOn (1 + b % 3, 40 + b % 24, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1 + (b + 1) % 3, 40 + (b + 7) % 24), 100);
        midi.addEvent (juce::MidiMessage::noteOn (10, 36 + b % 8, (juce::uint8) 90), 128);
        midi.addEvent (juce::MidiMessage::noteOff (10, 36 + (b + 3) % 8), 200);
        if (b == 31)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 255);
    }
    return blocks;
}

// Stands in for the audio callback and loops until stop is set, so the caller must set it before
// joining.
void runAudio (QuorbelProcessor& p, std::atomic<bool>& stop, bool withPosition)
{
    FakePlayHead head;
    p.setPlayHead (&head);
    const auto blocks = someBlocks();
    juce::AudioBuffer<float> buffer (2, 256);
    double ppq = 0.0;

    for (size_t b = 0; ! stop.load(); ++b)
    {
        if (withPosition)
            head.set (ppq, 120.0);
        else
            head.position = {};
        // processBlock takes the MIDI by non-const reference, so each round hands it a fresh copy
        // and the shared pattern stays intact.
        auto midi = blocks[b % blocks.size()];
        buffer.clear();
        p.processBlock (buffer, midi);
        // At 120 BPM and 48 kHz a beat is 24000 samples, so a block advances the position by about
        // 0.0107 quarters.
        ppq += 256.0 / 24000.0;
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    // head lives on this thread's stack, so the processor must let go of its pointer before the
    // function returns.
    p.setPlayHead (nullptr);
}

// Saves in each round but restores in one of three, writing back the state it has just read while
// the message thread keeps editing.
void saveAndRestore (QuorbelProcessor& p, const std::atomic<bool>& stop)
{
    for (int i = 0; ! stop.load(); ++i)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        if (i % 3 == 0)
            p.setStateInformation (block.getData(), (int) block.getSize());
    }
}

// Must run on the thread that initialised JUCE. The moduli differ so that arming, clearing,
// renaming and loading fall together in changing combinations.
void editOnTheMessageThread (QuorbelProcessor& p, int rounds)
{
    OstrelChart::Song song;
    song.title = "Loaded";
    song.tracks.add ({});
    song.tracks.getReference (0).notes.add ({ 60, 100, 0.0, 1.0 });

    for (int i = 0; i < rounds; ++i)
    {
        p.capture.arm (i % 7 != 6);
        if (i % 11 == 10)
            p.capture.clear();
        if (i % 5 == 0)
        {
            // capture.names is guarded by the recorder's own lock, not by settingsLock. Each lock
            // has its own scope, so this function never holds both.
            const juce::ScopedLock sl (p.capture.lock);
            p.capture.names.set (i % 16, "PART " + juce::String (i));
        }

        {
            // Released before the calls below, so loading and reading a song do not start with
            // settingsLock already held.
            const juce::ScopedLock sl (p.settingsLock);
            p.meta.title = "Take " + juce::String (i);
            p.meta.edits[OstrelChart::drumChart][1 + i % 4].add ({});
            p.overrides.appendChild (juce::ValueTree ("BAR").setProperty ("n", i, nullptr), nullptr);
            p.songId = i % 2 == 0 ? juce::String ("song-lx2k9a1b-0az9q") : juce::String();
        }
        p.follow = i % 2 == 0;

        // Rounds 0 and 1 of each four follow a load, rounds 2 and 3 a clear, so the reads below
        // meet both cases.
        if (i % 4 == 0)
            p.setLoadedSong (song, {});
        else if (i % 4 == 2)
            p.clearLoadedSong();

        // The copies go unused; reading them while the other threads write is the point.
        const auto shown = p.currentSong();
        const auto take = p.getTake();
        EXPECT_GE (p.capture.noteCount.load(), 0);
        juce::Thread::yield();
    }
}
} // namespace

TEST (ProcessorStress, ArmedAudioThreadAgainstMessageAndHostThreads)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (const bool withPosition : { true, false })
    {
        auto p = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        p->prepareToPlay (48000.0, 256);

        std::atomic<bool> stop { false };
        std::thread audio ([&] { runAudio (*p, stop, withPosition); });
        std::thread host ([&] { saveAndRestore (*p, stop); });
        editOnTheMessageThread (*p, 400);
        // Both threads use stop and p by reference, so they have to be joined before either goes
        // out of scope and before the counts are compared.
        stop = true;
        host.join();
        audio.join();

        p->capture.arm (false);
        p->capture.collect();
        // Taken after collect() has returned, to read notes. It is declared after p and so is
        // released before the processor is destroyed.
        const juce::ScopedLock sl (p->capture.lock);
        EXPECT_EQ (p->capture.noteCount.load(), p->capture.notes.size());
    }
}

TEST (ProcessorStress, PlayInAgainstTheMessageThread)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    p->prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::thread audio ([&] { runAudio (*p, stop, false); });

    for (int i = 0; i < 300; ++i)
    {
        if (i % 50 == 0)
        {
            p->synth.instrument = (i / 50) % 4;
            p->capture.arm (true);
            // At 300 BPM a bar of count-in is 38400 samples, or 150 blocks. Every other start
            // skips it, so a slow machine still gets past beat 0 before the stop 40 rounds later.
            p->synth.startClick (300.0, 4, i % 100 == 0 ? 1 : 0);
        }
        if (i % 50 == 40)
        {
            p->synth.clickOn = false;
            p->synth.allNotesOff();
            p->capture.arm (false);
        }
        // True in rounds 121 to 149 and 271 to 299, so it switches on in the middle of an armed
        // take.
        p->beatBoxActive = i % 150 > 120;
        const auto song = p->currentSong();
        juce::MemoryBlock block;
        p->getStateInformation (block);
        juce::Thread::sleep (1);
    }

    stop = true;
    audio.join();
    p->capture.arm (false);
    EXPECT_GT (p->capture.noteCount.load(), 0);
}
