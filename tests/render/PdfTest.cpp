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

// The columns of each image line of pdfimages -list: page, number, type, width, height, colour,
// components, bits per component and more.
std::vector<juce::StringArray> listedImages (const juce::File& pdf)
{
    std::vector<juce::StringArray> images;
    const auto lines = juce::StringArray::fromLines (run ({ "pdfimages", "-list", pdf.getFullPathName() }));

    for (int i = 2; i < lines.size(); ++i)
    {
        auto cols = juce::StringArray::fromTokens (lines[i], " ", "");
        cols.removeEmptyStrings();

        if (cols.size() >= 8)
            images.push_back (cols);
    }

    return images;
}

// Page, size, colour and bits per component of each image. The size is given as the longer side by
// the shorter one, as a picture may be stored turned a quarter.
juce::StringArray imageList (const juce::File& pdf)
{
    juce::StringArray images;

    for (const auto& cols : listedImages (pdf))
    {
        const int w = cols[3].getIntValue(), h = cols[4].getIntValue();
        images.add (cols[0] + " " + juce::String (juce::jmax (w, h)) + "x" + juce::String (juce::jmin (w, h)) + " " + cols[5]
                    + " " + cols[7]);
    }

    return images;
}

// The width of each image as stored, before any turn the page's matrix gives it.
juce::StringArray storedWidths (const juce::File& pdf)
{
    juce::StringArray widths;

    for (const auto& cols : listedImages (pdf))
        widths.add (cols[3]);

    return widths;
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

// The pixels of each page's picture as 0xRRGGBB in rows from the top of the page, decoded through
// its colour space (device RGB or an indexed palette over it, indices of 1, 2, 4 or 8 bits with each
// line starting on a byte) and turned back when the page's matrix draws the image turned a quarter
// (stored column by column).
std::vector<std::vector<juce::uint32>> pagePixels (const juce::File& file)
{
    QPDF pdf;
    pdf.processFile (file.getFullPathName().toRawUTF8());
    std::vector<std::vector<juce::uint32>> pixels;

    for (auto& page : QPDFPageDocumentHelper (pdf).getAllPages())
    {
        auto image = page.getObjectHandle().getKey ("/Resources").getKey ("/XObject").getKey ("/Im0");
        auto& out = pixels.emplace_back();

        if (image.isNull())
            continue;

        const auto data = image.getStreamData (qpdf_dl_generalized);
        const auto* bytes = data->getBuffer();
        auto space = image.getDict().getKey ("/ColorSpace");

        if (space.isArray())
        {
            EXPECT_EQ (space.getArrayItem (0).getName(), "/Indexed");
            const auto palette = space.getArrayItem (3).getStringValue();
            const auto bits = (size_t) image.getDict().getKey ("/BitsPerComponent").getIntValue();
            const auto width = (size_t) image.getDict().getKey ("/Width").getIntValue();
            const auto height = (size_t) image.getDict().getKey ("/Height").getIntValue();
            const auto lineBytes = (width * bits + 7) / 8;
            EXPECT_EQ (data->getSize(), lineBytes * height);

            for (size_t y = 0; y < height && (y + 1) * lineBytes <= data->getSize(); ++y)
                for (size_t x = 0; x < width; ++x)
                {
                    const auto at = x * bits;
                    const auto index = (bytes[y * lineBytes + at / 8] >> (8 - bits - at % 8)) & ((1u << bits) - 1);
                    EXPECT_LT (3 * index, palette.size());
                    const auto* c = reinterpret_cast<const juce::uint8*> (palette.data()) + 3 * (size_t) index;
                    out.push_back (((juce::uint32) c[0] << 16) | ((juce::uint32) c[1] << 8) | c[2]);
                }
        }
        else
        {
            EXPECT_EQ (space.getName(), "/DeviceRGB");

            for (size_t i = 0; i + 2 < data->getSize(); i += 3)
                out.push_back (((juce::uint32) bytes[i] << 16) | ((juce::uint32) bytes[i + 1] << 8) | bytes[i + 2]);
        }

        const auto content = page.getObjectHandle().getKey ("/Contents").getStreamData (qpdf_dl_generalized);
        const std::string drawing (reinterpret_cast<const char*> (content->getBuffer()), content->getSize());

        if (drawing.rfind ("q 0 ", 0) == 0)
        {
            const auto w = (size_t) image.getDict().getKey ("/Width").getIntValue();
            const auto h = out.size() / w;
            std::vector<juce::uint32> rows (out.size());

            for (size_t x = 0; x < h; ++x)
                for (size_t y = 0; y < w; ++y)
                    rows[y * h + x] = out[x * w + y];

            out = std::move (rows);
        }
    }

    return pixels;
}

juce::uint32 rgbOf (juce::Colour c)
{
    return ((juce::uint32) c.getRed() << 16) | ((juce::uint32) c.getGreen() << 8) | c.getBlue();
}

// The largest step on any channel between the picture and the decoded pixels, and how many pixels differ.
std::pair<int, int> differences (const juce::Image& picture, const std::vector<juce::uint32>& decoded)
{
    EXPECT_EQ (decoded.size(), (size_t) picture.getWidth() * (size_t) picture.getHeight());
    const juce::Image::BitmapData bitmap (picture, juce::Image::BitmapData::readOnly);
    int largest = 0, differing = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto expected = rgbOf (bitmap.getPixelColour (x, y));
            const auto got = decoded[(size_t) y * (size_t) picture.getWidth() + (size_t) x];

            if (got == expected)
                continue;

            ++differing;

            for (const int shift : { 0, 8, 16 })
                largest = juce::jmax (largest, std::abs ((int) ((got >> shift) & 0xff) - (int) ((expected >> shift) & 0xff)));
        }

    return { largest, differing };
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

    EXPECT_EQ (imageList (file), (juce::StringArray { "1 2376x1836 index 8", "2 2376x1836 index 8", "3 2376x1836 index 8" }));

    int code = -1;
    run ({ "qpdf", "--check", file.getFullPathName() }, &code);
    EXPECT_EQ (code, 0);
}

