/*
 * Checks how a processor's state is written to the host's binary block, and how a block is read
 * back into a processor. The helpers turn a juce::ValueTree into such a block and a block into a
 * tree, so a test can edit single properties, restore them and look at the fields that result.
 * Saving again and comparing whole trees shows that a restore lost nothing, or that a refused
 * block changed nothing. Values out of range are clamped, replaced by a default or dropped one by
 * one, while a block that can't be read as a whole leaves the processor as it was.
 */
#include "ProcessorFixtures.h"
#include "../songs/HostileJson.h"
#include "JsonText.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using Wrapper = juce::AudioProcessor;

// An id of the accepted form: "song-", a middle group, a dash and a tail of five, with lower-case
// letters and digits. The id test spoils one part of this at a time.
const juce::String kId = "song-lx2k9a1b-0az9q";

struct State : ::testing::Test
{
    // Declared before the processor so that JUCE is set up before the processor is made and shut
    // down only after it has been destroyed. Members are destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<QuorbelProcessor> p = makeProcessor (Wrapper::wrapperType_VST3);

    // Reads the block back with the framework's own reader rather than the processor's, so what
    // was written is judged independently of the code that restores it. A block that can't be read
    // gives an invalid tree, which fails the checks on type and children.
    static juce::ValueTree saved (QuorbelProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    // Going through XML turns each property into text, so the processor gets "4" or "1" even where
    // a test sets an int or a bool. Tests can therefore pass numbers and malformed text the same
    // way.
    static void restore (QuorbelProcessor& processor, const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    static void restoreText (QuorbelProcessor& processor, const juce::String& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    static juce::ValueTree root() { return juce::ValueTree ("QUORBEL"); }

    // The parent is passed by value, but a ValueTree is a handle to a shared node, so the caller's
    // tree gains the child. The returned handle refers to that same child and can be given
    // children of its own.
    static juce::ValueTree child (juce::ValueTree parent, const juce::Identifier& type,
                                  std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        juce::ValueTree tree (type);
        for (const auto& [name, value] : properties)
            tree.setProperty (name, value, nullptr);
        parent.appendChild (tree, nullptr);
        return tree;
    }

    // Plays each note in a block of its own that starts at the given beat. At 48000 Hz and 120 bpm
    // a beat is 24000 samples, so the note-off at sample 2400 makes each note 0.1 beats long, the
    // length the saved text shows.
    void record (std::initializer_list<std::pair<int, double>> notes)
    {
        p->prepareToPlay (48000.0, 512);
        p->capture.arm (true);
        for (const auto& [pitch, beat] : notes)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, pitch), 2400);
            p->capture.process (midi, 4800, beat, 120.0, 4, 4);
        }
        p->capture.arm (false);
    }
};
} // namespace

TEST_F (State, FreshProcessor)
{
    juce::MemoryBlock block;
    p->getStateInformation (block);

    // The framework's container: magic, the text's length, one line of XML, a zero byte.
    const auto* bytes = static_cast<const char*> (block.getData());
    // Nine bytes are the four of the magic, four of the length and the closing zero. The
    // subtractions below would wrap round for a smaller block, so the test stops here in that
    // case.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    const auto text = juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9);
    // A space stands where a line break would normally follow the XML declaration, which keeps the
    // text on one line.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QUORBEL "));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto tree = saved (*p);
    ASSERT_TRUE (tree.hasType ("QUORBEL"));
    // Both the order and the number are checked. Texts are written even when empty, while
    // transpose, bpm, meters, follow, songId and webOnly are absent as long as they have their
    // initial values.
    const char* written[] = { "version", "title", "forWhom", "composer", "arranger", "producer", "feel", "file" };
    ASSERT_EQ (tree.getNumProperties(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), written[i]);
    EXPECT_EQ (tree["version"].toString(), "1");

    // These three children are written even when they hold nothing, and there is no LOADED child
    // without a loaded song. Presence matters on the way back: a state without CAPTURE or
    // OVERRIDES leaves the current ones in place.
    ASSERT_EQ (tree.getNumChildren(), 3);
    const auto capture = tree.getChild (0);
    EXPECT_TRUE (capture.hasType ("CAPTURE"));
    EXPECT_EQ (capture["bpm"].toString(), "120.0");
    EXPECT_EQ (capture["sigNum"].toString(), "4");
    EXPECT_EQ (capture["sigDen"].toString(), "4");
    EXPECT_EQ (capture["notes"].toString(), "");
    EXPECT_EQ (capture["names"].toString(), "");
    EXPECT_TRUE (tree.getChild (1).hasType ("OVERRIDES"));
    EXPECT_EQ (tree.getChild (1).getNumChildren(), 0);
    EXPECT_TRUE (tree.getChild (2).hasType ("RHYTHM"));
    EXPECT_EQ (tree.getChild (2).getNumProperties() + tree.getChild (2).getNumChildren(), 0);
}

