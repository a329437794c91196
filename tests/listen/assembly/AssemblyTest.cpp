#include "Analysis.h"
#include "Listen.h"
#include "ListenTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace quorbel::listen;

namespace
{

// A heard file made by analysing a signal, as hearing does for a drum kit.
HeardFile heardDrums (const std::vector<float>& samples, const std::string& name = "Drums.wav")
{
    HeardFile f;
    f.name = name;
    f.kind = Kind::Drums;
    f.analysis = detail::analyseSignal (samples);
    return f;
}

// A heard drums file without audio: the given hits over silence of the given length.
HeardFile hitsOnly (const std::vector<detail::DrumHit>& hits, double seconds, const std::string& name = "Kit.wav")
{
    auto f = heardDrums (std::vector<float> (static_cast<size_t> (seconds * 22050.0), 0.0f), name);
    f.analysis.drumHits = hits;
    return f;
}

// A band rendered from a groove: the kit with held chords over it, heard as a drum kit.
HeardFile heardBand (const listentest::GrooveTruth& truth, const listentest::Groove& g)
{
    auto audio = listentest::render (truth.events, truth.seconds);
    listentest::addChords (audio, truth, g);
    return heardDrums (audio, "Band.wav");
}

// A pitched file heard as the notes played: each note a decaying sine in a signal of the given length,
// over a noise floor, the signal analysed and the notes kept as hearing leaves them.
HeardFile heardNotes (const std::string& name, Kind kind, const std::vector<detail::HeardNote>& played, double seconds,
                      listentest::Floor floor = listentest::Floor::none)
{
    auto audio = listentest::decayingSines (played, seconds);
    listentest::addFloor (audio, floor);
    HeardFile f;
    f.name = name;
    f.kind = kind;
    f.analysis = detail::analyseSignal (audio);
    f.hasNotes = true;
    f.notes = played;
    f.notesKind = kind;
    return f;
}

detail::DrumHit kick (double t)
{
    return { t, 0.1, 36, 100 };
}

ListenOptions withTempo (double bpm, const std::string& meter = "4/4")
{
    ListenOptions o;
    o.bpm = bpm;
    o.meter = meter;
    o.barOneSec = 0.0;
    return o;
}

// One file assembled in 4/4: heard at bpm from bar one at 0 s, its beats from 1 s to `until` on the beats.
void expectOnTheBeat (const HeardFile& file, double bpm, double until)
{
    ListenOptions o;
    o.meter = "4/4";
    const auto r = assemble (Heard { { file } }, o);
    ASSERT_TRUE (r.ok);
    EXPECT_NEAR (r.pulseBpm, bpm, 1.0);
    EXPECT_NEAR (r.barOneSec, 0.0, 0.07);
    for (double t : r.beatTimes)
        if (t > 1.0 && t < until)
        {
            const double x = t * bpm / 60.0;
            EXPECT_NEAR (x, std::round (x), 0.15) << t;
        }
}

std::vector<double> startBeats (const Part& p)
{
    std::vector<double> out;
    for (const auto& n : p.notes)
        out.push_back (n.startBeat);
    return out;
}

} // namespace

TEST (Assembly, NothingHeardAndUnknownMeters)
{
    EXPECT_EQ (assemble (Heard {}, {}).error, "Nothing heard.");
    EXPECT_FALSE (assemble (Heard {}, {}).ok);
    Heard heard { { hitsOnly ({}, 2.0) } };
    for (const char* meter : { "", "auto" })
    {
        ListenOptions o;
        o.meter = meter;
        const auto r = assemble (heard, o);
        EXPECT_TRUE (r.ok) << meter;
        EXPECT_EQ (r.meter, "4/4");
    }
    for (const char* meter : { "Auto", "4/4 ", "11/8" })
    {
        ListenOptions o;
        o.meter = meter;
        const auto r = assemble (heard, o);
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.error, std::string ("Unknown meter ") + meter);
        EXPECT_TRUE (r.tracks.empty());
    }
}

