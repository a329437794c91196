// quorbel-tool run as its own process, as the checks outside the test suite run it: the pack of a real
// multi-track MIDI file, one chart's dump and pages, the song-file text, the library list, and the
// readers' sentences for files that cannot be used.

// qpdf's pointer type as std::shared_ptr, as the PDF writer uses it.
#define POINTERHOLDER_TRANSITION 4

#include "ChartPack.h"
#include "SongStore.h"

#include "../songs/SongsTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Each test writes its input into a temporary folder, runs the built command-line tool as a child
// process and checks the exit code, the two output streams and the files left behind. Several
// tests also work out the expected text or page count in process, from the same chart and song
// code, so that the tool is compared with that code and not with copied numbers. The child gets
// this process's environment through environ. Exit code 0 stands for success, 1 for a file that
// could not be used or written, and 2 for a command line that was not understood.
extern char** environ;

namespace
{

using namespace OstrelChart;

// What one child process left. The code stays -1 when the program could not be started or did not
// exit by itself, which no expected code (0, 1 or 2) can match.
struct Result
{
    int code = -1;
    juce::String out, err;
};

// Runs a program without a shell; its standard output and error go through files in the folder.
Result run (const juce::String& program, const juce::StringArray& args, const juce::File& folder)
{
    // The two names are the same for each run in a folder, so runs there must follow one another.
    // Their text is loaded into the result before the next run replaces it.
    const auto outFile = folder.getChildFile ("run-stdout.txt"), errFile = folder.getChildFile ("run-stderr.txt");
    const std::string outPath = outFile.getFullPathName().toStdString(), errPath = errFile.getFullPathName().toStdString();

    std::vector<std::string> strings { program.toStdString() };
    for (const auto& a : args)
        strings.push_back (a.toStdString());

    // The pointers lead into the strings above, so that vector must be complete before this loop
    // and must not change until the spawn is done. posix_spawn finds the end of the list by the
    // null pointer.
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child opens these files itself before the program starts. O_TRUNC matters because the
    // files are used again: without it a short output would keep the tail of a longer earlier one.
    posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    pid_t pid = 0;
    // posix_spawn does not search the PATH, so the program has to come as a path to a file. That
    // is why other programs are looked up with program() first.
    const int spawned = posix_spawn (&pid, strings[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    Result result;

    // Without a child there is nothing to wait for, and the output files may still hold the text
    // of an earlier run, so neither is touched.
    if (spawned != 0)
        return result;

    int status = 0;
    waitpid (pid, &status, 0);
    // A child ended by a signal has no exit code, and WEXITSTATUS would mean nothing for it. It is
    // reported as -1, so a crash fails a test that expects 1 or 2 as well.
    result.code = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    result.out = outFile.loadFileAsString();
    result.err = errFile.loadFileAsString();
    return result;
}

// A program on the PATH; the empty file when there is none.
juce::File program (const juce::String& name)
{
    // The folders are tried in PATH order and the first one with such a file wins. Only the file's
    // existence is checked, not whether it may be run.
    for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (const auto f = juce::File::createFileWithoutCheckingPath (dir).getChildFile (name); f.existsAsFile())
            return f;

    return {};
}

// A keys part of whole-bar chords cycling C | Am | F | G7.
Song chordSong (int bars)
{
    // MIDI pitches, one row for each chord. One round of four bars has 3 + 3 + 3 + 4 = 13 notes, a
    // count the song-file test relies on.
    static const std::vector<std::vector<int>> chords { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62, 65 } };

    Song song;
    SongPart keys { "Keys", 0, false, {}, -1 };

    // Positions and lengths are in quarter notes: bar index 5 starts at 20.0, lasts 4.0 and takes
    // chord 5 % 4 = 1, A minor. With zero bars the part is still added, but without notes.
    for (int bar = 0; bar < bars; ++bar)
        for (const int pitch : chords[(size_t) bar % 4])
            keys.notes.add ({ pitch, 90, 4.0 * bar, 4.0 });

    song.tracks.add (keys);
    return song;
}

// Gives each test its own folder and the helpers that fill it and run the tool there. The helpers
// return values, so they check with EXPECT: the ASSERT macros return without a value and work only
// in void functions.
class Tool : public ::testing::Test
{
protected:
    songs_test::TempFolder temp;

    // The file's name matters beyond finding it: without its extension it becomes the title of the
    // charts, so "chords.mid" is expected back as "chords".
    juce::File midi (const juce::String& name, const Song& song)
    {
        const auto file = temp / name;
        const auto bytes = ChartPack::midiFileOf (song);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    // The captured output lands in the test's own folder beside the inputs, so a test that counts
    // files has to use a subfolder.
    Result tool (const juce::StringArray& args) { return run (QUORBEL_TOOL, args, temp.folder); }

    // The audio as a 16-bit WAV file in the temporary folder.
    juce::File wavFile (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate)
    {
        const auto file = temp / name;
        juce::WavAudioFormat format;
        // The writer completes the WAV header when it is destroyed, which happens on return, so
        // the caller gets a finished file. The output stream appends to a file that exists, so use
        // each name once in a test.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) audio.getNumChannels(), 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        // EXPECT on the line before does not stop the function, so the pointer is tested again
        // before it is used.
        EXPECT_TRUE (writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
        return file;
    }
};

juce::String path (const juce::File& f) { return f.getFullPathName(); }

} // namespace

// The page count is worked out in process first, then looked for in three places: the tool's own
// message, the PDF as qpdf reads it, and the PDF as pdfinfo reads it.
TEST_F (Tool, AMultiTrackMidiFileBecomesThePackOfEveryChartWithAllTheirPages)
{
    // Drums on channel 10, bass, keys and a lead over 34 bars, with section markers.
    const auto file = midi ("band.mid", ChartPack::demoSong (34));
    const auto pdf = temp / "pack.pdf";

    ChartProject::Project project;
    juce::String error;
    ASSERT_TRUE (ChartPack::loadProject (file, project, error)) << error;
    ASSERT_EQ (project.song.tracks.size(), 4);
    // The third track holds the drums. Channels count from zero here, so MIDI channel 10 is stored
    // as 9.
    EXPECT_TRUE (project.song.tracks[2].isDrums);
    EXPECT_EQ (project.song.tracks[2].channel, 9);

    // A band of four parts has something for every chart kind.
    const auto charts = ChartPack::packCharts (project);
    // This has to stop the test when it fails, because the loop below turns each index into a
    // chart kind and expects the charts in that same order.
    ASSERT_EQ (charts.size(), kTypeCount);

    int pages = 0;

    for (int i = 0; i < charts.size(); ++i)
    {
        EXPECT_EQ (charts[i].type, (Type) i);
        pages += ChartPack::pageCount (charts[i]);
    }

    // More pages than charts means that at least one chart runs on to a second page, so a pack
    // that held only first pages would not pass.
    EXPECT_GT (pages, kTypeCount);

    const auto result = tool ({ "pack", path (file), path (pdf) });
    ASSERT_EQ (result.code, 0) << result.err;
    EXPECT_EQ (result.out, "WROTE 8 CHARTS, " + juce::String (pages) + " PAGES\n");

    QPDF document;
    document.processFile (pdf.getFullPathName().toRawUTF8());
    EXPECT_EQ ((int) QPDFPageDocumentHelper (document).getAllPages().size(), pages);

    const auto pdfinfo = program ("pdfinfo");

    // The checks made so far still count, so the test ends here as passed with a note and is not
    // marked as skipped.
    if (pdfinfo == juce::File())
    {
        std::cout << "pdfinfo is not installed: its reading is not checked\n";
        return;
    }

    const auto info = run (pdfinfo.getFullPathName(), { path (pdf) }, temp.folder);
    ASSERT_EQ (info.code, 0) << info.err;
    // Finds the value of one "Name: value" line: a line "Title:   band" gives "band". A name that
    // is not there gives an empty string, which then differs from the expected value and shows as
    // a failure.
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

TEST_F (Tool, EveryPackPageOfABusyDrumPartTakesAtMost80KB)
{
    // Sixteenth hi-hats, ghost notes, flams, accents and fills in every bar make the densest drum pages.
    const auto pdf = temp / "busy.pdf";
    const auto result = tool ({ "pack", path (midi ("busy.mid", ChartPack::denseDrumSong (200))), path (pdf) });
    ASSERT_EQ (result.code, 0) << result.err;

    QPDF document;
    document.processFile (pdf.getFullPathName().toRawUTF8());
    auto pages = QPDFPageDocumentHelper (document).getAllPages();
    // The lower bound keeps the size check below from passing on a document with few or no pages.
    EXPECT_GE (pages.size(), 40u);

    for (size_t i = 0; i < pages.size(); ++i)
    {
        // Each page is expected to hold its picture under the name /Im0. The object is tested for
        // being a stream before its data is read, so a page built in another way fails with its
        // page number.
        auto image = pages[i].getObjectHandle().getKey ("/Resources").getKey ("/XObject").getKey ("/Im0");
        ASSERT_TRUE (image.isStream()) << "page " << i + 1;
        // Raw data is the picture as stored in the PDF, still compressed, so this measures what
        // the page adds to the file and not its decoded pixels. The limit is 80 * 1024 = 81920
        // bytes.
        EXPECT_LE (image.getRawStreamData()->getSize(), 80u * 1024u) << "page " << i + 1;
    }
}

TEST_F (Tool, ChartPrintsOneKindAsTheEditorWritesIt)
{
    const auto file = midi ("chords.mid", chordSong (4));

    // C major: I, vi, IV and V7, the last chord held.
    const auto chords = tool ({ "chart", "--kind", "chordChart", path (file) });
    ASSERT_EQ (chords.code, 0) << chords.err;
    EXPECT_TRUE (chords.out.startsWith ("chart chordChart\n"));
    EXPECT_TRUE (chords.out.contains ("  title \"chords\"\n"));

    // The expected lines include the line break, so the first three chords must end right after
    // their number and only the G7 may carry "hold". The numbers are degrees of C: A is 6, F is 4
    // and G is 5.
    for (const auto* line : { "    chord 0 \"C\" \"\" number \"1\" \"\"\n", "    chord 0 \"A\" \"m\" number \"6\" \"-\"\n",
                              "    chord 0 \"F\" \"\" number \"4\" \"\"\n", "    chord 0 \"G\" \"7\" number \"5\" \"7\" hold\n" })
        EXPECT_TRUE (chords.out.contains (line)) << line << chords.out;

    EXPECT_TRUE (tool ({ "chart", "--kind", "nashville", path (file) }).out.startsWith ("chart nashville\n"));

    // The song file's chart title, part choice and overrides are used: bar 2 becomes D minor seventh,
    // bar 4 is emptied.
    ChartProject::Project project;
    project.song = chordSong (4);
    project.meta.title = "Four Chords";
    // Key is the chart kind and value the index of the track it is made from. The song has one
    // track, so 0 is the keys part.
    project.focus[chordChart] = 0;
    // Bars are counted from 1 in an override, as in the printed chart: n = 2 replaces the A minor
    // bar and n = 4 the G7 bar.
    juce::ValueTree two ("BAR"), four ("BAR");
    two.setProperty ("n", 2, nullptr).setProperty ("root", "D", nullptr).setProperty ("quality", "m7", nullptr);
    four.setProperty ("n", 4, nullptr).setProperty ("cleared", true, nullptr);
    project.overrides.appendChild (two, nullptr);
    project.overrides.appendChild (four, nullptr);

    const auto songFile = temp / "four.quorbel";
    ASSERT_TRUE (songFile.replaceWithText (ChartProject::toJson (project, "1.9.1")));

    const auto edited = tool ({ "chart", "--kind", "chordChart", path (songFile) });
    ASSERT_EQ (edited.code, 0) << edited.err;
    // The title stored in the song file wins over the file's name, which would have given "four".
    EXPECT_TRUE (edited.out.contains ("  title \"Four Chords\"\n"));
    // The expected text runs on to the start of bar 3, which shows that the new chord is the only
    // one left in bar 2.
    EXPECT_TRUE (edited.out.contains ("  bar 2 4/4 beats 4\n    chord 0 \"D\" \"m7\" number \"2\" \"-7\"\n  bar 3")) << edited.out;
    EXPECT_TRUE (edited.out.contains ("  bar 4 4/4 beats 4\n")) << edited.out;
    // Bar 4 was the only G7 of the four bars, so the chord must be gone from the whole dump while
    // the bar itself is still printed.
    EXPECT_FALSE (edited.out.contains ("\"G\" \"7\""));

    // Command lines the tool does not understand.
    for (const auto& args : { juce::StringArray { "chart", "--kind", "chords", path (file) }, juce::StringArray { "chart", path (file) },
                              juce::StringArray { "pages", "--kind", "chordChart", path (file) }, juce::StringArray { "print" },
                              juce::StringArray {} })
        EXPECT_EQ (tool (args).code, 2) << args.joinIntoString (" ");
}

TEST_F (Tool, PagesWritesEachPagePictureAndTheBoxesOfItsBars)
{
    // 25 bars of chords: 24 bars on page 1 and bar 25 on page 2. Pages 3 and 4 are left from an earlier,
    // longer chart; a file that only looks like a page stays.
    const auto file = midi ("long.mid", chordSong (25));
    const auto folder = temp / "pages";
    ASSERT_TRUE (folder.createDirectory().wasOk());

    for (const auto* name : { "page-1.png", "page-3.png", "page-4.png", "page-x.png", "notes.txt" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("earlier"));

    // The kind is in capitals on purpose, to show that its case does not matter here either. This
    // first run goes without --boxes and may print only the closing line.
    const auto quiet = tool ({ "pages", "--kind", "CHORDCHART", path (file), path (folder) });
    ASSERT_EQ (quiet.code, 0) << quiet.err;
    EXPECT_EQ (quiet.out, "WROTE 2 PAGES IN " + path (folder) + "\n");

    for (const auto* name : { "page-1.png", "page-2.png" })
    {
        // A file that cannot be read as a picture gives an image of width 0. Since page-1.png held
        // plain text before the run, the size also shows that it was replaced.
        const auto picture = juce::ImageFileFormat::loadFrom (folder.getChildFile (name));
        EXPECT_EQ (picture.getWidth(), 1836) << name;
        EXPECT_EQ (picture.getHeight(), 2376) << name;
    }

    // Pages beyond the new chart's end must go, or they would look like part of it. The ".part"
    // names must not be left once the pages are complete.
    for (const auto* name : { "page-3.png", "page-4.png", "page-1.png.part", "page-2.png.part" })
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;

    EXPECT_TRUE (folder.getChildFile ("page-x.png").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("notes.txt").existsAsFile());

    const auto result = tool ({ "pages", "--kind", "chordChart", path (file), path (folder), "--boxes" });
    ASSERT_EQ (result.code, 0) << result.err;
    auto lines = juce::StringArray::fromLines (result.out.trimEnd());
    // One line for each of the 25 bars plus the closing line. The count is asserted because the
    // next line reads index 25.
    ASSERT_EQ (lines.size(), 26) << result.out;
    EXPECT_EQ (lines[25], "WROTE 2 PAGES IN " + path (folder));
    // What remains is box lines only, so a line's index plus one is its bar number.
    lines.remove (25);

    for (int i = 0; i < lines.size(); ++i)
    {
        // A line has the page number at index 1 and the bar number at 3, then the labels x, y, w
        // and h at 4, 6, 8 and 10, each followed by its value. Bar numbers go on across pages: bar
        // 25 is on page 2.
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

TEST_F (Tool, HelpVersionAndKindNamesInAnyCase)
{
    for (const auto* flag : { "--help", "-h" })
    {
        const auto help = tool ({ flag });
        EXPECT_EQ (help.code, 0) << flag;
        EXPECT_TRUE (help.out.startsWith ("usage: quorbel-tool")) << flag;

        // The list of kinds comes from the enum, so a new kind that is missing from the help text
        // fails here.
        for (int t = 0; t < kTypeCount; ++t)
            EXPECT_TRUE (help.out.contains (typeKey ((Type) t))) << typeKey ((Type) t);
    }

    const auto version = tool ({ "--version" });
    EXPECT_EQ (version.code, 0);
    EXPECT_EQ (version.out, "quorbel-tool 1.9.1\n");

    const auto file = midi ("chords.mid", chordSong (4));

    for (const auto* key : { "nashville", "NASHVILLE", "NashVille" })
        EXPECT_TRUE (tool ({ "chart", "--kind", key, path (file) }).out.startsWith ("chart nashville\n")) << key;

    // A folder given as the input file says so.
    const auto asFile = tool ({ "song", path (temp.folder) });
    EXPECT_EQ (asFile.code, 1);
    // Only the last line of the error output is compared, so lines printed before the sentence do
    // not matter.
    EXPECT_EQ (juce::StringArray::fromLines (asFile.err.trimEnd()).strings.getLast(),
               "Could not open " + path (temp.folder) + ": it is a folder, not a MIDI or song file.");
}

// Outputs that cannot be written: the exit code, a sentence with the path and the reason, and every
// file that was there before left byte for byte.
TEST_F (Tool, OutputsThatCannotBeWrittenNameThePathAndTheReason)
{
    const auto file = midi ("long.mid", chordSong (25));
    // Root is not held back by file permissions but is the one who may mount disks, so the cases
    // below are prepared differently for root and for other users.
    const bool root = ::geteuid() == 0;
    const auto setpriv = program ("setpriv");
    const auto mount = program ("mount"), umount = program ("umount");

    // One failing command and how to prepare it. A case without a folder runs as it stands. In the
    // table readOnly and tinyDisk are never both set.
    struct Case
    {
        juce::String what;
        juce::StringArray args;
        juce::String sentence;
        juce::File folder;                // where old files stand (made and filled before the run)
        bool readOnly = false, tinyDisk = false;
    };

    const auto locked = temp / "locked";
    const auto full = temp / "full";
    const auto folderTarget = temp / "target.pdf";
    // File systems on Linux commonly allow 255 bytes in a name, so 300 characters are refused as
    // soon as the name is used.
    const juce::String longName = juce::String::repeatedString ("x", 300);

    std::vector<Case> cases {
        { "pages into a read-only folder", { "pages", "--kind", "chordChart", path (file), path (locked) },
          "Could not write " + path (locked.getChildFile ("page-1.png")) + ": permission denied.", locked, true, false },
        { "pack into a read-only folder", { "pack", path (file), path (locked.getChildFile ("pack.pdf")) },
          "Could not write " + path (locked.getChildFile ("pack.pdf")) + ": permission denied.", locked, true, false },
        { "pages onto a full disk", { "pages", "--kind", "chordChart", path (file), path (full) },
          "Could not write " + path (full.getChildFile ("page-1.png")) + ": no space left on device.", full, false, true },
        { "pack onto a full disk", { "pack", path (file), path (full.getChildFile ("pack.pdf")) },
          "Could not write " + path (full.getChildFile ("pack.pdf")) + ": no space left on device.", full, false, true },
        { "pack onto a folder", { "pack", path (file), path (folderTarget) },
          "Could not write " + path (folderTarget) + ": it is a folder.", folderTarget, false, false },
        { "pages into a folder of too long a name", { "pages", "--kind", "chordChart", path (file), path (temp / longName) },
          "Could not make the folder " + path (temp / longName) + ": file name too long.", {}, false, false },
        { "pack into a file of too long a name", { "pack", path (file), path (temp / (longName + ".pdf")) },
          "Could not write " + path (temp / (longName + ".pdf")) + ": file name too long.", {}, false, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A copy, because the command may get a prefix below.
        juce::StringArray args = c.args;
        // From here to the end of the loop this name hides the function program(), so the helper
        // programs have to be looked up before the loop.
        juce::String program = QUORBEL_TOOL;

        if (c.folder != juce::File())
        {
            ASSERT_TRUE (c.folder.createDirectory().wasOk());

            if (c.tinyDisk)
            {
                // A disk of 64 KB: the old page fits, a new one does not. Mounting needs root.
                if (! root || mount == juce::File())
                {
                    std::cout << c.what << ": not run (needs root to mount a small disk)\n";
                    continue;
                }

                // The mount covers the folder made above, so the old files must be written after
                // it to stand on the small disk.
                ASSERT_EQ (run (mount.getFullPathName(), { "-t", "tmpfs", "-o", "size=64k", "tmpfs", path (c.folder) }, temp.folder).code, 0);
            }

            // Each old file holds its own name, so the comparison after the run notices a file
            // that was emptied, replaced or mixed up with another.
            for (const auto* name : { "page-1.png", "page-2.png", "pack.pdf" })
                ASSERT_TRUE (c.folder.getChildFile (name).replaceWithText (juce::String ("earlier ") + name));

            if (c.readOnly)
            {
                // The folder is closed to writing; its old files are not. Root writes anyway, so the
                // tool then runs as nobody.
                ASSERT_TRUE (c.folder.setReadOnly (true, false));

                // With the old files open to all, the refusal can only come from the folder. A
                // tool that wrote straight into an old file would succeed here, and the comparison
                // below would catch it.
                for (const auto* name : { "page-1.png", "page-2.png", "pack.pdf" })
                    ::chmod (c.folder.getChildFile (name).getFullPathName().toRawUTF8(), 0666);

                if (root)
                {
                    if (setpriv == juce::File())
                    {
                        std::cout << c.what << ": not run (needs setpriv to drop root)\n";
                        continue;
                    }

                    // The options of setpriv come first, then the tool and its own arguments. The
                    // groups are dropped too, since root's groups could still give access. setpriv
                    // is replaced by the tool it starts, so the exit code is the tool's.
                    juce::StringArray asNobody { "--reuid=65534", "--regid=65534", "--clear-groups", QUORBEL_TOOL };
                    asNobody.addArray (args);
                    args = asNobody;
                    program = setpriv.getFullPathName();
                }
            }
        }

        // The output is captured in the test's folder and not in the case's own, so a full or
        // read-only target does not lose the error sentence.
        const auto result = run (program, args, temp.folder);
        EXPECT_EQ (result.code, 1);
        EXPECT_EQ (juce::StringArray::fromLines (result.err.trimEnd()).strings.getLast(), c.sentence) << result.err;

        if (c.folder != juce::File())
        {
            for (const auto* name : { "page-1.png", "page-2.png", "pack.pdf" })
                EXPECT_EQ (c.folder.getChildFile (name).loadFileAsString(), juce::String ("earlier ") + name) << name;

            EXPECT_EQ (c.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);   // no ".part" left
            // Two cases share the read-only folder. It is opened again so that the next one can
            // write its old files.
            c.folder.setReadOnly (false, false);

            // Unmounting comes after the comparisons because the disk's files vanish with it. The
            // next full-disk case then mounts an empty one on the same folder.
            if (c.tinyDisk)
                run (umount.getFullPathName(), { path (c.folder) }, temp.folder);
        }
    }
}

TEST_F (Tool, SongPrintsTheSongFileTextOfAMidiOrSongFile)
{
    const auto file = midi ("chords.mid", chordSong (4));
    const auto result = tool ({ "song", path (file) });
    ASSERT_EQ (result.code, 0) << result.err;
    ASSERT_TRUE (result.out.endsWith ("}\n"));

    // Removes just the line break that the tool adds after the text, so that the file written
    // below holds the song text exactly.
    const auto text = result.out.dropLastCharacters (1);
    const auto v = songs_test::json (text);
    EXPECT_EQ (v["magic"].toString(), "quorbel");
    EXPECT_EQ (v["app"].toString(), "1.9.1");
    EXPECT_EQ (v["song"]["title"].toString(), "chords");
    EXPECT_EQ (v["meta"]["title"].toString(), "chords");   // a MIDI file's name is the chart title
    EXPECT_EQ (v["song"]["tracks"][0]["name"].toString(), "Keys");
    // Three triads and one four-note chord: 3 + 3 + 3 + 4 = 13.
    EXPECT_EQ (v["song"]["tracks"][0]["notes"].size(), 13);

    // A song file comes out as it was written.
    const auto songFile = temp / "again.quorbel";
    ASSERT_TRUE (songFile.replaceWithText (text));
    // The whole text is compared, so a field lost or reordered between reading and writing would
    // show.
    EXPECT_EQ (tool ({ "song", path (songFile) }).out, text + "\n");
}

TEST_F (Tool, LibraryListsTheUsableSongsNewestFirst)
{
    const auto root = temp / "Songs";

    // Stores one song the way the library keeps it, a folder named by its id with a row file and a
    // song file, and returns the row so that the test can expect its id and info.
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

    // The older song is stored first, so a list in order of storing would come out the wrong way
    // round.
    const auto older = keep ("Blue Hour", 1700000000000);
    const auto newer = keep ("Harbour Lights", 1710000000000);

    const auto damaged = root.getChildFile ("song-damaged");
    ASSERT_TRUE (damaged.createDirectory().wasOk());
    // An empty array is valid JSON but no row, so this folder must be left out of the list without
    // making the command fail.
    ASSERT_TRUE (damaged.getChildFile ("row.json").replaceWithText ("[]"));

    const auto result = tool ({ "library", path (root) });
    ASSERT_EQ (result.code, 0) << result.err;
    // One line for each song with id, title and info between tabs. The whole output is compared,
    // so the damaged folder may not add a line either.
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
    // The file has a single track, so cutting its last six bytes ends it in the middle of that
    // track.
    truncated.resize (truncated.size() - 6);
    write ("broken.mid", truncated);
    // A note-on with velocity 0 counts as a note-off in MIDI. The file is therefore well formed
    // and has events, but not one note.
    write ("silent.mid", smf (1, 480, { track ({ at (0, tempo (500000)), at (0, on (0, 60, 0)) }) }));
    write ("garbage.quorbel", { 'n', 'o', 't', ' ', 'j', 's', 'o', 'n' });
    // This one is valid JSON with another magic, so it gets past the parser and must be refused
    // with a different sentence than the garbage file.
    ASSERT_TRUE ((temp / "other.quorbel").replaceWithText ("{\"magic\":\"other\"}"));

    // The file named missing.mid is never written. Each of the five files goes through four
    // commands, and all four must give the same sentence.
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
            // The output must be empty on failure, so that a script reading it cannot take an
            // error for a result.
            EXPECT_TRUE (result.out.isEmpty()) << result.out;
        }

        EXPECT_FALSE (pdf.exists()) << name;
        EXPECT_FALSE ((temp / "out").getChildFile ("page-1.png").exists()) << name;
    }

    // A song file whose song has no notes makes no pack, as the editor's export refuses it.
    ChartProject::Project empty;
    // This file is valid and passes the reader, so the refusal comes from the pack step and has
    // its own sentence.
    ASSERT_TRUE ((temp / "empty.quorbel").replaceWithText (ChartProject::toJson (empty, "1.9.1")));
    const auto result = tool ({ "pack", path (temp / "empty.quorbel"), path (temp / "empty.pdf") });
    EXPECT_EQ (result.code, 1);
    EXPECT_TRUE (result.err.contains ("Record a take or open a MIDI file first.\n")) << result.err;
    EXPECT_FALSE ((temp / "empty.pdf").exists());
}

TEST_F (Tool, HearPrintsTheNotesOfAnAudioFileAsJson)
{
    // C4, E4, G4 and C5, half a second each, as decaying tones of a few harmonics, in a stereo WAV at 44.1 kHz.
    const int phrase[] = { 60, 64, 67, 72 };
    const double rate = 44100.0;
    // Two seconds are 88200 samples, and four notes of 22050 fill them exactly. Each sample of
    // both channels is set below, so the buffer needs no clearing. A longer buffer would.
    juce::AudioBuffer<float> audio (2, (int) (2 * rate));

    for (int n = 0; n < 4; ++n)
        for (int i = 0; i < (int) (rate / 2); ++i)
        {
            // Equal temperament around A4, pitch 69 at 440 Hz: pitch 60 gives about 261.6 Hz and
            // pitch 72 twice that.
            const double t = i / rate, hz = 440.0 * std::pow (2.0, (phrase[n] - 69) / 12.0);
            // Four harmonics at strengths 1, 1/2, 1/3 and 1/4 add up to at most 2.08. Times 0.3
            // this stays near 0.63, so the 16-bit file does not clip.
            double v = 0.0;
            for (int h = 1; h <= 4; ++h)
                v += std::sin (2.0 * juce::MathConstants<double>::pi * hz * h * t) / h;
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, n * (int) (rate / 2) + i, (float) (0.3 * std::exp (-3.0 * t) * v));
        }

    const auto wav = wavFile ("phrase.wav", audio, rate);

    const auto result = tool ({ "hear", path (wav), "--kind", "melody" });
    // Only this one sentence leads to a skip. Another error with code 1 still fails the test at
    // the next check.
    if (result.code == 1 && result.err.contains ("The note model is missing"))
        GTEST_SKIP() << "built without the note model's weights (scripts/setup fetches them)";
    ASSERT_EQ (result.code, 0) << result.err;

    // The notes played come back as the confident ones (velocity from an amplitude of 0.5 or more).
    const auto json = juce::JSON::parse (result.out);
    ASSERT_TRUE (json.isArray()) << result.out;
    std::vector<int> pitches;
    for (const auto& note : *json.getArray())
        if ((int) note["velocity"] >= 79)
        {
            // The pitch is added first, so size() - 1 is the index of this note: G4 is the third,
            // and its start is expected at 0.5 * 2 = 1.0 seconds.
            pitches.push_back ((int) note["pitch"]);
            EXPECT_NEAR ((double) note["startSec"], 0.5 * (double) (pitches.size() - 1), 0.05);
            EXPECT_NEAR ((double) note["lengthSec"], 0.5, 0.05);
        }
    // The vectors are compared in order, so a repeated, extra or missing confident note fails.
    EXPECT_EQ (pitches, std::vector<int> (std::begin (phrase), std::end (phrase)));

    const auto text = temp / "notes.txt";
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    const auto bad = tool ({ "hear", path (text) });
    EXPECT_EQ (bad.code, 1);
    EXPECT_TRUE (bad.err.contains ("Could not read notes.txt as audio.")) << bad.err;
    // The audio is good here and only the kind is unknown, so this counts as a command-line error,
    // 2, and not as a file error, 1.
    EXPECT_EQ (tool ({ "hear", path (wav), "--kind", "tuba" }).code, 2);
}

TEST_F (Tool, ListenTurnsAGrooveIntoAMidiFileAndASummaryOfItsTiming)
{
    // Eight bars of 4/4 at 120 BPM after half a second of silence: kick on 1, snare on 2 and 4, hi-hat
    // on every eighth.
    const double rate = 44100.0, beat = 0.5, leadIn = 0.5;
    // Half a second of silence, 32 beats of half a second and one second at the end make 17.5
    // seconds.
    juce::AudioBuffer<float> audio (1, (int) ((leadIn + 32 * beat + 1.0) * rate));
    // The voices are added on top of what is there, so the buffer has to start from silence.
    audio.clear();
    // A fixed seed makes the same audio in each run. Snare and hi-hat draw from this one
    // generator, so changing the order of the add calls changes the samples.
    juce::Random noise (7);
    // Mixes a voice into the buffer from the given second on. The voice gets the time since its
    // own start, and what would run past the end of the buffer is dropped.
    const auto add = [&] (double at, double seconds, auto voice)
    {
        const int first = (int) (at * rate);
        for (int i = 0; i < (int) (seconds * rate) && first + i < audio.getNumSamples(); ++i)
            audio.addSample (0, first + i, (float) voice (i / rate));
    };
    // The sine's phase is the integral of a falling frequency, 55 + 60 * exp(-30 t), so the drum
    // starts at 115 Hz and sinks towards 55 Hz.
    const auto kick = [] (double t) { return 0.8 * std::exp (-t * 18.0) * std::sin (2.0 * juce::MathConstants<double>::pi * (55.0 * t + 60.0 * (1.0 - std::exp (-t * 30.0)) / 30.0)); };
    const auto snare = [&] (double t) { return 0.5 * std::exp (-t * 25.0) * (noise.nextFloat() * 2.0 - 1.0); };
    const auto hat = [&] (double t) { return 0.2 * std::exp (-t * 90.0) * (noise.nextFloat() * 2.0 - 1.0); };

    for (int b = 0; b < 32; ++b)
    {
        // Beat b counts from zero: b = 0 gets the kick, 1 and 3 the snare, and 2 only the hi-hat.
        // The second hi-hat lies exactly halfway to the next beat, so the groove has no swing.
        const double at = leadIn + b * beat;
        if (b % 4 == 0)
            add (at, 0.3, kick);
        else if (b % 2 == 1)
            add (at, 0.2, snare);
        add (at, 0.05, hat);
        add (at + beat / 2, 0.05, hat);
    }

    const auto wav = wavFile ("groove.wav", audio, rate);
    const auto mid = temp / "groove.mid", json = temp / "groove.json";
    const auto result = tool ({ "listen", path (wav), "--kinds", "drums", "--midi", path (mid), "--json", path (json) });
    ASSERT_EQ (result.code, 0) << result.err;

    // A standard MIDI file of format 1 at 480 ticks a quarter, with its tempo and meter, drums on channel 10.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (mid.loadFileAsData (bytes));
    // A MIDI header chunk takes 14 bytes, and the lines below read up to index 13.
    ASSERT_GE (bytes.getSize(), (size_t) 14);
    const auto* b = static_cast<const uint8_t*> (bytes.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) b, 4), "MThd");
    // Numbers in the header are stored high byte first. For the 480 ticks, bytes 12 and 13 are 1
    // and 224: 256 + 224 = 480.
    EXPECT_EQ (b[8] << 8 | b[9], 1);
    EXPECT_EQ (b[12] << 8 | b[13], 480);

    juce::MidiFile file;
    // The stream reads from the block without copying it, so the block has to stay alive while the
    // file is read.
    juce::MemoryInputStream in (bytes, false);
    ASSERT_TRUE (file.readFrom (in));
    juce::MidiMessageSequence tempos, meters;
    file.findAllTempoEvents (tempos);
    file.findAllTimeSigEvents (meters);
    ASSERT_GT (tempos.getNumEvents(), 0);
    // The message holds seconds for each quarter note, so 0.5 becomes 120 BPM. The tolerance of
    // 1.2 is one percent.
    EXPECT_NEAR (60.0 / tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 120.0, 1.2);
    // The half second before bar one is a bar of 1/4 at 120; 4/4 starts on bar one, a quarter in.
    ASSERT_EQ (meters.getNumEvents(), 2);
    int num = 0, den = 0;
    meters.getEventPointer (0)->message.getTimeSignatureInfo (num, den);
    // Packs the meter into one number to check both halves at once: 1/4 gives 14 and 4/4 gives 44.
    EXPECT_EQ (num * 10 + den, 14);
    meters.getEventPointer (1)->message.getTimeSignatureInfo (num, den);
    EXPECT_EQ (num * 10 + den, 44);
    // Time stamps are still in ticks, since they were not converted to seconds. 480 ticks are one
    // quarter, half a second at 120 BPM, which is the silence before the groove.
    EXPECT_EQ (meters.getEventPointer (1)->message.getTimeStamp(), 480.0);

    int drumNotes = 0, otherNotes = 0;
    // The condition picks which counter goes up. Channels count from 1 in these messages, so the
    // drums are on 10, not on 9 as in a song part.
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* e : *file.getTrack (t))
            if (e->message.isNoteOn())
                ++(e->message.getChannel() == 10 ? drumNotes : otherNotes);
    // Eight bars have one kick and two snares each. The hi-hats are not required, so the bound
    // stays at 24.
    EXPECT_GE (drumNotes, 8 + 16) << "at least the kicks and snares";
    EXPECT_EQ (otherNotes, 0);

    // The summary's keys in order, the timing of the groove and its drum part.
    const auto summary = juce::JSON::parse (json);
    auto* top = summary.getDynamicObject();
    // The pointer is null when the file is missing or holds no JSON object, and the loop below
    // needs it.
    ASSERT_NE (top, nullptr) << json.loadFileAsString();
    juce::StringArray keys;
    for (const auto& property : top->getProperties())
        keys.add (property.name.toString());
    EXPECT_EQ (keys.joinIntoString (","), "bpm,meter,barOneSec,swingRatio,beatTimes,parts");
    EXPECT_NEAR ((double) summary["bpm"], 120.0, 1.2);
    EXPECT_EQ (summary["meter"].toString(), "4/4");
    EXPECT_NEAR ((double) summary["barOneSec"], leadIn, 0.07);
    // 0.5 means that the off-beat lies halfway between two beats, as the hi-hats were placed.
    EXPECT_NEAR ((double) summary["swingRatio"], 0.5, 0.02);
    ASSERT_TRUE (summary["beatTimes"].isArray());
    EXPECT_GE (summary["beatTimes"].size(), 30);
    ASSERT_EQ (summary["parts"].size(), 1);
    const auto part = summary["parts"][0];
    EXPECT_EQ (part["kind"].toString(), "drums");
    ASSERT_TRUE (part["notes"].isArray());
    // Ties the two outputs together: the summary must list as many notes as the MIDI file has on
    // the drum channel.
    EXPECT_EQ (part["notes"].size(), drumNotes);
    for (const auto* k : { "startSec", "lengthSec", "pitch", "velocity" })
        EXPECT_TRUE (part["notes"][0].hasProperty (k)) << k;

    // Command lines it does not understand, and a file that is not audio.
    for (const juce::StringArray& args : { juce::StringArray { "listen" }, { "listen", path (wav), "--kinds", "tuba" },
                                           { "listen", path (wav), "--kinds", "drums,bass" }, { "listen", path (wav), "--midi" } })
        EXPECT_EQ (tool (args).code, 2) << args.joinIntoString (" ");
    const auto text = temp / "notes.txt";
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    // The first file is good, so this shows that one unreadable file is enough to fail the run and
    // that the sentence names that file.
    const auto bad = tool ({ "listen", path (wav), path (text) });
    EXPECT_EQ (bad.code, 1);
    EXPECT_TRUE (bad.err.contains ("Could not read notes.txt as audio.")) << bad.err;
}

TEST_F (Tool, ListenNamesEachPartByTheKindItWasHeardAs)
{
    // A bass line of A1, D2, E2 and A1, a second each, as decaying tones with a few harmonics.
    const int line[] = { 33, 38, 40, 33 };
    const double rate = 44100.0;
    // The notes fill four of the five seconds, so the last second depends on the clearing below.
    juce::AudioBuffer<float> audio (1, (int) (5 * rate));
    audio.clear();
    for (int n = 0; n < 4; ++n)
        for (int i = 0; i < (int) rate; ++i)
        {
            // Pitch 33 lies three octaves below A4, so it comes out at 440 / 8 = 55 Hz.
            const double t = i / rate, hz = 440.0 * std::pow (2.0, (line[n] - 69) / 12.0);
            double v = 0.0;
            for (int h = 1; h <= 4; ++h)
                v += std::sin (2.0 * juce::MathConstants<double>::pi * hz * h * t) / h;
            // The four harmonics reach at most 2.08, so the peak stays below 0.84 and the file
            // does not clip.
            audio.setSample (0, n * (int) rate + i, (float) (0.4 * std::exp (-2.0 * t) * v));
        }
    const auto wav = wavFile ("bass.wav", audio, rate);
    const auto json = temp / "bass.json";

    const auto result = tool ({ "listen", path (wav), "--kinds", "bass", "--json", path (json) });
    if (result.code == 1 && result.err.contains ("The note model is missing"))
        GTEST_SKIP() << "built without the note model's weights (scripts/setup fetches them)";
    ASSERT_EQ (result.code, 0) << result.err;

    const auto summary = juce::JSON::parse (json);
    ASSERT_EQ (summary["parts"].size(), 1) << json.loadFileAsString();
    const auto part = summary["parts"][0];
    // The kind given on the command line has to come back as the name of the part.
    EXPECT_EQ (part["kind"].toString(), "bass");
    // Bar one decides which notes lead in and are left out; the pitches heard are those played.
    std::set<int> pitches;
    for (const auto& note : *part["notes"].getArray())
        pitches.insert ((int) note["pitch"]);
    // A set ignores order and repeats: A1 is played first and last, so leaving out the first one
    // still gives 33. The extra parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ (pitches, (std::set<int> { 33, 38, 40 }));
}
