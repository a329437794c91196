#include "Analysis.h"
#include "Listen.h"
#include "ListenTestSupport.h"
#include "NoteModel.h"
#include "NoteTranscription.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorbel::listen;

namespace
{
Input input(std::string name, std::vector<float> samples, Kind kind = Kind::Auto)
{
    Input in;
    in.name = std::move(name);
    in.samples = std::move(samples);
    in.kind = kind;
    return in;
}

// A model path that names nothing: hearing that needs the note model then fails to open it.
HearOptions withoutModel()
{
    HearOptions o;
    o.modelPath = "/nonexistent/note-model";
    return o;
}

std::string hearError(const std::vector<Input>& inputs, const HearOptions& options = {},
                      std::function<bool()> shouldStop = {})
{
    std::string error;
    EXPECT_EQ(hear(inputs, options, {}, std::move(shouldStop), &error), nullptr);
    return error;
}

bool modelMissing()
{
    return !noteModelAvailable(nullptr);
}
} // namespace

TEST(Hearing, RefusesWhatItCannotHear)
{
    EXPECT_EQ(hearError({}), "Nothing to hear.");
    // The first input is fine; the second has no samples.
    EXPECT_EQ(hearError({input("Kick.wav", listentest::sine(100, 0.5), Kind::Drums), input("Bass.wav", {})}, withoutModel()),
              "Could not read Bass.wav as audio.");

    HearOptions ninety;
    ninety.maxSeconds = 90;
    EXPECT_EQ(hearError({input("Long.wav", std::vector<float>(90 * 22050 + 1), Kind::Drums)}, ninety),
              "Long.wav is over 1 minutes. Trim it and try again.");
    EXPECT_EQ(hearError({input("Song.wav", std::vector<float>(720 * 22050 + 1))}),
              "Song.wav is over 12 minutes. Trim it and try again.");

    EXPECT_EQ(hearError({input("Song.wav", listentest::sine(220, 1.0))}, withoutModel()),
              "The note model is missing (/nonexistent/note-model).");
}

TEST(Hearing, AcceptsAnInputOfExactlyTheLongestLength)
{
    HearOptions ninety = withoutModel();
    ninety.maxSeconds = 90;
    std::string error;
    auto heard = hear({input("Loop.wav", listentest::sine(220.0, 90.0), Kind::Drums)}, ninety, {}, {}, &error);
    ASSERT_NE(heard, nullptr) << error;
    EXPECT_EQ(heard->files.size(), 1u);
}