TEST (Assembly, AGivenTempoIsThePulseTempo)
{
    Heard heard { { hitsOnly ({ kick (0.5) }, 4.0, "Groove 97 bpm.wav") } };
    auto o = withTempo (80.0, "6/8");
    o.tempoFromName = true;
    const auto r = assemble (heard, o);
    EXPECT_TRUE (r.tempoSet);
    EXPECT_FALSE (r.tempoFromName);
    EXPECT_EQ (r.pulseBpm, 80.0);
    EXPECT_EQ (r.bpm, 120.0);
    EXPECT_EQ (r.pulsesPerBar, 2);
    EXPECT_EQ (r.quartersPerPulse, 1.5);
    EXPECT_EQ (r.timeSigNum, 6);
    EXPECT_EQ (r.timeSigDen, 8);
    EXPECT_EQ (assemble (heard, withTempo (143.3333)).bpm, 143.33);
    EXPECT_EQ (assemble (heard, withTempo (100.0 / 1.5 + 0.001, "12/8")).bpm, 100.0); // 100.0015 to two decimals
}

TEST (Assembly, TheUsersHalfAndDoubleTempoAreKept)
{
    // A backbeat at 75 for 16 s: the hats on the eighths (0.4 s apart), kicks on one and three, the
    // snare on two and four. At 150 the snare falls on every fourth pulse, which read freely would say
    // 75; the tempi the user gives (×2 and ½) are kept.
    std::vector<detail::DrumHit> hits;
    for (int e = 0; e < 40; ++e)
    {
        const double t = 0.5 + e * 0.4;
        hits.push_back ({ t, 0.05, 42, 80 });
        if (e % 4 == 0)
            hits.push_back ({ t, 0.1, e % 8 == 0 ? 36 : 38, 100 });
    }
    std::sort (hits.begin(), hits.end(), [] (const detail::DrumHit& a, const detail::DrumHit& b) { return a.time < b.time; });
    const Heard heard { { hitsOnly (hits, 17.0) } };
    EXPECT_EQ (assemble (heard, withTempo (150.0)).pulseBpm, 150.0);
    EXPECT_EQ (assemble (heard, withTempo (37.5)).pulseBpm, 37.5);
}

TEST (Assembly, SilenceAssemblesAtOneTwenty)
{
    const auto r = assemble (Heard { { hitsOnly ({}, 30.0) } }, {});
    EXPECT_TRUE (r.ok);
    EXPECT_EQ (r.pulseBpm, 120.0);
    EXPECT_EQ (r.bpm, 120.0);
    EXPECT_TRUE (r.tracks.empty());
    EXPECT_EQ (r.bars, 0);
    EXPECT_EQ (r.durationSec, 30.0);
}

TEST (Assembly, DrumFilesAreNumberedAndEmptyPartsLeftOut)
{
    Heard heard { { hitsOnly ({ kick (0.5) }, 4.0), hitsOnly ({ kick (1.0) }, 4.0) } };
    const auto r = assemble (heard, withTempo (120.0));
    ASSERT_EQ (r.tracks.size(), 2u);
    EXPECT_EQ (r.tracks[0].name, "DRUMS");
    EXPECT_EQ (r.tracks[1].name, "DRUMS 2");
    EXPECT_EQ (r.tracks[1].channel, 9);
    EXPECT_EQ (r.tracks[0].notes[0].lengthBeats, 0.25);
    heard.files[0].analysis.drumHits.clear();
    const auto second = assemble (heard, withTempo (120.0));
    ASSERT_EQ (second.tracks.size(), 1u);
    EXPECT_EQ (second.tracks[0].name, "DRUMS 2");
}

TEST (Assembly, NotesJustBeforeBarOneBelongToIt)
{
    // At 120 per minute a quarter is 0.5 s: bar one's allowance of 0.07 s is 0.14 quarter.
    Heard heard { { hitsOnly ({ kick (0.975), kick (1.0 - 0.065), kick (0.9), kick (1.5) }, 4.0) } };
    auto o = withTempo (120.0);
    o.barOneSec = 1.0;
    const auto r = assemble (heard, o);
    ASSERT_EQ (r.tracks.size(), 1u);
    EXPECT_EQ (r.barOneSec, 1.0);
    EXPECT_EQ (startBeats (r.tracks[0]), (std::vector<double> { 0.0, 0.0, 1.0 })); // 0.2 quarter early is dropped
}

