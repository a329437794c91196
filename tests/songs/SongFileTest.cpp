/*
 * Puts whole song files through ChartProject in both directions: text becomes a Project through
 * fromJson or fromFile, and toJson turns a Project back into text. The helpers build a small
 * accepted file around a one-note song, so a test states just the root or meta members it is
 * about, or they hand back the message of a refusal. Bad settings are expected to fall back or
 * drop out one at a time, while a bad frame (parse, magic, song, size) refuses the whole file.
 * Several tests compare output as exact text, so key order, spacing and number format are part of
 * what is fixed here.
 */
#include "ChartProject.h"
#include "JsonText.h"
#include "SongsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

using OstrelChart::Type;

// A root member without its outer braces, ready to be joined to the magic. It has one note because
// a part without notes is dropped on reading.
const char* const kSong = "\"song\":{\"tracks\":[{\"notes\":[{\"pitch\":60}]}]}";

// Reads a file text that must be accepted.
ChartProject::Project read (const juce::String& text)
{
    // The expectations below do not stop the test, so after a refusal the caller's checks still
    // run on this default project.
    ChartProject::Project p;
    juce::String message;
    EXPECT_TRUE (ChartProject::fromJson (text, p, message)) << text << " " << message;
    EXPECT_TRUE (message.isEmpty());
    return p;
}

// A file text with the song above and the given root members.
ChartProject::Project readWith (const juce::String& members)
{
    // The comma is added when members follow: readWith ({}) gives the magic and the song alone,
    // closed by one brace.
    return read ("{\"magic\":\"quorbel\"," + juce::String (kSong) + (members.isEmpty() ? "" : ",") + members + "}");
}

ChartProject::Project readMeta (const juce::String& members) { return readWith ("\"meta\":{" + members + "}"); }

// Returns the message of a text that must be refused, and checks that the failed read left the
// caller's project alone.
juce::String refusal (const juce::String& text)
{
    ChartProject::Project p;
    // Differs from the default empty title, so a project that is reset or half filled before the
    // refusal shows up.
    p.meta.title = "untouched";
    juce::String message;
    EXPECT_FALSE (ChartProject::fromJson (text, p, message)) << text;
    EXPECT_EQ (p.meta.title, "untouched");
    return message;
}

} // namespace

// Empty lists and objects are written out, while the id is left out when there is none. A meta bpm
// of 0.0 is written as empty text, unlike the song's own bpm, which is a number.
TEST (SongFile, DefaultProjectMatchesTheFileLayout)
{
    EXPECT_EQ (ChartProject::toJson ({}, "1.9.1"),
               "{\"magic\":\"quorbel\",\"version\":1,\"app\":\"1.9.1\","
               "\"song\":{\"title\":\"Untitled\",\"bpm\":120.0,\"timeSigNum\":4,\"timeSigDen\":4,\"ppq\":480,"
               "\"markers\":[],\"tracks\":[],\"totalBeats\":0.0},"
               "\"meta\":{\"title\":\"\",\"forWhom\":\"\",\"composer\":\"\",\"arranger\":\"\",\"producer\":\"\","
               "\"feel\":\"\",\"bpm\":\"\",\"grid\":{},\"edits\":{},\"chopNames\":{}},"
               "\"overrides\":{},\"cues\":{},\"focus\":{},\"type\":\"chordChart\"}");
}

