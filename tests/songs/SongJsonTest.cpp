/*
 * Tests the two layers under a song file. JsonText turns text into juce::var values within limits
 * on nesting, memory and names, and writes them back in three layouts; ChartProject then maps such
 * values to a Song and back, with number, wholeNumber and largeNumber deciding what counts as a
 * number. The tests go from text upwards: limits first, then the number rules, then the song's
 * fields with their defaults, clamps and dropped entries. Round trips compare written text and not
 * doubles, because writing rounds.
 */
#include "ChartProject.h"
#include "JsonText.h"
#include "SongsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using songs_test::json;

namespace
{

// No spaces and ten decimals, the form a song has inside a song file.
juce::String oneLine (const juce::var& v) { return JsonText::write (v, JsonText::Spacing::none, 10); }

OstrelChart::Song songFrom (const juce::String& text)
{
    // The title is set beforehand so that a field which is not overwritten shows: an empty title
    // in the text must give "Untitled", not "previous".
    OstrelChart::Song song;
    song.title = "previous";
    EXPECT_TRUE (ChartProject::songFromVar (json (text), song)) << text;
    return song;
}

// A part whose notes are all dropped is dropped as well, so a rejected note shows as a song
// without tracks.
OstrelChart::Song oneNoteSong (const juce::String& noteJson)
{
    return songFrom ("{\"tracks\":[{\"notes\":[" + noteJson + "]}]}");
}

} // namespace