TEST (Assembly, BarOneByTimeAndShift)
{
    Heard heard { { hitsOnly ({ kick (0.5) }, 17.0) } };
    auto o = withTempo (120.0);
    o.barOneSec = 3.0;
    const auto atThree = assemble (heard, o);
    EXPECT_EQ (atThree.barOneSec, 3.0);
    EXPECT_EQ (atThree.barOneIndex, 6); // the beats start one beat before the kick at 0.5 s
    o.barOneSec = 3.26;
    EXPECT_EQ (assemble (heard, o).barOneSec, 3.5);
    o.barOneShift = 100;
    const auto shifted = assemble (heard, o);
    EXPECT_EQ (shifted.barOneIndex, static_cast<int> (shifted.beatTimes.size()) - 1);
    o.barOneShift = -100;
    EXPECT_EQ (assemble (heard, o).barOneIndex, 0);
}

TEST (Assembly, BarsCountQuartersInFloatingPoint)
{
    // The last drum note starts at 4.375 s, 8.75 quarters after bar one in each of these: 9 quarters.
    const struct { const char* meter; double pulseBpm; int bars; } cases[] = {
        { "4/4", 120.0, 3 }, { "6/8", 80.0, 3 }, { "5/8", 240.0, 4 }, { "3/4", 120.0, 3 }, { "7/8", 240.0, 3 },
    };
    for (const auto& c : cases)
    {
        const auto r = assemble (Heard { { hitsOnly ({ kick (0.0), kick (4.375) }, 6.0) } }, withTempo (c.pulseBpm, c.meter));
        EXPECT_NEAR (r.totalBeats, 9.0, 1.0e-9) << c.meter;
        EXPECT_EQ (r.bars, c.bars) << c.meter;
    }
}

