#include "Analysis.h"
#include "ChartMidiFile.h"
#include "Listen.h"
#include "ListenTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>

using namespace quorbel::listen;

TEST (ListenMidiFile, AHeardGrooveReadsBackAsASong)
{
    const auto truth = listentest::makeGroove ({ 80.0, 2, 3, 0.5, 0.3, 0, 8 });
    HeardFile file;
    file.name = "Six Eight Groove.wav";
    file.kind = Kind::Drums;
    file.analysis = detail::analyseSignal (listentest::render (truth.events, truth.seconds));
    ListenOptions options;
    options.meter = "6/8";
    options.bpm = 80.0;
    const auto result = assemble (Heard { { file } }, options);
    ASSERT_TRUE (result.ok);
    ASSERT_EQ (result.tracks.size(), 1u);

    const auto bytes = toMidiFile (result);
    ASSERT_GT (bytes.size(), 14u);
    EXPECT_EQ (bytes[9], 1);    // format 1
    EXPECT_EQ (bytes[12], 0x01); // 480 ticks per quarter
    EXPECT_EQ (bytes[13], 0xE0);

    OstrelChart::Song song;
    juce::String error;
    ASSERT_TRUE (ChartMidiFile::loadData (bytes.data(), bytes.size(), "heard.mid", song, error)) << error;
    // The silence before bar one is a lead-in of the file, no bar of the song: it opens on bar one in 6/8,
    // at the groove's tempo.
    EXPECT_TRUE (song.meters.isEmpty());
    EXPECT_EQ (song.timeSigNum, 6);
    EXPECT_EQ (song.timeSigDen, 8);
    EXPECT_NEAR (song.bpm, 120.0, 0.01);
    EXPECT_TRUE (song.markers.isEmpty());
    ASSERT_EQ (song.tracks.size(), 1);
    const auto& drums = song.tracks.getReference (0);
    EXPECT_EQ (drums.channel, 9);
    ASSERT_EQ (drums.notes.size(), static_cast<int> (result.tracks[0].notes.size()));
    for (int i = 0; i < drums.notes.size(); ++i)
    {
        const auto& heard = result.tracks[0].notes[static_cast<size_t> (i)];
        EXPECT_EQ (drums.notes[i].pitch, heard.pitch);
        EXPECT_NEAR (drums.notes[i].startBeat, heard.startBeat, 0.5 / 480.0 + 1.0e-9);
    }
}

namespace
{

// The note-ons of a written file, in seconds as the file's tempo map places them, all tracks together.
std::vector<double> noteOnSeconds (const std::vector<uint8_t>& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    juce::MidiFile file;
    if (! file.readFrom (in))
        return {};
    file.convertTimestampTicksToSeconds();
    std::vector<double> out;
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* e : *file.getTrack (t))
            if (e->message.isNoteOn())
                out.push_back (e->message.getTimeStamp());
    std::sort (out.begin(), out.end());
    return out;
}

// Time signatures of a file as (tick, numerator, denominator).
std::vector<std::array<int, 3>> signatures (const juce::MidiFile& ticks)
{
    std::vector<std::array<int, 3>> out;
    for (int t = 0; t < ticks.getNumTracks(); ++t)
        for (const auto* e : *ticks.getTrack (t))
            if (e->message.isTimeSignatureMetaEvent())
            {
                int num = 0, den = 0;
                e->message.getTimeSignatureInfo (num, den);
                out.push_back ({ static_cast<int> (e->message.getTimeStamp()), num, den });
            }
    return out;
}

juce::MidiFile inTicks (const std::vector<uint8_t>& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    juce::MidiFile file;
    file.readFrom (in);
    return file;
}

// A piece whose tempo moves: after a second of silence, eight beats at 100, a ritardando of eight beats
// (each 6 % longer than the one before), then eight beats at 140.
std::vector<double> movingBeats()
{
    std::vector<double> beats;
    double t = 1.0, beat = 0.6;
    for (int k = 0; k < 24; ++k)
    {
        beats.push_back (t);
        if (k >= 8 && k < 16)
            beat *= 1.06;
        if (k == 15)
            beat = 60.0 / 140.0;
        t += beat;
    }
    beats.push_back (t);
    return beats;
}

// The marker texts of a written file at their ticks.
std::vector<std::pair<int, std::string>> markers (const juce::MidiFile& ticks)
{
    std::vector<std::pair<int, std::string>> out;
    for (int t = 0; t < ticks.getNumTracks(); ++t)
        for (const auto* e : *ticks.getTrack (t))
            if (e->message.isTextMetaEvent() && e->message.getMetaEventType() == 0x06)
                out.push_back ({ static_cast<int> (e->message.getTimeStamp()), e->message.getTextFromTextMetaEvent().toStdString() });
    return out;
}

} // namespace

