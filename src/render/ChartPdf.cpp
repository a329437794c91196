#include "ChartPdf.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <libdeflate.h>

namespace ChartPdf
{

namespace
{

thread_local juce::String failureReason;

// A sentence's reason: the system's message with a lower-case first letter and no full stop.
juce::String reasonOf (juce::String message)
{
    message = message.trim().trimCharactersAtEnd (".");

    if (message.isEmpty())
        return "the file could not be written";

    return message.substring (0, 1).toLowerCase() + message.substring (1);
}

bool fail (const juce::String& reason)
{
    failureReason = reasonOf (reason);
    return false;
}

// A picture's pixels as 32-bit values 0xAARRGGBB (premultiplied, as the image keeps ARGB pixels), a
// row at a time; an RGB picture's pixels are given a full alpha.
class Rows
{
public:
    explicit Rows (const juce::Image& picture)
        : pixels (picture, juce::Image::BitmapData::readOnly),
          direct (picture.getFormat() == juce::Image::ARGB && pixels.pixelStride == (int) sizeof (juce::uint32)),
          row ((size_t) picture.getWidth())
    {
    }

    const juce::uint32* at (int y)
    {
        const auto* line = pixels.getLinePointer (y);

        if (direct)
            return reinterpret_cast<const juce::uint32*> (line);

        for (int x = 0; x < pixels.width; ++x)
        {
            const auto* p = reinterpret_cast<const juce::PixelRGB*> (line + x * pixels.pixelStride);
            row[(size_t) x] = 0xff000000u | ((juce::uint32) p->getRed() << 16) | ((juce::uint32) p->getGreen() << 8) | p->getBlue();
        }

        return row.data();
    }

    // Whether row y holds the same pixels as the row above it: most rows of a page are blank paper or
    // repeat the one above (staff lines, stems, bar lines).
    bool sameAsAbove (int y) const
    {
        return y > 0 && std::memcmp (pixels.getLinePointer (y), pixels.getLinePointer (y - 1), (size_t) (pixels.width * pixels.pixelStride)) == 0;
    }

private:
    const juce::Image::BitmapData pixels;
    const bool direct;
    std::vector<juce::uint32> row;
};

// How many pixels from x on hold the same value as the one at x.
size_t runAt (const juce::uint32* row, size_t x, size_t width)
{
    size_t run = 1;

    while (x + run < width && row[x + run] == row[x])
        ++run;

    return run;
}

int channelOf (juce::uint32 rgb, int shift)
{
    return (int) ((rgb >> shift) & 0xff);
}

// The colour a pixel prints as, 0xRRGGBB: composited over white (the page pictures are opaque;
// anything else prints on paper).
juce::uint32 printed (juce::uint32 argb)
{
    const int clear = 255 - channelOf (argb, 24);
    juce::uint32 rgb = 0;

    for (const int shift : { 16, 8, 0 })
        rgb |= (juce::uint32) juce::jmin (255, channelOf (argb, shift) + clear) << shift;

    return rgb;
}

int distance (juce::uint32 a, juce::uint32 b)
{
    int sum = 0;

    for (const int shift : { 0, 8, 16 })
    {
        const int d = channelOf (a, shift) - channelOf (b, shift);
        sum += d * d;
    }

    return sum;
}

int largestChannelStep (juce::uint32 a, juce::uint32 b)
{
    int most = 0;

    for (const int shift : { 0, 8, 16 })
        most = juce::jmax (most, std::abs (channelOf (a, shift) - channelOf (b, shift)));

    return most;
}

// The distinct pixel values of a picture with how often each occurs, up to a fixed number of them;
// each later carries the colour it prints as and its palette index.
class ColourTable
{
public:
    static constexpr int kMostColours = 4096;

    struct Entry
    {
        juce::uint32 pixel = 0, count = 0;   // a count of 0 marks a free slot
        juce::uint32 rgb = 0;
        int index = 0;
    };

    // False once the picture has more colours than the table holds.
    bool add (juce::uint32 pixel, juce::uint32 count)
    {
        auto& entry = slot (pixel);

        if (entry.count == 0)
        {
            if (used == kMostColours)
                return false;

            entry.pixel = pixel;
            entry.rgb = printed (pixel);
            ++used;
        }

        entry.count += count;
        return true;
    }

