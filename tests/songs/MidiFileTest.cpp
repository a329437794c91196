#include "ChartMidiFile.h"
#include "SongsTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <filesystem>

using namespace songs_test;

namespace
{

struct Read
{
    bool ok = false;
    OstrelChart::Song song;
    juce::String error;
};

Read readBytes (const Bytes& bytes, const juce::String& name = "Tune.mid")
{
    Read r;
    r.ok = ChartMidiFile::loadData (bytes.data(), bytes.size(), name, r.song, r.error);
    return r;
}

// A song that must be read.
OstrelChart::Song song (const Bytes& bytes)
{
    auto r = readBytes (bytes);
    EXPECT_TRUE (r.ok) << r.error;
    return r.song;
}

// One track of events on a 480-tick grid.
Bytes oneTrack (const std::vector<Bytes>& events, int format = 0) { return smf (format, 480, { track (events) }); }

} // namespace

TEST (ChartMidiFile, ReadsTracksChannelsAndNames)
{
    const auto s = song (smf (1, 480, {
        track ({ at (0, tempo (500000)), at (0, timeSig (3, 2)) }),
        track ({ at (0, meta (3, "Bass")), at (0, on (1, 40)), at (480, off (1, 40)) }),
        track ({ at (0, meta (3, "Keys")), at (0, on (0, 60)), at (0, on (3, 64)), at (960, off (0, 60)), at (0, off (3, 64)) }),
        track ({ at (0, on (9, 36)), at (240, off (9, 36)), at (0, on (0, 70)), at (240, off (0, 70)) }),
    }));

    EXPECT_EQ (s.title, "Tune");
    EXPECT_EQ (s.bpm, 120.0);
    EXPECT_EQ (s.timeSigNum, 3);
    EXPECT_EQ (s.timeSigDen, 4);
    EXPECT_TRUE (s.meters.isEmpty());
    EXPECT_FALSE (s.heard);

    ASSERT_EQ (s.tracks.size(), 5);
    const char* names[] = { "Bass", "Keys (ch 1)", "Keys (ch 4)", "DRUMS", "TRACK 5" };
    const int channels[] = { 1, 0, 3, 9, 0 };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (s.tracks[i].name, names[i]);
        EXPECT_EQ (s.tracks[i].channel, channels[i]);
        EXPECT_EQ (s.tracks[i].isDrums, channels[i] == 9);
        EXPECT_EQ (s.tracks[i].kit, -1);
    }

    const auto& bass = s.tracks[0].notes[0];
    EXPECT_EQ (bass.pitch, 40);
    EXPECT_EQ (bass.velocity, 100);
    EXPECT_EQ (bass.startBeat, 0.0);
    EXPECT_DOUBLE_EQ (bass.lengthBeats, 1.0);
    EXPECT_DOUBLE_EQ (s.tracks[1].notes[0].lengthBeats, 2.0);
    EXPECT_DOUBLE_EQ (s.tracks[4].notes[0].startBeat, 0.5);
}

TEST (ChartMidiFile, TakesTheFirstUsableTempo)
{
    EXPECT_EQ (song (oneTrack ({ at (0, on (0, 60)), at (480, off (0, 60)) })).bpm, 120.0);
    EXPECT_DOUBLE_EQ (song (oneTrack ({ at (0, tempo (0)), at (0, tempo (600000)), at (0, on (0, 60)), at (480, off (0, 60)) })).bpm, 100.0);

    // A tempo event too short to hold a tempo is none.
    EXPECT_EQ (song (oneTrack ({ at (0, meta (0x51, "\x07")), at (0, on (0, 60)), at (480, off (0, 60)) })).bpm, 120.0);
}

