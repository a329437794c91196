#pragma once

// What the window's tests build on: processors made as the wrappers make them, a four-part song, a
// clock the test moves by hand, and an editor over them.

#include "EditorTestSupport.h"
#include "PageView.h"
#include "ProcessorFixtures.h"
#include "QuorbelEditor.h"
#include "Skin.h"

#include <memory>

// A clock the test sets; starts where the tests want the counter to be.
struct TestClock
{
    std::shared_ptr<juce::uint32> now = std::make_shared<juce::uint32> (100000u);

    editorclock::Clock clock() const
    {
        return [now = now] { return *now; };
    }
    void advance (juce::uint32 ms) const { *now += ms; }
};

// A song of four parts over `bars` bars of 4/4 at the tempo: drums (channel 10), bass, keys chords
// (C, Am, F, G, one per bar) and a melody.
inline OstrelChart::Song fourPartSong (int bars = 8, double bpm = 92.0, const juce::String& title = "Blue")
{
    OstrelChart::Song song;
    song.title = title;
    song.bpm = bpm;

    OstrelChart::SongPart drums, bass, keys, melody;
    drums.name = "DRUMS";
    drums.channel = 9;
    drums.isDrums = true;
    bass.name = "BASS";
    bass.channel = 1;
    keys.name = "KEYS";
    keys.channel = 0;
    melody.name = "LEAD";
    melody.channel = 2;

    const int roots[] = { 48, 45, 41, 43 };
    for (int bar = 0; bar < bars; ++bar)
    {
        const double start = bar * 4.0;
        const int root = roots[bar % 4];
        for (int beat = 0; beat < 4; ++beat)
        {
            drums.notes.add ({ beat % 2 == 0 ? 36 : 38, 100, start + beat, 0.25 });
            drums.notes.add ({ 42, 80, start + beat, 0.25 });
            drums.notes.add ({ 42, 70, start + beat + 0.5, 0.25 });
        }
        bass.notes.add ({ root - 12, 100, start, 2.0 });
        bass.notes.add ({ root - 5, 100, start + 2.0, 2.0 });
        const bool minor = bar % 4 == 1;
        for (const int interval : { 0, minor ? 3 : 4, 7 })
            keys.notes.add ({ root + 12 + interval, 90, start, 4.0 });
        melody.notes.add ({ root + 24, 100, start, 1.0 });
        melody.notes.add ({ root + 28, 100, start + 1.0, 1.0 });
        melody.notes.add ({ root + 31, 100, start + 2.0, 2.0 });
    }

    song.tracks.add (drums);
    song.tracks.add (bass);
    song.tracks.add (keys);
    song.tracks.add (melody);
    return song;
}

namespace editor_test
{

// Runs the processor's audio callback for blocks of 512 samples with the MIDI given for the first of them.
inline void renderFrom (QuorbelProcessor& p, int blocks, const juce::MidiBuffer& first = {})
{
    juce::AudioBuffer<float> buffer (juce::jmax (2, p.getTotalNumOutputChannels()), 512);
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        juce::MidiBuffer events;
        if (b == 0)
            events = first;
        p.processBlock (buffer, events);
    }
}

inline juce::MidiBuffer noteOn (int pitch, int channel = 1)
{
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) 100), 0);
    return m;
}

inline juce::MidiBuffer noteOff (int pitch, int channel = 1)
{
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOff (channel, pitch), 0);
    return m;
}

} // namespace editor_test

// A processor as the app or a host makes it, prepared for playback, and its window.
struct Window
{
    TestClock time;
    std::unique_ptr<QuorbelProcessor> processor;
    std::unique_ptr<QuorbelEditor> editor;

    explicit Window (bool app, const OstrelChart::Song* song = nullptr)
        : processor (makeProcessor (app ? juce::AudioProcessor::wrapperType_Standalone
                                        : juce::AudioProcessor::wrapperType_VST3))
    {
        processor->prepareToPlay (44100.0, 512);
        if (song != nullptr)
            processor->setLoadedSong (*song, {});
        editor = std::make_unique<QuorbelEditor> (*processor, time.clock());
    }

    ~Window()
    {
        editor.reset();
        processor->releaseResources();
    }

    QuorbelEditor& operator*() { return *editor; }
    QuorbelEditor* operator->() { return editor.get(); }
    QuorbelEditor::PageView& page() { return *editor->pageView; }
};