// Fills one processor, checks the written text, then restores it into a second and saves again.
// Some values are out of range on purpose: they are corrected while writing, so the first save
// already holds the final values and the second can equal it.
TEST_F (State, EverythingSurvivesAMove)
{
    // A third of a beat is written as 0.3333. The rounding happens once, since 0.3333 is read and
    // written again as the same text.
    record ({ { 60, 1.0 / 3.0 }, { 64, 2.0 } });
    {
        // The names are changed under the capture's lock. The inner scope releases it before the
        // state is written.
        const juce::ScopedLock sl (p->capture.lock);
        p->capture.names.set (0, "KEYS; LEFT");
    }

    p->meta.title = juce::String::fromUTF8 ("Blues in B\xe2\x99\xad");
    p->meta.forWhom = "Band";
    p->meta.feel = "Swing";
    // Transpose is limited to -11 to 11, so 14 is written as 11.
    p->meta.transpose = 14;
    p->meta.horn = "bb";
    p->meta.bpm = 97.5;
    p->meta.meters = { { 1, "4/4" }, { 9, "6/8" } };
    p->meta.drumStems = "joined";
    p->meta.grid[OstrelChart::drumChart] = 16;
    // A grid of 12 isn't accepted and is left out of the saved state, while the 16 above is kept.
    p->meta.grid[OstrelChart::bassPart] = 12;
    auto& drumEdits = p->meta.edits[OstrelChart::drumChart][3];
    drumEdits.add ({ 0.5, 0.25, 38, 100, true });
    drumEdits.add ({ 1.0, 0.5, 36, 90, false });
    // An edited bar with no notes is a value of its own and differs from a bar without an edit. It
    // is written as an EDIT child with empty notes.
    p->meta.edits[OstrelChart::melodyPart][7].clear();
    p->file = "blues.mid";
    p->midiPath = "/music/set/blues.mid";
    p->follow = false;
    p->webOnly = juce::JSON::parse (R"({"cues": {"1": "IN"}, "chopNames": {"a": [1, 2.5]}})");
    p->songId = kId;
    child (p->overrides, "BAR", { { "n", 4 }, { "root", "G" }, { "quality", "m7" }, { "hold", true }, { "note", "x" } });

    OstrelChart::Song song;
    song.title = "Loaded";
    song.bpm = 101.25;
    song.timeSigNum = 3;
    song.meters.add ({ 12.0, 7, 8 });
    song.heard = true;
    song.markers.add ({ "INTRO", 0.0 });
    song.markers.add ({ "", 8.5 });
    OstrelChart::SongPart bass;
    bass.name = "BASS";
    bass.channel = 1;
    bass.kit = 0;
    bass.notes.add ({ 40, 90, 0.0, 1.0 });
    bass.notes.add ({ 43, 91, 1.125, 0.5 });
    song.tracks.add (bass);
    ChartTake take;
    take.times = { 0.25, 0.75, 1.25, 1.75 };
    take.barOne = 1;
    take.quarters = 0.5;
    take.recordings.add ({ "/tmp/mix.wav", "Ym9vaw==", "mix.wav" });
    p->setLoadedSong (song, take);

    const auto tree = saved (*p);
    EXPECT_EQ (tree["transpose"].toString(), "11");
    EXPECT_EQ (tree["bpm"].toString(), "97.5");
    EXPECT_EQ (tree["meters"].toString(), "1=4/4;9=6/8;");
    EXPECT_EQ (tree["follow"].toString(), "0");
    const auto capture = tree.getChildWithName ("CAPTURE");
    // The fields are pitch, velocity, channel, start and length. Channels count from 0, so MIDI
    // channel 1 appears as 0.
    EXPECT_EQ (capture["notes"].toString(), "60,100,0,0.3333,0.1000;64,100,0,2.0000,0.1000;");
    // A semicolon separates the entries of this list, so one inside a name is written as a space.
    // Together with the space already there, "KEYS; LEFT" gets two.
    EXPECT_EQ (capture["names"].toString(), "0=KEYS  LEFT;");
    const auto rhythm = tree.getChildWithName ("RHYTHM");
    EXPECT_EQ (rhythm["drumStems"].toString(), "joined");
    EXPECT_EQ (rhythm["grid_drumChart"].toString(), "16");
    EXPECT_FALSE (rhythm.hasProperty ("grid_bassPart"));
    ASSERT_EQ (rhythm.getNumChildren(), 2);
    // Here start and length come before pitch and velocity, unlike in the captured notes. The
    // fifth field appears only for a grace note: the first note ends in ",1" and the second has
    // four fields.
    EXPECT_EQ (rhythm.getChild (0)["notes"].toString(), "0.5000,0.2500,38,100,1;1.0000,0.5000,36,90;");
    EXPECT_EQ (rhythm.getChild (1)["type"].toString(), "melodyPart");
    const auto loaded = tree.getChildWithName ("LOADED");
    EXPECT_EQ (loaded["meters"].toString(), "12.0000,7,8;");
    // Take times carry five decimals, whereas beats carry four.
    EXPECT_EQ (loaded.getChildWithName ("TAKE")["times"].toString(), "0.25000;0.75000;1.25000;1.75000;");
    EXPECT_EQ (loaded.getChildWithName ("P")["notes"].toString(), "40,90,0.0000,1.0000;43,91,1.1250,0.5000;");

    // A second instance after the first has gone: every item comes back and is written again as it was.
    p.reset();
    // The first instance must be gone before the restore. An id still held by a living processor
    // would come back empty, and the two trees would differ.
    p = makeProcessor (Wrapper::wrapperType_VST3);
    restore (*p, tree);
    // Compares types, properties and children all the way down, so it also covers the fields that
    // aren't checked by name below.
    EXPECT_TRUE (saved (*p).isEquivalentTo (tree));

    EXPECT_EQ (p->meta.title, juce::String::fromUTF8 ("Blues in B\xe2\x99\xad"));
    EXPECT_EQ (p->meta.transpose, 11);
    EXPECT_EQ (p->meta.grid.size(), 1u);
    EXPECT_TRUE (p->meta.edits[OstrelChart::melodyPart][7].isEmpty());
    EXPECT_TRUE (p->meta.edits[OstrelChart::drumChart][3][0].grace);
    EXPECT_EQ (p->songId, kId);
    EXPECT_EQ (p->midiPath, "/music/set/blues.mid");
    EXPECT_FALSE (p->follow.load());
    EXPECT_EQ (p->webOnly["chopNames"]["a"][1], juce::var (2.5));
    EXPECT_EQ (p->overrides.getChild (0)["quality"].toString(), "m7");
    EXPECT_EQ (p->capture.noteCount.load(), 2);
    EXPECT_EQ (p->currentSong().title, "Loaded");
    EXPECT_EQ (p->getTake().recordings[0].bookmark, "Ym9vaw==");
    EXPECT_DOUBLE_EQ (p->getTake().quarters, 0.5);
}