TEST (ChartMidiFile, APickupBarsPaceIsNotTheSongsTempo)
{
    // A bar of 1/4 at 300 (a lead-in fitted to a short bar) before 3/4 at 120: the song is at 120.
    // Event times are deltas in ticks, 480 a quarter.
    const auto pickup = song (oneTrack ({ at (0, timeSig (1, 2)), at (0, tempo (200000)), at (480, timeSig (3, 2)),
                                          at (0, tempo (500000)), at (0, on (0, 60)), at (480, off (0, 60)) }));
    EXPECT_DOUBLE_EQ (pickup.bpm, 120.0);
    // The tempo in force where the meter starts, set inside the pickup bar.
    EXPECT_DOUBLE_EQ (song (oneTrack ({ at (0, timeSig (1, 2)), at (0, tempo (200000)), at (240, tempo (600000)),
                                        at (240, timeSig (3, 2)), at (0, on (0, 60)), at (480, off (0, 60)) })).bpm, 100.0);
    // A first bar as long as the meter's, or a short first meter that runs on for more than a bar, is
    // no pickup: the first tempo stays.
    EXPECT_DOUBLE_EQ (song (oneTrack ({ at (0, timeSig (3, 2)), at (0, tempo (200000)), at (1440, timeSig (6, 3)),
                                        at (0, tempo (500000)), at (0, on (0, 60)), at (480, off (0, 60)) })).bpm, 300.0);
    EXPECT_DOUBLE_EQ (song (oneTrack ({ at (0, timeSig (1, 2)), at (0, tempo (200000)), at (960, timeSig (3, 2)),
                                        at (0, tempo (500000)), at (0, on (0, 60)), at (480, off (0, 60)) })).bpm, 300.0);
}

TEST (ChartMidiFile, ALeadInOfSilenceIsNoBarOfTheSong)
{
    // A heard recording's file: a "Lead-in" marker at the start, then bars of silence (5/16 at a pace of
    // its own, with a key) before the song's first bar: a pickup of one beat of 3/4 at 120, or 3/4 on
    // bar one. The song starts where its first bar does, at the tempo and in the key in force there.
    const auto heard = [] (bool pickupBeat)
    {
        std::vector<Bytes> events { at (0, meta (6, "Lead-in")), at (0, timeSig (5, 4)), at (0, tempo (300000)),
                                    at (0, { 0xFF, 0x59, 0x02, 0x01, 0x00 }) };
        if (pickupBeat)
        {
            events.push_back (at (600, timeSig (1, 2)));
            events.push_back (at (0, tempo (500000)));
            events.push_back (at (0, on (0, 59)));
            events.push_back (at (480, off (0, 59)));
            events.push_back (at (0, timeSig (3, 2)));
        }
        else
        {
            events.push_back (at (600, timeSig (3, 2)));
            events.push_back (at (0, tempo (500000)));
        }
        events.push_back (at (0, meta (6, "Verse")));
        events.push_back (at (0, on (0, 60)));
        events.push_back (at (480, off (0, 60)));
        return oneTrack (events);
    };
    const auto plain = song (heard (false));
    EXPECT_TRUE (plain.meters.isEmpty());
    EXPECT_EQ (plain.timeSigNum, 3);
    EXPECT_EQ (plain.timeSigDen, 4);
    EXPECT_DOUBLE_EQ (plain.bpm, 120.0);
    EXPECT_EQ (plain.keySharps, 1);
    ASSERT_EQ (plain.markers.size(), 1);
    EXPECT_EQ (plain.markers[0].name, "Verse");
    EXPECT_EQ (plain.markers[0].beat, 0.0);
    ASSERT_EQ (plain.tracks[0].notes.size(), 1);
    EXPECT_EQ (plain.tracks[0].notes[0].startBeat, 0.0);

    const auto pickup = song (heard (true));
    ASSERT_EQ (pickup.meters.size(), 2);
    EXPECT_EQ (pickup.meters[0].beat, 0.0);
    EXPECT_EQ (pickup.meters[0].num, 1);
    EXPECT_EQ (pickup.meters[1].beat, 1.0);
    EXPECT_EQ (pickup.meters[1].num, 3);
    EXPECT_DOUBLE_EQ (pickup.bpm, 120.0);
    ASSERT_EQ (pickup.tracks[0].notes.size(), 2);
    EXPECT_EQ (pickup.tracks[0].notes[0].startBeat, 0.0);
    EXPECT_EQ (pickup.tracks[0].notes[1].startBeat, 1.0);

    // Without the marker the same bars are bars of the song (an opening bar of 5/16), and a marker of
    // that name where notes sound from the start is an ordinary marker.
    auto unmarked = song (oneTrack ({ at (0, timeSig (5, 4)), at (0, tempo (300000)), at (600, timeSig (3, 2)),
                                      at (0, tempo (500000)), at (0, on (0, 60)), at (480, off (0, 60)) }));
    ASSERT_EQ (unmarked.meters.size(), 2);
    EXPECT_EQ (unmarked.meters[0].num, 5);
    EXPECT_EQ (unmarked.tracks[0].notes[0].startBeat, 1.25);
    const auto sounding = song (oneTrack ({ at (0, meta (6, "Lead-in")), at (0, timeSig (3, 2)), at (0, on (0, 60)), at (480, off (0, 60)) }));
    ASSERT_EQ (sounding.markers.size(), 1);
    EXPECT_EQ (sounding.markers[0].name, "Lead-in");
}