//==============================================================================
TEST (JsonText, WritesNumbersStringsAndLayoutsIndependentOfLocale)
{
    // Values are rounded to the given decimals and trailing zeros are cut down to one, as in
    // 120.0. With ten decimals 1.0e-12 becomes 0.0, very large values take an exponent, and
    // infinity and NaN become null because JSON has no number for them.
    struct Case { double value; int decimals; const char* text; };
    const Case cases[] = {
        { 120.0, 10, "120.0" }, { 0.1, 10, "0.1" }, { 1.0 / 3.0, 10, "0.3333333333" }, { 1.0 / 3.0, 15, "0.333333333333333" },
        { -2.5, 10, "-2.5" }, { 1.0e-12, 10, "0.0" }, { 1.0e20, 10, "1e+20" },
        { std::numeric_limits<double>::infinity(), 10, "null" }, { std::nan (""), 10, "null" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (JsonText::write (juce::Array<juce::var> { c.value }, JsonText::Spacing::none, c.decimals),
                   juce::String ("[") + c.text + "]") << c.value;

    // Quotes, backslashes and control characters are escaped; other characters stay as UTF-8.
    const auto text = juce::String::fromUTF8 ("a\"b\\c\nd\te\x01 caf\xc3\xa9 \xe2\x99\xad");
    // A \x escape takes in all hex digits that follow it, so a digit or a letter from a to f
    // placed straight after one would change the byte.
    EXPECT_EQ (oneLine (text), juce::String::fromUTF8 ("\"a\\\"b\\\\c\\nd\\te\\u0001 caf\xc3\xa9 \xe2\x99\xad\""));

    // Holds a filled list, an empty one, a nested object and a null, so that each layout shows its
    // treatment of all four.
    const auto value = json ("{\"a\":[1,2],\"b\":{\"c\":true},\"d\":[],\"e\":null}");
    EXPECT_EQ (oneLine (value), "{\"a\":[1,2],\"b\":{\"c\":true},\"d\":[],\"e\":null}");
    EXPECT_EQ (JsonText::write (value, JsonText::Spacing::singleLine, 10),
               "{\"a\": [1, 2], \"b\": {\"c\": true}, \"d\": [], \"e\": null}");
    // An empty list stays on one line even here.
    EXPECT_EQ (JsonText::write (value, JsonText::Spacing::multiLine, 10),
               "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {\n    \"c\": true\n  },\n  \"d\": [],\n  \"e\": null\n}");
}

// Whatever the shape of a text, its values may take only so much memory: each object takes at least
// the framework's object, a string at least its bytes, a text that is not UTF-8 at least its decoded
// copy. A budget below that refuses the text; a generous one reads it.
TEST (JsonText, ValuesBeyondTheirMemoryBudgetAreRefused)
{
    // Each object takes a few bytes of text but a whole DynamicObject in memory, so the length of
    // the text says little about its cost.
    const auto emptyObjects = "[" + juce::StringArray::fromTokens (juce::String::repeatedString ("{} ", 10000), false)
                                        .joinIntoString (",").trim() + "]";
    const auto longString = "[\"" + juce::String::repeatedString ("a", 1 << 20) + "\"]";
    const std::string windows1252 = "[\"" + std::string (1 << 20, '\x80') + "\"]";   // each byte a three-byte euro sign

    struct Case
    {
        const char* what;
        // A std::string, because bytes that are not UTF-8 must reach the parser as they are.
        std::string text;
        size_t budget;
        bool reads;
    };
    // Each text runs twice, with a budget just under what its values need and with a generous one.
    // The string of 1 MiB cannot fit in 1 MiB together with the list around it; the 0x80 bytes
    // grow to 3 MiB once decoded, so 3 MiB is too little for them as well.
    const Case cases[] = {
        { "empty objects", emptyObjects.toStdString(), 10000 * sizeof (juce::DynamicObject), false },
        { "empty objects", emptyObjects.toStdString(), size_t (64) << 20, true },
        { "a long string", longString.toStdString(), size_t (1) << 20, false },
        { "a long string", longString.toStdString(), size_t (4) << 20, true },
        { "not UTF-8", windows1252, size_t (3) << 20, false },
        { "not UTF-8", windows1252, size_t (16) << 20, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + ", budget " + juce::String ((juce::int64) c.budget));
        // A refused parse must leave the caller's value as it was, which the text set here makes
        // visible.
        juce::var v ("untouched");
        EXPECT_EQ (JsonText::parse (c.text.data(), c.text.size(), v, c.budget), c.reads);
        if (c.reads)
            EXPECT_TRUE (v.isArray());
        else
            EXPECT_EQ (v.toString(), "untouched");
    }

    // Member names are filed one by one in the framework's pool: no more of them than a song can use.
    const auto names = [] (size_t count)
    {
        // Writes one object with the names n0 to n(count - 1). They must all differ, since a
        // repeated name would take one entry in the pool.
        juce::MemoryOutputStream out;
        out << "{\"n0\":0";
        for (size_t k = 1; k < count; ++k)
            out << ",\"n" << (int) k << "\":0";
        out << "}";
        return out.toString();
    };
    juce::var named;
    // The limit itself is still allowed: exactly kMaxNames names are read and one more is refused.
    EXPECT_TRUE (JsonText::parse (names (JsonText::kMaxNames), named));
    EXPECT_FALSE (JsonText::parse (names (JsonText::kMaxNames + 1), named));

    juce::var v;
    // No budget is passed, so the default applies, and it has to leave room for the decoded 3 MiB.
    ASSERT_TRUE (JsonText::parse (windows1252.data(), windows1252.size(), v));
    EXPECT_EQ (v[0].toString(), juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 1 << 20));
}

// A song of more notes than the largest MIDI file can give is a crafted file, refused as one; edits and
// chord marks of bars past the engine's limit are left out.
TEST (SongFile, MoreItemsThanTheLargestSongAreRefusedAndBarsPastTheLimitLeftOut)
{
    juce::String message;
    ChartProject::Project project;
    project.meta.title = "kept";
    const auto notes = [] (juce::int64 count)
    {
        juce::MemoryOutputStream out;
        // The items are bare zeros and not note objects, so the limit holds for list entries
        // whether or not they could become notes.
        out << "{\"magic\":\"quorbel\",\"song\":{\"tracks\":[{\"notes\":[0";
        for (juce::int64 k = 1; k < count; ++k)
            out << ",0";
        out << "]}]}}";
        return out.toString();
    };
    // One item over the limit refuses the whole file, and the title set above must survive that.
    EXPECT_FALSE (ChartProject::fromJson (notes (ChartProject::kMaxSongItems + 1), project, message));
    EXPECT_EQ (message, "This is not a QUORBEL file.");
    EXPECT_EQ (project.meta.title, "kept");

    // The bar limit is inclusive. The same pair of bars is used for edits and for overrides, and
    // in both the first stays and the second is left out without refusing the file.
    const auto last = juce::String (OstrelChart::kMaxBars), past = juce::String (OstrelChart::kMaxBars + 1);
    ASSERT_TRUE (ChartProject::fromJson (
        "{\"magic\":\"quorbel\",\"song\":{\"tracks\":[{\"notes\":[{\"pitch\":60}]}]},"
        "\"meta\":{\"edits\":{\"bassPart\":{\"" + last + "\":[{\"pitch\":40}],\"" + past + "\":[{\"pitch\":41}]}}},"
        "\"overrides\":{\"" + last + "\":{\"hold\":true},\"" + past + "\":{\"hold\":true}}}", project, message)) << message;
    // Indexing adds an empty entry if the chart is missing, so the size check below fails cleanly
    // in that case.
    const auto& bass = project.meta.edits[OstrelChart::bassPart];
    ASSERT_EQ (bass.size(), 1u);
    EXPECT_EQ (bass.begin()->first, OstrelChart::kMaxBars);
    ASSERT_EQ (project.overrides.getNumChildren(), 1);
    EXPECT_EQ ((int) project.overrides.getChild (0)["n"], OstrelChart::kMaxBars);
}

TEST (JsonText, GuardsNestingAndOverlongIntegersBeforeParsing)
{
    juce::var v;
    // A depth of 3 gives [[[]]], so depth counts the open brackets at the innermost point.
    const auto nested = [] (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };
    EXPECT_TRUE (JsonText::parse (nested (JsonText::kMaxDepth), v));
    EXPECT_FALSE (JsonText::parse (nested (JsonText::kMaxDepth + 1), v));
    // Never closed, and deep enough to overflow the stack of a recursive parser: the depth has to
    // be counted before parsing starts.
    EXPECT_FALSE (JsonText::parse (juce::String::repeatedString ("[", 200000), v));
    EXPECT_FALSE (JsonText::parse (juce::String::repeatedString ("{\"a\":", 200000), v));

    // Brackets inside strings do not count.
    ASSERT_TRUE (JsonText::parse ("[\"" + juce::String::repeatedString ("[", 500) + "\\\"[\"]", v));
    // 500 brackets, the escaped quote and one more bracket. The guard must not take the escaped
    // quote for the end of the string, or the last bracket would count as nesting.
    EXPECT_EQ (v[0].toString().length(), 502);

    // Integer parts of 30 and 20 digits do not fit 64 bits and read as void, even with a fraction
    // behind them. The 18 digits of "c" fit and stay exact, and digits within a string are left
    // alone.
    ASSERT_TRUE (JsonText::parse ("{\"a\":123456789012345678901234567890,\"b\":-99999999999999999999.5,"
                                  "\"c\":123456789012345678,\"d\":\"123456789012345678901234567890\"}", v));
    // Void is what number treats as missing, so such a value ends up as the reader's default and
    // not as a wrapped number.
    EXPECT_TRUE (v["a"].isVoid());
    EXPECT_TRUE (v["b"].isVoid());
    EXPECT_EQ ((juce::int64) v["c"], 123456789012345678LL);
    EXPECT_EQ (v["d"].toString(), "123456789012345678901234567890");

    // Exponents too long for the framework's reader keep their meaning: too large or too small.
    ASSERT_TRUE (JsonText::parse ("[1e55555555555,-2.5E-55555555555,1e-0000000000000005,7E+12345]", v));
    EXPECT_TRUE (std::isinf ((double) v[0]));
    EXPECT_EQ ((double) v[1], 0.0);
    // The long exponent is mostly leading zeros and means -5, so its number of digits alone cannot
    // decide between zero and infinity.
    EXPECT_DOUBLE_EQ ((double) v[2], 1.0e-5);
    EXPECT_TRUE (std::isinf ((double) v[3]));
    // Leading spaces are skipped and reading stops at the first character that is no part of the
    // number.
    EXPECT_EQ (JsonText::leadingNumber (" 2e3 bars"), 2000.0);
    EXPECT_TRUE (std::isinf (JsonText::leadingNumber ("-1e999999999999")));
    EXPECT_EQ (JsonText::leadingNumber ("3e-999999999999x"), 0.0);

    // The root must be an object or a list; a bare string is refused though it is valid JSON.
    EXPECT_FALSE (JsonText::parse ("not json", v));
    EXPECT_FALSE (JsonText::parse ("\"a string\"", v));
}

//==============================================================================
TEST (SongJson, NumberRule)
{
    struct Case { juce::var value; double expected; };
    const auto inf = std::numeric_limits<double>::infinity();
    // The fallback of -7.0 marks what counts as missing: void, lists, objects, blank text and
    // anything not finite, including the texts "inf" and "nan". Other text without a number, such
    // as "fast", is present and reads as 0.0. An exponent far below zero is a finite 0.0, so it
    // does not use the fallback.
    const Case cases[] = {
        { 5, 5.0 }, { (juce::int64) 1 << 40, (double) ((juce::int64) 1 << 40) }, { 2.5, 2.5 }, { true, 1.0 },
        { false, 0.0 }, { "120.5", 120.5 }, { " 96 bpm ", 96.0 }, { "fast", 0.0 }, { "", -7.0 }, { "   ", -7.0 },
        { juce::var(), -7.0 }, { juce::Array<juce::var> { 3 }, -7.0 }, { json ("{\"a\":1}"), -7.0 },
        // Non-finite numbers count as missing.
        { inf, -7.0 }, { "inf", -7.0 }, { "nan", -7.0 }, { "1e999", -7.0 }, { json ("[1e999]")[0], -7.0 },
        { "1e55555555555", -7.0 }, { "4e-55555555555", 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ChartProject::number (c.value, -7.0), c.expected) << c.value.toString();

    // Fractions are cut towards zero, so -0.5 gives 0 and not the fallback 3. Values outside the
    // range of int give the fallback instead of being clamped.
    EXPECT_EQ (ChartProject::wholeNumber (7.9, 0), 7);
    EXPECT_EQ (ChartProject::wholeNumber (-0.5, 3), 0);
    EXPECT_EQ (ChartProject::wholeNumber ("9", 0), 9);
    EXPECT_EQ (ChartProject::wholeNumber (1.0e10, 4), 4);
    EXPECT_EQ (ChartProject::wholeNumber (-1.0e10, 4), 4);
    // This value needs more than 32 bits, which is where largeNumber differs from wholeNumber.
    EXPECT_EQ (ChartProject::largeNumber ("1700000000123", 0), 1700000000123LL);
    EXPECT_EQ (ChartProject::largeNumber (1.0e300, 5), 5);
}

TEST (SongJson, WritesKeysInOrderWithTheirConditions)
{
    OstrelChart::Song song;
    song.title = "Tune";
    song.meters.add ({ 0.0, 4, 4 });
    song.markers.add ({ "A", 4.0 });
    OstrelChart::SongPart empty;
    // Its kit is left as it is by default, and the text below then has no "kit" for this part.
    empty.name = "Empty";
    song.tracks.add (empty);
    OstrelChart::SongPart drums;
    drums.name = "Kit";
    drums.channel = 9;
    drums.isDrums = true;
    drums.kit = 1;
    // Ends at 8 + 2 = 10, which becomes totalBeats below.
    drums.notes.add ({ 36, 90, 8.0, 2.0 });
    song.tracks.add (drums);

    // One meter change is not written; a part without notes is written with an empty list.
    EXPECT_EQ (oneLine (ChartProject::songToVar (song)),
               "{\"title\":\"Tune\",\"bpm\":120.0,\"timeSigNum\":4,\"timeSigDen\":4,\"ppq\":480,"
               "\"markers\":[{\"name\":\"A\",\"beat\":4.0}],"
               "\"tracks\":[{\"name\":\"Empty\",\"channel\":0,\"isDrums\":false,\"notes\":[]},"
               "{\"name\":\"Kit\",\"channel\":9,\"isDrums\":true,\"kit\":true,"
               "\"notes\":[{\"pitch\":36,\"velocity\":90,\"startBeat\":8.0,\"lengthBeats\":2.0}]}],"
               "\"totalBeats\":10.0}");

    // The second change makes the list appear, and it is then written whole, with the first change
    // in it.
    song.meters.add ({ 12.0, 3, 4 });
    song.heard = true;
    song.tracks.getReference (1).kit = 0;
    // With a length of 1 the note now ends at beat -3, but totalBeats does not go below 0.
    song.tracks.getReference (1).notes.getReference (0).startBeat = -4.0;
    song.tracks.getReference (1).notes.getReference (0).lengthBeats = 1.0;
    const auto v = ChartProject::songToVar (song);
    EXPECT_EQ (oneLine (v["meters"]), "[{\"beat\":0.0,\"num\":4,\"den\":4},{\"beat\":12.0,\"num\":3,\"den\":4}]");
    EXPECT_EQ (oneLine (v["tracks"][1]["kit"]), "false");
    EXPECT_EQ ((double) v["totalBeats"], 0.0);
    EXPECT_TRUE ((bool) v["heard"]);

    // Reads the value directly, without going through text.
    OstrelChart::Song back;
    ASSERT_TRUE (ChartProject::songFromVar (v, back));
    ASSERT_EQ (back.tracks.size(), 1);   // the part without notes is gone
    EXPECT_EQ (back.tracks[0].kit, 0);
    EXPECT_EQ (back.meters.size(), 2);
    EXPECT_TRUE (back.heard);
}

TEST (SongJson, ReadsForgivingly)
{
    // A tempo must be above zero; zero, negative numbers and text without a number give 120.
    EXPECT_EQ (songFrom ("{\"bpm\":0}").bpm, 120.0);
    EXPECT_EQ (songFrom ("{\"bpm\":-5}").bpm, 120.0);
    EXPECT_EQ (songFrom ("{\"bpm\":\"fast\"}").bpm, 120.0);
    EXPECT_EQ (songFrom ("{\"bpm\":\"98.5\"}").bpm, 98.5);
    // A numerator below 1 is raised to 1, while one that is too large resets the whole signature
    // to 4/4.
    EXPECT_EQ (songFrom ("{\"timeSigNum\":0}").timeSigNum, 1);
    EXPECT_EQ (songFrom ("{\"timeSigNum\":7.9,\"timeSigDen\":8}").timeSigNum, 7);
    // Just the empty title is replaced; one made of spaces is kept as it is.
    EXPECT_EQ (songFrom ("{\"title\":\"\"}").title, "Untitled");
    EXPECT_EQ (songFrom ("{\"title\":\"  \"}").title, "  ");

    // Three of the six parts remain. The last three have notes that are no list, an empty list or
    // none at all, so there is nothing to keep.
    const auto song = songFrom ("{\"tracks\":["
                                "{\"channel\":16,\"kit\":null,\"notes\":[{}]},"
                                "{\"channel\":-2,\"kit\":false,\"notes\":[{\"pitch\":200,\"velocity\":0,\"lengthBeats\":-1}]},"
                                "{\"channel\":\"9\",\"kit\":1,\"isDrums\":1,\"notes\":[{\"pitch\":-3}]},"
                                "{\"notes\":\"none\"},{\"notes\":[]},{}]}");
    ASSERT_EQ (song.tracks.size(), 3);
    // Channels are held to 0..15: 16 gives 15 and -2 gives 0.
    EXPECT_EQ (song.tracks[0].channel, 15);
    // The kit has three states: -1 when null or absent, 0 for false and 1 for true. Writing leaves
    // out the first, so it does not turn into false.
    EXPECT_EQ (song.tracks[0].kit, -1);
    const auto& n = song.tracks[0].notes[0];
    // An empty note object is still a note and takes the default for each field.
    EXPECT_EQ (n.pitch, 60);
    EXPECT_EQ (n.velocity, 100);
    EXPECT_EQ (n.startBeat, 0.0);
    EXPECT_EQ (n.lengthBeats, 0.25);
    EXPECT_EQ (song.tracks[1].channel, 0);
    EXPECT_EQ (song.tracks[1].kit, 0);
    EXPECT_EQ (song.tracks[1].notes[0].pitch, 127);
    // Raised to 1, because in MIDI a note-on with velocity 0 means note off.
    EXPECT_EQ (song.tracks[1].notes[0].velocity, 1);
    EXPECT_EQ (song.tracks[1].notes[0].lengthBeats, 0.0);
    EXPECT_EQ (song.tracks[2].channel, 9);
    EXPECT_EQ (song.tracks[2].kit, 1);
    EXPECT_TRUE (song.tracks[2].isDrums);
    EXPECT_EQ (song.tracks[2].notes[0].pitch, 0);

    // An entry needs both num and den, but a missing beat reads as 0. The order of the file is
    // kept, so beat 8 comes before beat 0, and whoever needs them by time has to sort them.
    const auto meters = songFrom ("{\"meters\":[{\"beat\":0,\"num\":3},{\"beat\":8,\"num\":6,\"den\":8},"
                                  "{\"num\":5,\"den\":4},{\"beat\":4,\"num\":2,\"den\":2}],"
                                  "\"markers\":[{\"name\":\"B\",\"beat\":8},{\"beat\":\"2\"}]}");
    ASSERT_EQ (meters.meters.size(), 3);   // unsorted, the one without "den" skipped
    EXPECT_EQ (meters.meters[0].beat, 8.0);
    EXPECT_EQ (meters.meters[1].beat, 0.0);
    EXPECT_EQ (meters.meters[2].den, 2);
    ASSERT_EQ (meters.markers.size(), 2);
    EXPECT_EQ (meters.markers[1].name, "");
    EXPECT_EQ (meters.markers[1].beat, 2.0);

    // Only objects are songs; an array reads as the default song.
    OstrelChart::Song kept;
    // The refused values below must leave this title alone; the list that is accepted afterwards
    // must replace it.
    kept.title = "kept";
    EXPECT_FALSE (ChartProject::songFromVar ("text", kept));
    EXPECT_FALSE (ChartProject::songFromVar (juce::var(), kept));
    EXPECT_FALSE (ChartProject::songFromVar (3, kept));
    EXPECT_EQ (kept.title, "kept");
    EXPECT_TRUE (ChartProject::songFromVar (json ("[1,2]"), kept));
    EXPECT_EQ (kept.title, "Untitled");
    EXPECT_TRUE (kept.tracks.isEmpty());
}

TEST (SongJson, TreatsHostileNumbersAsMissingAndKeepsTheBarLimit)
{
    // A time signature must be one the system can write.
    for (const auto* text : { "{\"timeSigNum\":64}", "{\"timeSigDen\":6.9}", "{\"timeSigNum\":1e12}" })
    {
        // Either number can spoil the signature, and then both are reset: 6.9 is cut to 6, which
        // is no note value. 1e12 does not fit an int, so it counts as missing and gives the
        // default 4.
        const auto song = songFrom (text);
        EXPECT_EQ (song.timeSigNum, 4) << text;
        EXPECT_EQ (song.timeSigDen, 4) << text;
    }
    // A numerator of 33 is too large although the denominator is fine.
    EXPECT_EQ (songFrom ("{\"timeSigNum\":33,\"timeSigDen\":4}").timeSigNum, 4);
    EXPECT_EQ (songFrom ("{\"timeSigNum\":3,\"timeSigDen\":1e999}").timeSigNum, 3);   // a missing den reads as 4
    EXPECT_EQ (songFrom ("{\"meters\":[{\"num\":3,\"den\":3},{\"num\":40,\"den\":4},{\"num\":3,\"den\":4}]}").meters.size(), 1);
    EXPECT_EQ (songFrom ("{\"bpm\":1e999}").bpm, 120.0);
    // Finite, but far outside any usable tempo, so it is replaced and not clamped.
    EXPECT_EQ (songFrom ("{\"bpm\":5e300}").bpm, 120.0);
    EXPECT_EQ (songFrom ("{\"bpm\":\"nan\"}").bpm, 120.0);

    // Notes whose start or length is not finite are dropped; a part left empty goes with them.
    for (const auto* note : { "{\"startBeat\":1e999}", "{\"startBeat\":\"-inf\"}", "{\"startBeat\":\"nan\"}",
                              "{\"lengthBeats\":1e999}", "{\"startBeat\":1e300}", "{\"startBeat\":-1e300}",
                              "{\"startBeat\":40000}" })
        EXPECT_TRUE (oneNoteSong (note).tracks.isEmpty()) << note;

    // The start lies within the limit, so the note is kept and its length is cut to 40,000 -
    // 39,990 = 10. Pitch and velocity of this size do not fit an int and read as missing, giving
    // 60 and 100; a pitch of 200 would be clamped to 127 instead.
    const auto capped = oneNoteSong ("{\"startBeat\":39990,\"lengthBeats\":1e300,\"pitch\":1e300,\"velocity\":-1e300}");
    ASSERT_EQ (capped.tracks.size(), 1);
    EXPECT_EQ (capped.tracks[0].notes[0].lengthBeats, 10.0);   // 10,000 bars of 4/4 end at beat 40,000
    EXPECT_EQ (capped.tracks[0].notes[0].pitch, 60);
    EXPECT_EQ (capped.tracks[0].notes[0].velocity, 100);
    // A negative start is allowed as long as it is not extreme.
    EXPECT_EQ (oneNoteSong ("{\"startBeat\":-8}").tracks[0].notes[0].startBeat, -8.0);

    const auto marks = songFrom ("{\"markers\":[{\"name\":\"far\",\"beat\":1e300},{\"name\":\"nan\",\"beat\":\"nan\"}],"
                                 "\"meters\":[{\"beat\":1e12,\"num\":3,\"den\":4},{\"beat\":4,\"num\":3,\"den\":4}]}");
    // The marker at 1e300 lies past the limit and is dropped. The one at "nan" has no usable beat
    // and stays at beat 0, whereas a note with such a start would be dropped.
    ASSERT_EQ (marks.markers.size(), 1);
    EXPECT_EQ (marks.markers[0].beat, 0.0);
    ASSERT_EQ (marks.meters.size(), 1);
    EXPECT_EQ (marks.meters[0].beat, 4.0);
}

TEST (SongJson, TextRoundTripIsExact)
{
    OstrelChart::Song song;
    song.title = juce::String::fromUTF8 ("Caf\xc3\xa9 \"Blue\"\nB\xe2\x99\xad take");
    song.bpm = 97.123456789;
    song.timeSigNum = 6;
    song.timeSigDen = 8;
    song.meters.add ({ 0.0, 6, 8 });
    song.meters.add ({ 24.0 / 7.0, 7, 8 });
    song.markers.add ({ "Intro", 0.0 });
    // The sum is slightly above 0.3 as a double and is written as 0.3, so the value read back
    // differs in its last bits although the text does not.
    song.markers.add ({ "", 0.1 + 0.2 });
    OstrelChart::SongPart part;
    part.name = "Keys";
    part.channel = 3;
    // Pitches run from 40 to 59 and velocities from 1 to 115, inside the limits, so no clamp
    // changes them. Thirds and the fractions 1/(i + 1) give decimals that do not end and have to
    // be rounded.
    for (int i = 0; i < 20; ++i)
        part.notes.add ({ 40 + i, 1 + i * 6, i / 3.0, 1.0 / (i + 1) });
    song.tracks.add (part);
    song.heard = true;

    const auto first = oneLine (ChartProject::songToVar (song));
    OstrelChart::Song read;
    ASSERT_TRUE (ChartProject::songFromVar (json (first), read));
    EXPECT_EQ (oneLine (ChartProject::songToVar (read)), first);
}

TEST (SongJson, KeepsTheKeySignatureAndReadsOldSongsWithoutOne)
{
    // Three flats in minor. The sharps are negative for flats, so the sign has to survive both
    // ways.
    OstrelChart::Song song;
    song.keySharps = -3;
    song.keyMinor = true;
    const auto v = ChartProject::songToVar (song);
    EXPECT_EQ ((int) v["keySharps"], -3);

    OstrelChart::Song back;
    ASSERT_TRUE (ChartProject::songFromVar (v, back));
    EXPECT_EQ (back.keySharps, -3);
    EXPECT_TRUE (back.keyMinor);

    // A song stored before keys were kept, or with a signature no key has, has none.
    for (const char* text : { "{\"title\":\"Old\",\"tracks\":[]}", "{\"keySharps\":9,\"keyMinor\":true}",
                              "{\"keySharps\":[1]}" })
    {
        OstrelChart::Song old;
        ASSERT_TRUE (ChartProject::songFromVar (juce::JSON::parse (text), old)) << text;
        // A key signature has at most seven sharps or flats, so 9 is none, and a list is no
        // number. The minor flag goes with the signature: it is true in the second text and still
        // reads as false.
        EXPECT_EQ (old.keySharps, OstrelChart::kNoKey) << text;
        EXPECT_FALSE (old.keyMinor) << text;
        // Having no key is written by leaving the member out, so the marker value kNoKey does not
        // appear in the output.
        EXPECT_FALSE (ChartProject::songToVar (old).hasProperty ("keySharps")) << text;
    }
}
