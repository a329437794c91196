// quorbel-tool run as its own process, as the checks outside the test suite run it: the pack of a real
// multi-track MIDI file, one chart's dump and pages, the song-file text, the library list, and the
// readers' sentences for files that cannot be used.

// qpdf's pointer type as std::shared_ptr, as the PDF writer uses it.
#define POINTERHOLDER_TRANSITION 4

#include "ChartPack.h"
#include "SongStore.h"

#include "../songs/SongsTestSupport.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{

using namespace OstrelChart;

struct Result
{
    int code = -1;
    juce::String out, err;
};

// Runs a program without a shell; its standard output and error go through files in the folder.
Result run (const juce::String& program, const juce::StringArray& args, const juce::File& folder)
{
    const auto outFile = folder.getChildFile ("run-stdout.txt"), errFile = folder.getChildFile ("run-stderr.txt");
    const std::string outPath = outFile.getFullPathName().toStdString(), errPath = errFile.getFullPathName().toStdString();

    std::vector<std::string> strings { program.toStdString() };
    for (const auto& a : args)
        strings.push_back (a.toStdString());

    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, strings[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    Result result;

    if (spawned != 0)
        return result;

    int status = 0;
    waitpid (pid, &status, 0);
    result.code = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    result.out = outFile.loadFileAsString();
    result.err = errFile.loadFileAsString();
    return result;
}

// A program on the PATH; the empty file when there is none.
juce::File program (const juce::String& name)
{
    for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (const auto f = juce::File::createFileWithoutCheckingPath (dir).getChildFile (name); f.existsAsFile())
            return f;

    return {};
}

// A keys part of whole-bar chords cycling C | Am | F | G7.
Song chordSong (int bars)
{
    static const std::vector<std::vector<int>> chords { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62, 65 } };

    Song song;
    SongPart keys { "Keys", 0, false, {}, -1 };

    for (int bar = 0; bar < bars; ++bar)
        for (const int pitch : chords[(size_t) bar % 4])
            keys.notes.add ({ pitch, 90, 4.0 * bar, 4.0 });

    song.tracks.add (keys);
    return song;
}

class Tool : public ::testing::Test
{
protected:
    songs_test::TempFolder temp;

    juce::File midi (const juce::String& name, const Song& song)
    {
        const auto file = temp / name;
        const auto bytes = ChartPack::midiFileOf (song);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    Result tool (const juce::StringArray& args) { return run (QUORBEL_TOOL, args, temp.folder); }
};

juce::String path (const juce::File& f) { return f.getFullPathName(); }

} // namespace

TEST_F (Tool, AMultiTrackMidiFileBecomesThePackOfEveryChartWithAllTheirPages)
{
    // Drums on channel 10, bass, keys and a lead over 34 bars, with section markers.
    const auto file = midi ("band.mid", ChartPack::demoSong (34));
    const auto pdf = temp / "pack.pdf";

    ChartProject::Project project;
    juce::String error;
    ASSERT_TRUE (ChartPack::loadProject (file, project, error)) << error;
    ASSERT_EQ (project.song.tracks.size(), 4);
    EXPECT_TRUE (project.song.tracks[2].isDrums);
    EXPECT_EQ (project.song.tracks[2].channel, 9);

    // A band of four parts has something for every chart kind.
    const auto charts = ChartPack::packCharts (project);
    ASSERT_EQ (charts.size(), kTypeCount);

    int pages = 0;

    for (int i = 0; i < charts.size(); ++i)
    {
        EXPECT_EQ (charts[i].type, (Type) i);
        pages += ChartPack::pageCount (charts[i]);
    }

    EXPECT_GT (pages, kTypeCount);

    const auto result = tool ({ "pack", path (file), path (pdf) });
    ASSERT_EQ (result.code, 0) << result.err;
    EXPECT_EQ (result.out, "WROTE 8 CHARTS, " + juce::String (pages) + " PAGES\n");

    QPDF document;
    document.processFile (pdf.getFullPathName().toRawUTF8());
    EXPECT_EQ ((int) QPDFPageDocumentHelper (document).getAllPages().size(), pages);

    const auto pdfinfo = program ("pdfinfo");

    if (pdfinfo == juce::File())
    {
        std::cout << "pdfinfo is not installed: its reading is not checked\n";
        return;
    }

    const auto info = run (pdfinfo.getFullPathName(), { path (pdf) }, temp.folder);
    ASSERT_EQ (info.code, 0) << info.err;
    const auto field = [&] (const char* name)
    {
        for (const auto& line : juce::StringArray::fromLines (info.out))
            if (line.startsWith (juce::String (name) + ":"))
                return line.fromFirstOccurrenceOf (":", false, false).trim();
        return juce::String();
    };

    EXPECT_EQ (field ("Pages"), juce::String (pages)) << info.out;
    EXPECT_EQ (field ("Title"), "band") << info.out;
}

