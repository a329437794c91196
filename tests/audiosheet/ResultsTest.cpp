// BUILD CHARTS' song and take, and SAVE .MID through the checked writer, read back as a MIDI file.

#include "AudioFixtures.h"
#include "AudioSheet.h"
#include "ChartMidiFile.h"
#include "ChartRhythm.h"
#include "GrooveListening.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

namespace
{
using quorbel::listen::Kind;

// A hand-made result that the tests below share and alter. Beats in the notes count quarters from
// bar one, while beatTimes holds pulses in seconds. With barOneIndex 1, beat 0 is at 0.8 s, and a
// dotted-quarter pulse of 1.5 quarters lasts 0.6 s, so the second drum note at beat 1.5 sounds at
// 1.4 s. Changing one of these numbers means changing the others with it, and the literals the
// tests expect.
quorbel::listen::ListenResult twoParts()
{
    quorbel::listen::ListenResult r;
    r.ok = true;
    r.title = "Groove";
    r.bpm = 96.5;
    r.pulseBpm = 96.5;
    r.timeSigNum = 6;
    r.timeSigDen = 8;
    r.quartersPerPulse = 1.5;
    r.beatTimes = { 0.2, 0.8, 1.4, 2.0 };
    r.barOneIndex = 1;
    r.tracks.push_back ({ "DRUMS", 9, true, { { 36, 100, 0.0, 0.25, 0.8, 0.1 }, { 38, 90, 1.5, 0.25, 1.4, 0.1 } } });
    // Left without notes on purpose: the song and the saved file are both expected to come out
    // with two tracks, not three.
    r.tracks.push_back ({ "KEYS", 2, false, {} });
    r.tracks.push_back ({ "BASS", 1, false, { { 40, 80, 0.0, 1.0, 0.8, 0.6 } } });
    return r;
}
} // namespace

TEST (Results, TheSongKeepsPartsWithNotesAndTheTakeKeepsAFullMixAlone)
{
    const auto song = AudioSheet::songOf (twoParts());
    EXPECT_EQ (song.title, "Groove");
    EXPECT_EQ (song.bpm, 96.5);
    EXPECT_EQ (song.timeSigNum, 6);
    EXPECT_EQ (song.timeSigDen, 8);
    EXPECT_TRUE (song.heard);
    ASSERT_EQ (song.tracks.size(), 2);   // KEYS heard nothing
    EXPECT_EQ (song.tracks[0].name, "DRUMS");
    EXPECT_TRUE (song.tracks[0].isDrums);
    EXPECT_EQ (song.tracks[0].channel, 9);
    // Still 1.5 as in the result: without a pickup, songOf leaves the note positions unshifted.
    EXPECT_EQ (song.tracks[0].notes[1].startBeat, 1.5);
    EXPECT_EQ (song.tracks[1].name, "BASS");
    EXPECT_EQ (song.tracks[1].notes[0].lengthBeats, 1.0);

    auto untitled = twoParts();
    untitled.title.clear();
    EXPECT_EQ (AudioSheet::songOf (untitled).title, "From audio");

    // Matched to each case's kinds by index, so files and kinds must stay the same length and in
    // the same order.
    const juce::Array<juce::File> files { juce::File ("/music/drums.wav"), juce::File ("/music/mix.wav"),
                                          juce::File ("/music/bass.wav") };
    struct Case
    {
        std::vector<Kind> kinds;
        juce::StringArray names;
    };
    // One Full among the kinds is taken alone; with no Full, every file is kept in its order; with
    // two, only the first Full is kept, here drums.wav.
    const Case cases[] = {
        { { Kind::Drums, Kind::Full, Kind::Bass }, { "mix.wav" } },
        { { Kind::Drums, Kind::Keys, Kind::Bass }, { "drums.wav", "mix.wav", "bass.wav" } },
        { { Kind::Full, Kind::Full, Kind::Bass }, { "drums.wav" } },
    };
    for (const auto& c : cases)
    {
        const auto take = AudioSheet::takeOf (twoParts(), files, c.kinds);
        juce::StringArray names;
        for (const auto& rec : take.recordings)
            names.add (rec.name);
        EXPECT_EQ (names, c.names);
        // The pulse times, the index of bar one and the quarters per pulse pass into the take as
        // they are, whichever recordings were kept.
        EXPECT_EQ (take.times, twoParts().beatTimes);
        EXPECT_EQ (take.barOne, 1);
        EXPECT_EQ (take.quarters, 1.5);
    }
}

