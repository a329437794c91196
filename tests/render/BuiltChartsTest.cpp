// Charts written by the chart writer from songs made in code, drawn as pages.

#include "TestPages.h"

#include <gtest/gtest.h>

using namespace OstrelChart;

namespace
{

SongPart partOf (const char* name, int channel)
{
    SongPart p;
    p.name = name;
    p.channel = channel;
    p.kit = channel == 9 ? 1 : 0;
    p.isDrums = channel == 9;
    return p;
}

// Keys holding F for a bar each, a bass in quarter notes and a drum groove, for the given bars.
Song band (int bars)
{
    Song song;
    song.title = "Seven Bars";
    auto keys = partOf ("Keys", 0);
    auto bass = partOf ("Bass", 1);
    auto drums = partOf ("Drums", 9);

    for (int bar = 0; bar < bars; ++bar)
    {
        const double t = 4.0 * bar;

        for (const int pitch : { 65, 69, 72 })
            keys.notes.add ({ pitch, 90, t, 3.9 });

        for (int beat = 0; beat < 4; ++beat)
            bass.notes.add ({ 41 + 2 * beat, 100, t + beat, 0.95 });

        for (int i = 0; i < 8; ++i)
            drums.notes.add ({ 42, i == 0 ? 127 : 80, t + 0.5 * i, 0.5 });

        drums.notes.add ({ 36, 100, t, 0.5 });
        drums.notes.add ({ 38, 100, t + 1.0, 1.0 });
        drums.notes.add ({ 36, 100, t + 2.0, 0.5 });
        drums.notes.add ({ 38, 100, t + 3.0, 1.0 });
    }

    song.tracks = { keys, bass, drums };
    return song;
}

} // namespace

TEST (BuiltCharts, SevenBarsOfQuarterNotesMakeABassPartOfFivePlusTwoBars)
{
    const auto chart = buildChart (band (7), bassPart, -1, Meta {});
    ASSERT_TRUE (chart.notice.isEmpty()) << chart.notice;
    ASSERT_EQ (chart.noteBars.size(), 7);

    const auto systems = ChartRenderer::systemsFor (chart, TestPages::kLetter);
    ASSERT_EQ (systems.size(), 2);
    EXPECT_EQ (systems[0].count, 5);
    EXPECT_EQ (systems[1].count, 2);

    const auto page = TestPages::render (chart, 0, -1, 1.0f);
    EXPECT_EQ (page.result.barBoxes.size(), 7);
}

TEST (BuiltCharts, EveryKindOfABandSongDraws)
{
    const auto song = band (24);
    Meta meta;
    meta.horn = "bb";

    for (int kind = 0; kind < kTypeCount; ++kind)
    {
        const auto chart = buildChart (song, (Type) kind, -1, meta);
        const int pages = ChartRenderer::pageCount (chart, TestPages::kLetter);
        int boxes = 0;

        for (int i = 0; i < pages; ++i)
        {
            const auto page = TestPages::render (chart, i, 3, 1.0f);
            EXPECT_EQ (page.result.pageCount, pages);
            boxes += page.result.barBoxes.size();
        }

        if (chart.notice.isNotEmpty() || kind == roadMap)
            continue;

        // One box a bar on the staff kinds (the repeated drum bars included); the chop chart boxes its chops.
        if (kind == drumChart || kind == bassPart || kind == mdScore)
        {
            EXPECT_EQ (boxes, 24) << typeKey ((Type) kind);
        }

        if (kind == mdScore)
        {
            EXPECT_EQ (chart.parts.size(), 3);
        }
    }
}