    Entry& slot (juce::uint32 pixel)
    {
        size_t i = (pixel * 2654435761u) & (kSlots - 1);

        while (slots[i].count != 0 && slots[i].pixel != pixel)
            i = (i + 1) & (kSlots - 1);

        return slots[i];
    }

    std::vector<Entry*> entries()
    {
        std::vector<Entry*> all;

        for (auto& e : slots)
            if (e.count != 0)
                all.push_back (&e);

        return all;
    }

private:
    static constexpr size_t kSlots = 8192;
    std::vector<Entry> slots = std::vector<Entry> (kSlots);
    int used = 0;
};

// The palette of the picture, each of its colours carrying the index of a palette colour within
// kPaletteTolerance of it on every channel; empty when the picture has more colours than 256 such
// palette colours cover. The rows that repeat the row above are marked in repeatedRows. Colours of at least 1/512 of the pixels (the paper, the inks) are kept
// exactly. The others, mostly the anti-aliased edges between them, are covered brightest first: each
// further palette colour is the middle of a box of at most twice the tolerance a side holding the
// brightest colour not yet covered and as many others as fit, so that a blend from paper to ink takes a
// colour every seventh level instead of one for each level. Fewer colours repeat more: a dense page
// deflates about a sixth smaller than with its exact colours.
std::vector<juce::uint32> paletteOf (const juce::Image& picture, ColourTable& table, std::vector<bool>& repeatedRows)
{
    Rows rows (picture);

    const auto width = (size_t) picture.getWidth();
    std::vector<std::pair<juce::uint32, juce::uint32>> runs;   // the last row read, as runs of one pixel value

    const auto addRuns = [&] (juce::uint32 times)
    {
        for (const auto& [pixel, run] : runs)
            if (! table.add (pixel, run * times))
                return false;

        return true;
    };

    for (int y = 0, repeats = 0; y <= picture.getHeight(); ++y)
    {
        if (y < picture.getHeight() && rows.sameAsAbove (y))
        {
            repeatedRows[(size_t) y] = true;
            ++repeats;
            continue;
        }

        if (! addRuns ((juce::uint32) repeats + 1))
            return {};

        runs.clear();
        repeats = 0;

        if (y == picture.getHeight())
            break;

        const auto* row = rows.at (y);

        for (size_t x = 0; x < width;)
        {
            const auto run = runAt (row, x, width);
            runs.emplace_back (row[x], (juce::uint32) run);
            x += run;
        }
    }

    auto colours = table.entries();
    std::stable_sort (colours.begin(), colours.end(), [] (auto* a, auto* b) { return a->count > b->count; });

    constexpr size_t kSize = 256, kMostExact = 64;
    const auto pixels = (juce::uint64) width * (juce::uint64) picture.getHeight();
    std::vector<juce::uint32> palette;
    std::vector<bool> covered (colours.size(), false);

    const auto cover = [&] (juce::uint32 centre)
    {
        palette.push_back (centre);

        for (size_t i = 0; i < colours.size(); ++i)
            if (! covered[i] && largestChannelStep (centre, colours[i]->rgb) <= kPaletteTolerance)
                covered[i] = true;
    };

    for (size_t i = 0; i < colours.size() && palette.size() < kMostExact && (juce::uint64) colours[i]->count * 512 >= pixels; ++i)
        if (! covered[i])
            cover (colours[i]->rgb);

    std::vector<size_t> brightest;

    for (size_t i = 0; i < colours.size(); ++i)
        if (! covered[i])
            brightest.push_back (i);

    const auto brightness = [&] (size_t i) { return channelOf (colours[i]->rgb, 16) + channelOf (colours[i]->rgb, 8) + channelOf (colours[i]->rgb, 0); };
    std::stable_sort (brightest.begin(), brightest.end(), [&] (size_t a, size_t b) { return brightness (a) > brightness (b); });

    for (size_t k = 0; k < brightest.size(); ++k)
    {
        if (covered[brightest[k]])
            continue;

        if (palette.size() == kSize)
            return {};

        int low[3], high[3];

        for (int c = 0; c < 3; ++c)
            low[c] = high[c] = channelOf (colours[brightest[k]]->rgb, 16 - 8 * c);

        for (size_t m = k + 1; m < brightest.size(); ++m)
        {
            if (covered[brightest[m]])
                continue;

            bool fits = true;

            for (int c = 0; c < 3 && fits; ++c)
            {
                const int v = channelOf (colours[brightest[m]]->rgb, 16 - 8 * c);
                fits = juce::jmax (high[c], v) - juce::jmin (low[c], v) <= 2 * kPaletteTolerance;
            }

            if (fits)
            {
                for (int c = 0; c < 3; ++c)
                {
                    const int v = channelOf (colours[brightest[m]]->rgb, 16 - 8 * c);
                    low[c] = juce::jmin (low[c], v);
                    high[c] = juce::jmax (high[c], v);
                }
            }
        }

        juce::uint32 centre = 0;

        for (int c = 0; c < 3; ++c)
            centre |= (juce::uint32) ((low[c] + high[c]) / 2) << (16 - 8 * c);

        cover (centre);
    }

    // Each colour takes the palette colour nearest to it.
    for (auto* colour : colours)
    {
        int best = 0;

        for (size_t p = 1; p < palette.size(); ++p)
        {
            const int step = largestChannelStep (palette[p], colour->rgb), bestStep = largestChannelStep (palette[(size_t) best], colour->rgb);

            if (step < bestStep || (step == bestStep && distance (palette[p], colour->rgb) < distance (palette[(size_t) best], colour->rgb)))
                best = (int) p;
        }

        if (largestChannelStep (palette[(size_t) best], colour->rgb) > kPaletteTolerance)
            return {};

        colour->index = best;
    }

    return palette;
}

// One compressed page picture, deflated: palette indices in rows or column by column (the picture
// turned a quarter, drawn back by the page's matrix), whichever deflates smaller, packed into as few
// bits as the palette needs; or RGB rows each led by the PNG "up" filter byte. A chart page repeats
// itself down the page (staves, rows of chords, lines of text a system apart), beyond deflate's
// window in rows but within it down a column, while a page of notes repeats more along its staves:
// either order can take a third less than the other.
struct EncodedPage
{
    int width = 0, height = 0;              // of the picture
    std::vector<juce::uint32> palette;      // empty for RGB
    int bits = 8;                           // per palette index
    bool byColumns = false;
    juce::MemoryBlock data;
    bool blank = true;
};

// A page's deflated size the writer aims at: pages above it are compressed again, harder.
constexpr size_t kPageBudget = 80 * 1024;

// The bytes deflated in a zlib stream (what /FlateDecode reads) by libdeflate, which at a given level
// is several times as fast as zlib and a little denser.
juce::MemoryBlock deflated (const std::vector<juce::uint8>& bytes, int level)
{
    const std::unique_ptr<libdeflate_compressor, decltype (&libdeflate_free_compressor)>
        compressor (libdeflate_alloc_compressor (level), &libdeflate_free_compressor);

    if (compressor == nullptr)
        throw std::bad_alloc();

    juce::MemoryBlock block (libdeflate_zlib_compress_bound (compressor.get(), bytes.size()));
    block.setSize (libdeflate_zlib_compress (compressor.get(), bytes.data(), bytes.size(), block.getData(), block.getSize()));
    return block;
}

// The palette index of every pixel, row by row; a row marked as repeating the one above is copied.
std::vector<juce::uint8> indexRows (const juce::Image& picture, ColourTable& table, const std::vector<bool>& repeatedRows)
{
    const auto w = (size_t) picture.getWidth();
    Rows rows (picture);
    std::vector<juce::uint8> indices (w * (size_t) picture.getHeight());

    for (int y = 0; y < picture.getHeight(); ++y)
    {
        auto* out = indices.data() + (size_t) y * w;

        if (repeatedRows[(size_t) y])
        {
            std::memcpy (out, out - w, w);
            continue;
        }

        const auto* row = rows.at (y);

        for (size_t x = 0; x < w;)
        {
            const auto run = runAt (row, x, w);
            std::memset (out + x, table.slot (row[x]).index, run);
            x += run;
        }
    }

    return indices;
}

// The columns from first to last of lines of bytes, each column as a line: a tile at a time, so that
// reads and writes stay within a few cache lines.
std::vector<juce::uint8> turned (const std::vector<juce::uint8>& bytes, size_t lines, size_t length, size_t first, size_t last)
{
    constexpr size_t kTile = 64;
    std::vector<juce::uint8> columns ((last - first) * lines);
    const auto* in = bytes.data();
    auto* out = columns.data();

    for (size_t top = 0; top < lines; top += kTile)
    {
        const auto bottom = juce::jmin (top + kTile, lines);

        for (size_t left = first; left < last; left += kTile)
            for (size_t x = left; x < juce::jmin (left + kTile, last); ++x)
            {
                auto* column = out + (x - first) * lines;

                for (size_t y = top; y < bottom; ++y)
                    column[y] = in[y * length + x];
            }
    }

    return columns;
}

// Lines of one-byte indices packed into bits each, the first in the highest bits, each line starting
// on a byte.
std::vector<juce::uint8> packed (std::vector<juce::uint8> bytes, size_t lines, size_t length, int bits)
{
    if (bits == 8)
        return bytes;

    const auto perByte = (size_t) (8 / bits);
    const auto lineBytes = (length + perByte - 1) / perByte;
    std::vector<juce::uint8> out (lineBytes * lines, 0);

    for (size_t y = 0; y < lines; ++y)
        for (size_t x = 0; x < length; ++x)
            out[y * lineBytes + x / perByte] |= (juce::uint8) (bytes[y * length + x] << (8 - bits * (int) (x % perByte + 1)));

    return out;
}

// The fewest bits per index that hold every palette index.
int bitsFor (size_t colours)
{
    return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
}

// RGB rows of the picture, each led by the PNG "up" filter byte: each byte less the byte above it.
std::vector<juce::uint8> rgbRows (const juce::Image& picture)
{
    const int w = picture.getWidth(), h = picture.getHeight();
    Rows rows (picture);
    std::vector<juce::uint8> bytes;
    bytes.reserve (((size_t) w * 3 + 1) * (size_t) h);
    std::vector<juce::uint8> previous ((size_t) w * 3, 0), current ((size_t) w * 3);

    for (int y = 0; y < h; ++y)
    {
        const auto* row = rows.at (y);

        for (size_t x = 0; x < (size_t) w; ++x)
        {
            const auto rgb = printed (row[x]);

            for (int c = 0; c < 3; ++c)
                current[3 * x + (size_t) c] = (juce::uint8) channelOf (rgb, 16 - 8 * c);
        }

        bytes.push_back (2);

        for (size_t i = 0; i < current.size(); ++i)
            bytes.push_back ((juce::uint8) (current[i] - previous[i]));

        std::swap (previous, current);
    }

    return bytes;
}

// Whether a page's index rows deflate smaller column by column: judged at the fastest level on the
// middle quarter of the page (half its width, half its height), the same pixels taken in both orders.
bool smallerByColumns (const std::vector<juce::uint8>& indices, size_t w, size_t h)
{
    const size_t left = w / 4, top = h / 4, width = w / 2, height = h / 2;

    if (width == 0 || height == 0)
        return false;

    std::vector<juce::uint8> middle;
    middle.reserve (width * height);

    for (size_t y = top; y < top + height; ++y)
        middle.insert (middle.end(), indices.begin() + (long) (y * w + left), indices.begin() + (long) (y * w + left + width));

    return deflated (turned (middle, height, width, 0, width), 1).getSize() < deflated (middle, 1).getSize();
}

// The levels a page is deflated at, each only while the page is still above the budget: the fastest
// first, then a middle one (twice as slow, about a tenth smaller), and for a page still a little above
// it two hard ones (ten and thirty times as slow, a few hundredths smaller each).
constexpr int kQuickLevel = 1, kMiddleLevel = 7;
constexpr int kHardLevels[] = { 10, 12 };

// The picture is let go as soon as its indices are taken, before the slower deflating, so that a
// worker holds a quarter of a picture's memory most of the time.
EncodedPage encode (juce::Image picture)
{
    EncodedPage page;

    if (! picture.isValid())
        return page;

    if (picture.getFormat() != juce::Image::ARGB && picture.getFormat() != juce::Image::RGB)
        picture = picture.convertedToFormat (juce::Image::ARGB);

    ColourTable table;
    std::vector<bool> repeatedRows ((size_t) picture.getHeight(), false);
    page.palette = paletteOf (picture, table, repeatedRows);
    page.width = picture.getWidth();
    page.height = picture.getHeight();
    page.blank = false;

    if (page.palette.empty())
    {
        const auto bytes = rgbRows (picture);
        picture = {};
        page.data = deflated (bytes, kMiddleLevel);
        return page;
    }

    const auto w = (size_t) page.width, h = (size_t) page.height;
    page.bits = bitsFor (page.palette.size());
    auto indices = indexRows (picture, table, repeatedRows);
    picture = {};

    page.byColumns = smallerByColumns (indices, w, h);
    const auto stored = [&] (bool byColumns)
    {
        return byColumns ? packed (turned (indices, h, w, 0, w), w, h, page.bits) : packed (indices, h, w, page.bits);
    };
    const auto bytes = stored (page.byColumns);
    page.data = deflated (bytes, kQuickLevel);

    if (page.data.getSize() > kPageBudget)
        page.data = deflated (bytes, kMiddleLevel);

    const auto nearBudget = [&page] { return page.data.getSize() > kPageBudget && page.data.getSize() < kPageBudget * 3 / 2; };

    // The order was guessed from the middle of the page at the quick level: a page still a little over
    // the budget tries the other order too, then the hardest level in the better one.
    if (nearBudget())
        if (auto data = deflated (bytes, kHardLevels[0]); data.getSize() < page.data.getSize())
            page.data = std::move (data);

    if (! nearBudget())
        return page;

    const auto other = stored (! page.byColumns);
    bool turnedOver = false;
    if (auto data = deflated (other, kHardLevels[0]); data.getSize() < page.data.getSize())
    {
        page.data = std::move (data);
        turnedOver = true;
    }

    if (nearBudget())
        if (auto data = deflated (turnedOver ? other : bytes, kHardLevels[1]); data.getSize() < page.data.getSize())
            page.data = std::move (data);

    page.byColumns = page.byColumns != turnedOver;
    return page;
}

juce::String number (float value)
{
    return juce::String (value, 3);
}

// A text string of the document information: UTF-16 with its byte-order mark, in hex.
juce::String textString (const juce::String& text)
{
    juce::String hex ("<FEFF");

    for (auto p = text.toUTF16(); ! p.isEmpty();)
    {
        const auto code = p.getAndAdvance();

        if (code >= 0x10000)
        {
            const auto v = (int) code - 0x10000;
            hex << juce::String::toHexString (0xd800 + (v >> 10)).paddedLeft ('0', 4)
                << juce::String::toHexString (0xdc00 + (v & 0x3ff)).paddedLeft ('0', 4);
        }
        else
        {
            hex << juce::String::toHexString ((int) code).paddedLeft ('0', 4);
        }
    }

    return hex.toUpperCase() + ">";
}

// The document's file: objects written one after the other, their offsets kept for the cross
// reference table. Objects 1 to 3 (catalogue, page tree, information) are written last, when the page
// list is known.
class Document
{
public:
    static constexpr int kCatalogue = 1, kPageTree = 2, kInformation = 3;

