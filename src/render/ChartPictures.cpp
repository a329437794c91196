/*
 * Turns charts into page pictures and strings those pages into one PDF. writePdf counts the pages
 * of all charts before it draws any, because the steps callback is told the total from its first
 * call. Each page then gets a picture of its own, needed since the writer reads the pixels later
 * on a worker thread.
 */
#include "ChartPictures.h"

#include "ChartPdf.h"

namespace ChartRenderer
{

int pageCount (const OstrelChart::Chart& chart)
{
    return pageCount (chart, kLetterPage);
}

juce::Image pagePicture (const OstrelChart::Chart& chart, int pageIndex, DrawResult* drawn)
{
    juce::Image picture (juce::Image::ARGB, juce::roundToInt (kLetterPage.getWidth() * kPictureScale),
                         juce::roundToInt (kLetterPage.getHeight() * kPictureScale), true);
    juce::Graphics g (picture);
    g.addTransform (juce::AffineTransform::scale (kPictureScale));
    auto result = draw (g, chart, kLetterPage, pageIndex, -1);

    if (drawn != nullptr)
        *drawn = std::move (result);

    return picture;
}

bool writePdf (const juce::Array<OstrelChart::Chart>& charts, const juce::File& file, const juce::String& title,
               int maxPages, const PageSteps& steps)
{
    std::vector<int> pages;
    int total = 0;

    for (const auto& chart : charts)
    {
        pages.push_back (pageCount (chart));
        total += pages.back();
    }

    if (maxPages >= 0)
        total = juce::jmin (total, maxPages);

    ChartPdf::Writer writer;

    if (! writer.begin (file, kLetterPage.getWidth(), kLetterPage.getHeight(), title))
        return false;

    int written = 0;

    for (int c = 0; c < charts.size(); ++c)
    {
        // With charts of 2 and 3 pages and maxPages 4, total is 4 and the second chart stops after
        // its second page.
        for (int page = 0; page < pages[(size_t) c] && written < total; ++page, ++written)
        {
            // The writer drops its ".part" when it goes unfinished.
            if (steps != nullptr && ! steps (written, total))
                return false;

            writer.addPage (pagePicture (charts.getReference (c), page));
        }
    }

    // With no charts or maxPages 0, finish is not called and the target stays untouched.
    return written > 0 && writer.finish();
}

} // namespace ChartRenderer
