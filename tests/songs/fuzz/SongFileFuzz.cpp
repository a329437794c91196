// libFuzzer target: the song-file, take and row readers on arbitrary text. A project that was read
// must write a text that reads back to the same text.

#include "ChartProject.h"
#include "JsonText.h"
#include "SongStore.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The bytes as a file holds them, and as text.
    juce::var value;
    JsonText::parse (data, size, value);

    const auto text = JsonText::textOf (data, size);

    ChartProject::Project project;
    juce::String message;
    if (ChartProject::fromJson (text, project, message))
    {
        const auto first = ChartProject::toJson (project, "1.9.1");
        ChartProject::Project again;
        if (! ChartProject::fromJson (first, again, message) || ChartProject::toJson (again, "1.9.1") != first)
            __builtin_trap();
    }
    else if (message.isEmpty())
    {
        __builtin_trap();
    }

    const auto take = SongStore::takeFromJson (text);
    if (take.hasGrid() && SongStore::takeFromJson (SongStore::takeToJson (take)).times != take.times)
        __builtin_trap();

    return 0;
}