    explicit Document (const juce::File& part) : out (part)
    {
        if (out.openedOk())
        {
            out.setPosition (0);
            out.truncate();
            static const char header[] = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";   // binary content follows
            bytes (header, sizeof (header) - 1);
        }
    }

    juce::Result status() const { return out.getStatus(); }
    bool ok() const { return out.openedOk() && out.getStatus().wasOk() && ! failed; }

    void addPage (const EncodedPage& page, float width, float height)
    {
        const int pageObject = reserve(), content = reserve();
        const int image = page.blank ? 0 : reserve();

        juce::String resources ("<< >>");
        juce::String drawing;

        if (! page.blank)
        {
            resources = "<< /XObject << /Im0 " + reference (image) + " >> >>";
            drawing = page.byColumns
                          ? "q 0 " + number (-height) + " " + number (-width) + " 0 " + number (width) + " " + number (height) + " cm /Im0 Do Q\n"
                          : "q " + number (width) + " 0 0 " + number (height) + " 0 0 cm /Im0 Do Q\n";
        }

        begin (pageObject);
        text ("<< /Type /Page /Parent " + reference (kPageTree) + " /MediaBox [0 0 " + number (width) + " "
              + number (height) + "] /Resources " + resources + " /Contents " + reference (content) + " >>\nendobj\n");
        stream (content, "", drawing.toRawUTF8(), drawing.getNumBytesAsUTF8());

        if (! page.blank)
        {
            const int columns = page.byColumns ? page.height : page.width;
            const int lines = page.byColumns ? page.width : page.height;
            juce::String dict ("/Type /XObject /Subtype /Image /Width " + juce::String (columns) + " /Height "
                               + juce::String (lines) + " /BitsPerComponent " + juce::String (page.bits)
                               + " /Interpolate true /Filter /FlateDecode");

            if (page.palette.empty())
            {
                dict << " /ColorSpace /DeviceRGB /DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns "
                     << page.width << " >>";
            }
            else
            {
                dict << " /ColorSpace [/Indexed /DeviceRGB " << (int) page.palette.size() - 1 << " <";

                for (const auto rgb : page.palette)
                    dict << juce::String::toHexString ((int) rgb).paddedLeft ('0', 6);

                dict << ">]";
            }

            stream (image, dict, page.data.getData(), page.data.getSize());
        }

        pages.push_back (pageObject);
    }

