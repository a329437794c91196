// libFuzzer target: the MIDI file reader on arbitrary bytes, then the song JSON of what it read.

#include "ChartMidiFile.h"
#include "ChartProject.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    OstrelChart::Song song;
    juce::String error;

    if (ChartMidiFile::loadData (data, size, "fuzz.mid", song, error))
    {
        ChartProject::Project project;
        project.song = song;
        const auto text = ChartProject::toJson (project, "1.9.1");

        ChartProject::Project back;
        juce::String message;
        if (! ChartProject::fromJson (text, back, message))
            __builtin_trap();
    }
    else if (error.isEmpty())
    {
        __builtin_trap();
    }

    return 0;
}
