#include "Analysis.h"
#include "ChartMidiFile.h"
#include "Listen.h"
#include "ListenTestSupport.h"

#include <gtest/gtest.h>

using namespace quorbel::listen;

TEST (ListenMidiFile, AHeardGrooveReadsBackAsASong)
{
    const auto truth = listentest::makeGroove ({ 80.0, 2, 3, 0.5, 0.3, 0, 8 });
    HeardFile file;
    file.name = "Six Eight Groove.wav";
    file.kind = Kind::Drums;
    file.analysis = detail::analyseSignal (listentest::render (truth.events, truth.seconds));
    ListenOptions options;
    options.meter = "6/8";
    options.bpm = 80.0;
    const auto result = assemble (Heard { { file } }, options);
    ASSERT_TRUE (result.ok);
    ASSERT_EQ (result.tracks.size(), 1u);

    const auto bytes = toMidiFile (result);
    ASSERT_GT (bytes.size(), 14u);
    EXPECT_EQ (bytes[9], 1);    // format 1
    EXPECT_EQ (bytes[12], 0x01); // 480 ticks per quarter
    EXPECT_EQ (bytes[13], 0xE0);

    OstrelChart::Song song;
    juce::String error;
    ASSERT_TRUE (ChartMidiFile::loadData (bytes.data(), bytes.size(), "heard.mid", song, error)) << error;
    EXPECT_NEAR (song.bpm, 120.0, 0.01); // 80 dotted quarters a minute
    EXPECT_EQ (song.timeSigNum, 6);
    EXPECT_EQ (song.timeSigDen, 8);
    ASSERT_EQ (song.tracks.size(), 1);
    const auto& drums = song.tracks.getReference (0);
    EXPECT_EQ (drums.channel, 9);
    ASSERT_EQ (drums.notes.size(), static_cast<int> (result.tracks[0].notes.size()));
    for (int i = 0; i < drums.notes.size(); ++i)
    {
        const auto& heard = result.tracks[0].notes[static_cast<size_t> (i)];
        EXPECT_EQ (drums.notes[i].pitch, heard.pitch);
        EXPECT_NEAR (drums.notes[i].startBeat, heard.startBeat, 0.5 / 480.0 + 1.0e-9);
    }
}
