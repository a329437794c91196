#include "Listen.h"
#include "NoteModel.h"
#include "NoteNetwork.h"
#include "NoteTranscription.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace quorbel::listen;
using namespace quorbel::listen::detail;

namespace
{
// A stand-in network that shows where each window read the signal: frame j's note activation at key 0
// is the input sample at the frame's start (j x 256), its onset activation the sample 100 later (the
// window's last sample for its last frame, which is never kept).
class PositionModel final : public NoteModel
{
public:
    explicit PositionModel(bool concurrent, int failAt = -1) : parallel(concurrent), failingCall(failAt) {}

    bool predict(const float* input, float* notes, float* onsets, std::string* error,
                 const std::atomic<bool>* abandon) override
    {
        const int call = calls++;
        while (call > 0 && gate != nullptr && !*gate)  // later windows wait until the gate opens
            std::this_thread::yield();
        if (call > 0 && runUntilAbandoned)
        {
            // A window as long as a stop takes: it ends only when abandoned (10 s is a stop never made).
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!(abandon != nullptr && *abandon) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (abandon == nullptr || !*abandon)
                ++outlived;
            *error = "cancelled";
            return false;
        }
        if (call == failingCall)
        {
            *error = "note model: failed";
            return false;
        }
        for (int j = 0; j < kModelFrames; ++j)
            for (int k = 0; k < kModelKeys; ++k)
            {
                notes[j * kModelKeys + k] = k == 0 ? input[j * 256] : 0.0f;
                onsets[j * kModelKeys + k] = k == 0 ? input[std::min(j * 256 + 100, kModelSamples - 1)] : 0.0f;
            }
        return true;
    }

    bool concurrent() const override { return parallel; }

    std::atomic<int> calls{0}, outlived{0};
    const std::atomic<bool>* gate = nullptr;
    bool runUntilAbandoned = false;

private:
    bool parallel;
    int failingCall;
};

// Sample i holds i + 1 (exact in float for these lengths), so a grid value names its sample.
std::vector<float> ramp(std::size_t n)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = float(i + 1);
    return x;
}

class Stitching : public testing::TestWithParam<bool>
{
};
} // namespace

TEST_P(Stitching, PlacesEveryKeptFrameAtItsSampleUpToTheEndOfTheSignal)
{
    const std::size_t n = 200000;  // six windows
    PositionModel model(GetParam());
    Grids grids;
    std::vector<float> seen;
    std::string error;
    ASSERT_TRUE(runNoteModel(model, ramp(n), grids, [&](float p) { seen.push_back(p); }, {}, &error)) << error;

    // 142 frames per hop of 36164 samples, rounded up: the last 0.67 % of the signal has frames too.
    EXPECT_EQ(grids.frames, 786);  // ceil(200000 x 142 / 36164)
    EXPECT_EQ(model.calls, 6);
    for (int g = 0; g < grids.frames; ++g)
    {
        // Row g comes from window g / 142, its frame 15 + g % 142, which starts at this sample.
        const long long sample = (g / 142) * 36164LL + (g % 142) * 256LL;
        const float expected = sample < (long long) n ? float(sample + 1) : 0.0f;
        ASSERT_EQ(grids.notes[std::size_t(g) * 88], expected) << "frame " << g;
        const float expectedOnset = sample + 100 < (long long) n ? float(sample + 101) : 0.0f;
        ASSERT_EQ(grids.onsets[std::size_t(g) * 88], expectedOnset) << "frame " << g;
    }

    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
}

TEST_P(Stitching, StopsBetweenWindowsWhenAsked)
{
    // The stop request comes as the first window finishes, while the others (if running) still wait.
    std::atomic<bool> stopRequested{false};
    PositionModel model(GetParam());
    model.gate = &stopRequested;
    Grids grids;
    std::string error;
    int asked = 0;
    auto shouldStop = [&] { return ++asked == 2 && (stopRequested = true); };
    EXPECT_FALSE(runNoteModel(model, ramp(400000), grids, {}, shouldStop, &error));
    EXPECT_EQ(error, "cancelled");
    EXPECT_EQ(asked, 2);  // before the first window, then after it (or while it runs)
    EXPECT_LT(model.calls, 12);  // ceil(400000 x 142 / 36164) = 1571 frames need 12 windows
}

TEST(NoteTranscription, AStopAbandonsTheRunningWindowsWithoutWaitingForAnyToFinish)
{
    // Only the first window finishes, so the third question can come only from the caller's own asking
    // while windows run; the stop must then end the windows still running.
    PositionModel model(true);
    model.runUntilAbandoned = true;
    Grids grids;
    std::string error;
    std::vector<float> seen;
    int asked = 0;
    EXPECT_FALSE(runNoteModel(model, ramp(400000), grids, [&](float p) { seen.push_back(p); },
                              [&] { return ++asked == 3; }, &error));
    EXPECT_EQ(error, "cancelled");
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(model.outlived, 0);
    EXPECT_LE(seen.size(), 1u);  // the first window at most
}

