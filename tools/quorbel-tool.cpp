// quorbel-tool: charts, pages and PDF documents from the command line.
//
//   quorbel-tool demo OUTDIR [BARS]   every chart kind of the fixture song: PNG pages, one PDF per kind
//                                     and the pack of all kinds (pack.pdf)

#include "ChartPack.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{

using namespace OstrelChart;

int usage()
{
    std::cerr << "usage: quorbel-tool demo OUTDIR [BARS]\n";
    return 2;
}

bool writePng (const juce::Image& picture, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out) && (out.flush(), out.getStatus().wasOk());
}

int demo (const juce::StringArray& args)
{
    if (args.size() < 1 || args.size() > 2)
        return usage();

    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    const int bars = args.size() > 1 ? args[1].getIntValue() : 16;

    if (bars < 1 || bars > kMaxBars || ! folder.createDirectory().wasOk())
        return usage();

    const auto song = ChartPack::demoSong (bars);
    Meta meta;
    meta.title = song.title;
    meta.horn = "bb";

    const auto charts = ChartPack::packCharts (song, meta);
    bool ok = true;

    for (const auto& chart : charts)
    {
        const auto key = typeKey (chart.type);
        const int pages = ChartRenderer::pageCount (chart, { 0.0f, 0.0f, 612.0f, 792.0f });

        for (int page = 0; page < pages; ++page)
            ok = writePng (ChartPack::pagePicture (chart, page), folder.getChildFile (key + "-page-" + juce::String (page + 1) + ".png")) && ok;

        ok = ChartPack::writePdf ({ chart }, folder.getChildFile (key + ".pdf"), meta.title) && ok;
        std::cout << key << ": " << pages << (pages == 1 ? " page\n" : " pages\n");
    }

    ok = ChartPack::writePdf (charts, folder.getChildFile ("pack.pdf"), meta.title) && ok;

    if (! ok)
        std::cerr << "could not write every file in " << folder.getFullPathName() << "\n";

    return ok ? 0 : 1;
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 2; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const juce::String command = argc > 1 ? argv[1] : "";

    if (command == "demo")
        return demo (args);

    return usage();
}