TEST (Assembly, TitleFromTheFirstFileName)
{
    const struct { const char* name; const char* title; } cases[] = {
        { "/x/y/My__Band_-_Take.final.wav", "My Band - Take.final" }, { ".wav", ".wav" }, { "___.wav", "From audio" },
        { "C:\\Songs\\ Tune _.aif", "Tune" }, { "plain", "plain" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (assemble (Heard { { hitsOnly ({}, 1.0, c.name) } }, {}).title, c.title) << c.name;
    ListenOptions o;
    o.title = "Given";
    EXPECT_EQ (assemble (Heard { { hitsOnly ({}, 1.0) } }, o).title, "Given");
}

TEST (Assembly, TuningOfTheFirstClearlyDetunedFile)
{
    Heard heard { { hitsOnly ({}, 1.0), hitsOnly ({}, 1.0), hitsOnly ({}, 1.0) } };
    heard.files[0].analysis.tuningCents = 8;
    heard.files[1].analysis.tuningCents = -12;
    heard.files[2].analysis.tuningCents = 30;
    EXPECT_EQ (assemble (heard, {}).tuningCents, -12);
    heard.files[1].analysis.tuningCents = 9;
    heard.files[2].analysis.tuningCents = -9;
    EXPECT_EQ (assemble (heard, {}).tuningCents, 8);
}

TEST (Assembly, PitchedKindsWithoutNotesAskForHearingAgain)
{
    Heard heard { { hitsOnly ({ kick (0.5) }, 4.0) } };
    ListenOptions o = withTempo (120.0);
    o.kinds = { Kind::Bass };
    const auto r = assemble (heard, o);
    EXPECT_TRUE (r.ok);
    EXPECT_TRUE (r.noNotesHeard);
    EXPECT_TRUE (r.tracks.empty());
    o.kinds = { Kind::Auto, Kind::Keys };
    EXPECT_FALSE (assemble (heard, o).noNotesHeard);
}

TEST (Assembly, GroovesGiveTempoBeatsBarOneAndSwing)
{
    // pulse tempo, pulses per bar, eighths per pulse, swing, lead-in, pickup pulses, bars; meter
    const struct { listentest::Groove groove; const char* meter; } cases[] = {
        { { 60.0, 4, 2, 0.5, 0.0, 0, 8 }, "4/4" },   { { 92.0, 4, 2, 0.5, 1.3, 0, 12 }, "4/4" },
        { { 120.0, 4, 2, 0.5, 0.0, 1, 16 }, "4/4" }, { { 137.0, 4, 2, 0.5, 0.4, 0, 20 }, "4/4" },
        { { 180.0, 4, 2, 0.5, 0.0, 2, 24 }, "4/4" }, { { 104.0, 4, 2, 0.62, 0.0, 0, 16 }, "4/4" },
        { { 84.0, 4, 2, 0.66, 2.0, 1, 12 }, "4/4" },  { { 150.0, 4, 2, 0.6, 0.0, 0, 20 }, "4/4" },
        { { 96.0, 3, 2, 0.5, 0.0, 0, 16 }, "3/4" },  { { 160.0, 3, 2, 0.5, 0.7, 2, 24 }, "3/4" },
        { { 126.0, 3, 2, 0.64, 0.0, 1, 20 }, "3/4" }, { { 66.0, 2, 3, 0.5, 0.0, 0, 16 }, "6/8" },
        { { 72.0, 2, 3, 0.5, 1.1, 1, 16 }, "6/8" },
    };
    for (const auto& c : cases)
    {
        const auto& g = c.groove;
        const auto truth = listentest::makeGroove (g);
        const Heard heard { { heardBand (truth, g) } };
        ListenOptions o;
        o.meter = c.meter;
        const auto r = assemble (heard, o);
        const auto label = std::string (c.meter) + " at " + std::to_string (g.bpm) + " swing " + std::to_string (g.swing);
        ASSERT_TRUE (r.ok) << label;
        EXPECT_NEAR (r.pulseBpm, g.bpm, 0.01 * g.bpm) << label;
        if (r.steady)
        {
            EXPECT_EQ (r.pulseBpm, g.bpm) << label; // straight grooves at whole tempi snap to them
        }

        std::vector<double> found;
        for (double t : r.beatTimes)
            if (t > truth.pulses.front() - 0.07 && t < truth.pulses.back() + 0.07)
                found.push_back (t);
        EXPECT_GE (listentest::fMeasure (truth.pulses, found, 0.07), 0.95) << label;
        // Bar one is the downbeat, after the pickup when there is one; the pickup's beats come before it.
        EXPECT_NEAR (r.barOneSec, truth.barOne, 0.07) << label;
        EXPECT_EQ (r.pickupBeats, g.pickupPulses * g.eighthsPerPulse / 2.0) << label;

        if (g.eighthsPerPulse == 2 && g.swing != 0.5)
        {
            EXPECT_TRUE (r.swing.measured) << label;
            EXPECT_TRUE (r.swing.swung8) << label;
            EXPECT_NEAR (r.swing.ratio, g.swing, 0.02) << label;
        }
        else if (g.eighthsPerPulse == 2)
        {
            EXPECT_FALSE (r.swing.swung8 || r.swing.swung16 || r.swing.triplets) << label;
        }
    }
}

TEST (Assembly, APickupOverANoiseFloorIsAPickupAndTheFloorIsSilence)
{
    // A kit with a snare pickup and a bass stem after a second of a recording's noise floor: bar one is
    // the downbeat after the pickup, the pickup is its beats before bar one, and a note the note model
    // hears in the floor (a low C at 0.02 s) is no note: the bass starts with the pickup.
    using listentest::Floor;
    // pulse tempo, pulses per bar, eighths per pulse; meter; pickup notes and the eighths between them
    const struct { double bpm; int pulsesPerBar, eighthsPerPulse; const char* meter; int pickupNotes, step; } grooves[] = {
        { 112.0, 4, 2, "4/4", 2, 2 },
        { 108.0, 3, 2, "3/4", 1, 2 },
        { 152.0, 3, 2, "3/4", 1, 2 },
        { 66.0, 2, 3, "6/8", 2, 1 },
        { 66.0, 2, 3, "6/8", 1, 3 },
    };
    for (const auto& c : grooves)
        for (const auto floor : { Floor::none, Floor::dither16, Floor::dither8, Floor::noise60 })
        {
            const double period = 60.0 / c.bpm, eighth = period / c.eighthsPerPulse, stepSec = c.step * eighth;
            const double barOne = 1.0 + c.pickupNotes * stepSec;
            auto truth = listentest::makeGroove ({ c.bpm, c.pulsesPerBar, c.eighthsPerPulse, 0.5, barOne, 0, 8 });
            // The bass walks up on the pickup's notes, struck with a snare, and plays the root on every downbeat.
            std::vector<detail::HeardNote> bass;
            for (int k = c.pickupNotes; k > 0; --k)
            {
                truth.events.push_back ({ barOne - k * stepSec, 38, 0.7 });
                bass.push_back ({ barOne - k * stepSec, 0.9 * stepSec, 40 - k, 0.5 });
            }
            for (int bar = 0; bar < 8; ++bar)
                bass.push_back ({ barOne + bar * c.pulsesPerBar * period, 0.9 * period, 40, 0.5 });
            auto kit = listentest::render (truth.events, truth.seconds);
            listentest::addFloor (kit, floor);
            auto bassFile = heardNotes ("Bass.wav", Kind::Bass, bass, truth.seconds, floor);
            bassFile.notes.insert (bassFile.notes.begin(), { 0.02, 0.3, 24, 0.6 });
            ListenOptions o;
            o.meter = c.meter;
            const auto r = assemble (Heard { { heardDrums (kit), bassFile } }, o);
            const auto label = std::string (c.meter) + " at " + std::to_string (c.bpm) + ", " + std::to_string (c.pickupNotes)
                               + " pickup notes, over floor " + std::to_string (static_cast<int> (floor));
            ASSERT_TRUE (r.ok) << label;
            EXPECT_NEAR (r.barOneSec, barOne, 0.07) << label;
            EXPECT_EQ (r.pickupBeats, c.pickupNotes * c.step / 2.0) << label;
            const auto part = std::find_if (r.tracks.begin(), r.tracks.end(), [] (const Part& p) { return p.name == "BASS"; });
            ASSERT_NE (part, r.tracks.end()) << label;
            EXPECT_NEAR (part->notes.front().startSec, 1.0, 0.001) << label;
            EXPECT_NEAR (part->notes.front().startBeat, -r.pickupBeats, 0.1) << label;
        }
}

TEST (Assembly, ReassemblyGivesTheSameBytes)
{
    const auto truth = listentest::makeGroove ({ 112.0, 4, 2, 0.6, 0.5, 1, 8 });
    Heard heard { { heardDrums (listentest::render (truth.events, truth.seconds)) } };
    ListenOptions o;
    const auto first = toJson (assemble (heard, o));
    ListenOptions other;
    other.meter = "3/4";
    other.bpm = 90.0;
    other.barOneShift = 2;
    EXPECT_NE (toJson (assemble (heard, other)), first);
    EXPECT_EQ (toJson (assemble (heard, o)), first);
    EXPECT_EQ (toMidiFile (assemble (heard, o)), toMidiFile (assemble (heard, o)));
    // The song keys come in the song file's order.
    size_t at = 0;
    for (const char* key : { "\"title\"", "\"bpm\"", "\"timeSigNum\"", "\"timeSigDen\"", "\"ppq\"", "\"markers\"", "\"tracks\"",
                             "\"totalBeats\"", "\"heard\"", "\"listen\"", "\"pulseBpm\"", "\"beatTimes\"" })
    {
        const auto next = first.find (key, at);
        ASSERT_NE (next, std::string::npos) << key;
        at = next;
    }
}

TEST (Assembly, MeterTempoBarOneAndBeatsHeardFromTheGroove)
{
    // pulse tempo, pulses per bar, eighths per pulse, swing, lead-in, pickup pulses, bars; the meter heard;
    // long-short: the hats keep off each pulse's middle eighth (a quarter and an eighth, as a shuffle's
    // swung eighths fall), and keys heard as notes play the bar's chord (C, A minor, F, G in turn) in
    // that rhythm.
    const struct { listentest::Groove groove; const char* meter; bool longShort = false; } cases[] = {
        { { 120.0, 4, 2, 0.5, 1.3, 0, 12 }, "4/4" }, { { 150.0, 4, 2, 0.5, 0.0, 0, 16 }, "4/4" },
        { { 92.0, 4, 2, 0.62, 0.4, 0, 12 }, "4/4" }, { { 96.0, 3, 2, 0.5, 0.0, 0, 16 }, "3/4" },
        { { 150.0, 3, 2, 0.5, 0.7, 0, 20 }, "3/4" }, { { 66.0, 2, 3, 0.5, 0.0, 0, 16 }, "6/8" },
        { { 80.0, 2, 3, 0.5, 1.1, 0, 16 }, "6/8" },  { { 66.0, 2, 3, 0.5, 0.6, 0, 16 }, "6/8", true },
        { { 104.0, 4, 2, 2.0 / 3.0, 0.6, 0, 12 }, "4/4", true },
    };
    for (const auto& c : cases)
    {
        const auto& g = c.groove;
        auto truth = listentest::makeGroove (g);
        const double period = 60.0 / g.bpm, second = g.eighthsPerPulse == 3 ? 2.0 / 3.0 : g.swing;
        Heard heard;
        if (c.longShort)
        {
            const auto middle = [&] (const listentest::DrumEvent& e)
            {
                const double inPulse = std::fmod (e.time - g.leadIn, period) / period;
                return e.note == 42 && g.eighthsPerPulse == 3 && std::abs (inPulse - 1.0 / 3.0) < 0.01;
            };
            truth.events.erase (std::remove_if (truth.events.begin(), truth.events.end(), middle), truth.events.end());
            const int chords[4][3] = { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };
            std::vector<detail::HeardNote> keys;
            for (int p = 0; p < g.bars * g.pulsesPerBar; ++p)
                for (int pitch : chords[p / g.pulsesPerBar % 4])
                {
                    const double t = truth.barOne + p * period;
                    keys.push_back ({ t, 0.9 * second * period, pitch, 0.2 });
                    keys.push_back ({ t + second * period, 0.9 * (1.0 - second) * period, pitch, 0.15 });
                }
            std::sort (keys.begin(), keys.end(), [] (const auto& x, const auto& y) { return x.startSec < y.startSec; });
            heard.files.push_back (heardDrums (listentest::render (truth.events, truth.seconds)));
            heard.files.push_back (heardNotes ("Keys.wav", Kind::Keys, keys, truth.seconds));
        }
        else
            heard.files.push_back (heardBand (truth, g));
        const auto r = assemble (heard, {});
        const auto label = std::string (c.meter) + " at " + std::to_string (g.bpm) + " after " + std::to_string (g.leadIn) + " s"
                           + (c.longShort ? ", long-short with keys" : "");
        ASSERT_TRUE (r.ok) << label;
        EXPECT_EQ (r.meter, c.meter) << label;
        EXPECT_NEAR (r.pulseBpm, g.bpm, 0.01 * g.bpm) << label;
        // Bar one on the first downbeat, never before the file.
        EXPECT_NEAR (r.barOneSec, truth.barOne, 0.07) << label;
        // Beats over the music only: none more than a beat before the first hit or after the last.
        const double beat = 60.0 / g.bpm;
        ASSERT_FALSE (r.beatTimes.empty()) << label;
        EXPECT_GE (r.beatTimes.front(), truth.events.front().time - beat - 0.07) << label;
        EXPECT_LE (r.beatTimes.back(), truth.events.back().time + 0.25 + beat + 0.07) << label;
    }
}

TEST (Assembly, ABandWithoutDrumsKeepsItsChordsOnTheBeat)
{
    // Brass at 104 from 0 s, eight bars of I - vi - IV - V: a chord stabbed on one and on the "and" of
    // two, then a line of three eighths from the "and" of three. More of the attacks fall on the
    // off-beats, but the chords change on one: the beats, and bar one, are there.
    const double beat = 60.0 / 104.0;
    const int roots[] { 48, 57, 53, 55 }, thirds[] { 4, 3, 4, 4 };
    std::vector<detail::HeardNote> notes;
    for (int bar = 0; bar < 8; ++bar)
    {
        const int r = roots[bar % 4];
        const int tones[] { r, r + thirds[bar % 4], r + 7, r + 12 };
        for (double at : { 0.0, 1.5 })
            for (int k = 0; k < 3; ++k)
                notes.push_back ({ (bar * 4 + at) * beat, 0.4 * beat, tones[k], 0.3 });
        for (int k = 0; k < 3; ++k)
            notes.push_back ({ (bar * 4 + 2.5 + 0.5 * k) * beat, 0.45 * beat, tones[k + 1], 0.3 });
    }
    expectOnTheBeat (heardNotes ("Brass.wav", Kind::Keys, notes, 33.0 * beat + 1.0), 104.0, 10.0);
}

TEST (Assembly, ASyncopatedBandKeepsItsChordsOnTheBeat)
{
    // A rock band from 0 s, twelve bars of I - vi - IV - V: the kick on one and on the "and"s of three and
    // four, the snare on two and four, hats on the eighths; keys and bass strike on one and on the "and"s
    // of two, three and four. Most of the weight falls on the off-beats, but the chords change on one:
    // the beats, and bar one, are there. An intro of two bars may come first, the kick, keys and bass on
    // every beat.
    const struct { double bpm; int introBars; } cases[] = { { 112.0, 0 }, { 126.0, 0 }, { 112.0, 2 } };
    for (const auto& c : cases)
    {
        const double beat = 60.0 / c.bpm, seconds = 49.0 * beat + 1.0;
        const int roots[] { 48, 57, 53, 55 }, thirds[] { 4, 3, 4, 4 };
        const std::vector<double> intro { 0.0, 1.0, 2.0, 3.0 }, groove { 0.0, 1.5, 2.5, 3.5 };
        std::vector<listentest::DrumEvent> kit;
        std::vector<detail::HeardNote> keys, bass;
        for (int bar = 0; bar < 12; ++bar)
        {
            const double one = bar * 4 * beat;
            const bool inIntro = bar < c.introBars;
            for (int e = 0; e < 8; ++e)
                kit.push_back ({ one + e * beat / 2.0, 42, 0.2 });
            for (double at : inIntro ? intro : std::vector<double> { 0.0, 2.5, 3.5 })
                kit.push_back ({ one + at * beat, 36, 0.9 });
            for (double at : { 1.0, 3.0 })
                kit.push_back ({ one + at * beat, 38, 0.5 });
            const int r = roots[bar % 4];
            for (double at : inIntro ? intro : groove)
            {
                for (int tone : { r + 12, r + 12 + thirds[bar % 4], r + 19 })
                    keys.push_back ({ one + at * beat, 0.45 * beat, tone, 0.3 });
                bass.push_back ({ one + at * beat, 0.45 * beat, r - 12, 0.5 });
            }
        }
        std::sort (kit.begin(), kit.end(), [] (const auto& x, const auto& y) { return x.time < y.time; });
        const Heard heard { { heardDrums (listentest::render (kit, seconds)), heardNotes ("Keys.wav", Kind::Keys, keys, seconds),
                              heardNotes ("Bass.wav", Kind::Bass, bass, seconds) } };
        ListenOptions o;
        o.meter = "4/4";
        const auto r = assemble (heard, o);
        const auto label = std::to_string (c.bpm) + " after " + std::to_string (c.introBars) + " bars of intro";
        ASSERT_TRUE (r.ok) << label;
        EXPECT_NEAR (r.pulseBpm, c.bpm, 1.0) << label;
        EXPECT_NEAR (r.barOneSec, 0.0, 0.07) << label;
        for (double t : r.beatTimes)
            if (t > 0.5 * beat && t < 40.0 * beat)
            {
                const double x = t / beat;
                EXPECT_NEAR (x, std::round (x), 0.15) << label << " at " << t;
            }
    }
}

TEST (Assembly, ABassAloneKeepsItsHeldNotesOnTheBeat)
{
    // A funk bass alone at 98 over E | A | G | D: root and fifth on the beats, held until the octave it pops,
    // louder, on the last sixteenth of each beat. The beats, and bar one, are where the held notes start.
    const double beat = 60.0 / 98.0;
    const int roots[] { 40, 45, 43, 38 };
    std::vector<detail::HeardNote> notes;
    for (int bar = 0; bar < 8; ++bar)
        for (int b = 0; b < 4; ++b)
        {
            const int root = roots[bar % 4];
            const double at = (bar * 4 + b) * beat;
            notes.push_back ({ at, 0.75 * beat, root + (b % 2 == 0 ? 0 : 7), 0.35 });
            notes.push_back ({ at + 0.75 * beat, 0.2 * beat, root + 12, 0.9 });
        }
    expectOnTheBeat (heardNotes ("Bass.wav", Kind::Bass, notes, 33.0 * beat + 1.0), 98.0, 18.0);
}
