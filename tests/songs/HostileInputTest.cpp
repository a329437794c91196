// Hostile and huge inputs through every reader of outside files: JSON texts that hide nesting or carry
// zero bytes, special files where a song, row, take or MIDI file should be, and the largest songs the
// MIDI reader can make, written and read back.

#include "ChartMidiFile.h"
#include "ChartProject.h"
#include "HostileJson.h"
#include "JsonText.h"
#include "SongStore.h"
#include "SongsTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace songs_test;

namespace
{

juce::File fileWith (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    return file;
}

} // namespace

TEST (HostileInput, JsonTextsGiveASentenceOrARefusalInEveryReader)
{
    TempFolder temp;

    for (const auto& c : hostileJson())
    {
        SCOPED_TRACE (c.name);
        const auto text = JsonText::textOf (c.bytes.data(), c.bytes.size());

        juce::var value;
        const bool parsed = JsonText::parse (c.bytes.data(), c.bytes.size(), value);
        EXPECT_EQ (parsed && (value.isObject() || value.isArray()), c.parses);
        EXPECT_EQ (value.getDynamicObject() != nullptr, c.isObject);

        // The song file, as text and as a file.
        const auto expected = ! c.parses ? juce::String ("This is not a QUORBEL file.")
                                         : c.isSongFile ? juce::String() : juce::String ("Not a QUORBEL file.");
        ChartProject::Project project;
        juce::String message;
        EXPECT_EQ (ChartProject::fromJson (text, project, message), c.isSongFile);
        EXPECT_EQ (message, expected);

        message = {};
        const auto songFile = fileWith (temp / "song.quorbel", c.bytes);
        EXPECT_EQ (ChartProject::fromFile (songFile, project, message), c.isSongFile);
        EXPECT_EQ (message, expected);

        // A library row: listed only when it is an object.
        const auto root = temp / "Songs";
        root.deleteRecursively();
        const auto folder = root.getChildFile ("song-1-aaaaa");
        fileWith (folder.getChildFile ("row.json"), c.bytes);
        fileWith (folder.getChildFile ("song.quorbel"), "{}");
        EXPECT_EQ (SongStore::list (root).size(), c.isObject ? 1 : 0);

        // A take: none of them holds beat times.
        EXPECT_FALSE (SongStore::takeFromJson (text).hasGrid());
        EXPECT_FALSE (SongStore::readTake (fileWith (temp / "take.json", c.bytes)).hasGrid());
    }
}

TEST (HostileInput, ReadsTheFrameworksValuesFromGoodText)
{
    // Numbers, strings in both quote kinds, escapes and duplicate keys come out as the framework reads
    // them, since stored files rely on that.
    const juce::String texts[] = {
        "{\"i\":7,\"n\":-2147483648,\"big\":2147483648,\"d\":2.5,\"e\":-1.25E+3,\"z\":-0,\"t\":true,\"f\":false,\"x\":null}",
        juce::String::fromUTF8 ("['a\\'b', \"c\\\"d\", \"\\/\\b\\f\\n\\r\\t\\a\\u00e9\\u266d\", \"caf\xc3\xa9\", [], {}, [[1,[2]],{\"k\":{}}]]"),
        "{\"k\":1,\"k\":2,\"m\":\"\\q\"}",
        " \n\t[0.1, 1e-5, 123456.78901234567, 98.5, 0.3333333333333333, 1.7976931348623157e308]",
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        juce::var ours, theirs;
        ASSERT_TRUE (JsonText::parse (text, ours));
        ASSERT_TRUE (juce::JSON::parse (text, theirs).wasOk());
        EXPECT_EQ (juce::JSON::toString (ours, true, 17), juce::JSON::toString (theirs, true, 17));
    }

    juce::var v;
    ASSERT_TRUE (JsonText::parse (texts[0], v));
    EXPECT_TRUE (v["i"].isInt());
    EXPECT_TRUE (v["n"].isInt64());   // the framework turns a magnitude of 2^31 or more into a 64-bit int
    EXPECT_TRUE (v["big"].isInt64());
    EXPECT_TRUE (v["d"].isDouble());
    EXPECT_EQ ((double) v["e"], -1250.0);
    ASSERT_TRUE (JsonText::parse ("{\"k\":1,\"k\":2}", v));
    EXPECT_EQ (v.getDynamicObject()->getProperties().size(), 1);
    EXPECT_EQ ((int) v["k"], 2);

    // A surrogate pair is one character.
    ASSERT_TRUE (JsonText::parse ("[\"\\ud834\\udd1e\"]", v));
    EXPECT_EQ (v[0].toString(), juce::String::fromUTF8 ("\xf0\x9d\x84\x9e"));
}