TEST (ListenMidiFile, NotesStayWithTheAudioThroughATempoMap)
{
    const auto beats = movingBeats();
    ListenResult r;
    r.ok = true;
    // The grid runs from two pulses before the start to past the end, as the tracker leaves it.
    r.beatTimes = { 1.0 - 3 * 0.6, 1.0 - 2 * 0.6, 1.0 - 0.6 };
    r.beatTimes.insert (r.beatTimes.end(), beats.begin(), beats.end());
    r.beatTimes.push_back (beats.back() + 60.0 / 140.0);
    r.barOneIndex = 3;
    r.barOneSec = 1.0;
    Part keys;
    keys.name = "KEYS";
    std::vector<double> truth;
    for (size_t k = 0; k + 1 < beats.size(); ++k)
    {
        // A note on every beat and one halfway to the next.
        for (double half : { 0.0, 0.5 })
        {
            Note n;
            n.pitch = 60;
            n.startBeat = static_cast<double> (k) + half;
            n.lengthBeats = 0.25;
            keys.notes.push_back (n);
            truth.push_back (beats[k] + half * (beats[k + 1] - beats[k]));
        }
    }
    r.tracks = { keys };
    const auto bytes = toMidiFile (r);
    const auto found = noteOnSeconds (bytes);
    ASSERT_EQ (found.size(), truth.size());
    for (size_t i = 0; i < truth.size(); ++i)
        EXPECT_NEAR (found[i], truth[i], 0.002) << "note " << i;

    // The second of silence is one short bar (100 a minute: 1.67 quarters, written as seven sixteenths),
    // and bar one's downbeat is the first bar line.
    const auto sigs = signatures (inTicks (bytes));
    ASSERT_EQ (sigs.size(), 2u);
    EXPECT_EQ (sigs[0], (std::array<int, 3> { 0, 7, 16 }));
    EXPECT_EQ (sigs[1], (std::array<int, 3> { 840, 4, 4 }));
}

TEST (ListenMidiFile, APickupIsABarOfItsBeatsAfterTheLeadIn)
{
    // 120 a quarter, bar one's downbeat at 0.6 s after a pickup: one beat of 3/4 from 0.1 s, or two
    // eighths of 6/8 (pulses of dotted quarters, 0.75 s) from 0.1 s. The 0.1 s of silence before are a
    // lead-in of one sixteenth, named so; the pickup is a bar of its beats, and the song's meter starts on
    // bar one.
    const struct
    {
        const char* meter;
        int num, den, pulsesPerBar;
        double quartersPerPulse, pickup;
        std::vector<std::array<int, 3>> sigs;
    } cases[] = {
        { "3/4", 3, 4, 3, 1.0, 1.0, { { 0, 1, 16 }, { 120, 1, 4 }, { 600, 3, 4 } } },
        { "6/8", 6, 8, 2, 1.5, 1.0, { { 0, 1, 16 }, { 120, 2, 8 }, { 600, 6, 8 } } },
    };
    for (const auto& c : cases)
    {
        ListenResult r;
        r.ok = true;
        r.meter = c.meter;
        r.timeSigNum = c.num;
        r.timeSigDen = c.den;
        r.pulsesPerBar = c.pulsesPerBar;
        r.quartersPerPulse = c.quartersPerPulse;
        const double pulse = 0.5 * c.quartersPerPulse;
        for (int k = 0; k < 20; ++k)
            r.beatTimes.push_back (0.6 + pulse * (k - 2));
        r.barOneIndex = 2;
        r.pickupBeats = c.pickup;
        Part bass;
        bass.name = "BASS";
        for (double beat : { -1.0, 0.0, 1.0, 2.0, 3.0 })
        {
            Note n;
            n.pitch = 40;
            n.startBeat = beat;
            n.lengthBeats = 0.5;
            bass.notes.push_back (n);
        }
        r.tracks = { bass };
        const auto bytes = toMidiFile (r);
        const auto found = noteOnSeconds (bytes);
        ASSERT_EQ (found.size(), 5u) << c.meter;
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR (found[i], 0.1 + 0.5 * static_cast<double> (i), 0.002) << c.meter;
        const auto ticks = inTicks (bytes);
        EXPECT_EQ (signatures (ticks), c.sigs) << c.meter;
        EXPECT_EQ (markers (ticks), (std::vector<std::pair<int, std::string>> { { 0, "Lead-in" } })) << c.meter;
        std::vector<double> onTicks;
        for (const auto* e : *ticks.getTrack (1))
            if (e->message.isNoteOn())
                onTicks.push_back (e->message.getTimeStamp());
        EXPECT_EQ (onTicks, (std::vector<double> { 120, 600, 1080, 1560, 2040 })) << c.meter;
    }
}

