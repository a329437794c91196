// quorbel-tool: charts, pages and PDF documents from the command line, for developers and tests.
//
//   quorbel-tool chart --kind KEY FILE          the chart of one kind (file key, e.g. chordChart) as its
//                                              canonical dump
//   quorbel-tool pages --kind KEY FILE OUTDIR [--boxes]
//                                              that chart's pages as OUTDIR/page-1.png, page-2.png ...
//                                              (1836 x 2376; pages left from a longer chart removed),
//                                              with --boxes the boxes of the bars drawn on each
//   quorbel-tool song FILE                      the song-file text of the song, with a line end
//   quorbel-tool pack FILE OUT.pdf              the pack: every chart kind with something to chart
//   quorbel-tool library DIR                    the songs of a library folder: id, title and info a line
//   quorbel-tool demo OUTDIR [BARS]             every chart kind of the fixture song: PNG pages, one PDF
//                                              per kind and the pack of all kinds (pack.pdf)
//   quorbel-tool hear AUDIO [--kind KIND]       the notes heard in an audio file (of any type the audio
//                                              sheet offers, read as it reads them) as
//                                              JSON, one array of {"startSec", "lengthSec", "pitch",
//                                              "velocity"}; for a drum kind (drums, kit) the drum hits
//                                              with their General MIDI notes. KIND as the listening
//                                              engine names kinds; without it the file is a full mix.
//   quorbel-tool listen AUDIO... [--kinds K1,K2,...] [--midi OUT.mid] [--json OUT.json]
//                                              the song heard in the files (the first the full mix or the
//                                              only file, the others its stems; kinds in file order, "auto"
//                                              to let the engine decide) as a standard MIDI file and a JSON
//                                              summary: tempo, meter, bar one, swing, beat times and parts
//   quorbel-tool beatbox TAKE.wav --bpm BPM --meter METER --count-in BARS --zero SAMPLE [--table]
//                [--round-trip SECONDS]          the hits of a beat-box take (time, sound, features) and
//                                              the notes it places; SAMPLE is where the click's clock
//                                              stood at 0 in the file
//
//   quorbel-tool --help | -h | --version
//
// FILE is a ".quorbel" song file (its song, chart settings, part choices and chord overrides are used)
// or a standard MIDI file; KEY is a chart kind's file key in any case. A file that cannot be used or
// written exits with 1 and a sentence naming the path and the reason on standard error; a command
// line that is not understood exits with 2. Every file is written beside itself as ".part" and renamed
// over the old one only when complete.

#include "AudioDecoding.h"
#include "BeatBoxCommand.h"
#include "ToolExit.h"
#include "ChartDump.h"
#include "ChartPack.h"
#include "Listen.h"
#include "SongStore.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