TEST_F (State, RootValuesAreBroughtIntoRange)
{
    auto tree = root();
    tree.setProperty ("transpose", -30, nullptr);
    tree.setProperty ("bpm", -5.0, nullptr);
    // Bar 5 is kept with its spaces trimmed. Bar 0 is no bar, "waltz" and 3/3 are no meters and
    // "x" has no value, so these are dropped. Bar 8 is given twice and the later 7/8 wins.
    tree.setProperty ("meters", "5= 6/8 ;0=3/4;7=waltz;8=5/4;8=7/8;x;12=3/3;", nullptr);
    // Text such as "yes" leaves following on; the "0" further down turns it off.
    tree.setProperty ("follow", "yes", nullptr);
    restore (*p, tree);

    EXPECT_EQ (p->meta.transpose, -11);
    EXPECT_EQ (p->meta.bpm, 0.0);
    const std::map<int, juce::String> meters { { 5, "6/8" }, { 8, "7/8" } };
    EXPECT_EQ (p->meta.meters, meters);
    EXPECT_TRUE (p->follow.load());

    // Infinity is treated like the negative tempo above and becomes 0.
    tree.setProperty ("bpm", "inf", nullptr);
    tree.setProperty ("follow", "0", nullptr);
    restore (*p, tree);
    EXPECT_EQ (p->meta.bpm, 0.0);
    EXPECT_FALSE (p->follow.load());
}