TEST_F (Tool, ChartPrintsOneKindAsTheEditorWritesIt)
{
    const auto file = midi ("chords.mid", chordSong (4));

    // C major: I, vi, IV and V7, the last chord held.
    const auto chords = tool ({ "chart", "--kind", "chordChart", path (file) });
    ASSERT_EQ (chords.code, 0) << chords.err;
    EXPECT_TRUE (chords.out.startsWith ("chart chordChart\n"));
    EXPECT_TRUE (chords.out.contains ("  title \"chords\"\n"));

    for (const auto* line : { "    chord 0 \"C\" \"\" number \"1\" \"\"\n", "    chord 0 \"A\" \"m\" number \"6\" \"-\"\n",
                              "    chord 0 \"F\" \"\" number \"4\" \"\"\n", "    chord 0 \"G\" \"7\" number \"5\" \"7\" hold\n" })
        EXPECT_TRUE (chords.out.contains (line)) << line << chords.out;

    EXPECT_TRUE (tool ({ "chart", "--kind", "nashville", path (file) }).out.startsWith ("chart nashville\n"));

    // The song file's chart title, part choice and overrides are used: bar 2 becomes D minor seventh,
    // bar 4 is emptied.
    ChartProject::Project project;
    project.song = chordSong (4);
    project.meta.title = "Four Chords";
    project.focus[chordChart] = 0;
    juce::ValueTree two ("BAR"), four ("BAR");
    two.setProperty ("n", 2, nullptr).setProperty ("root", "D", nullptr).setProperty ("quality", "m7", nullptr);
    four.setProperty ("n", 4, nullptr).setProperty ("cleared", true, nullptr);
    project.overrides.appendChild (two, nullptr);
    project.overrides.appendChild (four, nullptr);

    const auto songFile = temp / "four.quorbel";
    ASSERT_TRUE (songFile.replaceWithText (ChartProject::toJson (project, "1.9.1")));

    const auto edited = tool ({ "chart", "--kind", "chordChart", path (songFile) });
    ASSERT_EQ (edited.code, 0) << edited.err;
    EXPECT_TRUE (edited.out.contains ("  title \"Four Chords\"\n"));
    EXPECT_TRUE (edited.out.contains ("  bar 2 4/4 beats 4\n    chord 0 \"D\" \"m7\" number \"2\" \"-7\"\n  bar 3")) << edited.out;
    EXPECT_TRUE (edited.out.contains ("  bar 4 4/4 beats 4\n")) << edited.out;
    EXPECT_FALSE (edited.out.contains ("\"G\" \"7\""));

    // Command lines the tool does not understand.
    for (const auto& args : { juce::StringArray { "chart", "--kind", "chords", path (file) }, juce::StringArray { "chart", path (file) },
                              juce::StringArray { "pages", "--kind", "chordChart", path (file) }, juce::StringArray { "print" },
                              juce::StringArray {} })
        EXPECT_EQ (tool (args).code, 2) << args.joinIntoString (" ");
}