TEST (ChartMidiFile, BeatsComeFromTicksWhateverTheTempo)
{
    // Quarter notes, a marker and a meter change after tempo changes stay where the bars put them; the
    // song keeps the first tempo. One row a tempo map: ticks (480 a quarter) and microseconds a quarter.
    struct Row
    {
        const char* name;
        std::vector<std::pair<int, int>> tempi;
        double bpm;
    };
    const Row rows[] = {
        { "steady 120", { { 0, 500000 } }, 120.0 },
        { "120 then 60 after four bars", { { 0, 500000 }, { 7680, 1000000 } }, 120.0 },
        { "eleven changes", { { 0, 666667 }, { 600, 480000 }, { 960, 428571 }, { 1200, 857143 }, { 2000, 520000 },
                              { 2880, 300000 }, { 3000, 1333333 }, { 4320, 500000 }, { 5000, 400000 },
                              { 6000, 750000 }, { 7000, 600000 }, { 7600, 1000000 } }, 90.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        std::vector<Bytes> conductor;
        int tick = 0;
        for (const auto& [when, micros] : row.tempi)
        {
            conductor.push_back (at ((std::uint32_t) (when - tick), tempo ((std::uint32_t) micros)));
            tick = when;
        }
        conductor.push_back (at ((std::uint32_t) (7680 - tick), timeSig (3, 2)));
        conductor.push_back (at (0, meta (6, "Verse")));

        // A quarter note on every beat of six bars, then a note on that is never switched off.
        std::vector<Bytes> notes;
        for (int beat = 0; beat < 24; ++beat)
        {
            notes.push_back (at (0, on (0, 60)));
            notes.push_back (at (480, off (0, 60)));
        }
        notes.push_back (at (0, on (0, 72)));

        const auto s = song (smf (1, 480, { track (conductor), track ({ at (0, timeSig (4, 2)) }), track (notes) }));
        EXPECT_NEAR (s.bpm, row.bpm, 0.01);
        ASSERT_EQ (s.markers.size(), 1);
        EXPECT_DOUBLE_EQ (s.markers[0].beat, 16.0);
        ASSERT_EQ (s.meters.size(), 2);
        EXPECT_DOUBLE_EQ (s.meters[1].beat, 16.0);

        const auto& played = s.tracks[0].notes;
        ASSERT_EQ (played.size(), 25);
        for (int beat = 0; beat < 24; ++beat)
        {
            EXPECT_DOUBLE_EQ (played[beat].startBeat, beat);
            EXPECT_DOUBLE_EQ (played[beat].lengthBeats, 1.0);
        }
        EXPECT_DOUBLE_EQ (played[24].startBeat, 24.0);
        EXPECT_DOUBLE_EQ (played[24].lengthBeats, 1.0);
    }
}

TEST (ChartMidiFile, MeterChangesAndStartingMeter)
{
    const auto s = song (oneTrack ({ at (0, timeSig (4, 2)), at (7680, timeSig (4, 2)), at (7680, timeSig (6, 3)),
                                     at (0, on (0, 60)), at (480, off (0, 60)) }));
    ASSERT_EQ (s.meters.size(), 2);
    EXPECT_EQ (s.meters[0].beat, 0.0);
    EXPECT_EQ (s.meters[1].beat, 32.0);
    EXPECT_EQ (s.meters[1].num, 6);
    EXPECT_EQ (s.meters[1].den, 8);

    EXPECT_TRUE (song (oneTrack ({ at (0, timeSig (4, 2)), at (7680, timeSig (4, 2)), at (0, on (0, 60)),
                                   at (480, off (0, 60)) })).meters.isEmpty());

    // Two at one place: the later stands among the changes, the earlier starts the song.
    const auto same = song (oneTrack ({ at (0, timeSig (3, 2)), at (0, timeSig (5, 2)), at (2400, timeSig (7, 3)),
                                        at (0, on (0, 60)), at (480, off (0, 60)) }));
    EXPECT_EQ (same.timeSigNum, 3);
    ASSERT_EQ (same.meters.size(), 2);
    EXPECT_EQ (same.meters[0].num, 5);
    EXPECT_EQ (same.meters[1].num, 7);

    // Time signatures the system cannot write are ignored: a wild denominator, a numerator of 0 or 40.
    const auto wild = song (oneTrack ({ at (0, timeSig (3, 200)), at (0, timeSig (0, 2)), at (0, timeSig (40, 2)),
                                        at (960, timeSig (6, 31)), at (0, on (0, 60)), at (480, off (0, 60)) }));
    EXPECT_EQ (wild.timeSigNum, 4);
    EXPECT_EQ (wild.timeSigDen, 4);
    EXPECT_TRUE (wild.meters.isEmpty());
    EXPECT_EQ (song (oneTrack ({ at (0, timeSig (3, 200)), at (0, timeSig (7, 3)), at (0, on (0, 60)) })).timeSigNum, 7);
}

TEST (ChartMidiFile, NoteLengths)
{
    // A note on without a note off lasts one quarter at the song tempo.
    const auto open = song (oneTrack ({ at (0, tempo (666667)), at (0, on (0, 60)) }));
    EXPECT_NEAR (open.tracks[0].notes[0].lengthBeats, 1.0, 1.0e-6);

    // A note off one millisecond later gives the shortest length; a second note on ends the first.
    const auto s = song (smf (0, 1000, { track ({ at (0, tempo (1000000)), at (0, on (0, 60)), at (1, off (0, 60)),
                                                  at (0, on (0, 62)), at (500, on (0, 62)), at (250, off (0, 62)) }) }));
    ASSERT_EQ (s.tracks[0].notes.size(), 3);
    EXPECT_EQ (s.tracks[0].notes[0].lengthBeats, 0.0625);
    EXPECT_DOUBLE_EQ (s.tracks[0].notes[1].lengthBeats, 0.5);
    EXPECT_DOUBLE_EQ (s.tracks[0].notes[2].lengthBeats, 0.25);

    // Running status, and note on with velocity 0 as the note off.
    const auto running = song (oneTrack ({ at (0, { 0x90, 60, 100 }), at (480, { 60, 0 }), at (0, { 64, 90 }), at (240, { 64, 0 }) }));
    ASSERT_EQ (running.tracks[0].notes.size(), 2);
    EXPECT_DOUBLE_EQ (running.tracks[0].notes[0].lengthBeats, 1.0);
    EXPECT_EQ (running.tracks[0].notes[1].pitch, 64);
    EXPECT_EQ (running.tracks[0].notes[1].velocity, 90);
    EXPECT_DOUBLE_EQ (running.tracks[0].notes[1].lengthBeats, 0.5);

    // Notes are sorted by start, then pitch.
    const auto sorted = song (oneTrack ({ at (480, on (0, 67)), at (0, on (0, 60)), at (480, off (0, 67)), at (0, off (0, 60)),
                                          at (0, on (0, 64)), at (0, on (0, 62)) }));
    const int order[] = { 60, 67, 62, 64 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (sorted.tracks[0].notes[i].pitch, order[i]);
}

TEST (ChartMidiFile, TrackNamesAndMarkers)
{
    const auto s = song (smf (1, 480, {
        track ({ at (0, meta (3, "   ")), at (0, meta (3, " Lead ")), at (0, meta (3, "Other")), at (960, meta (6, "Chorus ")),
                 at (0, meta (7, "  ")), at (0, meta (6, "")), at (0, on (2, 72)), at (480, off (2, 72)) }),
        track ({ at (480, meta (7, "Verse")), at (0, meta (3, "Caf\xc3\xa9")), at (0, on (4, 50)), at (10, off (4, 50)),
                 at (0, meta (3, "Latin \xe9")) }),
    }));
    ASSERT_EQ (s.tracks.size(), 2);
    EXPECT_EQ (s.tracks[0].name, "Lead");
    EXPECT_EQ (s.tracks[1].name, juce::String::fromUTF8 ("Caf\xc3\xa9"));
    ASSERT_EQ (s.markers.size(), 2);
    EXPECT_EQ (s.markers[0].name, "Verse");
    EXPECT_EQ (s.markers[0].beat, 1.0);
    EXPECT_EQ (s.markers[1].name, "Chorus");
    EXPECT_EQ (s.markers[1].beat, 2.0);

    // Text that is not UTF-8 is read as the bytes of a Western code page.
    const auto latin = song (oneTrack ({ at (0, meta (3, "Caf\xe9")), at (0, on (0, 60)) }));
    EXPECT_EQ (latin.tracks[0].name, juce::String::fromUTF8 ("Caf\xc3\xa9"));
}

TEST (ChartMidiFile, FormatTwoTracksReadAsSimultaneous)
{
    const auto s = song (smf (2, 480, { track ({ at (0, on (0, 60)), at (480, off (0, 60)) }),
                                        track ({ at (0, on (1, 40)), at (480, off (1, 40)) }) }));
    ASSERT_EQ (s.tracks.size(), 2);
    EXPECT_EQ (s.tracks[1].notes[0].startBeat, 0.0);
}

TEST (ChartMidiFile, BadFilesGiveASentence)
{
    const auto notes = track ({ at (0, on (0, 60)), at (480, off (0, 60)) });

    auto truncated = oneTrack ({ at (0, on (0, 60)), at (480, off (0, 60)) });
    truncated.resize (truncated.size() - 3);
    auto trailing = oneTrack ({ at (0, on (0, 60)), at (480, off (0, 60)) });
    append (trailing, { 0, 0, 0 });
    auto hugeChunk = header (0, 1, 480);
    append (hugeChunk, { 'M', 'T', 'r', 'k', 0xff, 0xff, 0xff, 0xf0, 0, 0x90, 60, 100 });

    struct Case { Bytes bytes; juce::String error; };
    const Case cases[] = {
        { {}, "Tune.mid is not a MIDI file." },
        { { 'M', 'T', 'h', 'd' }, "Tune.mid is not a MIDI file." },
        { truncated, "Tune.mid is not a MIDI file." },
        { trailing, "Tune.mid is not a MIDI file." },
        { hugeChunk, "Tune.mid is not a MIDI file." },
        { smf (1, 0xe728, { notes }), "SMPTE-timed MIDI is not supported - export a tempo-based file." },
        { smf (1, 0, { notes }), "SMPTE-timed MIDI is not supported - export a tempo-based file." },
        { oneTrack ({ at (0, on (0, 60, 0)), at (480, off (0, 60)) }), "Tune.mid has no MIDI notes in it." },
        { smf (1, 480, { track ({ at (0, tempo (500000)) }) }), "Tune.mid has no MIDI notes in it." },
        // A note whose key or velocity byte is not a data byte is no note.
        { oneTrack ({ at (0, { 0x90, 0xbc, 100 }), at (0, { 0x90, 60, 0xfe }) }), "Tune.mid has no MIDI notes in it." },
        // Notes far beyond the bar limit are dropped.
        { oneTrack ({ at (0x0fffffff, on (0, 60)), at (0x0fffffff, on (0, 60)) }), "Tune.mid has no MIDI notes in it." },
    };
    for (const auto& c : cases)
    {
        const auto r = readBytes (c.bytes);
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.error, c.error);
    }
}

TEST (ChartMidiFile, LoadsFilesAndRefusesOversizedOnes)
{
    TempFolder temp;
    OstrelChart::Song s;
    juce::String error;

    EXPECT_FALSE (ChartMidiFile::load (temp / "gone.mid", s, error));
    EXPECT_EQ (error, "Could not open gone.mid.");
    EXPECT_FALSE (ChartMidiFile::load (temp.folder, s, error));

    const auto bytes = oneTrack ({ at (0, on (0, 60)), at (480, off (0, 60)) });
    const auto file = temp / "My Song.midi";
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    ASSERT_TRUE (ChartMidiFile::load (file, s, error)) << error;
    EXPECT_EQ (s.title, "My Song");

    std::filesystem::resize_file (file.getFullPathName().toStdString(), ChartMidiFile::kMaxFileBytes + 1);
    EXPECT_FALSE (ChartMidiFile::load (file, s, error));
    EXPECT_EQ (error, "My Song.midi is not a MIDI file.");
}

TEST (ChartMidiFile, ReadsAFileWrittenByAnotherWriter)
{
    // A band file as the framework's own writer makes it: drums on channel 10, bass, keys and a lead,
    // 100 BPM in 4/4, one bar each, with a conductor track.
    juce::MidiFile file;
    file.setTicksPerQuarterNote (96);

    juce::MidiMessageSequence conductor;
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (600000));
    conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4));
    conductor.addEvent (juce::MidiMessage::textMetaEvent (6, "Intro"));
    file.addTrack (conductor);

    struct Part { const char* name; int channel; int pitch; double lengthTicks; };
    for (const auto& part : { Part { "Drums", 10, 36, 24 }, Part { "Bass", 2, 40, 96 }, Part { "Keys", 1, 60, 384 },
                              Part { "Lead", 4, 72, 48 } })
    {
        juce::MidiMessageSequence seq;
        seq.addEvent (juce::MidiMessage::textMetaEvent (3, part.name));
        for (int beat = 0; beat < 4; ++beat)
        {
            seq.addEvent (juce::MidiMessage::noteOn (part.channel, part.pitch, (juce::uint8) 100).withTimeStamp (beat * 96.0));
            seq.addEvent (juce::MidiMessage::noteOff (part.channel, part.pitch).withTimeStamp (beat * 96.0 + part.lengthTicks));
        }
        file.addTrack (seq);
    }

    juce::MemoryOutputStream out;
    ASSERT_TRUE (file.writeTo (out, 1));
    const auto s = song (Bytes ((const std::uint8_t*) out.getData(), (const std::uint8_t*) out.getData() + out.getDataSize()));

    EXPECT_DOUBLE_EQ (s.bpm, 100.0);
    EXPECT_EQ (s.timeSigNum, 4);
    EXPECT_EQ (s.timeSigDen, 4);
    ASSERT_EQ (s.markers.size(), 1);
    EXPECT_EQ (s.markers[0].name, "Intro");
    ASSERT_EQ (s.tracks.size(), 4);

    const double lengths[] = { 0.25, 1.0, 4.0, 0.5 };
    const char* names[] = { "Drums", "Bass", "Keys", "Lead" };
    const int channels[] = { 9, 1, 0, 3 };
    for (int i = 0; i < 4; ++i)
    {
        const auto& part = s.tracks[i];
        EXPECT_EQ (part.name, names[i]);
        EXPECT_EQ (part.channel, channels[i]);
        EXPECT_EQ (part.isDrums, i == 0);
        ASSERT_EQ (part.notes.size(), 4);
        EXPECT_DOUBLE_EQ (part.notes[3].startBeat, 3.0);
        // Keys overlap themselves: each note ends where the next one on the same key starts.
        EXPECT_DOUBLE_EQ (part.notes[0].lengthBeats, i == 2 ? 1.0 : lengths[i]);
    }
}