// The message tells how far reading got: text that does not parse to an object or list, then a
// wrong or missing magic, then a song that is neither object nor list.
TEST (SongFile, RefusesWhatIsNotASongFile)
{
    EXPECT_EQ (refusal (""), "This is not a QUORBEL file.");
    EXPECT_EQ (refusal ("{\"magic\":\"quorbel\""), "This is not a QUORBEL file.");
    EXPECT_EQ (refusal ("\"quorbel\""), "This is not a QUORBEL file.");
    // 100,000 objects deep and never closed: the refusal has to come before a recursive parser
    // could use up the stack.
    EXPECT_EQ (refusal (juce::String::repeatedString ("{\"a\":", 100000)), "This is not a QUORBEL file.");
    EXPECT_EQ (refusal ("[\"quorbel\"]"), "Not a QUORBEL file.");
    // The magic is compared with its case.
    EXPECT_EQ (refusal ("{\"magic\":\"QUORBEL\"," + juce::String (kSong) + "}"), "Not a QUORBEL file.");
    EXPECT_EQ (refusal ("{\"song\":{}}"), "Not a QUORBEL file.");
    EXPECT_EQ (refusal ("{\"magic\":\"quorbel\"}"), "The file has no song in it.");
    EXPECT_EQ (refusal ("{\"magic\":\"quorbel\",\"song\":\"Tune\"}"), "The file has no song in it.");

    // A song without notes is still a song file; the opener decides what to do with it.
    EXPECT_TRUE (read ("{\"magic\":\"quorbel\",\"song\":[]}").song.tracks.isEmpty());
}

// A setting that cannot be used costs itself and not the file: each text here is accepted and the
// bad value reads as a default or is left out.
TEST (SongFile, ReadsChartSettings)
{
    const auto plain = readWith ({});
    EXPECT_EQ (plain.type, OstrelChart::chordChart);
    EXPECT_TRUE (plain.focus.empty());
    EXPECT_EQ (plain.overrides.getType().toString(), "OVERRIDES");
    EXPECT_EQ (plain.overrides.getNumChildren(), 0);
    EXPECT_TRUE (plain.webOnly.isVoid());
    EXPECT_EQ (plain.meta.bpm, 0.0);

    // The tempo is stored as text. Negative and non-finite values become 0.0, which stands for no
    // tempo.
    EXPECT_EQ (readMeta ("\"bpm\":\"98.5\"").meta.bpm, 98.5);
    EXPECT_EQ (readMeta ("\"bpm\":\"-3\"").meta.bpm, 0.0);
    EXPECT_EQ (readMeta ("\"bpm\":\"1e999\"").meta.bpm, 0.0);
    // Held to -11..11, so 14 gives 11 and -40.5 gives -11.
    EXPECT_EQ (readMeta ("\"transpose\":14").meta.transpose, 11);
    EXPECT_EQ (readMeta ("\"transpose\":-40.5").meta.transpose, -11);
    EXPECT_EQ (readMeta ("\"horn\":\"concert\"").meta.horn, "");
    EXPECT_EQ (readMeta ("\"horn\":\"eb\"").meta.horn, "eb");
    EXPECT_EQ (readMeta ("\"drumStems\":\"Joined\"").meta.drumStems, "");
    EXPECT_EQ (readMeta ("\"drumStems\":\"joined\"").meta.drumStems, "joined");

    // Keys are read by their leading number, so "7a" is bar 7, while "0" and "x" name no bar. 7/3
    // goes because 3 is no note value, and the last two keys lie past the bar limit. Of the two
    // entries for bar 12 the later one wins.
    const auto meters = readMeta ("\"meters\":{\"0\":\"3/4\",\"5\":\" 6 / 8 \",\"7a\":\"5/4\",\"x\":\"2/4\",\"9\":\"7/3\","
                                  "\"12\":\"3/4\",\"12\":\"2/2\",\"20000\":\"3/4\",\"99999999999\":\"3/4\"}").meta.meters;
    EXPECT_EQ (meters, (std::map<int, juce::String> { { 5, "6/8" }, { 7, "5/4" }, { 12, "2/2" } }));

    // A number given as text counts, so "16" is kept. The 12 is not an accepted grid, and "Chords"
    // matches no chart type.
    const auto grid = readMeta ("\"grid\":{\"drumChart\":12,\"bassPart\":\"16\",\"Chords\":8,\"roadMap\":32}").meta.grid;
    EXPECT_EQ (grid, (std::map<Type, int> { { OstrelChart::roadMap, 32 }, { OstrelChart::bassPart, 16 } }));

    // Bar 5 keeps two of its five notes: the ones with a beat of 1e999, a length of "nan" or a
    // beat of 5e20 are dropped. Bar 4 holds text instead of a list and reads as an empty list,
    // which still counts as an edit. A chart without bars gets no entry.
    const auto edits = readMeta ("\"edits\":{\"bassPart\":{\"3\":[],\"4\":\"x\",\"0\":[{}],"
                                 "\"5\":[{\"pitch\":200,\"grace\":true},{\"beatInBar\":1e999},{\"lengthBeats\":\"nan\"},"
                                 "{\"beatInBar\":5e20},{\"beatInBar\":1.5,\"lengthBeats\":0.5,\"velocity\":300}]},"
                                 "\"drumChart\":{},\"nope\":{\"1\":[]}}").meta.edits;
    ASSERT_EQ (edits.size(), 1u);
    const auto& bass = edits.at (OstrelChart::bassPart);
    ASSERT_EQ (bass.size(), 3u);
    EXPECT_TRUE (bass.at (3).isEmpty());
    EXPECT_TRUE (bass.at (4).isEmpty());
    ASSERT_EQ (bass.at (5).size(), 2);
    // Unlike a song's notes, edited notes keep pitch and velocity beyond 127.
    EXPECT_EQ (bass.at (5)[0].pitch, 200);
    EXPECT_EQ (bass.at (5)[0].lengthBeats, 0.25);
    EXPECT_EQ (bass.at (5)[0].beatInBar, 0.0);
    EXPECT_TRUE (bass.at (5)[0].grace);
    EXPECT_EQ (bass.at (5)[1].beatInBar, 1.5);
    EXPECT_EQ (bass.at (5)[1].velocity, 300);

    // 2.9 is cut to 2 and text without a number reads as 0; the negative value and the one too
    // large for an int are left out.
    const auto focus = readWith ("\"focus\":{\"bassPart\":2.9,\"drumChart\":-1,\"roadMap\":\"abc\",\"mdScore\":1e99,\"x\":1}").focus;
    EXPECT_EQ (focus, (std::map<Type, int> { { OstrelChart::roadMap, 0 }, { OstrelChart::bassPart, 2 } }));

    EXPECT_EQ (readWith ("\"type\":\"mdScore\"").type, OstrelChart::mdScore);
    EXPECT_EQ (readWith ("\"type\":\"MDScore\"").type, OstrelChart::chordChart);
}

