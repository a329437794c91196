/*
 * Checks the exports without a window: the names they offer, the extensions they settle on, the
 * files they write and the outcome they report. PDFs are judged from outside by pdfinfo and qpdf,
 * so both tools must be installed; pictures are read back or compared pixel by pixel. Expected
 * page counts are worked out with the renderer from the same project and not written down as
 * numbers. The tests of failing and stopped exports first put an earlier file at the target, then
 * check that it is unchanged and that no .part file is left beside it.
 */
#include "ChartExports.h"
#include "ChartOverrides.h"
#include "ChartPack.h"
#include "ChartPictures.h"
#include "KeeperFixture.h"

#include <cstring>

#include "../songs/SongsTestSupport.h"

using namespace OstrelChart;
using editor_test::TemporaryHome;

namespace
{

// A tool's output, run with an argument list (no shell).
juce::String outputOf (const juce::StringArray& args, int& exitCode)
{
    // If the tool cannot be started, the reason comes back as its output and exitCode stays as the
    // caller set it. Callers start from -1, so a missing tool is not taken for a success.
    juce::ChildProcess child;
    if (! child.start (args))
        return "(could not start " + args[0] + ")";
    // Read to the end before waiting: a tool that has filled the pipe would otherwise block and
    // never finish.
    const auto out = child.readAllProcessOutput();
    child.waitForProcessToFinish (30000);
    exitCode = (int) child.getExitCode();
    return out;
}

// One field of pdfinfo's output.
juce::String pdfField (const juce::File& pdf, const juce::String& name)
{
    // The value is all that follows the first colon of the line, trimmed, so a colon inside a
    // title survives. "(none)" comes back both for a field that is not there and for a tool that
    // did not start.
    int code = -1;
    for (const auto& line : juce::StringArray::fromLines (outputOf ({ "pdfinfo", pdf.getFullPathName() }, code)))
        if (line.startsWith (name + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return "(none)";
}

// Builds a new project on each call, so a test can change its focus or overrides without touching
// another's.
ChartProject::Project bandProject (const juce::String& title)
{
    ChartProject::Project p;
    p.song = ChartPack::demoSong (12);
    p.meta.title = title;
    return p;
}

} // namespace

TEST (Exports, OfferedNames)
{
    // An empty title is replaced by Chart, so the name never begins with the hyphen.
    EXPECT_EQ (ChartExports::pdfName ("", false, chordChart), "Chart - CHORDS.pdf");
    EXPECT_EQ (ChartExports::pdfName ("", true, chordChart), "Chart - CHART PACK.pdf");
    EXPECT_EQ (ChartExports::pdfName ("Blue", false, mdScore), "Blue - MD.pdf");
    // A number without a chart name of its own falls back to CHART.
    EXPECT_EQ (ChartExports::pdfName ("Blue", false, 9), "Blue - CHART.pdf");
    // Pages are counted from 0 but named from 1, and only when there are several: page 1 of 3
    // becomes "page 2", page 0 of 1 adds nothing.
    EXPECT_EQ (ChartExports::pictureName ("", chordChart, 0, 1), "Chart - CHORDS.png");
    EXPECT_EQ (ChartExports::pictureName ("Blue", drumChart, 1, 3), "Blue - DRUMS - page 2.png");
    EXPECT_EQ (ChartExports::pictureName ("Blue", roadMap, 0, 2), "Blue - ROAD MAP - page 1.png");

    // Characters a file name cannot hold are dropped.
    EXPECT_EQ (ChartExports::pdfName ("AC/DC: Live?", false, bassPart), "ACDC Live - BASS.pdf");

    // In a shared name each run of spaces and signs becomes one hyphen, with none at either end.
    // An accented letter is not kept, so the third name has nothing left and falls back to chart.
    EXPECT_EQ (ChartExports::shareName ("Two  Words!!"), "Two-Words.quorbel");
    EXPECT_EQ (ChartExports::shareName ("  a - b  "), "a-b.quorbel");
    EXPECT_EQ (ChartExports::shareName (juce::String::fromUTF8 ("!!\xc3\xa9?")), "chart.quorbel");
    EXPECT_EQ (ChartExports::shareName (""), "chart.quorbel");

    EXPECT_EQ (ChartExports::wroteText (3, 5), "WROTE 3 CHARTS, 5 PAGES");
    EXPECT_EQ (ChartExports::wroteText (1, 2), "WROTE 1 CHART, 2 PAGES");
    EXPECT_EQ (ChartExports::wroteText (1, 1), "WROTE 1 CHART, 1 PAGE");
}

TEST (Exports, ExtensionsOfTheAnswer)
{
    TemporaryHome home;
    const juce::File dir = home.folder;
    struct Case { juce::File chosen, pdf, picture, song; };
    // PDFs and song files swap the last extension, so set.txt gives set.pdf, while a picture adds
    // its own and gives set.txt.png. An extension that is already right is left alone whatever its
    // case, as with set.PDF. Only the part after the last dot counts: v1.2.png gives v1.2.pdf.
    const Case cases[] = {
        { dir.getChildFile ("set"), dir.getChildFile ("set.pdf"), dir.getChildFile ("set.png"), dir.getChildFile ("set.quorbel") },
        { dir.getChildFile ("set.txt"), dir.getChildFile ("set.pdf"), dir.getChildFile ("set.txt.png"), dir.getChildFile ("set.quorbel") },
        { dir.getChildFile ("set.PDF"), dir.getChildFile ("set.PDF"), dir.getChildFile ("set.PDF.png"), dir.getChildFile ("set.quorbel") },
        { dir.getChildFile ("v1.2.png"), dir.getChildFile ("v1.2.pdf"), dir.getChildFile ("v1.2.png"), dir.getChildFile ("v1.2.quorbel") },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ChartExports::pdfFile (c.chosen), c.pdf) << c.chosen.getFileName();
        EXPECT_EQ (ChartExports::pictureFile (c.chosen), c.picture) << c.chosen.getFileName();
        EXPECT_EQ (ChartExports::songFile (c.chosen), c.song) << c.chosen.getFileName();
    }

    // The dialog warned about "set.txt" only: an existing "set.pdf" is asked about.
    EXPECT_FALSE (ChartExports::asksBeforeWriting (dir.getChildFile ("set.txt"), dir.getChildFile ("set.pdf")));
    // The same pair of names was answered with no while set.pdf did not exist, as there was
    // nothing to lose. Creating it is all that turns the answer to yes.
    dir.getChildFile ("set.pdf").create();
    EXPECT_TRUE (ChartExports::asksBeforeWriting (dir.getChildFile ("set.txt"), dir.getChildFile ("set.pdf")));
    // The file written is the one chosen, so the dialog has already asked and a second question
    // would be one too many.
    EXPECT_FALSE (ChartExports::asksBeforeWriting (dir.getChildFile ("set.pdf"), dir.getChildFile ("set.pdf")));
}

TEST (Exports, PdfAndPackAreReadableAndCountTheirPages)
{
    TemporaryHome home;
    auto project = bandProject ("Blue");
    // Set before the charts are counted and before the pack is written, since both are worked out
    // from this project and must agree.
    project.focus[melodyPart] = 3;

    // A chart can run over several pages, so the pages are added up: charts of 1, 1 and 2 pages
    // make a pack of 4.
    const auto charts = ChartProject::packCharts (project);
    int pages = 0;
    for (const auto& chart : charts)
        pages += ChartRenderer::pageCount (chart);

    const auto pack = home / "Blue - CHART PACK.pdf";
    const auto outcome = ChartExports::writePdf (project, true, chordChart, pack);
    EXPECT_TRUE (outcome.written);
    EXPECT_EQ (outcome.status, ChartExports::wroteText (charts.size(), pages));

    EXPECT_EQ (pdfField (pack, "Pages"), juce::String (pages));
    EXPECT_EQ (pdfField (pack, "Title"), "Blue");
    int code = -1;
    outputOf ({ "qpdf", "--check", pack.getFullPathName() }, code);
    // qpdf exits with 0 only when it finds neither errors nor warnings.
    EXPECT_EQ (code, 0);

    const auto one = home / "Blue - DRUMS.pdf";
    const auto drums = ChartExports::writePdf (project, false, drumChart, one);
    const int drumPages = ChartRenderer::pageCount (ChartProject::chartOf (project, drumChart));
    EXPECT_EQ (drums.status, ChartExports::wroteText (1, drumPages));
    EXPECT_EQ (pdfField (one, "Pages"), juce::String (drumPages));

    // A song with only a drum part has no bass part to write.
    ChartProject::Project drumsOnly;
    drumsOnly.song.tracks.add (project.song.tracks[2]);
    const auto none = ChartExports::writePdf (drumsOnly, false, bassPart, home / "none.pdf");
    // The refusal comes as an alert title and text, and it comes before a file is made.
    EXPECT_FALSE (none.written);
    EXPECT_EQ (none.alertTitle + " / " + none.alertText, "NOTHING TO EXPORT / There is nothing in this song to chart yet.");
    EXPECT_FALSE ((home / "none.pdf").exists());
}

// The pack's pages show the chords of the palette wherever a chart prints chord symbols: G7 put on bar
// 4 and a push on bar 8 draw every page exactly as the chart written with them by hand draws it.
TEST (Exports, PackPagesShowThePalettesChordsOnEveryChart)
{
    auto project = bandProject ("Blue");   // F | Dm | Bb | C7 a bar each
    project.focus[melodyPart] = 3;
    // The n of an override is the bar's number as printed, counted from 1, and not an index.
    project.overrides.appendChild (juce::ValueTree ("BAR", { { "n", 4 }, { "root", "G" }, { "quality", "7" } }), nullptr);
    project.overrides.appendChild (juce::ValueTree ("BAR", { { "n", 8 }, { "push", true } }), nullptr);

    // G7 in F major is the two chord.
    ChordHit g7;
    g7.root = "G";
    g7.quality = "7";
    // The number is needed beside the root because the same chord also goes into the Nashville
    // chart, which prints numbers.
    g7.number = "2";
    g7.numberQuality = "7";

    // Takes the bar list as auto because it is used on bars and on noteBars, of a chart and of its
    // parts. Bars are found by their number and not by index, so a list without bar 4 or 8 is
    // simply left as it is.
    const auto byHand = [&g7] (auto& bars)
    {
        for (auto& bar : bars)
        {
            if (bar.bar == 4)
                bar.chords = { g7 };
            // An empty bar has no first chord to mark, and getReference (0) must not be called on
            // an empty array.
            if (bar.bar == 8 && ! bar.chords.isEmpty())
                bar.chords.getReference (0).push = true;
        }
    };

    // Compares only the pixels of each row, since the bytes that pad a line may differ. It relies
    // on both images having the same size and pixel format.
    const auto samePicture = [] (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
                return false;
        return true;
    };

    // Collects the types that were really compared. Without the last check, a chart missing from
    // the pack would go unnoticed.
    juce::StringArray checked;
    for (const auto& chart : ChartProject::packCharts (project))
    {
        if (chart.type != chordChart && chart.type != nashville && chart.type != bassPart && chart.type != melodyPart
            && chart.type != mdScore)
            continue;

        SCOPED_TRACE (typeKey (chart.type));
        // Built from the song without the overrides. The melody chart gets 3, the same focus as
        // the project, and the others get -1, so the chords are the only difference.
        const auto plain = buildChart (project.song, chart.type, chart.type == melodyPart ? 3 : -1, project.meta);
        auto expected = plain;
        byHand (expected.bars);
        byHand (expected.noteBars);
        for (auto& part : expected.parts)
        {
            byHand (part.bars);
            byHand (part.noteBars);
        }

        // Asserted first, as the loop takes each page number from one chart and asks the other for
        // it too.
        ASSERT_EQ (ChartRenderer::pageCount (chart), ChartRenderer::pageCount (expected));
        for (int page = 0; page < ChartRenderer::pageCount (chart); ++page)
            EXPECT_TRUE (samePicture (ChartRenderer::pagePicture (chart, page), ChartRenderer::pagePicture (expected, page)))
                << "page " << page + 1;

        // And not as the chart without them does.
        EXPECT_FALSE (samePicture (ChartRenderer::pagePicture (chart, 0), ChartRenderer::pagePicture (plain, 0)));
        checked.add (typeKey (chart.type));
    }
    EXPECT_EQ (checked.joinIntoString (" "), "chordChart nashville bassPart melodyPart mdScore");
}

TEST (Exports, PictureIsTheLetterPageAtThreeTimes)
{
    TemporaryHome home;
    const auto chart = ChartProject::chartOf (bandProject ("Blue"), drumChart);
    const auto file = home / "Blue - DRUMS.png";

    const auto outcome = ChartExports::writePicture (chart, 0, file);
    EXPECT_EQ (outcome.status, "SAVED THE PICTURE - Blue - DRUMS.png");
    const auto picture = juce::ImageFileFormat::loadFrom (file);
    // A letter page is 612 by 792 points; three times that is 1836 by 2376.
    EXPECT_EQ (picture.getWidth(), 1836);
    EXPECT_EQ (picture.getHeight(), 2376);

    const auto song = home / "Blue.quorbel";
    const auto text = ChartProject::toJson (bandProject ("Blue"), "1.9.1");
    EXPECT_EQ (ChartExports::writeSongFile (text, song).status, "SHARED AS BLUE.QUORBEL");
    EXPECT_EQ (song.loadFileAsString(), text);
}

TEST (Exports, AFullDiskKeepsEarlierFilesAndSaysSo)
{
    TemporaryHome home;
    // Declared after home, so it goes before the folder that holds it.
    songs_test::TinyDisk disk (home / "disk", "256k");
    if (! disk.mounted)
        GTEST_SKIP() << "needs root to mount a tiny file system";

    const auto project = bandProject ("Blue");
    const auto chart = ChartProject::chartOf (project, drumChart);
    const auto pdf = disk.folder.getChildFile ("Blue.pdf");
    const auto png = disk.folder.getChildFile ("Blue.png");
    const auto song = disk.folder.getChildFile ("Blue.quorbel");
    // Written while there is still room, so that each export has something to lose.
    for (const auto& f : { pdf, png, song })
        f.replaceWithText ("earlier " + f.getFileName());

    // Fill the disk to its last block.
    {
        juce::FileOutputStream filler (disk.folder.getChildFile ("filler"));
        const juce::String block = juce::String::repeatedString ("f", 1024);
        // 400 blocks of 1 KiB are more than the disk holds, so the loop ends on a failed write.
        // The flush sends each block to the disk at once; otherwise it could sit in the stream's
        // buffer and the disk would look fuller than it is.
        for (int i = 0; i < 400 && filler.write (block.toRawUTF8(), 1024); ++i)
            filler.flush();
    }

    EXPECT_EQ (ChartExports::writePdf (project, true, chordChart, pdf).status, "EXPORT FAILED");
    EXPECT_EQ (ChartExports::writePicture (chart, 0, png).status, "COULD NOT SAVE THE PICTURE");
    EXPECT_EQ (ChartExports::writeSongFile (ChartProject::toJson (project, "1.9.1"), song).status, "COULD NOT WRITE THAT FILE.");

    for (const auto& f : { pdf, png, song })
    {
        EXPECT_EQ (f.loadFileAsString(), "earlier " + f.getFileName());
        EXPECT_FALSE (f.getSiblingFile (f.getFileName() + ".part").exists()) << f.getFileName();
    }
}

TEST (Exports, StepsHearEveryPageAndAStopLeavesTheEarlierFile)
{
    TemporaryHome home;
    const auto project = bandProject ("Blue");
    int pages = 0;
    for (const auto& chart : ChartProject::packCharts (project))
        pages += ChartRenderer::pageCount (chart);
    // The stops at page 2 and at the last page need this many; with two pages, step 2 would not
    // come.
    ASSERT_GE (pages, 3);

    // Left alone, the steps hear page 0, 1, ... of the whole pack in order.
    std::vector<std::pair<int, int>> heard;
    const auto all = ChartExports::writePdf (project, true, chordChart, home / "all.pdf", [&] (int done, int total)
    {
        heard.emplace_back (done, total);
        return true;
    });
    EXPECT_TRUE (all.written);
    ASSERT_EQ ((int) heard.size(), pages);
    // Each step is heard before its page is written: five pages give (0, 5) to (4, 5), with no
    // closing (5, 5).
    for (int i = 0; i < pages; ++i)
        EXPECT_EQ (heard[(size_t) i], std::make_pair (i, pages));

    const struct
    {
        const char* name;
        int stopAt;   // the page whose step answers false
        // A picture is a single page, so its stop at 1 falls after the drawing and before the file
        // is replaced.
        bool picture;
    } cases[] = {
        { "pack, before the first page", 0, false },
        { "pack, mid-way", 2, false },
        { "pack, before the last page", pages - 1, false },
        { "picture, once drawn", 1, true },
    };

    for (const auto& c : cases)
    {
        // Named after the case, so that no case meets a file left by another.
        const auto file = home / (juce::String (c.name) + (c.picture ? ".png" : ".pdf"));
        ASSERT_TRUE (file.replaceWithText ("earlier"));
        // With stopAt 2, steps 0 and 1 answer true and step 2 answers false; with 0 the very first
        // step stops the export.
        const auto stop = [&] (int done, int) { return done < c.stopAt; };

        const auto outcome = c.picture ? ChartExports::writePicture (ChartProject::chartOf (project, drumChart), 0, file, stop)
                                       : ChartExports::writePdf (project, true, chordChart, file, stop);
        EXPECT_FALSE (outcome.written) << c.name;
        EXPECT_EQ (outcome.status, "EXPORT STOPPED - NOTHING WRITTEN") << c.name;
        EXPECT_EQ (file.loadFileAsString(), "earlier") << c.name;
        EXPECT_FALSE (file.getSiblingFile (file.getFileName() + ".part").exists()) << c.name;
    }
}