// One bad item must not take its neighbours with it: each grid, edited bar and note is judged
// alone.
TEST_F (State, RhythmItemsAreDroppedOneByOne)
{
    auto tree = root();
    auto rhythm = child (tree, "RHYTHM", { { "grid_roadMap", 32 }, { "grid_chordChart", 12 }, { "grid_nope", 8 },
                                           { "drumStems", "Joined" } });
    // Of six notes two survive: the first with velocity 0 raised to 1, and the last with 300
    // lowered to 127. The others fall out for pitch 200, a start that is not a number, a negative
    // length and a missing fourth field.
    child (rhythm, "EDIT", { { "type", "bassPart" }, { "bar", 2 },
                             { "notes", "0.5,0.5,40,0;1,1,200,90;nan,1,41,90;0,-1,42,90;0,1,43;2,0.25,44,300,0;" } });
    // Bar 0 and the type name "bass" are refused, so these two edits vanish. The empty edit of bar
    // 5 stays, as an empty bar is a valid edit.
    child (rhythm, "EDIT", { { "type", "bassPart" }, { "bar", 0 }, { "notes", "0,1,40,90;" } });
    child (rhythm, "EDIT", { { "type", "bass" }, { "bar", 4 }, { "notes", "0,1,40,90;" } });
    child (rhythm, "EDIT", { { "type", "drumChart" }, { "bar", 5 }, { "notes", "" } });
    // Set before the restore to show that the old grid is replaced and not merged: only the
    // roadMap entry may remain.
    p->meta.grid[OstrelChart::mdScore] = 8;
    restore (*p, tree);

    EXPECT_EQ (p->meta.drumStems, "Joined");
    const std::map<OstrelChart::Type, int> grid { { OstrelChart::roadMap, 32 } };
    EXPECT_EQ (p->meta.grid, grid);

    ASSERT_EQ (p->meta.edits.size(), 2u);
    const auto& bass = p->meta.edits[OstrelChart::bassPart];
    ASSERT_EQ (bass.size(), 1u);
    const auto& notes = bass.at (2);
    ASSERT_EQ (notes.size(), 2);
    EXPECT_EQ (notes[0].velocity, 1);      // velocities are brought into 1-127
    EXPECT_EQ (notes[1].pitch, 44);
    EXPECT_EQ (notes[1].velocity, 127);
    EXPECT_FALSE (notes[1].grace);
    EXPECT_TRUE (p->meta.edits[OstrelChart::drumChart].at (5).isEmpty());
}

TEST_F (State, CaptureIsReplacedOnlyWhenPresent)
{
    record ({ { 60, 0.0 } });

    // A root without CAPTURE leaves the recorded note alone, so a state that lacks the child
    // doesn't erase a take.
    restore (*p, root());
    EXPECT_EQ (p->capture.noteCount.load(), 1);
    EXPECT_EQ (p->currentSong().tracks.size(), 1);

    auto tree = root();
    // Two notes survive: pitch 64 on channel 9, and pitch 69 with velocity 900 lowered to 127.
    // Channel 16, pitches 128 and -1, a start that is not a number, a negative length and the
    // entry with two fields are each dropped. The tempo "fast" falls back to 120.
    child (tree, "CAPTURE", { { "bpm", "fast" }, { "sigNum", 7 }, { "sigDen", 3 },
                              { "notes", "64,100,9,1.5,0.5;65,0,16,1,1;128,90,0,1,1;66,90,0,nan,1;67,90,0,1,-1;68,90;"
                                         "69,900,2,2,1;;-1,90,0,0,1;" },
                              { "names", "2=BASS=LOW;9=;16=NO;x;" } });
    restore (*p, tree);

    EXPECT_EQ (p->capture.noteCount.load(), 2);
    EXPECT_DOUBLE_EQ (p->capture.bpm.load(), 120.0);
    EXPECT_EQ (p->capture.sigNum.load(), 4);   // 7/3 is no meter
    EXPECT_EQ (p->capture.sigDen.load(), 4);

    const auto song = p->currentSong();
    // The song has one track per channel in use, in channel order: channel 2 comes first although
    // its note is last in the text. A name is split at its first equals sign, so the rest of
    // "BASS=LOW" stays whole, and channel 9 is called DRUMS when its name is empty.
    ASSERT_EQ (song.tracks.size(), 2);
    EXPECT_EQ (song.tracks[0].name, "BASS=LOW");
    EXPECT_EQ (song.tracks[0].notes[0].velocity, 127);
    EXPECT_EQ (song.tracks[1].name, "DRUMS");
    EXPECT_DOUBLE_EQ (song.tracks[1].notes[0].startBeat, 1.5);

    const juce::ScopedLock sl (p->capture.lock);
    EXPECT_EQ (p->capture.names.size(), 2);
}