TEST (ListenMidiFile, AHeardRitardandoAndTempoChangeLandWithinTwentyMilliseconds)
{
    // A kit plays kick and snare on every beat of the moving piece, hats halfway between.
    const auto beats = movingBeats();
    std::vector<listentest::DrumEvent> events;
    std::vector<double> truth;
    for (size_t k = 0; k + 1 < beats.size(); ++k)
    {
        events.push_back ({ beats[k], k % 2 == 0 ? 36 : 38, 1.0 });
        events.push_back ({ beats[k], 42, 0.8 });
        events.push_back ({ 0.5 * (beats[k] + beats[k + 1]), 42, 0.6 });
        truth.push_back (beats[k]);
    }
    std::sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.time < b.time; });
    HeardFile file;
    file.name = "Moving.wav";
    file.kind = Kind::Drums;
    file.analysis = detail::analyseSignal (listentest::render (events, beats.back() + 1.0));
    ListenOptions options;
    options.meter = "4/4";
    const auto result = assemble (Heard { { file } }, options);
    ASSERT_TRUE (result.ok);
    const auto found = noteOnSeconds (toMidiFile (result));
    // Every kick and snare has a note-on within 20 ms in the file.
    for (double t : truth)
    {
        const auto nearest = std::min_element (found.begin(), found.end(), [t] (double a, double b) { return std::abs (a - t) < std::abs (b - t); });
        ASSERT_NE (nearest, found.end());
        EXPECT_NEAR (*nearest, t, 0.02) << "the beat at " << t << " s";
    }
}

TEST (ListenMidiFile, ADownbeatRightAtTheStartOpensTheFile)
{
    // 4/4 at 120 with the first downbeat 10 ms into the file: no bar shorter than a sixteenth before it,
    // and the notes still within 20 ms of where they sound.
    ListenResult r;
    r.ok = true;
    for (int k = 0; k < 24; ++k)
        r.beatTimes.push_back (0.01 - 1.0 + 0.5 * k);
    r.barOneIndex = 2;
    Part kit;
    kit.name = "DRUMS";
    kit.isDrums = true;
    for (int beat = 0; beat < 8; ++beat)
    {
        Note n;
        n.pitch = beat % 2 == 0 ? 36 : 38;
        n.startBeat = beat;
        n.lengthBeats = 0.25;
        kit.notes.push_back (n);
    }
    r.tracks = { kit };
    const auto bytes = toMidiFile (r);
    EXPECT_EQ (signatures (inTicks (bytes)), (std::vector<std::array<int, 3>> { { 0, 4, 4 } }));
    const auto found = noteOnSeconds (bytes);
    ASSERT_EQ (found.size(), 8u);
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_NEAR (found[i], 0.01 + 0.5 * static_cast<double> (i), 0.02);
    // The file opens at the groove's tempo (120: half a second a quarter), which a chart shows.
    std::vector<double> tempos;
    const auto file = inTicks (bytes);
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* e : *file.getTrack (t))
            if (e->message.isTempoMetaEvent())
                tempos.push_back (e->message.getTempoSecondsPerQuarterNote());
    ASSERT_FALSE (tempos.empty());
    EXPECT_NEAR (tempos.front(), 0.5, 1.0e-6);
}

TEST (ListenMidiFile, ALongSilenceBeforeBarOneIsWholeBarsAfterAShortOne)
{
    // 4/4 at 60 with bar one 40.5 s in: 40.5 quarters of silence, more than a chart counts in one bar,
    // are an eighth's bar and ten bars of 4/4 before the song's 4/4 starts again on bar one; the first
    // note still sounds at 40.5 s.
    ListenResult r;
    r.ok = true;
    for (int k = 0; k < 60; ++k)
        r.beatTimes.push_back (-1.5 + k);
    r.barOneIndex = 42;
    Part keys;
    keys.name = "KEYS";
    Note n;
    n.startBeat = 0.0;
    n.lengthBeats = 1.0;
    keys.notes = { n };
    r.tracks = { keys };
    const auto bytes = toMidiFile (r);
    EXPECT_EQ (signatures (inTicks (bytes)), (std::vector<std::array<int, 3>> { { 0, 1, 8 }, { 240, 4, 4 }, { 19440, 4, 4 } }));
    EXPECT_EQ (markers (inTicks (bytes)), (std::vector<std::pair<int, std::string>> { { 0, "Lead-in" } }));
    const auto found = noteOnSeconds (bytes);
    ASSERT_EQ (found.size(), 1u);
    EXPECT_NEAR (found[0], 40.5, 0.002);
}