    // Writes the catalogue, the page tree, the information and the cross reference table.
    bool close (const juce::String& title)
    {
        begin (kCatalogue);
        text ("<< /Type /Catalog /Pages " + reference (kPageTree) + " >>\nendobj\n");

        begin (kPageTree);
        text ("<< /Type /Pages /Count " + juce::String ((int) pages.size()) + " /Kids [");

        for (size_t i = 0; i < pages.size(); ++i)
            text ((i % 8 == 0 ? "\n" : " ") + reference (pages[i]));

        text ("\n] >>\nendobj\n");

        begin (kInformation);
        text ("<< " + (title.isNotEmpty() ? "/Title " + textString (title) + " " : juce::String())
              + "/Creator (OSTREL QUORBEL) >>\nendobj\n");

        const auto table = out.getPosition();
        text ("xref\n0 " + juce::String ((int) offsets.size() + 1) + "\n0000000000 65535 f \n");

        for (const auto offset : offsets)
            text (juce::String (offset).paddedLeft ('0', 10) + " 00000 n \n");

        text ("trailer\n<< /Size " + juce::String ((int) offsets.size() + 1) + " /Root " + reference (kCatalogue)
              + " /Info " + reference (kInformation) + " >>\nstartxref\n" + juce::String (table) + "\n%%EOF\n");

        out.flush();
        return ok();
    }

private:
    juce::FileOutputStream out;
    std::vector<juce::int64> offsets = std::vector<juce::int64> (3, 0);
    std::vector<int> pages;
    bool failed = false;