TEST_F (State, LoadedSongAndTake)
{
    auto tree = root();
    // Tempo 0 and a numerator of 64 fall back to 120 and 4. The meter with numerator 0 and the one
    // at an infinite beat are dropped; the rest keep the order of the text and aren't sorted by
    // beat.
    auto loaded = child (tree, "LOADED", { { "bpm", 0 }, { "sigNum", 64 }, { "meters", "4,3,4;8,0,4;x,5,8;12,7,8;inf,3,4;" } });
    // Empty and non-numeric times are skipped, which leaves four. barOne is an index into them, so
    // 9 is lowered to 3, the last one. A negative quarters becomes 1.
    auto takeTree = child (loaded, "TAKE", { { "times", "1.0;1.5;;2.0;nan;2.5;" }, { "barOne", 9 }, { "quarters", -1 } });
    child (takeTree, "REC", { { "path", "/a.wav" } });
    child (loaded, "M", { { "n", "A" } });
    // A marker with no beat at all sits at beat 0, but one whose beat is not a number is dropped.
    child (loaded, "M", { { "n", "B" }, { "b", "nan" } });
    child (loaded, "P", { { "name", "EMPTY" }, { "notes", "" } });
    // Channel 22 becomes 0 and kit 5 becomes 1, so the part itself is kept. Its notes are pitch,
    // velocity, start and length without a channel; the one with pitch 300 and the one of infinite
    // length are dropped.
    child (loaded, "P", { { "ch", 22 }, { "kit", 5 }, { "drums", true },
                          { "notes", "36,100,0,1;300,100,0,1;38,0,1,inf;38,100,1,0.5;" } });
    restore (*p, tree);

    ASSERT_TRUE (p->hasLoadedSong);
    const auto song = p->currentSong();
    EXPECT_EQ (song.title, "");
    EXPECT_DOUBLE_EQ (song.bpm, 120.0);
    EXPECT_EQ (song.timeSigNum, 4);
    ASSERT_EQ (song.meters.size(), 3);   // "x" reads as beat 0
    EXPECT_DOUBLE_EQ (song.meters[0].beat, 4.0);
    EXPECT_EQ (song.meters[2].num, 7);
    ASSERT_EQ (song.markers.size(), 1);
    EXPECT_EQ (song.markers[0].beat, 0.0);
    ASSERT_EQ (song.tracks.size(), 1);
    EXPECT_EQ (song.tracks[0].channel, 0);
    EXPECT_EQ (song.tracks[0].kit, 1);
    EXPECT_TRUE (song.tracks[0].isDrums);
    ASSERT_EQ (song.tracks[0].notes.size(), 2);
    EXPECT_EQ (song.tracks[0].notes[1].pitch, 38);

    const auto take = p->getTake();
    EXPECT_EQ (take.times, (std::vector<double> { 1.0, 1.5, 2.0, 2.5 }));
    EXPECT_EQ (take.barOne, 3);
    EXPECT_DOUBLE_EQ (take.quarters, 1.0);
    ASSERT_EQ (take.recordings.size(), 1);
    EXPECT_EQ (take.recordings[0].path, "/a.wav");
    EXPECT_EQ (song.keySharps, OstrelChart::kNoKey);   // saved before keys were kept

    // The key signature survives a move; one that no key has is none.
    for (const int sharps : { -3, 9 })
    {
        tree = root();
        loaded = child (tree, "LOADED", { { "keySharps", sharps }, { "keyMinor", true } });
        child (loaded, "P", { { "notes", "60,100,0,1;" } });
        restore (*p, tree);
        ASSERT_TRUE (p->hasLoadedSong);
        EXPECT_EQ (p->currentSong().keySharps, sharps == -3 ? -3 : OstrelChart::kNoKey);
        // The minor flag belongs to the key: when 9 sharps is refused, the flag set in the tree is
        // cleared as well.
        EXPECT_EQ (p->currentSong().keyMinor, sharps == -3);
        // Reading with kNoKey as the fallback also accepts a state that leaves the property out.
        EXPECT_EQ (saved (*p).getChildWithName ("LOADED").getProperty ("keySharps", OstrelChart::kNoKey),
                   juce::var (sharps == -3 ? -3 : OstrelChart::kNoKey));
    }

    // A part without notes is dropped; with no part left the recorder's song shows.
    tree = root();
    loaded = child (tree, "LOADED", { { "title", "Gone" } });
    child (loaded, "P", { { "name", "EMPTY" }, { "notes", "" } });
    takeTree = child (loaded, "TAKE", { { "times", "1.0;" }, { "barOne", 2 } });
    restore (*p, tree);
    EXPECT_FALSE (p->hasLoadedSong);
    EXPECT_EQ (p->currentSong().title, "Untitled");
    EXPECT_TRUE (p->getTake().times.empty());

    // Equal or falling beat times would give infinite or NaN beats: the take reads as the default one.
    for (const auto* times : { "1;1;2;", "3;2;1;" })
    {
        tree = root();
        loaded = child (tree, "LOADED", { { "title", "Held" } });
        child (loaded, "P", { { "notes", "60,100,0,1;" } });
        takeTree = child (loaded, "TAKE", { { "times", times }, { "barOne", 1 }, { "quarters", 2 } });
        child (takeTree, "REC", { { "path", "/a.wav" } });
        restore (*p, tree);
        ASSERT_TRUE (p->hasLoadedSong) << times;
        const auto hostile = p->getTake();
        EXPECT_TRUE (hostile.times.empty()) << times;
        // The whole take is reset, not just its times: bar one, quarters and the recording are
        // dropped too, though each would be valid by itself. The song remains loaded.
        EXPECT_EQ (hostile.barOne, 0);
        EXPECT_EQ (hostile.quarters, 1.0);
        EXPECT_TRUE (hostile.recordings.isEmpty());
    }

    // A take with one beat time is not written.
    OstrelChart::Song one;
    one.tracks.add ({});
    one.tracks.getReference (0).notes.add ({});
    ChartTake single;
    single.times = { 3.0 };
    p->setLoadedSong (one, single);
    EXPECT_FALSE (saved (*p).getChildWithName ("LOADED").getChildWithName ("TAKE").isValid());
}