// Drums are only analysed, so a hearing of drums alone works without the note model.
TEST(Hearing, DrumsAloneNeverOpenTheNoteModel)
{
    std::vector<Input> inputs;
    for (const char* name : {"Kick.wav", "Snare.wav", "Hats.wav"})
        inputs.push_back(input(name, listentest::sine(200, 1.0), Kind::Drums));
    std::vector<float> seen;
    std::string error;
    auto heard = hear(inputs, withoutModel(), [&](float p) { seen.push_back(p); }, {}, &error);
    ASSERT_NE(heard, nullptr) << error;
    ASSERT_EQ(heard->files.size(), 3u);
    for (const auto& f : heard->files)
    {
        EXPECT_EQ(f.kind, Kind::Drums);
        EXPECT_FALSE(f.hasNotes);
        EXPECT_EQ(f.grids.frames, 0);
        EXPECT_EQ(f.retuneRatio, 1.0);
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
}

TEST(Hearing, DecidesKindsFromNamesOnlyForSeveralFiles)
{
    if (modelMissing())
        GTEST_SKIP() << "built without the note model's weights (scripts/setup fetches them)";

    // One file is a full mix whatever its name, and goes through the note model.
    std::string error;
    auto one = hear({input("Drum Loop.wav", listentest::sine(220, 1.0))}, {}, {}, {}, &error);
    ASSERT_NE(one, nullptr) << error;
    EXPECT_EQ(one->files[0].kind, Kind::Full);
    EXPECT_TRUE(one->files[0].hasNotes);
    EXPECT_EQ(one->files[0].grids.frames, detail::gridFrames(22050));

    // Two: the names decide, and only the bass is heard for notes. Analysis weighs once per sample,
    // the note model eight times: 10 in all, of which each analysis is 1.
    std::vector<float> seen;
    auto two = hear({input("Drum Loop.wav", listentest::sine(220, 1.0)), input("Bass.wav", listentest::sine(55, 1.0))}, {},
                    [&](float p) { seen.push_back(p); }, {}, &error);
    ASSERT_NE(two, nullptr) << error;
    EXPECT_EQ(two->files[0].kind, Kind::Drums);
    EXPECT_FALSE(two->files[0].hasNotes);
    EXPECT_EQ(two->files[1].kind, Kind::Bass);
    EXPECT_TRUE(two->files[1].hasNotes);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_NEAR(seen[0], 0.1, 1e-6);
    EXPECT_NEAR(seen[1], 0.2, 1e-6);
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
}

TEST(Hearing, AStopDuringTheSecondFilesNoteModelCancelsEverything)
{
    if (modelMissing())
        GTEST_SKIP() << "built without the note model's weights (scripts/setup fetches them)";

    // Progress weighs a second of analysis 1 and of note model 8: the first file's note model ends at
    // 12/36 and the second's first window at 24/36, where the stop comes, inside the second's run.
    float last = 0.0f;
    bool stopped = false;
    std::string error;
    const auto heard = hear({input("Bass.wav", listentest::sine(55, 1.0)), input("Keys.wav", listentest::sine(262, 3.0))},
                            {}, [&](float p) { last = p; }, [&] { return stopped = last > 0.34f; }, &error);
    EXPECT_EQ(heard, nullptr);
    EXPECT_EQ(error, "cancelled");
    EXPECT_TRUE(stopped);
    EXPECT_LT(last, 0.99f);
}

TEST(Hearing, AStopDuringAnalysisEndsItThere)
{
    // A minute is 5169 frames, asked about every 512 of them: the third question (after the one before
    // the analysis) comes inside it, so nothing of the file is reported done.
    int asked = 0, reported = 0;
    std::string error;
    EXPECT_EQ(hear({input("Mix.wav", listentest::sine(220, 60.0), Kind::Drums)}, {}, [&](float) { ++reported; },
                   [&] { return ++asked == 3; }, &error),
              nullptr);
    EXPECT_EQ(error, "cancelled");
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(reported, 0);

    // Asked all along, the analysis is the same as without asking.
    const auto signal = listentest::sine(220, 20.0);
    detail::Analysis asking;
    ASSERT_TRUE(detail::analyseSignal(signal, [] { return false; }, asking));
    const auto plain = detail::analyseSignal(signal);
    EXPECT_EQ(asking.envelope, plain.envelope);
    EXPECT_EQ(asking.chordBands, plain.chordBands);
    EXPECT_EQ(asking.lowRise, plain.lowRise);
}

TEST(Hearing, AStopWhileTheNoteModelRunsReportsNothingMore)
{
    if (modelMissing())
        GTEST_SKIP() << "built without the note model's weights (scripts/setup fetches them)";

    // Thirty seconds are 19 windows; the stop is asked for as the first of them is reported, and the
    // windows then running are abandoned: no progress after it, nothing heard.
    bool stop = false;
    int reportedAfterStop = 0;
    std::string error;
    const auto heard = hear({input("Keys.wav", listentest::sine(262, 30.0), Kind::Keys)}, {},
                            [&](float p) {
                                reportedAfterStop += stop ? 1 : 0;
                                stop = stop || p > 1.0f / 9.0f + 1e-4f;
                            },
                            [&] { return stop; }, &error);
    EXPECT_EQ(heard, nullptr);
    EXPECT_EQ(error, "cancelled");
    EXPECT_TRUE(stop);
    EXPECT_EQ(reportedAfterStop, 0);
}

TEST(Hearing, RetunesOnlyRecordingsMoreThanFourCentsOff)
{
    if (modelMissing())
        GTEST_SKIP() << "built without the note model's weights (scripts/setup fetches them)";

    for (int cents : {0, 4, 5, 20})
    {
        const auto samples = listentest::sine(440.0 * std::pow(2.0, cents / 1200.0), 3.0);
        const int measured = detail::estimateTuning(samples);
        std::string error;
        auto heard = hear({input("Lead.wav", samples)}, {}, {}, {}, &error);
        ASSERT_NE(heard, nullptr) << error;
        const HeardFile& f = heard->files[0];
        EXPECT_EQ(f.analysis.tuningCents, measured);
        if (std::abs(measured) > 4)
            EXPECT_DOUBLE_EQ(f.retuneRatio, std::pow(2.0, -measured / 1200.0)) << cents;
        else
            EXPECT_EQ(f.retuneRatio, 1.0) << cents;
    }
}

TEST(Hearing, ANoteOnTheFirstSampleIsHeard)
{
    if (modelMissing())
        GTEST_SKIP() << "built without the note model's weights (scripts/setup fetches them)";

    // A4 from the file's first sample for a second, then C5 and E5 after rests.
    std::vector<float> samples(static_cast<size_t>(4.5 * listentest::kRate), 0.0f);
    for (const auto& [hz, from] : {std::pair{440.0, 0.0}, std::pair{523.25, 1.5}, std::pair{659.26, 3.0}})
    {
        const auto tone = listentest::sine(hz, 1.0);
        std::copy(tone.begin(), tone.end(), samples.begin() + static_cast<std::ptrdiff_t>(from * listentest::kRate));
    }
    const auto r = listen({input("Tune.wav", samples)}, {}, {}, {}, {});
    ASSERT_TRUE(r.ok) << r.error;
    bool first = false;
    for (const auto& track : r.tracks)
        for (const auto& note : track.notes)
            first = first || (note.pitch == 69 && note.startSec < 0.05);
    EXPECT_TRUE(first);
}
