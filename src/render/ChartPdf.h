#pragma once

// PDF documents of chart pages: one full-page picture per page, in a media box of the given size in
// points, with the document's title and the creator "OSTREL QUORBEL".

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace ChartPdf
{

// Writes a document page by page. Each page's picture is compressed on a worker thread as soon as it
// is added and written into the file as soon as the pages before it are, so memory stays flat however
// many pages the document has. A picture of a few colours (a chart page: paper, inks and their
// anti-aliased edges) is stored with a palette of at most 256 colours, each pixel within
// kPaletteTolerance of its own colour on every channel, in as few bits a pixel as the palette needs,
// in rows or turned a quarter, whichever deflates smaller; any other picture is stored as it is. The
// document goes to a ".part" file beside the target, made when the document begins, and replaces the
// target only once it is complete: a failed write leaves any earlier file as it was.
class Writer
{
public:
    Writer();
    ~Writer();   // an unfinished document is dropped and the target left alone

    // Starts a document for the file, creating its folder when missing and its ".part" file at once;
    // false when the path is a folder's or no file's, or the folder or the ".part" cannot be made.
    bool begin (const juce::File& file, float widthPoints, float heightPoints, const juce::String& title);

    // Adds a page covered by the picture; a null picture gives a blank page. The writer keeps its own
    // reference and reads the pixels later on a worker thread, so draw each page into a new picture.
    // Waits while too many pages are still being compressed.
    void addPage (const juce::Image& picture);

    // Completes the document and puts it in place; false, with the target untouched, when anything
    // failed or no page was added.
    bool finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (Writer)
};

// The most a palette page's pixel differs from the picture on any channel, in 8-bit levels.
inline constexpr int kPaletteTolerance = 3;

// One document of the pictures in order; false for an empty list (the file is not touched) and for
// any failed write.
bool write (const juce::Array<juce::Image>& pictures, const juce::File& file, float widthPoints,
            float heightPoints, const juce::String& title);

// Why the last document begun or finished on this thread was not written, in lower case and without a
// full stop ("permission denied", "it is a folder"); empty after a document that was written.
juce::String lastFailure();

} // namespace ChartPdf