    static juce::String reference (int object) { return juce::String (object) + " 0 R"; }

    int reserve()
    {
        offsets.push_back (0);
        return (int) offsets.size();
    }

    void begin (int object)
    {
        offsets[(size_t) object - 1] = out.getPosition();
        text (juce::String (object) + " 0 obj\n");
    }

    void bytes (const void* data, size_t size)
    {
        if (size > 0 && ! out.write (data, size))
            failed = true;
    }

    void text (const juce::String& s) { bytes (s.toRawUTF8(), s.getNumBytesAsUTF8()); }

    void stream (int object, const juce::String& dictionary, const void* data, size_t size)
    {
        begin (object);
        text ("<< " + dictionary + (dictionary.isEmpty() ? "" : " ") + "/Length " + juce::String ((juce::int64) size)
              + " >>\nstream\n");
        bytes (data, size);
        text ("\nendstream\nendobj\n");
    }
};

} // namespace

struct Writer::Impl
{
    juce::File target, part;
    float width = 612.0f, height = 792.0f;
    juce::String title;
    std::unique_ptr<Document> document;

    // Pages are numbered as they are added; the workers encode them in any order and the adding
    // thread writes them in order.
    std::deque<std::pair<size_t, juce::Image>> queue;
    std::map<size_t, EncodedPage> encoded;
    size_t added = 0, written = 0;
    size_t maxInFlight = 1;
    bool stopping = false;
    std::mutex lock;
    std::condition_variable wake, done;
    std::vector<std::thread> workers;