TEST (Results, APickupIsTheSongsFirstBarAndTheTakeStartsWithIt)
{
    // Bar one on the pulse at 0.8 s after a pickup: one beat of 3/4 (quarter pulses 0.6 s apart), or two
    // eighths of 6/8 (dotted quarters 0.6 s apart, so 0.4 s). The song opens with a bar of the pickup's
    // beats, its notes shifted by it, and the take's beat 0 is where the pickup starts.
    const struct
    {
        // pickup counts quarters and pickupBeats counts units of den: one quarter in 6/8 is 1.0 *
        // 8 / 4 = 2 eighths. pickupSec is 0.8 less the pickup's share of a 0.6 s pulse: 1.0 / 1.5
        // * 0.6 = 0.4 s gives 0.4 in 6/8, and a whole pulse gives 0.2 in 3/4.
        int num, den;
        double quartersPerPulse, pickup, pickupSec;
        int pickupBeats;
    } cases[] = { { 3, 4, 1.0, 1.0, 0.2, 1 }, { 6, 8, 1.5, 1.0, 0.4, 2 } };
    for (const auto& c : cases)
    {
        auto r = twoParts();
        r.timeSigNum = c.num;
        r.timeSigDen = c.den;
        r.quartersPerPulse = c.quartersPerPulse;
        r.pickupBeats = c.pickup;
        // The pickup note lies before bar one, so its beat is negative. It goes in at the front to
        // keep the notes in time order, which the index checks below rely on.
        r.tracks[0].notes.insert (r.tracks[0].notes.begin(), { 38, 80, -c.pickup, 0.25, c.pickupSec, 0.1 });
        const auto song = AudioSheet::songOf (r);
        // The pickup gets a meter entry of its own at beat 0, and the song's real meter starts
        // where the pickup ends.
        ASSERT_EQ (song.meters.size(), 2) << c.den;
        EXPECT_EQ (song.meters[0].beat, 0.0);
        EXPECT_EQ (song.meters[0].num, c.pickupBeats);
        EXPECT_EQ (song.meters[0].den, c.den);
        EXPECT_EQ (song.meters[1].beat, c.pickup);
        EXPECT_EQ (song.meters[1].num, c.num);
        EXPECT_EQ (song.meters[1].den, c.den);
        EXPECT_TRUE (OstrelChart::barsOf (song, {}).opensWithPickup());
        ASSERT_EQ (song.tracks[0].notes.size(), 3);
        // The shift adds the pickup to every start: -1.0 becomes 0.0, and the note that was on bar
        // one at 0.0 moves to 1.0.
        EXPECT_EQ (song.tracks[0].notes[0].startBeat, 0.0);
        EXPECT_EQ (song.tracks[0].notes[1].startBeat, c.pickup);

        const auto take = AudioSheet::takeOf (r, { juce::File ("/music/mix.wav") }, { Kind::Full });
        // In 6/8 this falls between two pulses, 0.2 and 0.8 s, so the take has to interpolate; in
        // 3/4 it lands on the pulse at 0.2 s.
        EXPECT_NEAR (take.secondsAtBeat (0.0), c.pickupSec, 1.0e-9) << c.den;
        EXPECT_NEAR (take.secondsAtBeat (c.pickup), 0.8, 1.0e-9) << c.den;
        EXPECT_NEAR (take.secondsAtBeat (c.pickup + c.quartersPerPulse), 1.4, 1.0e-9) << c.den;
        // The way back from seconds to beats: 1.1 s is halfway between the pulses at 0.8 and 1.4
        // s, so half a pulse past the pickup, beat 1.5 in 3/4 and 1.75 in 6/8.
        EXPECT_NEAR (take.beatAtSeconds (1.1), c.pickup + c.quartersPerPulse / 2.0, 1.0e-9) << c.den;
    }
}