TEST (ChartPdf, PagesHoldThePicturesPixels)
{
    Folder folder;
    const auto file = folder.dir.getChildFile ("page.pdf");

    // Chart pages of every kind of ink, a picture in the three-byte format, a half-transparent one
    // (which prints on white) and one of more colours than any palette holds.
    const auto melody = pagePicture (TestPages::melodyChart(), 0);
    const auto drums = pagePicture (TestPages::drumChart(), 0);
    const auto roads = pagePicture (TestPages::roadMap (6), 0);
    const auto grid = pagePicture (TestPages::roadMap (12), 0);
    juce::Image rgb (juce::Image::RGB, 40, 30, true);
    rgb.setPixelAt (3, 4, juce::Colour (0xff2040c0));
    juce::Image clear (juce::Image::ARGB, 20, 10, true);
    clear.setPixelAt (1, 1, juce::Colour (0x80000000));
    juce::Image rainbow (juce::Image::ARGB, 100, 100, false);

    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            rainbow.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 2), (juce::uint8) (y * 2), (juce::uint8) ((x + y) % 256)));

    ASSERT_TRUE (ChartPdf::write ({ melody, drums, roads, grid, rgb, clear, rainbow }, file, 612.0f, 792.0f, {}));
    // Two colours take one bit a pixel.
    EXPECT_EQ (imageList (file), (juce::StringArray { "1 2376x1836 index 8", "2 2376x1836 index 8", "3 2376x1836 index 8",
                                                      "4 2376x1836 index 8", "5 40x30 index 1", "6 20x10 index 1",
                                                      "7 100x100 rgb 8" }));

    const auto pixels = pagePixels (file);
    ASSERT_EQ (pixels.size(), 7u);

    // Every pixel of a chart page within the tolerance of its own colour; the paper and the black ink,
    // most of the page, exact.
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& picture = i == 0 ? melody : i == 1 ? drums : i == 2 ? roads : grid;
        EXPECT_LE (differences (picture, pixels[i]).first, ChartPdf::kPaletteTolerance) << "page " << i + 1;

        const juce::Image::BitmapData bitmap (picture, juce::Image::BitmapData::readOnly);
        int paperOrInk = 0, changed = 0;

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto colour = rgbOf (bitmap.getPixelColour (x, y));

                if (colour != rgbOf (ChartRenderer::ink::paper) && colour != rgbOf (ChartRenderer::ink::black))
                    continue;

                ++paperOrInk;
                changed += pixels[i][(size_t) y * (size_t) picture.getWidth() + (size_t) x] != colour ? 1 : 0;
            }

        EXPECT_GT (paperOrInk, picture.getWidth() * picture.getHeight() * 9 / 10) << "page " << i + 1;
        EXPECT_EQ (changed, 0) << "page " << i + 1;
    }

    // Pages of notes deflate smaller in rows, a road map of twelve sections column by column: both
    // orders are read back above.
    const auto widths = storedWidths (file);
    EXPECT_TRUE (widths.contains ("1836") && widths.contains ("2376")) << widths.joinIntoString (" ").toStdString();

    EXPECT_EQ (pixels[4][4 * 40 + 3], 0x2040c0u);
    EXPECT_EQ (pixels[5][0], 0xffffffu);                                   // clear prints as white
    EXPECT_NEAR ((int) (pixels[5][20 + 1] & 0xff), 127, 1);                // half-black prints grey
    EXPECT_EQ (differences (rainbow, pixels[6]), std::make_pair (0, 0));   // kept exactly
}