TEST_F (Tool, PagesWritesEachPagePictureAndTheBoxesOfItsBars)
{
    // 25 bars of chords: 24 bars on page 1 and bar 25 on page 2.
    const auto file = midi ("long.mid", chordSong (25));
    const auto folder = temp / "pages";

    const auto result = tool ({ "pages", "--kind", "chordChart", path (file), path (folder) });
    ASSERT_EQ (result.code, 0) << result.err;

    for (const auto* name : { "page-1.png", "page-2.png" })
    {
        const auto picture = juce::ImageFileFormat::loadFrom (folder.getChildFile (name));
        EXPECT_EQ (picture.getWidth(), 1836) << name;
        EXPECT_EQ (picture.getHeight(), 2376) << name;
    }

    EXPECT_FALSE (folder.getChildFile ("page-3.png").exists());

    const auto lines = juce::StringArray::fromLines (result.out.trimEnd());
    ASSERT_EQ (lines.size(), 25) << result.out;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i], " ", {});
        ASSERT_EQ (fields.size(), 12) << lines[i];
        EXPECT_EQ (fields[0], "page");
        EXPECT_EQ (fields[1], i < 24 ? "1" : "2") << lines[i];
        EXPECT_EQ (fields[3], juce::String (i + 1));
        EXPECT_EQ (fields[4] + fields[6] + fields[8] + fields[10], "xywh");
        EXPECT_EQ (fields[11], "53.2");   // a chord bar's box is 53.2 points high
    }

    // Bars 1 to 4 share the first line; bar 5 starts the next one.
    const auto field = [&] (int line, int index) { return juce::StringArray::fromTokens (lines[line], " ", {})[index].getFloatValue(); };
    EXPECT_EQ (field (0, 7), field (3, 7));
    EXPECT_GT (field (4, 7), field (0, 7));
    EXPECT_EQ (field (4, 5), field (0, 5));
}

TEST_F (Tool, SongPrintsTheSongFileTextOfAMidiOrSongFile)
{
    const auto file = midi ("chords.mid", chordSong (4));
    const auto result = tool ({ "song", path (file) });
    ASSERT_EQ (result.code, 0) << result.err;
    ASSERT_TRUE (result.out.endsWith ("}\n"));

    const auto text = result.out.dropLastCharacters (1);
    const auto v = songs_test::json (text);
    EXPECT_EQ (v["magic"].toString(), "quorbel");
    EXPECT_EQ (v["app"].toString(), "1.9.1");
    EXPECT_EQ (v["song"]["title"].toString(), "chords");
    EXPECT_EQ (v["meta"]["title"].toString(), "chords");   // a MIDI file's name is the chart title
    EXPECT_EQ (v["song"]["tracks"][0]["name"].toString(), "Keys");
    EXPECT_EQ (v["song"]["tracks"][0]["notes"].size(), 13);

    // A song file comes out as it was written.
    const auto songFile = temp / "again.quorbel";
    ASSERT_TRUE (songFile.replaceWithText (text));
    EXPECT_EQ (tool ({ "song", path (songFile) }).out, text + "\n");
}