TEST (Results, AHeardSongReadsBackFromItsMidiFileAsBuildChartsMadeIt)
{
    // Grooves heard as a dropped file is heard, then saved as MIDI and opened again: the song opened has
    // the meters, bars and notes of the song BUILD CHARTS makes of the same result, and opens on the
    // groove's meter or with a pickup of the beats the band played before bar one.
    using G = fixtures::Groove;
    const auto groove = [] (const char* meter, double bpm, double silence, double leadBeats)
    {
        G g;
        g.meter = meter;
        g.bpm = bpm;
        g.silence = silence;
        g.leadBeats = leadBeats;
        // Follows leadBeats, so the cases with 0.0 have no pickup and must come back as a single
        // segment.
        g.pickup = leadBeats > 0.0;
        g.bars = 4;
        return g;
    };
    const G cases[] = {
        groove ("4/4", 112.0, 0.7, 2.0), groove ("3/4", 108.0, 0.3, 1.0), groove ("3/4", 152.0, 0.0, 1.0),
        groove ("6/8", 60.0, 1.0, 2.0 / 3.0), groove ("4/4", 96.0, 1.5, 0.0), groove ("3/4", 126.0, 0.0, 0.0),
    };
    for (const auto& g : cases)
    {
        const auto label = std::string (g.meter) + " at " + std::to_string (g.bpm) + " after " + std::to_string (g.silence) + " s";
        const auto r = fixtures::listenTo (g);
        ASSERT_TRUE (r.ok) << label << ": " << r.error;
        // listenTo passes the groove's meter in as the chosen one, so this checks that the choice
        // is kept, not that the meter is recognised.
        ASSERT_EQ (r.meter, g.meter) << label;
        // leadBeats counts pulses and pickupBeats counts quarters: in the 6/8 case 2/3 of a pulse
        // times 1.5 is one quarter.
        const double quarters = g.leadBeats * r.quartersPerPulse;
        EXPECT_NEAR (r.pickupBeats, quarters, 1.0e-9) << label;

        const auto built = AudioSheet::songOf (r);
        // Made from the result itself, not from the built song, so the comparison below holds two
        // separate conversions to the same bars and notes.
        const auto bytes = quorbel::listen::toMidiFile (r);
        OstrelChart::Song opened;
        juce::String error;
        ASSERT_TRUE (ChartMidiFile::loadData (bytes.data(), bytes.size(), "heard.mid", opened, error)) << label << ": " << error;

        const auto builtBars = OstrelChart::barsOf (built, {}), openedBars = OstrelChart::barsOf (opened, {});
        // Asserted before the loop because the loop indexes both lists by the same i.
        ASSERT_EQ (openedBars.segs.size(), builtBars.segs.size()) << label;
        for (int i = 0; i < builtBars.segs.size(); ++i)
        {
            EXPECT_EQ (openedBars.segs[i].firstBar, builtBars.segs[i].firstBar) << label;
            EXPECT_NEAR (openedBars.segs[i].startBeat, builtBars.segs[i].startBeat, 1.0e-9) << label;
            EXPECT_EQ (openedBars.segs[i].num, builtBars.segs[i].num) << label;
            EXPECT_EQ (openedBars.segs[i].den, builtBars.segs[i].den) << label;
        }
        // The last segment carries the song's own meter whether or not a pickup segment comes
        // before it.
        const auto& song = openedBars.segs.getLast();
        EXPECT_EQ (std::to_string (song.num) + "/" + std::to_string (song.den), g.meter) << label;
        if (quarters > 0.0)
        {
            ASSERT_EQ (openedBars.segs.size(), 2) << label;
            EXPECT_NEAR (openedBars.segs[0].meter.beats, quarters, 1.0e-9) << label;
        }
        else
            EXPECT_EQ (openedBars.segs.size(), 1) << label;

        ASSERT_EQ (opened.tracks.size(), built.tracks.size()) << label;
        for (int t = 0; t < built.tracks.size(); ++t)
        {
            const auto& a = built.tracks.getReference (t).notes;
            const auto& b = opened.tracks.getReference (t).notes;
            ASSERT_EQ (b.size(), a.size()) << label;
            for (int i = 0; i < a.size(); ++i)
            {
                EXPECT_EQ (b[i].pitch, a[i].pitch) << label;
                // A MIDI file stores times as whole ticks, so a start may come back slightly
                // rounded; 1/480 of a beat is allowed for that. Notes are compared by index, so
                // both songs must also list them in the same order.
                EXPECT_NEAR (b[i].startBeat, a[i].startBeat, 1.0 / 480.0) << label;
            }
        }
    }
}