// Ids are claimed across all living processors in the process, so the order of restores matters:
// the first instance to restore an id keeps it.
TEST_F (State, SongIdsAreOfTheGeneratedFormAndNeverShared)
{
    auto other = makeProcessor (Wrapper::wrapperType_VST3);
    auto tree = root();

    tree.setProperty ("songId", kId, nullptr);
    restore (*other, tree);
    EXPECT_EQ (other->songId, kId);

    // The tree is valid, but the other instance holds this id, so this one ends up with none.
    restore (*p, tree);
    EXPECT_TRUE (p->songId.isEmpty());

    const juce::String elsewhere = "song-lx2k9a1b-00000";
    tree.setProperty ("songId", elsewhere, nullptr);
    restore (*p, tree);
    EXPECT_EQ (p->songId, elsewhere);

    // Covers path pieces, text after a valid id, an upper-case letter in either of the first two
    // groups, an empty middle group and a tail of four. The first round also shows that a refused
    // id clears the one held before and doesn't leave it standing.
    for (const auto* bad : { "../../outside", "song-lx2k9a1b-0az9q/..", "Song-lx2k9a1b-0az9q", "song--0az9q",
                             "song-lx2k9a1b-0az9", "song-LX2K9A1B-0az9q", "My Song" })
    {
        tree.setProperty ("songId", bad, nullptr);
        restore (*p, tree);
        EXPECT_TRUE (p->songId.isEmpty()) << bad;
    }

    // Once the other instance has gone its id is free.
    other.reset();
    tree.setProperty ("songId", kId, nullptr);
    restore (*p, tree);
    EXPECT_EQ (p->songId, kId);
}

TEST_F (State, WebOnly)
{
    p->webOnly = juce::JSON::parse ("[1, \"two\", {\"three\": 3}]");
    auto tree = saved (*p);
    EXPECT_EQ (tree["webOnly"].toString(), "[1, \"two\", {\"three\": 3}]");
    // Emptied first, so the array found afterwards can only have come from the tree.
    p->webOnly = juce::var();
    restore (*p, tree);
    EXPECT_TRUE (p->webOnly.isArray());
    EXPECT_EQ (p->webOnly[2]["three"], juce::var (3));

    // Only arrays and objects are written. With nothing, a text or a number the property is left
    // out.
    for (const juce::var& unwritten : { juce::var(), juce::var ("text"), juce::var (4) })
    {
        p->webOnly = unwritten;
        tree = saved (*p);
        EXPECT_FALSE (tree.hasProperty ("webOnly"));
        // A leftover value shows that a missing property empties webOnly, unlike CAPTURE and
        // OVERRIDES, whose absence changes nothing.
        p->webOnly = juce::var ("left over");
        restore (*p, tree);
        EXPECT_TRUE (p->webOnly.isVoid());
    }

    tree = root();
    // The first text doesn't parse, and the second parses to a bare number, which isn't accepted
    // either. The third opens 100000 arrays and must be refused without using up the stack.
    for (const auto& text : { juce::String ("{not json"), juce::String ("5"), juce::String::repeatedString ("[", 100000) })
    {
        tree.setProperty ("webOnly", text, nullptr);
        p->webOnly = juce::var ("left over");
        restore (*p, tree);
        EXPECT_TRUE (p->webOnly.isVoid()) << text.substring (0, 10);
    }
}

TEST_F (State, OverridesAreReplacedOnlyWhenPresent)
{
    child (p->overrides, "BAR", { { "n", 2 }, { "cleared", true } });
    // No OVERRIDES child, so the bar set by hand stays.
    restore (*p, root());
    EXPECT_EQ (p->overrides.getNumChildren(), 1);

    auto tree = root();
    auto overrides = child (tree, "OVERRIDES", {});
    child (overrides, "BAR", { { "n", 9 }, { "root", "D" } });
    restore (*p, tree);
    // The count of one shows that the old bar 2 was replaced and the new bar not added to it.
    ASSERT_EQ (p->overrides.getNumChildren(), 1);
    EXPECT_EQ (p->overrides.getChild (0)["root"].toString(), "D");

    // The processor keeps its own copy.
    overrides.getChild (0).setProperty ("root", "E", nullptr);
    EXPECT_EQ (p->overrides.getChild (0)["root"].toString(), "D");
}