TEST (HostileInput, SpecialFilesAreRefusedWithoutWaiting)
{
    TempFolder temp;
    const auto fifo = [&] (const juce::String& name)
    {
        const auto f = temp / name;
        EXPECT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0);
        return f;
    };

    ChartProject::Project project;
    juce::String message;
    EXPECT_FALSE (ChartProject::fromFile (fifo ("pipe.quorbel"), project, message));
    EXPECT_EQ (message, "This is not a QUORBEL file.");
    message = {};
    EXPECT_FALSE (ChartProject::fromFile (juce::File ("/dev/zero"), project, message));
    EXPECT_EQ (message, "This is not a QUORBEL file.");

    OstrelChart::Song song;
    juce::String error;
    EXPECT_FALSE (ChartMidiFile::load (fifo ("pipe.mid"), song, error));
    EXPECT_EQ (error, "Could not open pipe.mid.");
    EXPECT_FALSE (ChartMidiFile::load (juce::File ("/dev/zero"), song, error));
    EXPECT_EQ (error, "Could not open zero.");
    EXPECT_FALSE (ChartMidiFile::load (temp.folder, song, error));
    EXPECT_EQ (error, "Could not open " + temp.folder.getFileName() + ".");

    EXPECT_FALSE (SongStore::readTake (fifo ("take.json")).hasGrid());

    juce::MemoryBlock bytes;
    EXPECT_FALSE (JsonText::readBytes (fifo ("pipe"), 100, bytes));
    EXPECT_EQ (bytes.getSize(), 0u);
}

TEST (HostileInput, AMillionNoteMidiFileIsSavedAsASongAndOpensAgain)
{
    // 125,000 chords of eight notes, a sixteenth each, at 96 ticks a quarter: about 6 MB of MIDI with
    // running status, within the MIDI limit and the bar limit (7,813 bars of 4/4).
    constexpr int chords = 125000, chordSize = 8;
    Bytes body { 0, 0x90, 60, 100 };
    for (int c = 0; c < chords; ++c)
    {
        for (int k = c == 0 ? 1 : 0; k < chordSize; ++k)
            append (body, { 0, (std::uint8_t) (60 + k), 100 });
        for (int k = 0; k < chordSize; ++k)
            append (body, { (std::uint8_t) (k == 0 ? 24 : 0), (std::uint8_t) (60 + k), 0 });
    }
    append (body, { 0, 0xff, 0x2f, 0 });
    Bytes midi = header (0, 1, 96);
    append (midi, { 'M', 'T', 'r', 'k' });
    append (midi, be32 ((std::uint32_t) body.size()));
    append (midi, body);
    ASSERT_LT ((juce::int64) midi.size(), ChartMidiFile::kMaxFileBytes);

    TempFolder temp;
    const auto midiFile = temp / "Million.mid";
    ASSERT_TRUE (midiFile.replaceWithData (midi.data(), midi.size()));

    ChartProject::Project project;
    juce::String error;
    ASSERT_TRUE (ChartMidiFile::load (midiFile, project.song, error)) << error;
    ASSERT_EQ (project.song.tracks.size(), 1);
    ASSERT_EQ (project.song.tracks[0].notes.size(), chords * chordSize);

    const auto songFile = temp / "song.quorbel";
    ASSERT_TRUE (SongStore::writeText (songFile, ChartProject::toJson (project, "1.9.1")));
    EXPECT_GT (songFile.getSize(), 32 * 1024 * 1024);
    EXPECT_LE (songFile.getSize(), ChartProject::kMaxFileBytes);

    ChartProject::Project back;
    juce::String message;
    ASSERT_TRUE (ChartProject::fromFile (songFile, back, message)) << message;
    ASSERT_EQ (back.song.tracks.size(), 1);
    const auto& notes = back.song.tracks[0].notes;
    ASSERT_EQ (notes.size(), chords * chordSize);

    for (const int i : { 0, 7, 8, 500001, chords * chordSize - 1 })
    {
        EXPECT_EQ (notes[i].pitch, 60 + i % chordSize) << i;
        EXPECT_NEAR (notes[i].startBeat, (i / chordSize) * 0.25, 1.0e-9) << i;
        EXPECT_NEAR (notes[i].lengthBeats, 0.25, 1.0e-9) << i;
    }
}