extern "C"
{
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

namespace
{

using namespace OstrelChart;

void printUsage (std::ostream& out)
{
    juce::StringArray kinds;

    for (int t = 0; t < kTypeCount; ++t)
        kinds.add (typeKey ((Type) t));

    out << "usage: quorbel-tool chart --kind KEY FILE\n"
           "       quorbel-tool pages --kind KEY FILE OUTDIR [--boxes]\n"
           "       quorbel-tool song FILE\n"
           "       quorbel-tool pack FILE OUT.pdf\n"
           "       quorbel-tool library DIR\n"
           "       quorbel-tool demo OUTDIR [BARS]\n"
           "       quorbel-tool hear AUDIO [--kind KIND]\n"
           "       quorbel-tool listen AUDIO... [--kinds K1,K2,...] [--midi OUT.mid] [--json OUT.json]\n"
           "       quorbel-tool beatbox TAKE.wav --bpm BPM --meter METER --count-in BARS --zero SAMPLE [--table]"
           " [--round-trip SECONDS]\n"
           "       quorbel-tool --help | -h | --version\n"
           "KEY is a chart kind, in any case: "
        << kinds.joinIntoString (", ").toRawUTF8() << "\n"
           "FILE is a .quorbel song file or a standard MIDI file.\n";
}

int usage()
{
    printUsage (std::cerr);
    return 2;
}

void print (const juce::String& text)
{
    std::cout << text.toRawUTF8() << "\n";
}

juce::File fileAt (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// A system message as the reason in a sentence: lower case first, no full stop.
juce::String reasonOf (juce::String message)
{
    message = message.trim().trimCharactersAtEnd (".");
    return message.substring (0, 1).toLowerCase() + message.substring (1);
}

juce::String errnoReason()
{
    return reasonOf (std::strerror (errno));
}

int couldNotWrite (const juce::File& file, const juce::String& reason)
{
    return tool::fail ("Could not write " + file.getFullPathName() + ": " + reason + ".");
}

juce::String writePng (const juce::Image& picture, const juce::File& file)
{
    juce::MemoryOutputStream png;

    if (! juce::PNGImageFormat().writeImageToStream (picture, png))
        return "the picture could not be encoded";

    juce::String failure;
    return SongStore::writeBytes (file, png.getData(), png.getDataSize(), &failure) ? juce::String() : reasonOf (failure);
}

// The folder made when missing; the sentence's exit code when it cannot be, else -1.
int makeFolder (const juce::File& folder)
{
    if (folder.existsAsFile())
        return tool::fail ("Could not make the folder " + folder.getFullPathName() + ": a file of that name is there.");

    if (const auto made = folder.createDirectory(); made.failed())
        return tool::fail ("Could not make the folder " + folder.getFullPathName() + ": " + reasonOf (made.getErrorMessage()) + ".");

    return -1;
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
    const auto file = fileAt (path);

    if (file.isDirectory())
        return tool::fail ("Could not open " + file.getFullPathName() + ": it is a folder, not a MIDI or song file.");

    juce::String error;
    return ChartPack::loadProject (file, project, error) ? -1 : tool::fail (error);
}

bool kindFromKey (const juce::String& key, Type& kind)
{
    for (int t = 0; t < kTypeCount; ++t)
    {
        if (typeKey ((Type) t).equalsIgnoreCase (key))
        {
            kind = (Type) t;
            return true;
        }
    }

    return false;
}

// The arguments "--kind KEY FILE" followed by extra more: the kind and the project of the file.
// Returns -1 when they are usable, else the exit code (after the message).
int kindAndProject (const juce::StringArray& args, int extra, Type& kind, ChartProject::Project& project)
{
    if (args.size() != 3 + extra || args[0] != "--kind")
        return usage();

    if (! kindFromKey (args[1], kind))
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

// The page-N.png files of a folder numbered above count: pages of an earlier, longer chart.
juce::Array<juce::File> stalePages (const juce::File& folder, int count)
{
    juce::Array<juce::File> stale;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "page-*.png"))
    {
        const auto number = file.getFileNameWithoutExtension().fromFirstOccurrenceOf ("page-", false, false);

        if (number.containsOnly ("0123456789") && number.isNotEmpty() && number.getIntValue() > count)
            stale.add (file);
    }

    return stale;
}

int pages (const juce::StringArray& given)
{
    auto args = given;
    const bool boxes = args.contains ("--boxes");
    args.removeString ("--boxes");

    Type kind;
    ChartProject::Project project;

    if (const int code = kindAndProject (args, 1, kind, project); code >= 0)
        return code;

    const auto folder = fileAt (args[3]);

    if (const int code = makeFolder (folder); code >= 0)
        return code;

    const auto written = ChartProject::chartOf (project, kind);
    const int count = ChartPack::pageCount (written);

    for (int page = 0; page < count; ++page)
    {
        ChartRenderer::DrawResult drawn;
        const auto file = folder.getChildFile ("page-" + juce::String (page + 1) + ".png");

        if (const auto reason = writePng (ChartPack::pagePicture (written, page, &drawn), file); reason.isNotEmpty())
            return couldNotWrite (file, reason);

        if (boxes)
            for (const auto& box : drawn.barBoxes)
                print ("page " + juce::String (page + 1) + " bar " + juce::String (box.bar) + " x " + figure (box.x)
                       + " y " + figure (box.y) + " w " + figure (box.w) + " h " + figure (box.h));
    }

    for (const auto& file : stalePages (folder, count))
        if (! file.deleteFile())
            return tool::fail ("Could not remove " + file.getFullPathName() + ", a page of an earlier chart: " + errnoReason() + ".");

    print ("WROTE " + juce::String (count) + (count == 1 ? " PAGE IN " : " PAGES IN ") + folder.getFullPathName());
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
        return tool::fail ("Record a take or open a MIDI file first.");

    // The pack's charts are made one at a time, each dropped once its pages are written: those of the
    // largest song a file may hold would together take more memory than reading it does.
    const auto pdf = fileAt (args[1]);
    ChartPdf::Writer writer;
    int charts = 0, count = 0;

    for (int kind = 0; kind < kTypeCount; ++kind)
    {
        const auto chart = ChartProject::chartOf (project, (Type) kind);

        if (chart.notice.isNotEmpty())
            continue;

        if (charts++ == 0
            && ! writer.begin (pdf, ChartPack::kLetterPage.getWidth(), ChartPack::kLetterPage.getHeight(), project.meta.title))
            return couldNotWrite (pdf, ChartPdf::lastFailure());

        for (int page = 0; page < ChartPack::pageCount (chart); ++page, ++count)
            writer.addPage (ChartPack::pagePicture (chart, page));
    }

    if (charts == 0)
        return tool::fail ("There is nothing in this song to chart yet.");

    if (! writer.finish())
        return couldNotWrite (pdf, ChartPdf::lastFailure());

    print ("WROTE " + juce::String (charts) + (charts == 1 ? " CHART, " : " CHARTS, ") + juce::String (count) + " PAGES");
    return 0;
}

int library (const juce::StringArray& args)
{
    if (args.size() != 1)
        return usage();

    const auto folder = fileAt (args[0]);

    if (! folder.isDirectory())
        return tool::fail (folder.getFullPathName() + " is not a folder.");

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

    if (bars < 1 || bars > kMaxBars)
        return usage();

    if (const int code = makeFolder (folder); code >= 0)
        return code;

    ChartProject::Project project;
    project.song = ChartPack::demoSong (bars);
    project.meta.title = project.song.title;
    project.meta.horn = "bb";

    const auto charts = ChartPack::packCharts (project);
    for (const auto& c : charts)
    {
        const auto key = typeKey (c.type);
        const int count = ChartPack::pageCount (c);

        for (int page = 0; page < count; ++page)
        {
            const auto file = folder.getChildFile (key + "-page-" + juce::String (page + 1) + ".png");

            if (const auto reason = writePng (ChartPack::pagePicture (c, page), file); reason.isNotEmpty())
                return couldNotWrite (file, reason);
        }

        if (const auto pdf = folder.getChildFile (key + ".pdf"); ! ChartPack::writePdf ({ c }, pdf, project.meta.title))
            return couldNotWrite (pdf, ChartPdf::lastFailure());

        std::cout << key << ": " << count << (count == 1 ? " page\n" : " pages\n");
    }

    if (const auto pdf = folder.getChildFile ("pack.pdf"); ! ChartPack::writePdf (charts, pdf, project.meta.title))
        return couldNotWrite (pdf, ChartPdf::lastFailure());

    return 0;
}

// One JSON object of a note or hit.
juce::String noteJson (double startSec, double lengthSec, int pitch, int velocity)
{
    return "{\"startSec\": " + juce::String (startSec, 4) + ", \"lengthSec\": " + juce::String (lengthSec, 4)
           + ", \"pitch\": " + juce::String (pitch) + ", \"velocity\": " + juce::String (velocity) + "}";
}

// An audio file as the listening engine's input, read as the audio sheet reads it (formats by content,
// headers checked before any buffer, at most 12 minutes); the reader's sentence when it cannot be.
std::optional<quorbel::listen::Input> listenInput (const juce::File& file, quorbel::listen::Kind kind, juce::String& error)
{
    auto decoded = decodeAudio (file, {});
    if (decoded.error.isNotEmpty())
    {
        error = decoded.error;
        return std::nullopt;
    }
    quorbel::listen::Input input;
    input.name = file.getFileName().toStdString();
    input.kind = kind;
    input.samples = std::move (decoded.samples);
    return input;
}

int hear (const juce::StringArray& args)
{
    namespace listen = quorbel::listen;
    auto kind = listen::Kind::Auto;

    if (args.size() == 3 && args[1] == "--kind")
    {
        kind = listen::kindFromString (args[2].toStdString());
        if (kind == listen::Kind::Auto && args[2] != "auto")
            return usage();
    }
    else if (args.size() != 1)
        return usage();

    const auto file = fileAt (args[0]);
    const listen::HearOptions options;
    juce::String unreadable;
    const auto input = listenInput (file, kind, unreadable);

    if (! input)
        return tool::fail (unreadable);

    std::string error;
    const auto heard = listen::hear ({ *input }, options, {}, {}, &error);

    if (heard == nullptr)
        return tool::fail (juce::String::fromUTF8 (error.c_str()));

    const auto& heardFile = heard->files.front();
    juce::StringArray items;

    if (heardFile.kind == listen::Kind::Drums)
    {
        for (const auto& hit : heardFile.analysis.drumHits)
            items.add (noteJson (hit.time, hit.length, hit.note, hit.velocity));
    }
    else
    {
        // Notes of a retuned signal are put back on the file's own time line.
        const double ratio = heardFile.retuneRatio;

        for (const auto& n : heardFile.notes)
        {
            const int velocity = juce::jlimit (1, 127, (int) std::floor (n.amplitude * 97.0 + 30.0 + 0.5));
            items.add (noteJson (n.startSec * ratio, n.lengthSec * ratio, n.pitch, velocity));
        }
    }

    print ("[" + items.joinIntoString (",\n ") + "]");
    return 0;
}


// Bytes written through the checked ".part"; the exit code of the sentence naming the path and the
// reason when that fails, else 0.
int writeOut (const juce::File& file, const void* data, size_t size)
{
    juce::String failure;
    return SongStore::writeBytes (file, data, size, &failure) ? 0 : couldNotWrite (file, reasonOf (failure));
}

// A part's kind by the channel the listening engine gives each kind's parts.
const char* partKind (const quorbel::listen::Part& part)
{
    if (part.isDrums)
        return "drums";
    return part.channel == 1 ? "bass" : part.channel == 2 ? "melody" : "keys";
}

juce::String listenSummary (const quorbel::listen::ListenResult& result)
{
    const auto number = [] (double v) { return juce::String (v, 4); };
    juce::StringArray beats, parts;
    for (double t : result.beatTimes)
        beats.add (number (t));

    for (const auto& part : result.tracks)
    {
        juce::StringArray notes;
        for (const auto& n : part.notes)
            notes.add (noteJson (n.startSec, n.lengthSec, n.pitch, n.velocity));
        parts.add ("{\"name\": " + juce::JSON::toString (juce::String::fromUTF8 (part.name.c_str())) + ", \"kind\": \""
                   + partKind (part) + "\", \"notes\": [" + notes.joinIntoString (", ") + "]}");
    }

    return "{\"bpm\": " + number (result.bpm) + ", \"meter\": " + juce::JSON::toString (juce::String (result.meter))
           + ", \"barOneSec\": " + number (result.barOneSec) + ", \"swingRatio\": " + number (result.swing.ratio)
           + ", \"beatTimes\": [" + beats.joinIntoString (", ") + "], \"parts\": [" + parts.joinIntoString (",\n ")
           + "]}\n";
}

int listenCommand (const juce::StringArray& args)
{
    namespace listen = quorbel::listen;
    juce::StringArray files, kinds;
    juce::String midiPath, jsonPath;

    for (int i = 0; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--kinds" && hasValue)
            kinds.addTokens (args[++i], ",", {});
        else if (args[i] == "--midi" && hasValue)
            midiPath = args[++i];
        else if (args[i] == "--json" && hasValue)
            jsonPath = args[++i];
        else if (args[i].startsWith ("--"))
            return usage();
        else
            files.add (args[i]);
    }

    if (files.isEmpty() || kinds.size() > files.size())
        return usage();

    listen::ListenOptions choices;
    for (const auto& k : kinds)
    {
        const auto kind = listen::kindFromString (k.trim().toStdString());
        if (kind == listen::Kind::Auto && k.trim() != "auto")
            return usage();
        choices.kinds.push_back (kind);
    }

    const listen::HearOptions options;
    std::vector<listen::Input> inputs;
    for (const auto& path : files)
    {
        const auto file = fileAt (path);
        juce::String unreadable;
        auto input = listenInput (file, listen::Kind::Auto, unreadable);
        if (! input)
            return tool::fail (unreadable);
        inputs.push_back (std::move (*input));
    }

    const auto result = listen::listen (inputs, choices, {}, {}, options);
    if (! result.ok)
        return tool::fail (juce::String::fromUTF8 (result.error.c_str()));

    if (midiPath.isNotEmpty())
    {
        const auto bytes = listen::toMidiFile (result);
        if (const int failed = writeOut (fileAt (midiPath), bytes.data(), bytes.size()))
            return failed;
    }

    const auto summary = listenSummary (result);
    if (jsonPath.isEmpty())
        std::cout << summary.toRawUTF8();
    else
        return writeOut (fileAt (jsonPath), summary.toRawUTF8(), summary.getNumBytesAsUTF8());
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";

    // These need no JUCE.
    if (command == "--help" || command == "-h")
    {
        printUsage (std::cout);
        return 0;
    }

    if (command == "--version")
    {
        std::cout << "quorbel-tool " << QUORBEL_VERSION << "\n";
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    // Standard error carries the tool's own sentences only, not the audio decoder's remarks on a
    // damaged file.
    av_log_set_level (AV_LOG_QUIET);

    for (int i = 2; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    static const std::pair<const char*, int (*) (const juce::StringArray&)> commands[] = {
        { "chart", chart }, { "pages", pages }, { "song", song }, { "pack", pack }, { "library", library }, { "demo", demo },
        { "hear", hear }, { "listen", listenCommand },
        { "beatbox", beatBoxCommand }
    };

    for (const auto& [name, run] : commands)
        if (command == name)
            return run (args);

    return usage();
}