TEST_F (State, BadChunksChangeNothing)
{
    record ({ { 60, 0.0 } });
    p->meta.title = "Kept";
    p->songId = kId;
    // The reference for every chunk below. It holds a recording, a title and an id, so a partial
    // restore or a reset would show up in the comparison.
    const auto before = saved (*p);

    // Builds a block by hand so that its header can lie about the text. The smallest int stands
    // for "state the true length", which leaves 0 and -2 free to be passed as wrong lengths.
    auto chunk = [] (const juce::String& text, int statedLength = std::numeric_limits<int>::min())
    {
        juce::MemoryOutputStream out;
        // Written low byte first, this number gives the four characters "VC2!".
        out.writeInt (0x21324356);
        out.writeInt (statedLength != std::numeric_limits<int>::min() ? statedLength : (int) text.getNumBytesAsUTF8());
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    const auto deep = juce::String::repeatedString ("<A>", 100000);

    // In order: a header whose five bytes of text are absent, stated lengths of 0 and -2, an
    // unclosed tag, a foreign root, very deep nesting, an entity that refers to itself, and plain
    // text.
    std::vector<juce::MemoryBlock> bad {
        juce::MemoryBlock ("VC2!\x05\0\0\0", 8),
        chunk ("<QUORBEL title=\"x\"/>", 0),
        chunk ("<QUORBEL title=\"x\"/>", -2),
        chunk ("<QUORBEL title=\"x\"><A></QUORBEL>"),
        chunk ("<OTHER title=\"x\"/>"),
        chunk ("<QUORBEL title=\"x\">" + deep + "</QUORBEL>"),
        chunk ("<!DOCTYPE q [<!ENTITY a \"&a;&a;\">]><QUORBEL title=\"&a;\"/>"),
        chunk ("not xml at all"),
    };
    auto wrongMagic = chunk ("<QUORBEL title=\"x\"/>");
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    bad.push_back (wrongMagic);
    auto brokenText = chunk ("<QUORBEL title=\"xy\"/>");
    // Byte 24 is the x of the title: 8 bytes of header plus 16 of text before it. The byte 0xff
    // can't occur in UTF-8, and as it replaces one byte the stated length still fits.
    static_cast<char*> (brokenText.getData())[24] = '\xff';
    bad.push_back (brokenText);

    for (size_t i = 0; i < bad.size(); ++i)
    {
        p->setStateInformation (bad[i].getData(), (int) bad[i].getSize());
        EXPECT_TRUE (saved (*p).isEquivalentTo (before)) << i;
    }
    p->setStateInformation (nullptr, 0);
    EXPECT_TRUE (saved (*p).isEquivalentTo (before));

    // A stated length beyond the block reads what the block holds.
    const auto shortened = chunk ("<QUORBEL title=\"Short\"/>", 100000);
    p->setStateInformation (shortened.getData(), (int) shortened.getSize());
    EXPECT_EQ (p->meta.title, "Short");
}

TEST_F (State, HostileXmlIsRefusedWithoutRecursing)
{
    record ({ { 60, 0.0 } });
    p->meta.title = "Kept";
    const auto before = saved (*p);

    // Nesting hidden from a scan ahead of the framework's reader: behind a quote in a closing tag,
    // inside a processing instruction or a comment that the reader ends elsewhere, or in plain sight.
    std::string deep;
    // Each tag opens a level and none closes, so a reader that calls itself for every level would
    // go 100000 calls deep.
    for (int i = 0; i < 100000; ++i)
        deep += "<A>";

    // The later entries are short and fail for other reasons: an unknown entity, a character
    // reference to 0, one just past the last Unicode code point 10FFFF, and a DOCTYPE before or
    // inside the root.
    const std::vector<std::string> texts {
        "<QUORBEL title=\"x\"><A></B '>" + deep + "'></QUORBEL>",
        "<QUORBEL title=\"x\"><A></B \">" + deep + "\"></QUORBEL>",
        "<QUORBEL title=\"x\"><?pi " + deep + " ?>" + deep + "</QUORBEL>",
        "<QUORBEL title=\"x\"><!-- " + deep + "</QUORBEL>",
        "<QUORBEL title=\"x\">" + deep,
        "<QUORBEL title=\"x\"><![CDATA[" + deep,
        "<QUORBEL title='x" + deep,
        "<QUORBEL title=\"&unknown;\"/>",
        "<QUORBEL title=\"&#0;\"/>",
        "<QUORBEL title=\"&#x110000;\"/>",
        "<!DOCTYPE q><QUORBEL title=\"x\"/>",
        "<QUORBEL title=\"x\"><!DOCTYPE q></QUORBEL>",
    };

    for (const auto& text : texts)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        // The stated length is the true one, so the refusal has to come from the text and not from
        // the header.
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        p->setStateInformation (out.getData(), (int) out.getDataSize());
        EXPECT_TRUE (saved (*p).isEquivalentTo (before)) << text.substr (0, 40);
    }
}

