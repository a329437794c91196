/*
 * Names and writes what the user exports: PDFs, page pictures and shared song files. A dialog's
 * answer goes through pdfFile, pictureFile or songFile to get its extension, asksBeforeWriting
 * compares the two names, and a write function then produces the file. Each write returns an
 * Outcome holding a status sentence or, when writePdf finds nothing to chart, an alert. No state
 * is kept between calls.
 */
#include "ChartExports.h"

#include "ChartOverrides.h"
#include "SongStore.h"

namespace ChartExports
{

using namespace OstrelChart;

namespace
{

juce::String titleOrChart (const juce::String& title)
{
    return title.isNotEmpty() ? title : juce::String ("Chart");
}

} // namespace

juce::String shortName (int kind)
{
    // Indexed by kind, so each kind below kTypeCount needs its name here, in the order of the kind
    // numbers.
    static const char* const names[] = { "ROAD MAP", "CHORDS", "NUMBERS", "DRUMS", "BASS", "MELODY", "CHOPS", "MD" };
    return kind >= 0 && kind < kTypeCount ? juce::String (names[kind]) : juce::String ("CHART");
}

juce::String pdfName (const juce::String& title, bool pack, int kind)
{
    const auto name = titleOrChart (title) + (pack ? juce::String (" - CHART PACK") : " - " + shortName (kind));
    // The extension is added after the name is made legal, so that step cannot alter it.
    return juce::File::createLegalFileName (name) + ".pdf";
}

juce::String pictureName (const juce::String& title, int kind, int page, int pageCount)
{
    auto name = titleOrChart (title) + " - " + shortName (kind);
    // Pages count from 0 in the code and from 1 in the name: page 0 of 3 is "page 1".
    if (pageCount >= 2)
        name << " - page " << (page + 1);
    return juce::File::createLegalFileName (name) + ".png";
}

juce::String shareName (const juce::String& title)
{
    auto name = title.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_ -")
                    .trim()
                    .replaceCharacter (' ', '-');
    // One pass turns four hyphens into two, so it repeats until no pair is left.
    while (name.contains ("--"))
        name = name.replace ("--", "-");
    return (name.isNotEmpty() ? name : juce::String ("chart")) + ".quorbel";
}

juce::File pdfFile (const juce::File& chosen)
{
    return chosen.hasFileExtension ("pdf") ? chosen : chosen.withFileExtension ("pdf");
}

juce::File pictureFile (const juce::File& chosen)
{
    // Adding instead of replacing keeps a name such as "Tune 1.2" whole, as "Tune 1.2.png".
    return chosen.hasFileExtension ("png") ? chosen : chosen.getSiblingFile (chosen.getFileName() + ".png");
}

juce::File songFile (const juce::File& chosen)
{
    return chosen.hasFileExtension ("quorbel") ? chosen : chosen.withFileExtension ("quorbel");
}

bool asksBeforeWriting (const juce::File& chosen, const juce::File& target)
{
    return target != chosen && target.exists();
}

juce::String wroteText (int charts, int pages)
{
    return "WROTE " + OstrelChart::counted (charts, "CHART", "CHARTS") + ", " + OstrelChart::counted (pages, "PAGE", "PAGES");
}

Outcome writePdf (const ChartProject::Project& project, bool pack, int kind, const juce::File& file,
                  const ChartRenderer::PageSteps& steps)
{
    // A single chart that carries a notice is not added, so the list stays empty and the alert
    // below answers.
    juce::Array<Chart> charts;
    if (pack)
        charts = ChartProject::packCharts (project);
    else if (auto chart = ChartProject::chartOf (project, (Type) juce::jlimit (0, kTypeCount - 1, kind)); chart.notice.isEmpty())
        charts.add (std::move (chart));

    if (charts.isEmpty())
        return { false, {}, kNothingToExport, kNothingToChart };

    int pages = 0;
    for (const auto& chart : charts)
        pages += ChartRenderer::pageCount (chart);

    bool stopped = false;
    // The renderer returns false for a stop and for a failure alike; stopped records which it was,
    // for the status sentence. Without a callback the export runs on.
    const auto step = [&] (int done, int total)
    {
        stopped = steps != nullptr && ! steps (done, total);
        return ! stopped;
    };

    if (! ChartRenderer::writePdf (charts, file, project.meta.title, -1, step))
        return { false, stopped ? kExportStopped : juce::String ("EXPORT FAILED"), {}, {} };

    return { true, wroteText (charts.size(), pages), {}, {} };
}

Outcome writePicture (const Chart& chart, int page, const juce::File& file, const ChartRenderer::PageSteps& steps)
{
    // Encoded in memory first: the PNG writer can report success for a stream that could not be
    // written, and the checked write then puts the whole picture in place or nothing.
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    const bool encoded = format.writeImageToStream (ChartRenderer::pagePicture (chart, page), png) && png.getDataSize() > 0;

    // This comes before the check on encoded, so a stop is reported as a stop even when the
    // encoding failed.
    if (steps != nullptr && ! steps (1, 1))
        return { false, kExportStopped, {}, {} };

    if (! encoded || ! SongStore::writeBytes (file, png.getData(), png.getDataSize()))
        return { false, "COULD NOT SAVE THE PICTURE", {}, {} };

    return { true, "SAVED THE PICTURE - " + file.getFileName(), {}, {} };
}

Outcome writeSongFile (const juce::String& text, const juce::File& file)
{
    if (! SongStore::writeText (file, text))
        return { false, "COULD NOT WRITE THAT FILE.", {}, {} };

    return { true, "SHARED AS " + file.getFileName().toUpperCase(), {}, {} };
}

} // namespace ChartExports