TEST (SongFile, ReadsAndWritesOverrides)
{
    // Bars 4 and 7 remain. Bar 5 has "yes" where a flag is expected, so nothing usable is left in
    // it; bar 6 is not an object, and bar 0 does not exist. Numbers do pass as flags: 1 is true,
    // and 0 is kept as false.
    const auto tree = readWith ("\"overrides\":{\"4\":{\"hold\":1,\"push\":0,\"cleared\":\"yes\"},\"5\":{\"hold\":\"yes\"},"
                                "\"0\":{\"root\":\"C\"},\"6\":\"G\",\"7\":{\"root\":\"G\",\"quality\":\"m7\",\"note\":\"n\","
                                "\"cleared\":true,\"root2\":\"x\"}}").overrides;
    ASSERT_EQ (tree.getNumChildren(), 2);
    const auto four = tree.getChild (0);
    EXPECT_EQ (four.getType().toString(), "BAR");
    EXPECT_EQ ((int) four["n"], 4);
    EXPECT_TRUE ((bool) four["hold"]);
    EXPECT_FALSE ((bool) four["push"]);
    EXPECT_FALSE (four.hasProperty ("cleared"));
    const auto seven = tree.getChild (1);
    EXPECT_EQ ((int) seven["n"], 7);
    EXPECT_EQ (seven["quality"].toString(), "m7");
    // The bar number plus root, quality, note and cleared; the unknown root2 is not taken over.
    EXPECT_EQ (seven.getNumProperties(), 5);

    // Writing: children by bar, only the properties present; a later child for a bar takes its place.
    ChartProject::Project p;
    // The returned ValueTree shares its data with the child already appended, so properties set on
    // it later reach p.overrides.
    auto bar = [&p] (const juce::var& n)
    {
        juce::ValueTree child ("BAR");
        if (! n.isVoid())
            child.setProperty ("n", n, nullptr);
        p.overrides.appendChild (child, nullptr);
        return child;
    };
    // The second child for bar 7 replaces the first one whole: root "G" is gone, not merged, yet
    // the bar keeps its earlier place in front of bar 2. Children with no n, with n 0 or of
    // another type are not written.
    bar (7).setProperty ("root", "G", nullptr);
    bar (2).setProperty ("cleared", true, nullptr);
    bar (juce::var()).setProperty ("root", "D", nullptr);
    bar (0).setProperty ("root", "E", nullptr);
    bar (7).setProperty ("hold", 1, nullptr).setProperty ("note", "x", nullptr);
    p.overrides.appendChild (juce::ValueTree ("OTHER").setProperty ("n", 3, nullptr), nullptr);

    const auto v = songs_test::json (ChartProject::toJson (p, "1.9.1"));
    EXPECT_EQ (juce::JSON::toString (v["overrides"], true), "{\"7\": {\"hold\": true, \"note\": \"x\"}, \"2\": {\"cleared\": true}}");
}