TEST (ChartMidiFile, TakesTheKeySignatureThatRulesMostOfThePiece)
{
    const auto keySig = [] (int sharps, int minor)
    { return meta (0x59, std::string { (char) (std::int8_t) sharps, (char) minor }); };

    // A signature set where the music ends rules nothing.
    const auto s = song (oneTrack ({ at (0, keySig (-3, 1)), at (0, on (0, 60)), at (480, keySig (2, 0)), at (0, off (0, 60)) }));
    EXPECT_EQ (s.keySharps, -3);
    EXPECT_TRUE (s.keyMinor);

    // F major for 10 bars of 4/4, then D major for 12: the piece is in D major. With the two
    // halves swapped around it stays in F major for 12 bars and D major for 10.
    for (const bool dLonger : { true, false })
    {
        const int change = (dLonger ? 40 : 48) * 480;
        const auto moving = song (oneTrack ({ at (0, keySig (-1, 0)), at (0, on (0, 65)), at ((std::uint32_t) change, off (0, 65)),
                                              at (0, keySig (2, 0)), at (0, on (0, 62)), at ((std::uint32_t) (88 * 480 - change), off (0, 62)) }));
        EXPECT_EQ (moving.keySharps, dLonger ? 2 : -1) << dLonger;
        EXPECT_FALSE (moving.keyMinor);
    }

    // Back to the opening key: its two stretches add up (C minor 4 + 4 bars against E flat major's 6).
    const auto back = song (oneTrack ({ at (0, keySig (-3, 1)), at (0, on (0, 60)), at (16 * 480, keySig (-3, 0)),
                                        at (0, off (0, 60)), at (0, on (0, 63)), at (24 * 480, keySig (-3, 1)),
                                        at (0, off (0, 63)), at (0, on (0, 60)), at (16 * 480, off (0, 60)) }));
    EXPECT_EQ (back.keySharps, -3);
    EXPECT_TRUE (back.keyMinor);

    // Tracks that start in different keys: the key most of them start in.
    const auto band = song (smf (1, 480, { track ({ at (0, keySig (-2, 0)), at (0, on (0, 70)), at (480, off (0, 70)) }),
                                           track ({ at (0, keySig (-4, 0)), at (0, on (1, 56)), at (480, off (1, 56)) }),
                                           track ({ at (0, keySig (-4, 0)), at (0, on (2, 48)), at (480, off (2, 48)) }) }));
    EXPECT_EQ (band.keySharps, -4);

    // None, or only ones no key has (eight sharps, a mode of 2, a short event), leave the song without one.
    for (const auto& events : { std::vector<Bytes> { at (0, on (0, 60)), at (480, off (0, 60)) },
                                std::vector<Bytes> { at (0, keySig (8, 0)), at (0, keySig (1, 2)), at (0, meta (0x59, "\x01")),
                                                     at (0, on (0, 60)), at (480, off (0, 60)) } })
    {
        const auto none = song (oneTrack (events));
        EXPECT_EQ (none.keySharps, OstrelChart::kNoKey);
        EXPECT_FALSE (none.keyMinor);
    }
}