TEST (Results, SavedMidiReadsBackAndAFailedWriteKeepsTheOldFile)
{
    const auto dir = fixtures::folder ("midi");
    const auto target = dir.getChildFile ("Groove.mid");
    EXPECT_EQ (AudioSheet::writeMidi (twoParts(), target), "SAVED Groove.mid");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    OstrelChart::Song song;
    juce::String error;
    ASSERT_TRUE (ChartMidiFile::loadData (bytes.getData(), bytes.getSize(), "Groove.mid", song, error)) << error;
    int notes = 0;
    for (const auto& t : song.tracks)
        notes += t.notes.size();
    // Two drum notes and one bass note; KEYS adds none.
    EXPECT_EQ (notes, 3);
    // The file starts with the recording, but the 0.8 s before bar one are its lead-in, no bar of the
    // song: the song opens on bar one in 6/8.
    EXPECT_TRUE (song.meters.isEmpty());
    // With no meter entries, the song's single meter is read from these two fields.
    EXPECT_EQ (song.timeSigNum, 6);
    EXPECT_EQ (song.timeSigDen, 8);
    ASSERT_EQ (song.tracks.size(), 2);
    EXPECT_EQ (song.tracks[0].notes[0].startBeat, 0.0);
    EXPECT_EQ (song.tracks[0].notes[1].startBeat, 1.5);

    // The parent folder does not exist, so the write has to fail. The message gives the file's
    // name without its path.
    const auto blocked = dir.getChildFile ("no folder").getChildFile ("x.mid");
    EXPECT_EQ (AudioSheet::writeMidi (twoParts(), blocked), "Could not save x.mid.");
}

