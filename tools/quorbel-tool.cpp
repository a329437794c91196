// quorbel-tool: charts, pages and PDF documents from the command line, for developers and tests.
//
//   quorbel-tool chart --kind KEY FILE          the chart of one kind (file key, e.g. chordChart) as its
//                                              canonical dump
//   quorbel-tool pages --kind KEY FILE OUTDIR   that chart's pages as OUTDIR/page-1.png, page-2.png ...
//                                              (1836 x 2376), and the boxes of the bars drawn on each
//   quorbel-tool song FILE                      the song-file text of the song, with a line end
//   quorbel-tool pack FILE OUT.pdf              the pack: every chart kind with something to chart
//   quorbel-tool library DIR                    the songs of a library folder: id, title and info a line
//   quorbel-tool demo OUTDIR [BARS]             every chart kind of the fixture song: PNG pages, one PDF
//                                              per kind and the pack of all kinds (pack.pdf)
//
// FILE is a ".quorbel" song file (its song, chart settings, part choices and chord overrides are used)
// or a standard MIDI file. A file that cannot be used exits with 1 and the reader's sentence on
// standard error; a command line that is not understood exits with 2.

#include "ChartDump.h"
#include "ChartPack.h"
#include "SongStore.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <iostream>

namespace
{

using namespace OstrelChart;

int usage()
{
    std::cerr << "usage: quorbel-tool chart --kind KEY FILE\n"
                 "       quorbel-tool pages --kind KEY FILE OUTDIR\n"
                 "       quorbel-tool song FILE\n"
                 "       quorbel-tool pack FILE OUT.pdf\n"
                 "       quorbel-tool library DIR\n"
                 "       quorbel-tool demo OUTDIR [BARS]\n";
    return 2;
}

int fail (const juce::String& sentence)
{
    std::cerr << sentence.toRawUTF8() << "\n";
    return 1;
}

void print (const juce::String& text)
{
    std::cout << text.toRawUTF8() << "\n";
}

juce::File fileAt (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

bool writePng (const juce::Image& picture, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out) && (out.flush(), out.getStatus().wasOk());
}

// A point figure with at most two decimals and no trailing zeros.
juce::String figure (float v)
{
    auto s = juce::String (v, 2);
    return s.containsChar ('.') ? s.trimCharactersAtEnd ("0").trimCharactersAtEnd (".") : s;
}

// The project of a MIDI or song file: -1 when it was read, else the exit code (after the sentence).
int load (const juce::String& path, ChartProject::Project& project)
{
    juce::String error;
    return ChartPack::loadProject (fileAt (path), project, error) ? -1 : fail (error);
}

// The arguments "--kind KEY FILE" followed by extra more: the kind and the project of the file.
// Returns -1 when they are usable, else the exit code (after the message).
int kindAndProject (const juce::StringArray& args, int extra, Type& kind, ChartProject::Project& project)
{
    if (args.size() != 3 + extra || args[0] != "--kind")
        return usage();

    if (! typeFromKey (args[1], kind))
    {
        std::cerr << "unknown chart kind " << args[1].toRawUTF8() << "\n";
        return usage();
    }

    return load (args[2], project);
}

int chart (const juce::StringArray& args)
{
    Type kind;
    ChartProject::Project project;

    if (const int code = kindAndProject (args, 0, kind, project); code >= 0)
        return code;

    std::cout << dumpChart (ChartProject::chartOf (project, kind)).toRawUTF8();
    return 0;
}

int pages (const juce::StringArray& args)
{
    Type kind;
    ChartProject::Project project;

    if (const int code = kindAndProject (args, 1, kind, project); code >= 0)
        return code;

    const auto folder = fileAt (args[3]);

    if (! folder.createDirectory().wasOk())
        return fail ("Could not make the folder " + folder.getFullPathName() + ".");

    const auto written = ChartProject::chartOf (project, kind);
    const int count = ChartPack::pageCount (written);

    for (int page = 0; page < count; ++page)
    {
        ChartRenderer::DrawResult drawn;
        const auto file = folder.getChildFile ("page-" + juce::String (page + 1) + ".png");

        if (! writePng (ChartPack::pagePicture (written, page, &drawn), file))
            return fail ("Could not write " + file.getFullPathName() + ".");

        for (const auto& box : drawn.barBoxes)
            print ("page " + juce::String (page + 1) + " bar " + juce::String (box.bar) + " x " + figure (box.x)
                   + " y " + figure (box.y) + " w " + figure (box.w) + " h " + figure (box.h));
    }

    return 0;
}

int song (const juce::StringArray& args)
{
    ChartProject::Project project;

    if (args.size() != 1)
        return usage();

    if (const int code = load (args[0], project); code >= 0)
        return code;

    print (ChartProject::toJson (project, QUORBEL_VERSION));
    return 0;
}

// The editor's pack export: the same charts, pages and sentences.
int pack (const juce::StringArray& args)
{
    ChartProject::Project project;

    if (args.size() != 2)
        return usage();

    if (const int code = load (args[0], project); code >= 0)
        return code;

    const auto& parts = project.song.tracks;

    if (std::none_of (parts.begin(), parts.end(), [] (const SongPart& p) { return ! p.notes.isEmpty(); }))
        return fail ("Record a take or open a MIDI file first.");

    const auto charts = ChartPack::packCharts (project);

    if (charts.isEmpty())
        return fail ("There is nothing in this song to chart yet.");

    if (! ChartPack::writePdf (charts, fileAt (args[1]), project.meta.title))
        return fail ("EXPORT FAILED");

    int count = 0;

    for (const auto& c : charts)
        count += ChartPack::pageCount (c);

    print ("WROTE " + juce::String (charts.size()) + (charts.size() == 1 ? " CHART, " : " CHARTS, ") + juce::String (count)
           + " PAGES");
    return 0;
}

int library (const juce::StringArray& args)
{
    if (args.size() != 1)
        return usage();

    const auto folder = fileAt (args[0]);

    if (! folder.isDirectory())
        return fail (folder.getFullPathName() + " is not a folder.");

    for (const auto& row : SongStore::list (folder))
        print (row.id + "\t" + row.title + "\t" + row.info);

    return 0;
}

int demo (const juce::StringArray& args)
{
    if (args.size() < 1 || args.size() > 2)
        return usage();

    const auto folder = fileAt (args[0]);
    const int bars = args.size() > 1 ? args[1].getIntValue() : 16;

    if (bars < 1 || bars > kMaxBars || ! folder.createDirectory().wasOk())
        return usage();

    ChartProject::Project project;
    project.song = ChartPack::demoSong (bars);
    project.meta.title = project.song.title;
    project.meta.horn = "bb";

    const auto charts = ChartPack::packCharts (project);
    bool ok = true;

    for (const auto& c : charts)
    {
        const auto key = typeKey (c.type);
        const int count = ChartPack::pageCount (c);

        for (int page = 0; page < count; ++page)
            ok = writePng (ChartPack::pagePicture (c, page), folder.getChildFile (key + "-page-" + juce::String (page + 1) + ".png")) && ok;

        ok = ChartPack::writePdf ({ c }, folder.getChildFile (key + ".pdf"), project.meta.title) && ok;
        std::cout << key << ": " << count << (count == 1 ? " page\n" : " pages\n");
    }

    ok = ChartPack::writePdf (charts, folder.getChildFile ("pack.pdf"), project.meta.title) && ok;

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

    static const std::pair<const char*, int (*) (const juce::StringArray&)> commands[] = {
        { "chart", chart }, { "pages", pages }, { "song", song }, { "pack", pack }, { "library", library }, { "demo", demo }
    };

    const juce::String command = argc > 1 ? juce::String::fromUTF8 (argv[1]) : juce::String();

    for (const auto& [name, run] : commands)
        if (command == name)
            return run (args);

    return usage();
}