TEST_P(Stitching, AFailedPredictionEndsTheRunWithItsSentence)
{
    PositionModel model(GetParam(), 2);
    Grids grids;
    std::string error;
    EXPECT_FALSE(runNoteModel(model, ramp(400000), grids, {}, {}, &error));
    EXPECT_EQ(error, "note model: failed");
}

INSTANTIATE_TEST_SUITE_P(OneThreadAndSeveral, Stitching, testing::Values(false, true));

TEST(NoteTranscription, SizesTheGridsFromTheSignalLength)
{
    struct Case
    {
        std::size_t samples;
        int frames, windows;
    };
    for (const Case c : {Case{0, 0, 0}, Case{256, 0, 0}, Case{257, 2, 1}, Case{22050, 87, 1}, Case{40004, 158, 2},
                         Case{36164, 142, 1}, Case{36165, 143, 2}})
    {
        PositionModel model(false);
        Grids grids;
        ASSERT_TRUE(runNoteModel(model, ramp(c.samples), grids, {}, {}, nullptr));
        EXPECT_EQ(grids.frames, c.frames) << c.samples;
        EXPECT_EQ(grids.notes.size(), std::size_t(c.frames) * 88) << c.samples;
        EXPECT_EQ(model.calls, c.windows) << c.samples;
    }
}

TEST(NoteTranscription, SamplesThatAreNotNumbersReachTheModelAsSilenceAndHugeOnesHeld)
{
    auto x = ramp(50000);
    x[0] = NAN;
    x[256] = INFINITY;
    x[512] = -INFINITY;
    x[768] = 1e30f;
    x[1024] = -1e30f;
    PositionModel model(false);
    Grids grids;
    ASSERT_TRUE(runNoteModel(model, x, grids, {}, {}, nullptr));
    const float expected[] = {0.0f, 0.0f, 0.0f, 1e6f, -1e6f, 1281.0f};
    for (int frame = 0; frame < 6; ++frame)
        EXPECT_EQ(grids.notes[std::size_t(frame) * 88], expected[frame]) << frame;

    // The real network gives activations between 0 and 1 for such a signal.
    if (auto real = openNoteModel({}, nullptr))
    {
        ASSERT_TRUE(runNoteModel(*real, x, grids, {}, {}, nullptr));
        for (float v : grids.notes)
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    }
}

TEST(NoteTranscription, FrameTimesCorrectForTheWindowOverlap)
{
    EXPECT_NEAR(frameToSeconds(171), 1.98531, 1e-5);
    EXPECT_NEAR(frameToSeconds(172), 1.98660, 1e-5);  // the correction starts here
    EXPECT_DOUBLE_EQ(frameToSeconds(0), 0.0);
}

namespace
{
// A grid of frames x 88 with one key's note activation set over a run of frames.
struct GridMaker
{
    Grids g;
    explicit GridMaker(int frames)
    {
        g.frames = frames;
        g.notes.assign(std::size_t(frames) * 88, 0.0f);
        g.onsets.assign(std::size_t(frames) * 88, 0.0f);
    }
    GridMaker& note(int midi, int from, int to, float level = 0.6f)
    {
        for (int i = from; i < to; ++i)
            g.notes[std::size_t(i) * 88 + std::size_t(midi - 21)] = level;
        return *this;
    }
    GridMaker& onset(int midi, int frame, float level = 0.9f)
    {
        g.onsets[std::size_t(frame) * 88 + std::size_t(midi - 21)] = level;
        return *this;
    }
};

NoteOptions onsetsOnly(int minNoteFrames)
{
    NoteOptions o;
    o.minNoteFrames = minNoteFrames;
    o.secondPass = false;
    return o;
}
} // namespace

TEST(NoteTranscription, ANoteRunsFromItsOnsetUntilTheActivationFades)
{
    const auto notes = gridsToNotes(GridMaker(100).note(61, 10, 40).onset(61, 10).g, noteOptionsFor(Kind::Full));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].pitch, 61);
    EXPECT_DOUBLE_EQ(notes[0].startSec, frameToSeconds(10));
    EXPECT_DOUBLE_EQ(notes[0].lengthSec, frameToSeconds(40) - frameToSeconds(10));
    EXPECT_NEAR(notes[0].amplitude, 0.6, 1e-6);
}

TEST(NoteTranscription, ANoteMustLastLongerThanTheShortestLength)
{
    // Activation over frames 10..19 (10 frames) and 50..60 (11 frames), both with an onset.
    const auto g = GridMaker(100).note(60, 10, 20).onset(60, 10).note(64, 50, 61).onset(64, 50).g;
    const auto notes = gridsToNotes(g, onsetsOnly(10));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].pitch, 64);
}

TEST(NoteTranscription, AnOnsetOnTheLastTwoFramesMakesNoNote)
{
    for (int frame : {98, 99})
        EXPECT_TRUE(gridsToNotes(GridMaker(100).note(60, 0, 100).onset(60, frame).g, onsetsOnly(1)).empty()) << frame;
}