TEST (Results, AFullDiskKeepsTheOldFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const auto dir = fixtures::folder ("full");
    // The tmpfs is mounted over the test folder, so whatever is written there from here on counts
    // against its 16 KB.
    ASSERT_EQ (mount ("tmpfs", dir.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=16k"), 0);
    const auto target = dir.getChildFile ("old.mid");
    juce::MemoryBlock old (2000, true);
    ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
    // Written after old.mid so that the old file gets its space first. 64 KB cannot fit in what is
    // left, which is why the return value is not checked.
    juce::MemoryBlock filler (64 * 1024, true);
    dir.getChildFile ("filler").replaceWithData (filler.getData(), filler.getSize());

    EXPECT_EQ (AudioSheet::writeMidi (twoParts(), target), "Could not save old.mid.");
    // Must be read before the unmount, since the files on a tmpfs go away with it.
    EXPECT_EQ (target.getSize(), 2000);
    umount (dir.getFullPathName().toRawUTF8());
}

TEST (Results, SaveMidiAsksBeforeReplacingTheFileItWrites)
{
    struct Case
    {
        const char* typed;
        const char* existing;     // a file already there, or none
        bool asked;               // by the sheet; the dialog itself warns about the typed name
        bool yes;
        const char* written;      // the file holding MIDI afterwards, or none
    };
    // What is written always ends in .mid: "Groove" and "Groove.txt" both become Groove.mid. The
    // sheet asks only when that changed name hits an existing file. A typed "Groove.mid" was
    // already warned about by the dialog, and in the last case the existing Groove.txt is not the
    // file being written.
    const Case cases[] = {
        { "Groove", "Groove.mid", true, false, nullptr },
        { "Groove", "Groove.mid", true, true, "Groove.mid" },
        { "Groove.txt", "Groove.mid", true, true, "Groove.mid" },
        { "Groove.mid", "Groove.mid", false, false, "Groove.mid" },
        { "Fresh", "Groove.mid", false, false, "Fresh.mid" },
        { "Groove.txt", "Groove.txt", false, false, "Groove.mid" },
    };

    const auto junk = fixtures::folder ("replace-source").getChildFile ("noise.wav");
    junk.replaceWithText ("not a recording");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typed) + " over " + c.existing + (c.yes ? ", yes" : ", no"));
        // The cases share this folder name and count on not finding the files of the case before:
        // a leftover Groove.mid would be in the way of the last case, which expects no question.
        const auto dir = fixtures::folder ("replace");
        dir.getChildFile (c.existing).replaceWithText ("old");

        AudioSheet sheet ({ junk }, nullptr);
        // The sheet starts with a job for the junk file. No message loop runs here, so the timer
        // callback is called by hand until the job is gone, for at most 2000 * 5 ms, about 10 s of
        // sleeping.
        for (int i = 0; i < 2000 && sheet.job != nullptr; ++i)
        {
            sheet.timerCallback();
            juce::Thread::sleep (5);
        }
        ASSERT_EQ (sheet.job, nullptr);
        // Put in place only after the job has ended, so that the job's own outcome cannot replace
        // it.
        sheet.result = twoParts();
        sheet.ready = true;

        juce::StringArray messages, questions;
        juce::File offered;
        sheet.onMessage = [&] (const juce::String& m) { messages.add (m); };
        // Stands in for the save dialog and answers at once, inside the call, with the typed name
        // in the test folder instead of the suggested file.
        sheet.askSave = [&] (const juce::String&, const juce::String&, const juce::File& suggested, AudioSheet::Chosen done)
        {
            offered = suggested;
            done ({ dir.getChildFile (c.typed) });
        };
        // Saying no means not calling yes; nothing else tells the sheet of the refusal.
        sheet.askReplace = [&] (const juce::String& title, const juce::String&, std::function<void()> yes)
        {
            questions.add (title);
            if (c.yes)
                yes();
        };
        sheet.saveMidi();

        // Offered under the result's title in the documents folder.
        EXPECT_EQ (offered, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Groove.mid"));
        // The question names the file that would be replaced, not the name typed: "Groove.txt"
        // also asks about GROOVE.MID.
        EXPECT_EQ (questions, c.asked ? juce::StringArray ("REPLACE GROOVE.MID?") : juce::StringArray());
        if (c.written == nullptr)
        {
            // After a no, the old content stays and no message is shown, not even one of failure.
            EXPECT_EQ (dir.getChildFile (c.existing).loadFileAsString(), "old");
            EXPECT_TRUE (messages.isEmpty());
            continue;
        }
        juce::MemoryBlock bytes;
        ASSERT_TRUE (dir.getChildFile (c.written).loadFileAsData (bytes));
        // MThd opens every standard MIDI file, so the placeholder text "old" cannot pass here.
        EXPECT_TRUE (bytes.toString().startsWith ("MThd"));
        EXPECT_EQ (messages, juce::StringArray ("SAVED " + juce::String (c.written)));
        // When the save went to another name, the file that was already there must be untouched,
        // as with Fresh.mid beside Groove.mid.
        if (juce::String (c.existing) != c.written)
        {
            EXPECT_EQ (dir.getChildFile (c.existing).loadFileAsString(), "old");
        }
    }
}
