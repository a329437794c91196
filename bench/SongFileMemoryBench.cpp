// Peak memory of reading a song file of the worst shapes the limits let through, each just under the
// song-file limit (the largest real song is the reference): the file is written first, then read by
// ChartProject::fromFile in a child process, whose peak resident memory above what it held before the
// read is "peak_MB"; "per_byte" is that over the file's size. The label is the reader's sentence, or
// "read" when the file gave a song. One shape is also read at a sixteenth of the size with no budget,
// as the reader read before it had one. The largest song whose notes all lie within the bar limit is
// also read and then written back (quorbel-tool song), and read and then charted kind by kind
// (quorbel-tool chart, pages and pack): each must stay within what reading it takes. Memory does not
// depend on the build type; Debug figures hold.

#include "BenchSupport.h"
#include "ChartOverrides.h"
#include "ChartProject.h"
#include "JsonText.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>

#include <sys/wait.h>

namespace
{
constexpr juce::int64 kRoom = 4096;   // bytes left under the limit for the text around the repeated part

// The resident memory of this process now, in bytes.
long residentBytes()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return resident * sysconf (_SC_PAGESIZE);
}

// head, then item repeated (separated by sep) as often as fits under the limit (or size), then tail.
juce::int64 writeShape (const juce::File& file, const std::string& head, const std::string& item, const std::string& sep,
                        const std::string& tail, juce::int64 size = ChartProject::kMaxFileBytes)
{
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out << head;
    const auto count = (size - kRoom) / (juce::int64) (item.size() + sep.size());
    std::string chunk;
    for (int k = 0; k < 4096; ++k)
        chunk += item + sep;
    juce::int64 written = 0;
    for (; written + 4096 <= count - 1; written += 4096)
        out << chunk;
    for (; written < count - 1; ++written)
        out << item << sep;
    out << item << tail;
    out.close();
    return file.getSize();
}

struct Read
{
    double peakMegabytes = 0.0;
    char sentence[128] = {};
};

using Reader = std::function<juce::String (const juce::File&)>;

// The song-file reader: "read", or its sentence.
juce::String readSongFile (const juce::File& file)
{
    ChartProject::Project project;
    juce::String message;
    return ChartProject::fromFile (file, project, message) ? juce::String ("read") : message;
}

// The JSON reader with no budget, as it read before it had one.
juce::String readWithoutBudget (const juce::File& file)
{
    juce::MemoryBlock bytes;
    juce::var value;
    return JsonText::readBytes (file, ChartProject::kMaxFileBytes, bytes)
                && JsonText::parse (bytes.getData(), bytes.getSize(), value, std::numeric_limits<size_t>::max())
             ? "read" : "refused";
}

// The reader in a child process: its peak memory above its memory before the read, and its answer.
Read readInChild (const juce::File& file, const Reader& reader)
{
    Read result;
    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        return result;

    const pid_t child = fork();
    if (child == 0)
    {
        close (pipeEnds[0]);
        const long before = residentBytes();
        const auto text = reader (file).toStdString();
        Read r;
        r.peakMegabytes = BenchSupport::peakMegabytes() - (double) before / (1024.0 * 1024.0);
        std::snprintf (r.sentence, sizeof (r.sentence), "%s", text.c_str());
        [[maybe_unused]] const auto sent = write (pipeEnds[1], &r, sizeof (r));
        _exit (0);
    }

    close (pipeEnds[1]);
    if (child > 0)
    {
        if (read (pipeEnds[0], &result, sizeof (result)) != (ssize_t) sizeof (result))
            result = Read();
        waitpid (child, nullptr, 0);
    }
    close (pipeEnds[0]);
    return result;
}

void measure (benchmark::State& state, const std::function<juce::int64 (const juce::File&)>& make,
              const Reader& reader = readSongFile)
{
    // The file is made in a child of its own too, so that what making it took (the largest song is
    // built and written) is not left in this process's heap for the reader to reuse unseen.
    const auto file = BenchSupport::scratch ("shape.quorbel");
    if (const pid_t maker = fork(); maker == 0)
    {
        make (file);
        _exit (0);
    }
    else if (maker > 0)
    {
        waitpid (maker, nullptr, 0);
    }
    const auto bytes = file.getSize();
    Read r;
    for (auto _ : state)
        r = readInChild (file, reader);
    file.deleteFile();

    state.SetLabel (r.sentence);
    state.counters["file_MB"] = (double) bytes / (1024.0 * 1024.0);
    state.counters["peak_MB"] = r.peakMegabytes;
    state.counters["per_byte"] = r.peakMegabytes * 1024.0 * 1024.0 / (double) bytes;
}

const std::string kSongHead = "{\"magic\":\"quorbel\",\"song\":{\"tracks\":[{\"name\":\"Keys\",\"notes\":[";
const std::string kSongTail = "]}]}}";

void EmptyObjects (benchmark::State& state)
{
    measure (state, [] (const juce::File& f) { return writeShape (f, "[", "{}", ",", "]"); });
}