TEST(NoteTranscription, ASteadyActivationWithoutOnsetIsFoundByTheSecondPass)
{
    // Onset pass: frames 20..49; the second pass ends the note one frame earlier.
    const auto notes = gridsToNotes(GridMaker(100).note(60, 20, 50).g, noteOptionsFor(Kind::Keys));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].pitch, 60);
    EXPECT_DOUBLE_EQ(notes[0].startSec, frameToSeconds(20));
    EXPECT_DOUBLE_EQ(notes[0].lengthSec, frameToSeconds(49) - frameToSeconds(20));
}

TEST(NoteTranscription, EachKindKeepsItsOwnRangeOfKeys)
{
    struct Case
    {
        Kind kind;
        int lowest, highest;  // MIDI notes kept
    };
    for (const Case c : {Case{Kind::Bass, 21, 67}, Case{Kind::Keys, 35, 107}, Case{Kind::Melody, 37, 95},
                         Case{Kind::Full, 23, 95}})
    {
        // Notes one below and at the lowest key, at and one above the highest, at different times.
        GridMaker grid(400);
        grid.note(c.lowest, 100, 130).onset(c.lowest, 100).note(c.highest, 200, 230).onset(c.highest, 200);
        grid.note(c.highest + 1, 300, 330).onset(c.highest + 1, 300);
        if (c.lowest > 21)
            grid.note(c.lowest - 1, 10, 40).onset(c.lowest - 1, 10);
        std::vector<int> pitches;
        for (const auto& n : gridsToNotes(grid.g, noteOptionsFor(c.kind)))
            pitches.push_back(n.pitch);
        const std::vector<int> expected{c.lowest, c.highest};
        EXPECT_EQ(pitches, expected) << kindName(c.kind);
    }
}

TEST(NoteTranscription, AHeardFileKeepsItsNotesAndAnotherKindTranscribesAgain)
{
    HeardFile file;
    file.kind = Kind::Keys;
    file.hasNotes = true;
    file.grids = GridMaker(300).note(40, 10, 40).onset(40, 10).note(90, 100, 130).onset(90, 100).g;
    const auto pitches = [](const std::vector<HeardNote>& notes) {
        std::vector<int> p;
        for (const auto& n : notes)
            p.push_back(n.pitch);
        return p;
    };
    // Not yet transcribed: every kind reads the grids.
    EXPECT_EQ(pitches(notesFor(file, Kind::Keys)), (std::vector<int>{40, 90}));

    transcribeHeardNotes(file);
    EXPECT_EQ(file.notesKind, Kind::Keys);
    EXPECT_EQ(pitches(file.notes), (std::vector<int>{40, 90}));
    file.grids = {};  // from here on only the stored notes can give notes
    EXPECT_EQ(pitches(notesFor(file, Kind::Keys)), (std::vector<int>{40, 90}));
    EXPECT_TRUE(notesFor(file, Kind::Bass).empty());
}

TEST(NoteTranscription, NotesAreSortedByStartThenPitch)
{
    const auto g = GridMaker(200).note(67, 50, 80).onset(67, 50).note(60, 50, 80).onset(60, 50).note(64, 10, 40).onset(64, 10).g;
    std::vector<int> pitches;
    for (const auto& n : gridsToNotes(g, noteOptionsFor(Kind::Keys)))
        pitches.push_back(n.pitch);
    EXPECT_EQ(pitches, (std::vector<int>{64, 60, 67}));
}

// The real network on a played phrase: the pitches and times that were played come back.
TEST(NoteTranscription, HearsAPlayedPhrase)
{
    auto model = openNoteModel({}, nullptr);
    if (model == nullptr)
        GTEST_SKIP() << "built without the note model's weights (scripts/setup fetches them)";

    // C4, E4, G4, C5, half a second each, as decaying tones with a few harmonics; 2.5 s in all.
    const int phrase[] = {60, 64, 67, 72};
    std::vector<float> x(std::size_t(22050 * 2.5), 0.0f);
    for (int n = 0; n < 4; ++n)
    {
        const double hz = 440.0 * std::pow(2.0, (phrase[n] - 69) / 12.0);
        for (int i = 0; i < 11025; ++i)
        {
            const double t = i / 22050.0;
            double v = 0;
            for (int h = 1; h <= 4; ++h)
                v += std::sin(2 * M_PI * hz * h * t) / h;
            x[std::size_t(n * 11025 + i)] = float(0.3 * std::exp(-3.0 * t) * v);
        }
    }
    Grids grids;
    ASSERT_TRUE(runNoteModel(*model, x, grids, {}, {}, nullptr));
    // Overtones may add quieter notes; the confident ones are the notes played.
    std::vector<HeardNote> confident;
    for (const auto& n : gridsToNotes(grids, noteOptionsFor(Kind::Melody)))
        if (n.amplitude >= 0.5)
            confident.push_back(n);
    ASSERT_EQ(confident.size(), 4u);
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_EQ(confident[std::size_t(n)].pitch, phrase[n]);
        EXPECT_NEAR(confident[std::size_t(n)].startSec, 0.5 * n, 0.05) << phrase[n];
        EXPECT_NEAR(confident[std::size_t(n)].lengthSec, 0.5, 0.05) << phrase[n];
    }
}