TEST_F (Tool, LibraryListsTheUsableSongsNewestFirst)
{
    const auto root = temp / "Songs";

    const auto keep = [&] (const juce::String& title, juce::int64 created)
    {
        SongStore::Row row;
        row.id = SongStore::newId (created);
        row.title = title;
        row.info = "4/4 " + middleDot() + " 120 BPM " + middleDot() + " 4 BARS " + middleDot() + " MIDI";
        row.created = row.saved = created;

        const auto folder = SongStore::folderOf (row.id, root);
        EXPECT_TRUE (folder.createDirectory().wasOk());
        EXPECT_TRUE (SongStore::writeText (folder.getChildFile ("row.json"), SongStore::rowToJson (row)));
        ChartProject::Project project;
        project.song = chordSong (4);
        EXPECT_TRUE (SongStore::writeText (folder.getChildFile ("song.quorbel"), ChartProject::toJson (project, "1.9.1")));
        return row;
    };

    const auto older = keep ("Blue Hour", 1700000000000);
    const auto newer = keep ("Harbour Lights", 1710000000000);

    const auto damaged = root.getChildFile ("song-damaged");
    ASSERT_TRUE (damaged.createDirectory().wasOk());
    ASSERT_TRUE (damaged.getChildFile ("row.json").replaceWithText ("[]"));

    const auto result = tool ({ "library", path (root) });
    ASSERT_EQ (result.code, 0) << result.err;
    EXPECT_EQ (result.out, newer.id + "\tHarbour Lights\t" + newer.info + "\n" + older.id + "\tBlue Hour\t" + older.info + "\n");
    EXPECT_TRUE (damaged.getChildFile ("row.json").existsAsFile());   // listed past, left as it was

    const auto missing = tool ({ "library", path (temp / "nowhere") });
    EXPECT_EQ (missing.code, 1);
    EXPECT_TRUE (missing.err.contains ("is not a folder.")) << missing.err;
}

TEST_F (Tool, FilesThatCannotBeUsedExitWithTheReadersSentence)
{
    using namespace songs_test;

    const auto write = [&] (const juce::String& name, const Bytes& bytes)
    {
        EXPECT_TRUE ((temp / name).replaceWithData (bytes.data(), bytes.size()));
    };

    auto truncated = smf (1, 480, { track ({ at (0, on (0, 60)), at (480, off (0, 60)) }) });
    truncated.resize (truncated.size() - 6);
    write ("broken.mid", truncated);
    write ("silent.mid", smf (1, 480, { track ({ at (0, tempo (500000)), at (0, on (0, 60, 0)) }) }));
    write ("garbage.quorbel", { 'n', 'o', 't', ' ', 'j', 's', 'o', 'n' });
    ASSERT_TRUE ((temp / "other.quorbel").replaceWithText ("{\"magic\":\"other\"}"));

    const std::pair<const char*, const char*> cases[] = {
        { "broken.mid", "broken.mid is not a MIDI file." },
        { "silent.mid", "silent.mid has no MIDI notes in it." },
        { "missing.mid", "Could not open missing.mid." },
        { "garbage.quorbel", "This is not a QUORBEL file." },
        { "other.quorbel", "Not a QUORBEL file." },
    };

    for (const auto& [name, sentence] : cases)
    {
        const auto file = path (temp / name);
        const auto pdf = temp / "out.pdf";

        for (const auto& args : { juce::StringArray { "chart", "--kind", "chordChart", file },
                                  juce::StringArray { "pages", "--kind", "drumChart", file, path (temp / "out") },
                                  juce::StringArray { "song", file }, juce::StringArray { "pack", file, path (pdf) } })
        {
            const auto result = tool (args);
            EXPECT_EQ (result.code, 1) << args.joinIntoString (" ");
            EXPECT_TRUE (result.err.contains (juce::String (sentence) + "\n")) << args.joinIntoString (" ") << ": " << result.err;
            EXPECT_TRUE (result.out.isEmpty()) << result.out;
        }

        EXPECT_FALSE (pdf.exists()) << name;
        EXPECT_FALSE ((temp / "out").getChildFile ("page-1.png").exists()) << name;
    }

    // A song file whose song has no notes makes no pack, as the editor's export refuses it.
    ChartProject::Project empty;
    ASSERT_TRUE ((temp / "empty.quorbel").replaceWithText (ChartProject::toJson (empty, "1.9.1")));
    const auto result = tool ({ "pack", path (temp / "empty.quorbel"), path (temp / "empty.pdf") });
    EXPECT_EQ (result.code, 1);
    EXPECT_TRUE (result.err.contains ("Record a take or open a MIDI file first.\n")) << result.err;
    EXPECT_FALSE ((temp / "empty.pdf").exists());
}