// Cues and chop names pass through as raw values in webOnly. Empty objects and lists are not
// carried, which leaves webOnly void.
TEST (SongFile, CarriesExtrasUnchanged)
{
    const auto empty = readWith ("\"cues\":{},\"meta\":{\"chopNames\":{}}");
    EXPECT_TRUE (empty.webOnly.isVoid());
    EXPECT_TRUE (readWith ("\"cues\":[1,2]").webOnly.isVoid());

    const juce::String cues = "{\"3\":{\"text\":\"Build\",\"list\":[1,2.5,true,null,\"x\"]}}";
    // The two extras are judged apart: the list given for chopNames is dropped while the cues
    // beside it survive.
    const auto p = readWith ("\"cues\":" + cues + ",\"meta\":{\"chopNames\":[\"a\"]}");
    EXPECT_TRUE (p.webOnly["chopNames"].isVoid());
    const auto text = ChartProject::toJson (p, "1.9.1");
    EXPECT_TRUE (text.contains ("\"cues\":" + cues + ",")) << text;
    EXPECT_TRUE (text.contains ("\"chopNames\":{}"));
}

// The first text already holds rounded numbers, so reading and writing it again must change
// nothing.
TEST (SongFile, WrittenReadAndWrittenAgainGivesTheSameText)
{
    ChartProject::Project p;
    p.song.title = juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x99\xad");
    p.song.bpm = 91.5;
    OstrelChart::SongPart part;
    part.name = "Bass";
    part.channel = 1;
    part.kit = 0;
    part.notes.add ({ 40, 100, 0.0, 1.0 / 3.0 });
    part.notes.add ({ 43, 90, 2.0 / 3.0, 0.5 });
    p.song.tracks.add (part);
    p.song.markers.add ({ "Verse", 16.0 });
    // Two changes are needed here, as a single one would not be written.
    p.song.meters.add ({ 0.0, 4, 4 });
    p.song.meters.add ({ 16.0, 6, 8 });
    p.meta.title = "Chart \"title\"";
    p.meta.forWhom = "Band";
    p.meta.composer = "A";
    p.meta.arranger = "B";
    p.meta.producer = "C";
    p.meta.feel = "Laid\nback";
    p.meta.bpm = 97.456;
    p.meta.transpose = -3;
    p.meta.horn = "bb";
    p.meta.drumStems = "joined";
    p.meta.meters = { { 5, "6/8" }, { 9, "4/4" } };
    p.meta.grid = { { OstrelChart::drumChart, 16 }, { OstrelChart::bassPart, 8 } };
    // The order is beat, length, pitch, velocity, grace; song notes above start with pitch and
    // velocity.
    p.meta.edits[OstrelChart::bassPart][3].add ({ 0.0, 1.0, 40, 100, false });
    p.meta.edits[OstrelChart::bassPart][3].add ({ 1.0, 0.5, 41, 80, true });
    p.meta.edits[OstrelChart::bassPart][4] = {};
    p.overrides.appendChild (juce::ValueTree ("BAR").setProperty ("n", 2, nullptr).setProperty ("root", "Bb", nullptr)
                                 .setProperty ("quality", "7", nullptr).setProperty ("push", true, nullptr), nullptr);
    p.focus = { { OstrelChart::bassPart, 0 }, { OstrelChart::melodyPart, 2 } };
    p.type = OstrelChart::nashville;
    p.webOnly = songs_test::json ("{\"cues\":{\"1\":\"Go\"},\"chopNames\":{\"36\":\"Kick\"}}");
    p.id = "song-lq2x8k1c-7f3ab";

    const auto first = ChartProject::toJson (p, "1.9.1");
    EXPECT_TRUE (first.contains ("\"bpm\":\"97.46\""));
    EXPECT_TRUE (first.endsWith (",\"type\":\"nashville\",\"id\":\"song-lq2x8k1c-7f3ab\"}"));
    // The line break in feel has to come out escaped.
    EXPECT_FALSE (first.containsChar ('\n'));
    // The lists made as they are written read as the song's value written whole.
    EXPECT_TRUE (first.contains ("\"song\":" + JsonText::write (ChartProject::songToVar (p.song), JsonText::Spacing::none, 10) + ","))
        << first;
    EXPECT_TRUE (first.contains ("\"edits\":{\"bassPart\":{\"3\":[{\"beatInBar\":0.0,\"lengthBeats\":1.0,\"pitch\":40,\"velocity\":100},"
                                 "{\"beatInBar\":1.0,\"lengthBeats\":0.5,\"pitch\":41,\"velocity\":80,\"grace\":true}],\"4\":[]}}"))
        << first;

    const auto again = ChartProject::toJson (read (first), "1.9.1");
    EXPECT_EQ (again, first);
}