TEST (ChartPdf, FewColoursTakeTheFewestBitsAndEveryLineStartsOnAByte)
{
    Folder folder;
    const auto file = folder.dir.getChildFile ("few.pdf");

    // From one colour to seventeen, in widths that leave part of a byte at the end of each line in
    // either order; colours far enough apart to be kept exactly.
    const auto striped = [] (int w, int h, int colours)
    {
        juce::Image picture (juce::Image::ARGB, w, h, false);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto level = (juce::uint8) (((x * 3 + y * 5) % colours) * 20);
                picture.setPixelAt (x, y, juce::Colour (level, (juce::uint8) (255 - level), (juce::uint8) (level / 2)));
            }

        return picture;
    };

    const juce::Image pictures[] = { striped (13, 5, 2), striped (7, 9, 3), striped (11, 6, 4), striped (5, 17, 5), striped (9, 9, 16),
                                     striped (10, 3, 17), striped (6, 6, 1) };
    ASSERT_TRUE (ChartPdf::write (juce::Array<juce::Image> (pictures, 7), file, 612.0f, 792.0f, {}));

    EXPECT_EQ (imageList (file), (juce::StringArray { "1 13x5 index 1", "2 9x7 index 2", "3 11x6 index 2", "4 17x5 index 4",
                                                      "5 9x9 index 4", "6 10x3 index 8", "7 6x6 index 1" }));

    const auto pixels = pagePixels (file);
    ASSERT_EQ (pixels.size(), 7u);

    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ (differences (pictures[i], pixels[i]), std::make_pair (0, 0)) << "picture " << i + 1;

    int code = -1;
    run ({ "qpdf", "--check", file.getFullPathName() }, &code);
    EXPECT_EQ (code, 0);
    run ({ "pdftoppm", "-r", "10", "-png", file.getFullPathName(), folder.dir.getChildFile ("few").getFullPathName() }, &code);
    EXPECT_EQ (code, 0);
    EXPECT_TRUE (folder.dir.getChildFile ("few-7.png").existsAsFile());
}

TEST (ChartPdf, APageOfEveryKindTakesAtMost80KB)
{
    Folder folder;
    const OstrelChart::Chart charts[] = { TestPages::roadMap (12), TestPages::chordChart (64), TestPages::drumChart(),
                                          TestPages::melodyChart(), TestPages::bassChart(), TestPages::scoreChart(),
                                          TestPages::quarterNoteChart (OstrelChart::melodyPart, 48),
                                          TestPages::chopChart (16, { TestPages::chop (0, 16, 40) }) };

    for (const auto& chart : charts)
    {
        const auto file = folder.dir.getChildFile (OstrelChart::typeKey (chart.type) + ".pdf");
        ASSERT_TRUE (ChartPdf::write ({ pagePicture (chart, 0) }, file, 612.0f, 792.0f, "Size"));
        EXPECT_LE (file.getSize(), 80 * 1024) << OstrelChart::typeKey (chart.type);
    }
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
    EXPECT_EQ (imageList (file), (juce::StringArray { "1 2376x1836 index 8", "3 2376x1836 index 8" }));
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

// The ".part" is made when the document begins, so a place that cannot be written fails before any
// page is drawn, with the reason.
TEST (ChartPdf, BeginMakesThePartFileAndFailsAtOnceWithTheReason)
{
    Folder folder;
    const auto file = folder.dir.getChildFile ("early.pdf");
    const auto part = file.getSiblingFile ("early.pdf.part");

    {
        ChartPdf::Writer writer;
        ASSERT_TRUE (writer.begin (file, 612.0f, 792.0f, "Early"));
        EXPECT_TRUE (part.existsAsFile());
        EXPECT_EQ (ChartPdf::lastFailure(), "");
    }

    EXPECT_FALSE (part.exists());

    // A stale ".part" left by a crash is replaced, not appended to.
    writeText (part, "stale bytes of an earlier run");
    ASSERT_TRUE (ChartPdf::write ({ juce::Image() }, file, 612.0f, 792.0f, "T"));
    const auto written = bytesOf (file);
    EXPECT_EQ (std::string (static_cast<const char*> (written.getData()), 8), "%PDF-1.4");

    struct Case
    {
        const char* what;
        juce::File target;
        const char* reason;
    };

    const auto blocked = folder.dir.getChildFile ("blocked.pdf");
    ASSERT_TRUE (blocked.getSiblingFile ("blocked.pdf.part").getChildFile ("x").create().wasOk());
    const auto plain = folder.dir.getChildFile ("plain");
    writeText (plain, "x");

    const Case cases[] = {
        { "target is a folder", folder.dir, "it is a folder" },
        { "a folder stands where the .part goes", blocked, "is a folder" },
        { "the folder is a file", plain.getChildFile ("chart.pdf"), "" },
    };

    for (const auto& c : cases)
    {
        ChartPdf::Writer writer;
        EXPECT_FALSE (writer.begin (c.target, 612.0f, 792.0f, "T")) << c.what;
        EXPECT_TRUE (ChartPdf::lastFailure().contains (c.reason)) << c.what << ": " << ChartPdf::lastFailure();
        EXPECT_TRUE (ChartPdf::lastFailure().isNotEmpty()) << c.what;
        EXPECT_FALSE (writer.finish()) << c.what;
    }
}