    void work()
    {
        for (;;)
        {
            std::pair<size_t, juce::Image> job;

            {
                std::unique_lock<std::mutex> l (lock);
                wake.wait (l, [this] { return stopping || ! queue.empty(); });

                if (queue.empty())
                    return;

                job = std::move (queue.front());
                queue.pop_front();
            }

            auto page = encode (std::move (job.second));

            {
                const std::lock_guard<std::mutex> l (lock);
                encoded[job.first] = std::move (page);
            }

            done.notify_all();
        }
    }

    void stopWorkers()
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            stopping = true;
            queue.clear();
        }

        wake.notify_all();

        for (auto& t : workers)
            t.join();

        workers.clear();
    }

    // Writes the encoded pages that are next in order, waiting for them while more than the limit are
    // still in flight.
    void writeInOrder (size_t limit)
    {
        for (;;)
        {
            EncodedPage page;

            {
                std::unique_lock<std::mutex> l (lock);
                done.wait (l, [this, limit] { return added - written < limit || encoded.count (written) > 0; });
                const auto next = encoded.find (written);

                if (next == encoded.end())
                    return;

                page = std::move (next->second);
                encoded.erase (next);
            }

            document->addPage (page, width, height);
            ++written;
        }
    }

    void drop()
    {
        stopWorkers();

        if (document != nullptr)
        {
            document.reset();
            part.deleteFile();
        }
    }
};