// The same shape in a sixteenth of the limit, read with no budget: what the reader held before.
void EmptyObjectsWithoutBudget (benchmark::State& state)
{
    measure (state, [] (const juce::File& f) { return writeShape (f, "[", "{}", ",", "]", ChartProject::kMaxFileBytes / 16); },
             readWithoutBudget);
}

void ArraysOfOneEmptyObject (benchmark::State& state)
{
    measure (state, [] (const juce::File& f) { return writeShape (f, "[", "[{}]", ",", "]"); });
}

// Arrays 100 deep, each level one item, with an empty object at the bottom.
void DeepArraysOfEmptyObjects (benchmark::State& state)
{
    measure (state, [] (const juce::File& f)
    {
        return writeShape (f, "[", std::string (100, '[') + "{}" + std::string (100, ']'), ",", "]");
    });
}

void OneLongString (benchmark::State& state)
{
    measure (state, [] (const juce::File& f) { return writeShape (f, "[\"", "a", "", "\"]"); });
}

void ShortStrings (benchmark::State& state)
{
    measure (state, [] (const juce::File& f) { return writeShape (f, "[", "\"a\"", ",", "]"); });
}

// Bytes that are not UTF-8, decoded as Windows-1252 into three bytes each.
void NotUtf8String (benchmark::State& state)
{
    measure (state, [] (const juce::File& f) { return writeShape (f, "[\"", "\x80", "", "\"]"); });
}

void NewMemberNames (benchmark::State& state)
{
    measure (state, [] (const juce::File& f)
    {
        std::ofstream out (f.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out << "[{}";
        juce::int64 size = 3;
        for (juce::int64 k = 0; size < ChartProject::kMaxFileBytes - kRoom; ++k)
        {
            const auto item = ",{\"" + std::to_string (k) + "\":0}";
            out << item;
            size += (juce::int64) item.size();
        }
        out << "]";
        out.close();
        return f.getSize();
    });
}

// A song of the smallest notes a file can hold.
void TinyNotes (benchmark::State& state)
{
    measure (state, [] (const juce::File& f) { return writeShape (f, kSongHead, "0", ",", kSongTail); });
}

// Edits of the smallest notes, in one bar.
void TinyEditNotes (benchmark::State& state)
{
    measure (state, [] (const juce::File& f)
    {
        return writeShape (f, "{\"magic\":\"quorbel\",\"song\":{},\"meta\":{\"edits\":{\"chordChart\":{\"1\":[", "0", ",", "]}}}}");
    });
}

// The largest real song: a note for every three bytes of the largest MIDI file, as the app writes it,
// notesPerSixteenth of them starting together.
juce::int64 writeLargestSong (const juce::File& f, juce::int64 notesPerSixteenth)
{
    ChartProject::Project project;
    OstrelChart::SongPart part;
    part.name = "Keys";
    for (juce::int64 k = 0; k < ChartProject::kMaxSongItems - 1; ++k)
        part.notes.add ({ (int) (36 + k % 48), 100, (double) (k / notesPerSixteenth) * 0.25, 0.25 });
    project.song.tracks.add (std::move (part));
    f.replaceWithText (ChartProject::toJson (project, "1.9.1"));
    return f.getSize();
}

void LargestSong (benchmark::State& state)
{
    measure (state, [] (const juce::File& f) { return writeLargestSong (f, 4); });
}

// The largest song with all its notes within the bar limit (10,000 bars of 4/4).
juce::int64 writeLargestSongWithinTheBars (const juce::File& f)
{
    return writeLargestSong (f, ChartProject::kMaxSongItems / (OstrelChart::kMaxBars * 16) + 1);
}

// Read, then written back as the tool's song command writes it.
juce::String readAndWriteBack (const juce::File& file)
{
    ChartProject::Project project;
    juce::String message;
    if (! ChartProject::fromFile (file, project, message))
        return message;
    return juce::String (ChartProject::toJson (project, "1.9.1").getNumBytesAsUTF8() >> 20) + " MB written";
}

// Read, then each chart kind written in turn, each dropped before the next: what the tool's chart,
// pages and pack commands hold.
juce::String readAndChartEachKind (const juce::File& file)
{
    ChartProject::Project project;
    juce::String message;
    if (! ChartProject::fromFile (file, project, message))
        return message;
    int charted = 0;
    for (int kind = 0; kind < OstrelChart::kTypeCount; ++kind)
        charted += ChartProject::chartOf (project, (OstrelChart::Type) kind).notice.isEmpty() ? 1 : 0;
    return juce::String (charted) + " charts";
}

void LargestSongWrittenBack (benchmark::State& state)
{
    measure (state, writeLargestSongWithinTheBars, readAndWriteBack);
}

void LargestSongChartedKindByKind (benchmark::State& state)
{
    measure (state, writeLargestSongWithinTheBars, readAndChartEachKind);
}
} // namespace

BENCHMARK (EmptyObjects)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (EmptyObjectsWithoutBudget)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (ArraysOfOneEmptyObject)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (DeepArraysOfEmptyObjects)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (OneLongString)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (ShortStrings)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (NotUtf8String)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (NewMemberNames)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (TinyNotes)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (TinyEditNotes)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (LargestSong)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (LargestSongWrittenBack)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (LargestSongChartedKindByKind)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
