// The PDF writer, checked with poppler's pdfinfo and pdfimages, qpdf --check, and qpdf's own reader
// for the pixels of the pages.

#define POINTERHOLDER_TRANSITION 4

#include "ChartPdf.h"
#include "TestPages.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <unistd.h>

namespace
{

struct Folder
{
    juce::TemporaryFile temp;
    juce::File dir = temp.getFile();

    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
};

// Runs a tool with an argument list (no shell); its output, or a failure when it cannot start.
juce::String run (const juce::StringArray& args, int* exitCode = nullptr)
{
    juce::ChildProcess process;

    if (! process.start (args))
    {
        ADD_FAILURE() << "cannot run " << args[0] << " (scripts/setup installs it)";
        return {};
    }

    const auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);

    if (exitCode != nullptr)
        *exitCode = (int) process.getExitCode();

    return out;
}

juce::String infoField (const juce::String& info, const juce::String& field)
{
    for (const auto& line : juce::StringArray::fromLines (info))
        if (line.startsWith (field + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim();

    return "(none)";
}

// The image lines of pdfimages -list: page, width, height and colour of each image.
juce::StringArray imageList (const juce::File& pdf)
{
    juce::StringArray images;
    const auto lines = juce::StringArray::fromLines (run ({ "pdfimages", "-list", pdf.getFullPathName() }));

    for (int i = 2; i < lines.size(); ++i)
    {
        auto cols = juce::StringArray::fromTokens (lines[i], " ", "");
        cols.removeEmptyStrings();

        if (cols.size() >= 6)
            images.add (cols[0] + " " + cols[3] + "x" + cols[4] + " " + cols[5]);
    }

    return images;
}

juce::Image pagePicture (const OstrelChart::Chart& chart, int page)
{
    return TestPages::render (chart, page).image;
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

void writeText (const juce::File& f, const char* text)
{
    ASSERT_TRUE (f.replaceWithText (text));
}

} // namespace

TEST (ChartPdf, ThreePicturesMakeThreeLetterPagesWithTitleAndCreator)
{
    Folder folder;
    const auto file = folder.dir.getChildFile ("pack.pdf");
    const auto chart = TestPages::chordChart (60);
    const juce::Array<juce::Image> pictures { pagePicture (chart, 0), pagePicture (chart, 1), pagePicture (chart, 2) };

    ASSERT_TRUE (ChartPdf::write (pictures, file, 612.0f, 792.0f, "Harbour Lights"));
    EXPECT_FALSE (file.getSiblingFile ("pack.pdf.part").exists());

    const auto info = run ({ "pdfinfo", file.getFullPathName() });
    EXPECT_EQ (infoField (info, "Pages"), "3");
    EXPECT_TRUE (infoField (info, "Page size").startsWith ("612 x 792 pts")) << info;
    EXPECT_EQ (infoField (info, "Title"), "Harbour Lights");
    EXPECT_EQ (infoField (info, "Creator"), "OSTREL QUORBEL");

    EXPECT_EQ (imageList (file), (juce::StringArray { "1 1836x2376 rgb", "2 1836x2376 rgb", "3 1836x2376 rgb" }));

    int code = -1;
    run ({ "qpdf", "--check", file.getFullPathName() }, &code);
    EXPECT_EQ (code, 0);
}

TEST (ChartPdf, PagesHoldThePicturesPixels)
{
    Folder folder;
    const auto file = folder.dir.getChildFile ("page.pdf");

    // An opaque page, a picture in the three-byte format and a half-transparent one, which prints on white.
    auto page = pagePicture (TestPages::melodyChart(), 0);
    juce::Image rgb (juce::Image::RGB, 40, 30, true);
    rgb.setPixelAt (3, 4, juce::Colour (0xff2040c0));
    juce::Image clear (juce::Image::ARGB, 20, 10, true);
    clear.setPixelAt (1, 1, juce::Colour (0x80000000));

    ASSERT_TRUE (ChartPdf::write ({ page, rgb, clear }, file, 612.0f, 792.0f, {}));

    QPDF pdf;
    pdf.processFile (file.getFullPathName().toRawUTF8());
    auto pages = QPDFPageDocumentHelper (pdf).getAllPages();
    ASSERT_EQ (pages.size(), 3u);

    const auto pixelsOf = [&] (size_t i) {
        auto image = pages[i].getObjectHandle().getKey ("/Resources").getKey ("/XObject").getKey ("/Im0");
        return image.getStreamData (qpdf_dl_generalized);
    };

    const auto first = pixelsOf (0);
    ASSERT_EQ (first->getSize(), 1836u * 2376u * 3u);

    // Every pixel of the page, as the picture has it.
    const juce::Image::BitmapData bitmap (page, juce::Image::BitmapData::readOnly);
    int differing = 0;

    for (int y = 0; y < 2376; ++y)
        for (int x = 0; x < 1836; ++x)
        {
            const auto expected = bitmap.getPixelColour (x, y);
            const auto* p = first->getBuffer() + 3 * ((size_t) y * 1836 + (size_t) x);

            if (p[0] != expected.getRed() || p[1] != expected.getGreen() || p[2] != expected.getBlue())
                ++differing;
        }

    EXPECT_EQ (differing, 0);

    const auto second = pixelsOf (1);
    const auto* blue = second->getBuffer() + 3 * (4 * 40 + 3);
    EXPECT_EQ ((int) blue[0], 0x20);
    EXPECT_EQ ((int) blue[1], 0x40);
    EXPECT_EQ ((int) blue[2], 0xc0);

    const auto third = pixelsOf (2);
    EXPECT_EQ ((int) third->getBuffer()[0], 255);                 // clear prints as white
    EXPECT_NEAR ((int) third->getBuffer()[3 * (20 + 1)], 127, 1);  // half-black prints grey
}

TEST (ChartPdf, NullPictureGivesABlankPageAndAnEmptyTitleNoTitleEntry)
{
    Folder folder;
    const auto file = folder.dir.getChildFile ("blank.pdf");
    const auto chart = TestPages::bassChart();

    ASSERT_TRUE (ChartPdf::write ({ pagePicture (chart, 0), juce::Image(), pagePicture (chart, 0) }, file, 612.0f, 792.0f, {}));

    const auto info = run ({ "pdfinfo", file.getFullPathName() });
    EXPECT_EQ (infoField (info, "Pages"), "3");
    EXPECT_EQ (infoField (info, "Title"), "(none)");
    EXPECT_EQ (infoField (info, "Creator"), "OSTREL QUORBEL");
    EXPECT_EQ (imageList (file), (juce::StringArray { "1 1836x2376 rgb", "3 1836x2376 rgb" }));
}

TEST (ChartPdf, TitleWithAFlatSign)
{
    Folder folder;
    const auto file = folder.dir.getChildFile ("horn.pdf");
    const auto title = "Harbour Lights " + juce::String::fromUTF8 ("\xc2\xb7") + " B" + OstrelChart::flatSign();

    ASSERT_TRUE (ChartPdf::write ({ juce::Image() }, file, 612.0f, 792.0f, title));
    EXPECT_EQ (infoField (run ({ "pdfinfo", file.getFullPathName() }), "Title"), title);
}

TEST (ChartPdf, EmptyListReturnsFalseAndLeavesTheFile)
{
    Folder folder;
    const auto file = folder.dir.getChildFile ("old.pdf");
    writeText (file, "earlier document");

    EXPECT_FALSE (ChartPdf::write ({}, file, 612.0f, 792.0f, "T"));
    EXPECT_EQ (file.loadFileAsString(), "earlier document");
}

TEST (ChartPdf, MissingFoldersAreCreatedAndAnOldFileIsReplaced)
{
    Folder folder;
    const auto file = folder.dir.getChildFile ("a/b/c/chart.pdf");

    ASSERT_TRUE (ChartPdf::write ({ juce::Image() }, file, 612.0f, 792.0f, "First"));
    ASSERT_TRUE (ChartPdf::write ({ juce::Image(), juce::Image() }, file, 612.0f, 792.0f, "Second"));

    const auto info = run ({ "pdfinfo", file.getFullPathName() });
    EXPECT_EQ (infoField (info, "Title"), "Second");
    EXPECT_EQ (infoField (info, "Pages"), "2");
    EXPECT_EQ (folder.dir.getChildFile ("a/b/c").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (ChartPdf, FailedWritesReturnFalseAndKeepTheOldFile)
{
    Folder folder;
    const auto file = folder.dir.getChildFile ("kept.pdf");
    writeText (file, "earlier document");
    const auto before = bytesOf (file);

    // The ".part" sibling cannot be written: a folder with something in it stands there.
    const auto blocker = file.getSiblingFile ("kept.pdf.part");
    ASSERT_TRUE (blocker.getChildFile ("x").create().wasOk());
    EXPECT_FALSE (ChartPdf::write ({ juce::Image() }, file, 612.0f, 792.0f, "T"));
    EXPECT_EQ (bytesOf (file), before);
    blocker.deleteRecursively();

    // The folder that should hold the file is a file.
    const auto notAFolder = folder.dir.getChildFile ("plain");
    writeText (notAFolder, "x");
    EXPECT_FALSE (ChartPdf::write ({ juce::Image() }, notAFolder.getChildFile ("chart.pdf"), 612.0f, 792.0f, "T"));

    // The target is a folder: nothing is put in its place.
    const auto folderTarget = folder.dir.getChildFile ("chart.pdf");
    ASSERT_TRUE (folderTarget.createDirectory().wasOk());
    EXPECT_FALSE (ChartPdf::write ({ juce::Image() }, folderTarget, 612.0f, 792.0f, "T"));
    EXPECT_TRUE (folderTarget.isDirectory());

    // A folder without write permission (root may write anyway, so this part runs for other users).
    if (geteuid() != 0)
    {
        const auto locked = folder.dir.getChildFile ("locked");
        ASSERT_TRUE (locked.createDirectory().wasOk());
        const auto target = locked.getChildFile ("chart.pdf");
        writeText (target, "earlier document");
        ASSERT_TRUE (locked.setReadOnly (true, false));
        EXPECT_FALSE (ChartPdf::write ({ juce::Image() }, target, 612.0f, 792.0f, "T"));
        locked.setReadOnly (false, false);
        EXPECT_EQ (target.loadFileAsString(), "earlier document");
    }

    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFiles), 2);   // kept.pdf and plain
}

TEST (ChartPdf, IncrementalWriterAndAnUnfinishedDocument)
{
    Folder folder;
    const auto file = folder.dir.getChildFile ("pages.pdf");
    writeText (file, "earlier document");
    const auto chart = TestPages::drumChart();

    {
        ChartPdf::Writer dropped;
        ASSERT_TRUE (dropped.begin (file, 612.0f, 792.0f, "Dropped"));
        dropped.addPage (pagePicture (chart, 0));
    }

    EXPECT_EQ (file.loadFileAsString(), "earlier document");
    EXPECT_FALSE (file.getSiblingFile ("pages.pdf.part").exists());

    ChartPdf::Writer writer;
    ASSERT_TRUE (writer.begin (file, 612.0f, 792.0f, "Grooves"));

    for (int i = 0; i < 9; ++i)
        writer.addPage (i % 3 == 1 ? juce::Image() : pagePicture (chart, 0));

    ASSERT_TRUE (writer.finish());
    EXPECT_FALSE (writer.finish());   // nothing begun

    const auto info = run ({ "pdfinfo", file.getFullPathName() });
    EXPECT_EQ (infoField (info, "Pages"), "9");
    EXPECT_EQ (imageList (file).size(), 6);
}