// The same block is read by the framework and by a second processor, and both must arrive at the
// same tree. No song id is set, because the first processor is still alive and the second would
// have to drop it.
TEST_F (State, ReadsTheSameTreeAsTheFrameworksReader)
{
    // A state with every kind of value the chunk carries, texts full of characters that need escaping.
    record ({ { 60, 0.0 }, { 64, 1.5 } });
    p->meta.title = juce::String::fromUTF8 ("A \"quoted\" <title> & 'more'\nline\ttab caf\xc3\xa9 \xe2\x99\xad");
    p->meta.composer = "semi;colon,comma=equals";
    p->meta.meters[5] = "6/8";
    p->webOnly = juce::JSON::parse (R"({"cues": {"1": "IN <&>"}})");
    child (p->overrides, "BAR", { { "n", 3 }, { "root", "F#" }, { "note", "x\"y" } });
    OstrelChart::Song song;
    song.title = "Loaded";
    song.tracks.add ({});
    song.tracks.getReference (0).notes.add ({ 40, 90, 0.25, 1.0 });
    ChartTake take;
    take.times = { 0.5, 1.0 };
    take.recordings.add ({ "/a b/mix.wav", "Ym9vaw==", "mix.wav" });
    p->setLoadedSong (song, take);

    juce::MemoryBlock block;
    p->getStateInformation (block);
    const auto theirs = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()));

    auto second = makeProcessor (Wrapper::wrapperType_VST3);
    second->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_TRUE (saved (*second).isEquivalentTo (theirs)) << saved (*second).toXmlString() << theirs.toXmlString();
}

TEST_F (State, HostileWebOnlyTextsReadAsNothingOrAsTheirValue)
{
    for (const auto& c : songs_test::hostileJson())
    {
        SCOPED_TRACE (c.name);
        auto tree = root();
        tree.setProperty ("webOnly", JsonText::textOf (c.bytes.data(), c.bytes.size()), nullptr);
        p->webOnly = juce::var ("left over");
        restore (*p, tree);
        // The leftover is a text, so it can't pass for an object or array. A case marked as
        // parsing must give one of these, and every other case must not.
        EXPECT_EQ (p->webOnly.isObject() || p->webOnly.isArray(), c.parses);
    }
}

TEST_F (State, ALargeTakeMovesToASecondInstance)
{
    // A hundred thousand recorded notes and a heard song of a hundred thousand notes with a beat grid
    // of an hour.
    p->prepareToPlay (48000.0, 512);
    // Handed over directly, since recording would take a block per note. Pitches run from 36 to
    // 83, velocities from 1 to 127 and channels from 0 to 15, so no note is dropped, and the
    // starts and lengths fit exactly in four decimals.
    juce::Array<ChartCapture::CapturedNote> notes;
    for (int i = 0; i < 100000; ++i)
        notes.add ({ 36 + i % 48, 1 + i % 127, i % 16, i * 0.125, 0.0625 });
    p->capture.replaceTake (notes, { { 9, "DRUMS" } }, 96.0, 7, 8);

    OstrelChart::Song song;
    song.title = "Long";
    song.heard = true;
    song.tracks.add ({});
    for (int i = 0; i < 100000; ++i)
        song.tracks.getReference (0).notes.add ({ 40 + i % 24, 100, i * 0.25, 0.25 });
    ChartTake take;
    // 7200 times half a second apart make the hour. They rise steadily, as a take with equal or
    // falling times would be reset.
    for (int i = 0; i < 7200; ++i)
        take.times.push_back (i * 0.5);
    take.barOne = 4;
    p->setLoadedSong (song, take);

    juce::MemoryBlock block;
    p->getStateInformation (block);
    auto second = makeProcessor (Wrapper::wrapperType_VST3);
    second->setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (second->capture.noteCount.load(), 100000);
    ASSERT_TRUE (second->hasLoadedSong);
    const auto moved = second->currentSong();
    ASSERT_EQ (moved.tracks.size(), 1);
    ASSERT_EQ (moved.tracks[0].notes.size(), 100000);
    // The last note starts at beat 24999.75, which four decimals hold exactly, so large beats must
    // not lose digits on the way.
    EXPECT_DOUBLE_EQ (moved.tracks[0].notes[99999].startBeat, 99999 * 0.25);
    EXPECT_EQ (second->getTake().times.size(), 7200u);
    EXPECT_EQ (second->getTake().barOne, 4);
    EXPECT_TRUE (saved (*second).isEquivalentTo (saved (*p)));
}