TEST (SongFile, CarriesTheLibraryIdOfItsSongWhenItHasOne)
{
    // A file from before ids, or one whose id is not of the generated form, has none.
    struct Case { const char* members; const char* id; };
    const Case cases[] = {
        { "\"id\":\"song-lq2x8k1c-7f3ab\"", "song-lq2x8k1c-7f3ab" },
        { "", "" },
        { "\"id\":\"../../etc\"", "" },
        { "\"id\":\"Song-lq2x8k1c-7f3ab\"", "" },
        { "\"id\":7", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (readWith (c.members).id, c.id) << c.members;

    // The form of the id is checked on writing too, so a bad one set in memory does not reach a
    // file.
    ChartProject::Project forged;
    forged.id = "../songs";
    EXPECT_FALSE (ChartProject::toJson (forged, "1.9.1").contains ("\"id\""));
}

TEST (SongFile, ReadsFilesOfBoundedSize)
{
    songs_test::TempFolder temp;
    ChartProject::Project p;
    juce::String message;

    EXPECT_FALSE (ChartProject::fromFile (temp / "missing.quorbel", p, message));
    EXPECT_EQ (message, "This is not a QUORBEL file.");

    const auto good = temp / "good.quorbel";
    ASSERT_TRUE (good.replaceWithText ("{\"magic\":\"quorbel\"," + juce::String (kSong) + "}"));
    EXPECT_TRUE (ChartProject::fromFile (good, p, message));
    EXPECT_EQ (p.song.tracks.size(), 1);

    const auto huge = temp / "huge.quorbel";
    ASSERT_TRUE (huge.replaceWithText ("{\"magic\":\"quorbel\"," + juce::String (kSong) + "}"));
    // Growing the file pads it with zero bytes to one byte over the limit, behind the same text
    // that was accepted above.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), ChartProject::kMaxFileBytes + 1);
    // The missing file produced this same message, so it is cleared to make the check below depend
    // on the last call.
    message = {};
    EXPECT_FALSE (ChartProject::fromFile (huge, p, message));
    EXPECT_EQ (message, "This is not a QUORBEL file.");
}
