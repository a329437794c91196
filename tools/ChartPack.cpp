/*
 * Generates two fixture songs, loads projects from song or MIDI files and turns a song into the
 * bytes of a MIDI file. Both generators place notes in quarter-note beats counted from the start
 * of each 4/4 bar, and depend on the bar count alone, so the same call gives the same song. The
 * writer converts those beats to ticks through one shared rounding helper, so that events on the
 * same beat land on the same tick.
 */
#include "ChartPack.h"

#include "ChartMidiFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace ChartPack
{

using namespace OstrelChart;

namespace
{

constexpr int kTicksPerQuarter = 960;

// Rounds to a whole tick: a triplet note starting at beat 2/3 falls on tick 640, a flam at 2.95 on
// tick 2832.
double ticksOf (double beat)
{
    return (double) juce::roundToInt (beat * kTicksPerQuarter);
}

juce::MidiMessage meterEvent (int num, int den, double beat)
{
    auto event = juce::MidiMessage::timeSignatureMetaEvent (num, den);
    event.setTimeStamp (ticksOf (beat));
    return event;
}

void add (SongPart& part, int pitch, double start, double length, int velocity = 96)
{
    part.notes.add ({ pitch, velocity, start, length });
}

} // namespace

Song demoSong (int bars)
{
    Song song;
    song.title = "Harbour Lights";
    song.bpm = 104.0;

    SongPart keys { "Keys", 0, false, {}, 0 };
    SongPart bass { "Bass", 1, false, {}, 0 };
    // Channels count from 0 here, so 9 becomes MIDI channel 10, General MIDI's percussion channel,
    // when the file is written.
    SongPart drums { "Drums", 9, true, {}, 1 };
    SongPart lead { "Lead", 2, false, {}, 0 };

    // F | Dm | Bb | C7, a bar each.
    static const int roots[] = { 41, 38, 46, 36 };
    // Semitones above the root, in step with roots: the 3 makes the second chord minor, and the 10
    // gives the last one its seventh in place of a fifth.
    static const int thirds[] = { 4, 3, 4, 4 };
    static const int tops[] = { 7, 7, 7, 10 };
    static const char* const sections[] = { "Intro", "Verse", "Chorus", "Bridge" };

    for (int bar = 0; bar < bars; ++bar)
    {
        const double t = 4.0 * bar;
        const int c = bar % 4;
        const int root = roots[c];

        // Bar 8 takes the second name, and the names start over after 32 bars.
        if (bar % 8 == 0)
            song.markers.add ({ sections[(bar / 8) % 4], t });

        // Bar 0 gives the pitches 65, 69 and 72. The length of 3.9 leaves a short gap before the
        // next chord.
        for (const int step : { 0, thirds[c], tops[c] })
            add (keys, root + 24 + step, t, 3.9);

        add (bass, root, t, 0.9);
        add (bass, root, t + 1.5, 0.4);
        add (bass, root + 7, t + 2.0, 0.9);
        add (bass, root + 12, t + 3.0, 0.45);
        // The last note is a minor seventh above the root in even bars and a major seventh in odd
        // ones.
        add (bass, root + 10 + (bar % 2), t + 3.5, 0.45);

        // The last bar of each eight, so a song of fewer than eight bars has no fill.
        const bool fill = bar % 8 == 7;

        // Hi-hat eighths, the first of each bar accented, over kick and backbeat.
        for (int i = 0; i < (fill ? 4 : 8); ++i)
            add (drums, 42, t + 0.5 * i, 0.5, i == 0 ? 127 : 80);

        add (drums, 36, t, 0.5, 100);
        add (drums, 36, t + 2.5, 0.5, 100);
        add (drums, 38, t + 1.0, 1.0, 100);

        if (bar % 8 == 0)
            add (drums, 49, t, 0.5, 120);

        if (fill)
        {
            // Eight sixteenths fill beats three and four, where the hi-hat has stopped: four on
            // the higher tom, then four on the lower, the first of each four accented.
            for (int i = 0; i < 8; ++i)
                add (drums, i < 4 ? 48 : 43, t + 2.0 + 0.25 * i, 0.25, i % 4 == 0 ? 127 : 80);
        }
        else
        {
            add (drums, 38, t + 2.75, 0.25, 30);               // ghost note
            add (drums, 38, t + 2.95, 0.05, 60);               // flam
            add (drums, 38, t + 3.0, 1.0, 100);
        }

        // The lead: a phrase over two bars whose last note ties into the next one.
        const int top = root + 36;

        if (bar % 2 == 0)
        {
            add (lead, top, t, 1.0);
            add (lead, top + 2, t + 1.0, 0.5);
            add (lead, top + 4, t + 1.5, 0.5);
            add (lead, top + 6, t + 2.0, 1.0);      // a raised fourth
            // Three beats from the fourth beat end on the next bar's third beat, exactly where the
            // triplet below begins. With an odd number of bars the last such note runs past the
            // final bar.
            add (lead, top + 7, t + 3.0, 3.0);      // held over the bar line
        }
        else
        {
            // Three notes share two beats, starting at 2, 2.67 and 3.33 and stepping down 5, 3 and
            // 1 semitones above top.
            for (int i = 0; i < 3; ++i)
                add (lead, top + 5 - 2 * i, t + 2.0 + i * 2.0 / 3.0, 2.0 / 3.0);
        }
    }

    song.tracks = { keys, bass, drums, lead };
    return song;
}

Song denseDrumSong (int bars)
{
    Song song;
    song.title = "Engine Room";
    song.bpm = 150.0;

    SongPart drums { "Drums", 9, true, {}, 1 };

    // Each bar's variation from a small fixed generator, so that no two neighbouring bars repeat and the
    // chart writes every bar out.
    juce::uint32 seed = 12345u;
    // Unsigned arithmetic wraps, so the sequence is the same on every platform. The result comes
    // from the upper 16 bits, as the low bits of such a generator repeat after short periods.
    // Adding, removing or reordering a call changes everything drawn after it, and so the later
    // bars.
    const auto next = [&seed] (int range)
    {
        seed = seed * 1664525u + 1013904223u;
        return (int) ((seed >> 16) % (juce::uint32) range);
    };

    for (int bar = 0; bar < bars; ++bar)
    {
        const double t = 4.0 * bar;
        const bool fill = bar % 4 == 3;
        const bool longFill = bar % 8 == 7;
        // Where the groove stops and the fill takes over: bar 3 keeps three beats, bar 7 two, and
        // bars without a fill all four.
        const double grooveEnd = longFill ? 2.0 : fill ? 3.0 : 4.0;

        if (bar % 8 == 0)
            song.markers.add ({ bar % 16 == 0 ? "Verse" : "Chorus", t });

        if (bar % 4 == 0)
            add (drums, 49, t, 0.25, 120);

        // Sixteenth hi-hats, the quarters accented, an open hi-hat now and then on an offbeat.
        for (int i = 0; i < (int) (grooveEnd * 4); ++i)
        {
            // Only the offbeats at 1.5 and 3.5 draw a number here, because the test on i comes
            // first.
            const bool open = i % 8 == 6 && next (3) == 0;
            add (drums, open ? 46 : 42, t + 0.25 * i, 0.25, i % 4 == 0 ? 127 : 60 + next (30));
        }

        // Kick on one, then two of six places; backbeats, one of them flammed.
        add (drums, 36, t, 0.5, 110);

        for (int k = 0; k < 2; ++k)
        {
            static const double kicks[] = { 0.75, 1.5, 2.25, 2.5, 2.75, 3.5 };
            const auto at = kicks[next (6)];

            // The place is drawn before this test, so a kick dropped for the fill still uses up
            // its number.
            if (at < grooveEnd)
                add (drums, 36, t + at, 0.25, 100);
        }

        for (const double beat : { 1.0, 3.0 })
        {
            // In a fill bar this drops the backbeat on 3.0, along with its draw for a flam.
            if (beat >= grooveEnd)
                continue;

            if (next (2) == 0)
                add (drums, 38, t + beat - 0.05, 0.05, 60);   // flam

            add (drums, 38, t + beat, 0.5, 115);
        }

        // Two or three ghost notes between the backbeats.
        for (int g = 0, ghosts = 2 + next (2); g < ghosts; ++g)
        {
            static const double places[] = { 0.5, 0.75, 1.75, 2.25, 2.5, 3.25, 3.75 };
            const auto at = places[next (7)];

            if (at < grooveEnd)
                add (drums, 38, t + at, 0.25, 30);
        }

        // Fills of sixteenths around the toms, each beat's first accented, ending on the snare.
        static const int toms[] = { 50, 48, 47, 45, 43, 41 };

        // Runs four times for a one-beat fill, eight for a two-beat one and not at all in other
        // bars.
        for (int i = 0; i < (int) ((4.0 - grooveEnd) * 4); ++i)
        {
            const auto at = grooveEnd + 0.25 * i;
            const bool last = at >= 3.75;
            // The index rises by one every two sixteenths, plus 0 or 1 at random, so the fill
            // tends downwards through the toms. Even the long fill gets no further than index 4,
            // at i = 6.
            add (drums, last ? 38 : toms[(i / 2 + next (2)) % 6], t + at, 0.25, i % 4 == 0 ? 127 : 85);

            if (i % 4 == 0)
                add (drums, 36, t + at, 0.25, 100);
        }
    }

    song.tracks = { drums };
    return song;
}

bool loadProject (const juce::File& file, ChartProject::Project& project, juce::String& error)
{
    // Filled apart from the caller's project, which therefore stays as it was when reading fails.
    ChartProject::Project loaded;

    if (file.hasFileExtension ("quorbel"))
    {
        if (! ChartProject::fromFile (file, loaded, error))
            return false;
    }
    else
    {
        if (! ChartMidiFile::load (file, loaded.song, error))
            return false;

        loaded.meta.title = loaded.song.title;
    }

    project = std::move (loaded);
    return true;
}

juce::MemoryBlock midiFileOf (const Song& song)
{
    juce::MidiMessageSequence conductor;
    // The event holds microseconds per quarter: 104 BPM becomes 576923. The lower bound of 1 keeps
    // a tempo of zero from dividing.
    auto tempo = juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / juce::jmax (1.0, song.bpm)));
    tempo.setTimeStamp (0.0);
    conductor.addEvent (tempo);
    conductor.addEvent (meterEvent (song.timeSigNum, song.timeSigDen, 0.0));

    for (const auto& meter : song.meters)
        conductor.addEvent (meterEvent (meter.num, meter.den, meter.beat));

    for (const auto& marker : song.markers)
    {
        // Meta event type 6 is a marker; type 3, used for the parts below, is a track name.
        auto event = juce::MidiMessage::textMetaEvent (6, marker.name);
        event.setTimeStamp (ticksOf (marker.beat));
        conductor.addEvent (event);
    }

    juce::MidiFile file;
    file.setTicksPerQuarterNote (kTicksPerQuarter);
    file.addTrack (conductor);

    for (const auto& part : song.tracks)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::textMetaEvent (3, part.name));
        // JUCE numbers channels from 1 to 16, the song from 0 to 15; values outside are clamped.
        const int channel = juce::jlimit (0, 15, part.channel) + 1;

        // Every note off goes in before the note ons, so that a note ending where the next one on the
        // same key begins is released first.
        for (const auto& note : part.notes)
            track.addEvent (juce::MidiMessage::noteOff (channel, note.pitch), ticksOf (note.startBeat + note.lengthBeats));

        // A note on with velocity 0 means a note off in MIDI, so the velocity is kept at 1 or
        // more.
        for (const auto& note : part.notes)
            track.addEvent (juce::MidiMessage::noteOn (channel, note.pitch, (juce::uint8) juce::jlimit (1, 127, note.velocity)),
                            ticksOf (note.startBeat));

        file.addTrack (track);
    }

    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    return out.getMemoryBlock();
}

} // namespace ChartPack