Writer::Writer() : impl (std::make_unique<Impl>()) {}

Writer::~Writer()
{
    impl->drop();
}

bool Writer::begin (const juce::File& file, float widthPoints, float heightPoints, const juce::String& title)
{
    impl->drop();
    failureReason.clear();

    if (file.getFullPathName().isEmpty())
        return fail ("no file is named");

    if (file.isDirectory())
        return fail ("it is a folder");

    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return fail (made.getErrorMessage());

    impl->target = file;
    impl->part = file.getSiblingFile (file.getFileName() + ".part");
    impl->width = widthPoints;
    impl->height = heightPoints;
    impl->title = title;
    impl->encoded.clear();
    impl->added = impl->written = 0;
    impl->stopping = false;

    // A ".part" left by a crash is replaced; a folder in its place is not.
    if (impl->part.existsAsFile())
        impl->part.deleteFile();

    impl->document = std::make_unique<Document> (impl->part);

    if (! impl->document->ok())
    {
        const auto status = impl->document->status();
        impl->document.reset();

        if (impl->part.isDirectory())
            return fail (impl->part.getFullPathName() + " is a folder");

        impl->part.deleteFile();
        return fail (status.getErrorMessage());
    }

    // Compressing a page takes a few times as long as drawing it: every core but the drawing one works,
    // up to five. Two pages more than there are workers may be in flight, so that a page that deflates
    // slowly (a dense one compressed again) does not hold up the drawing.
    const int threads = juce::jlimit (1, 5, juce::SystemStats::getNumCpus() - 1);
    impl->maxInFlight = (size_t) threads + 2;

    for (int i = 0; i < threads; ++i)
        impl->workers.emplace_back ([this] { impl->work(); });

    return true;
}

void Writer::addPage (const juce::Image& picture)
{
    if (impl->document == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> l (impl->lock);
        impl->queue.emplace_back (impl->added++, picture);
    }

    impl->wake.notify_one();
    impl->writeInOrder (impl->maxInFlight);
}

bool Writer::finish()
{
    if (impl->document == nullptr)
        return false;

    if (impl->added == 0)
    {
        impl->drop();
        return fail ("there are no pages");
    }

    impl->writeInOrder (1);
    impl->stopWorkers();

    auto document = std::move (impl->document);
    bool ok = document->close (impl->title);
    const auto status = document->status();
    document.reset();

    if (! ok)
    {
        impl->part.deleteFile();
        return fail (status.failed() ? status.getErrorMessage() : "the file could not be written");
    }

    if (std::rename (impl->part.getFullPathName().toRawUTF8(), impl->target.getFullPathName().toRawUTF8()) != 0)
    {
        const auto reason = juce::String (std::strerror (errno));
        impl->part.deleteFile();
        return fail (reason);
    }

    failureReason.clear();
    return true;
}

bool write (const juce::Array<juce::Image>& pictures, const juce::File& file, float widthPoints, float heightPoints,
            const juce::String& title)
{
    if (pictures.isEmpty())
        return fail ("there are no pages");

    Writer writer;

    if (! writer.begin (file, widthPoints, heightPoints, title))
        return false;

    for (const auto& picture : pictures)
        writer.addPage (picture);

    return writer.finish();
}

juce::String lastFailure()
{
    return failureReason;
}

} // namespace ChartPdf
