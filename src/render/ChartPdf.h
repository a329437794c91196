#pragma once

// PDF documents of chart pages: one full-page picture per page, in a media box of the given size in
// points, with the document's title and the creator "OSTREL QUORBEL".

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace ChartPdf
{

// Writes a document page by page. Each page's picture is compressed on a worker thread as soon as it
// is added, so a long pack never holds more than a few pictures at once. The document goes to a
// ".part" file beside the target and replaces the target only once it is complete: a failed write
// leaves any earlier file as it was.
class Writer
{
public:
    Writer();
    ~Writer();   // an unfinished document is dropped and the target left alone

    // Starts a document for the file, creating its folder when missing; false when the folder cannot
    // be made or the path is no file's.
    bool begin (const juce::File& file, float widthPoints, float heightPoints, const juce::String& title);

    // Adds a page covered by the picture; a null picture gives a blank page. The writer keeps its own
    // reference and reads the pixels later on a worker thread, so draw each page into a new picture.
    // Waits while too many pages are still being compressed.
    void addPage (const juce::Image& picture);

    // Writes the document and puts it in place; false, with the target untouched, when anything failed.
    bool finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (Writer)
};

// One document of the pictures in order; false for an empty list (the file is not touched) and for
// any failed write.
bool write (const juce::Array<juce::Image>& pictures, const juce::File& file, float widthPoints,
            float heightPoints, const juce::String& title);

} // namespace ChartPdf
