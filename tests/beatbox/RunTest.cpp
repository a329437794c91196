// The run of a take without a window: a file-backed source and a clock the test moves 30 ms a pump.

#include "BeatBoxRun.h"
#include "ClickTake.h"
#include "FileSource.h"

#include <gtest/gtest.h>

namespace
{

struct Seen
{
    int clickStarts = 0, clickStops = 0, previews = 0, namings = 0, restores = 0;
    std::vector<bool> locks;
    std::vector<std::pair<juce::String, int>> notices;
    std::vector<juce::String> strips, statuses;
};

struct Rig
{
    // The callbacks capture this, so a rig must not be copied or moved once built. Source and run
    // share the same now, which keeps the samples delivered and the run's timeouts in step.
    Rig (const BeatBoxTake::Settings& s, const std::vector<float>& samples, FileSourceScript script)
    {
        wav = juce::File::createTempFile (".wav");
        writeWav (wav, samples, 44100.0);
        auto src = std::make_unique<FileSource> (wav, script, [this] { return now; });
        source = src.get();
        BeatBoxRun::Calls calls;
        calls.nowMs = [this] { return now; };
        calls.startClick = [this] { ++seen.clickStarts; };
        calls.stopClick = [this] { ++seen.clickStops; };
        calls.notify = [this] (const juce::String& t, int ms) { seen.notices.push_back ({ t, ms }); };
        calls.lock = [this] (bool on) { seen.locks.push_back (on); };
        calls.restoreView = [this] { ++seen.restores; };
        calls.drawPreview = [this]
        {
            ++seen.previews;
            now += drawCostMs;
        };
        calls.nameTake = [this] { ++seen.namings; };
        calls.show = [this] (const juce::String& strip, const juce::String& status, const std::vector<beatbox::Sound>&)
        {
            seen.strips.push_back (strip);
            seen.statuses.push_back (status);
        };
        run = std::make_unique<BeatBoxRun> (s, std::move (src), calls);
    }
    // The source read the whole file when it was built, so the file can go while the run still
    // exists.
    ~Rig() { wav.deleteFile(); }

    // Pumps every 30 ms until the run ends or the time is reached; true when it still runs.
    bool pumpUntil (double ms)
    {
        while (now <= ms)
        {
            // When the run ends, the clock stays at the pump that ended it, so a caller can read
            // the time of the end from now.
            if (! run->pump())
                return false;
            now += 30.0;
        }
        return true;
    }

    juce::File wav;
    double now = 1000.0;
    double drawCostMs = 0.0;    // how long a live-chart rebuild takes on the injected clock
    FileSource* source = nullptr;
    std::unique_ptr<BeatBoxRun> run;
    Seen seen;
};

BeatBoxTake::Settings settingsOf (const char* meter, double bpm, int countIn, bool table = false)
{
    BeatBoxTake::Settings s;
    s.meter = meter;
    s.bpm = bpm;
    s.countInBars = countIn;
    s.mode = table ? BeatBoxTake::Settings::table : BeatBoxTake::Settings::beatBox;
    return s;
}

} // namespace

TEST (Run, FailuresEndTheRunWithTheirSentenceInCapitals)
{
    const auto s = settingsOf ("4/4", 100, 1);
    // A constant level is enough for the source, which takes any non-zero sample as sound; the
    // zeros never count.
    const std::vector<float> hum (44100 * 10, 0.01f), zeros (44100 * 10, 0.0f);
    struct Case
    {
        const char* name;
        const std::vector<float>* samples;
        FileSourceScript script;
        juce::String sentence;
        double endsAfterMs;     // from the first pump
        int clickStarts;
    };
    FileSourceScript noRate;
    noRate.rateFromMs = -1.0;
    FileSourceScript noZero;
    noZero.zeroAfterSoundMs = -1.0;
    FileSourceScript trouble;
    trouble.problemFromMs = 500.0;
    trouble.problem = "The sound device changed in the middle of the take.";
    // The first pump finds no time passed and so no samples; sound comes at the second, 30 ms in.
    // That is why the missing click zero ends the run 2000 ms later, at 2030. Without a rate or a
    // sound the click never starts, hence the zeros in the last column.
    const Case cases[] {
        { "no rate", &hum, noRate, BeatBoxRun::noRate, 3000.0, 0 },
        { "zeros", &zeros, {}, BeatBoxRun::noSound, 3000.0, 0 },
        { "no click zero", &hum, noZero, BeatBoxRun::noClick, 2030.0, 1 },
        { "problem", &hum, trouble, trouble.problem, 500.0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig (s, *c.samples, c.script);
        const double start = rig.now;
        EXPECT_FALSE (rig.pumpUntil (start + 10000.0));
        // The limit itself must not end the run, and the end has to come within the next two
        // pumps: for 3000 ms, at 3030 or 3060.
        EXPECT_GT (rig.now - start, c.endsAfterMs);
        EXPECT_LE (rig.now - start, c.endsAfterMs + 60.0);
        ASSERT_EQ (rig.seen.notices.size(), 1u);
        EXPECT_EQ (rig.seen.notices[0].first, c.sentence.toUpperCase());
        EXPECT_EQ (rig.seen.notices[0].second, 7000);
        EXPECT_EQ (rig.seen.locks, std::vector<bool> { false });
        EXPECT_EQ (rig.seen.clickStarts, c.clickStarts);
        // The stop comes once even where the click never started.
        EXPECT_EQ (rig.seen.clickStops, 1);
        EXPECT_EQ (rig.seen.restores, 1);
        EXPECT_EQ (rig.seen.namings, 0);
        EXPECT_TRUE (rig.source->closed);
        EXPECT_FALSE (rig.run->pump());
    }
}

TEST (Run, StopEndsWithTheRightOutcome)
{
    const auto s = settingsOf ("4/4", 100, 1);
    auto plan = clicktake::planFor (s, 44100.0, 3, false, 0.02);
    plan.bars = 2;
    const auto made = clicktake::make (plan, false);
    // Only the noise floor: sound, but no hit.
    auto quiet = made.samples;
    std::mt19937 rng (5);
    // Clearing a copy keeps the real take's length. The noise put in afterwards is needed, since
    // the source would report no sound for a file of zeros and the run would fail before its stop.
    std::fill (quiet.begin(), quiet.end(), 0.0f);
    takemaker::addNoise (quiet, 0.001, rng);

    FileSourceScript script;
    script.zero = plan.zero;
    struct Case
    {
        const char* name;
        const std::vector<float>* samples;
        double stopAtMs;       // from the first pump
        juce::String notice;   // empty: the take is named
    };
    // A pulse at 100 lasts 0.6 s and the one bar has four, so the count-in ends 2.4 s after the
    // click's zero; stopping 600 ms sooner falls one pulse before bar 1. A change of meter or
    // tempo above has to be repeated here.
    const double countInEnds = (plan.zero / 44100.0 + 4 * 0.6) * 1000.0;
    const Case cases[] {
        { "in the count-in", &made.samples, countInEnds - 600.0, BeatBoxRun::stoppedEarly },
        { "no hits", &quiet, countInEnds + 2000.0, BeatBoxRun::noHits },
        { "hits", &made.samples, static_cast<double> (made.samples.size()) / 44.1 + 100.0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig (s, *c.samples, script);
        ASSERT_TRUE (rig.pumpUntil (rig.now + c.stopAtMs));
        // True means the take goes on to be named, and then the lock and the view are left as they
        // are. A take that ends with a notice gives both back at once.
        const bool naming = rig.run->end (true);
        EXPECT_EQ (naming, c.notice.isEmpty());
        EXPECT_EQ (rig.seen.clickStarts, 1);
        EXPECT_EQ (rig.seen.clickStops, 1);
        EXPECT_TRUE (rig.source->closed);
        if (naming)
        {
            EXPECT_EQ (rig.seen.namings, 1);
            EXPECT_TRUE (rig.seen.locks.empty());
            EXPECT_EQ (rig.seen.restores, 0);
            EXPECT_EQ (rig.run->take->notes.size(), static_cast<int> (made.score.size()));
        }
        else
        {
            EXPECT_EQ (rig.seen.notices, (std::vector<std::pair<juce::String, int>> { { c.notice, 3500 } }));
            EXPECT_EQ (rig.seen.locks, std::vector<bool> { false });
            EXPECT_EQ (rig.seen.restores, 1);
        }
        // A second end reports false, even after one that led to naming.
        EXPECT_FALSE (rig.run->end (true));
    }
}

TEST (Run, StripAndStatusCountInThenCountBars)
{
    // Two bars of 6/8 count four pulses, then bar 1.
    const auto s = settingsOf ("6/8", 80, 2, true);
    // Quiet but not zero: the source reports sound, so the click starts, yet the steady level
    // gives no hits.
    const std::vector<float> hum (44100 * 8, 0.0005f);
    FileSourceScript script;
    script.zero = 0.1 * 44100.0;
    Rig rig (s, hum, script);
    // A dotted-quarter pulse at 80 lasts 0.75 s, so with the zero at 0.1 s bar 1 starts at 3.1 s,
    // bar 2 at 4.6 s and bar 3 at 6.1 s. Pumping to 4.8 s ends within bar 2.
    ASSERT_TRUE (rig.pumpUntil (rig.now + 4800.0));
    EXPECT_EQ (rig.seen.strips.front(), "OPENING THE MIC");
    EXPECT_EQ (rig.seen.statuses.front(), "TABLE   OPENING THE MIC");
    std::vector<juce::String> strips;
    for (const auto& t : rig.seen.strips)
        if (strips.empty() || strips.back() != t)
            strips.push_back (t);
    const std::vector<juce::String> expected { "OPENING THE MIC", "COUNT-IN   4", "COUNT-IN   3", "COUNT-IN   2",
                                               "COUNT-IN   1", "TABLE   6/8   BAR 1", "TABLE   6/8   BAR 2" };
    EXPECT_EQ (strips, expected);
    const auto unit = juce::String ("BPM") + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + "DOTTED QUARTERS";
    EXPECT_TRUE (std::find (rig.seen.statuses.begin(), rig.seen.statuses.end(), "COUNT-IN   4   6/8   80 " + unit)
                 != rig.seen.statuses.end());
    EXPECT_EQ (rig.seen.statuses.back(), "TABLE   BAR 2   0 HITS   PRESS STOP WHEN DONE");
    EXPECT_EQ (rig.seen.previews, 0);
}

TEST (Run, LiveChartWaitsForTheCountInAndComesAtMostEvery120Ms)
{
    const auto s = settingsOf ("4/4", 120, 1);
    auto plan = clicktake::planFor (s, 44100.0, 11, false, 0.02);
    plan.bars = 4;
    const auto made = clicktake::make (plan, false);
    FileSourceScript script;
    script.zero = plan.zero;
    // A rebuild that outlasts a pump spaces the next ones out by four times its length.
    for (const double cost : { 0.0, 50.0 })
    {
        SCOPED_TRACE (cost);
        Rig rig (s, made.samples, script);
        rig.drawCostMs = cost;
        std::vector<double> drawn;
        double countInOverAt = -1.0;
        while (rig.now < 1000.0 + made.samples.size() / 44.1)
        {
            const int before = rig.seen.previews;
            ASSERT_TRUE (rig.run->pump());
            // Noted after the draw cost has moved the clock, so each entry is the end of a redraw;
            // the gaps come out the same as between the starts.
            if (rig.seen.previews > before)
                drawn.push_back (rig.now);
            // Checked after the redraw within the same pump, so a first redraw in the very pump
            // that ends the count-in gets an equal time and passes.
            if (countInOverAt < 0.0 && rig.run->clickAnchored && rig.run->countInLeft() == 0)
                countInOverAt = rig.now;
            rig.now += 30.0;
        }
        ASSERT_GE (drawn.size(), 2u);
        EXPECT_GE (drawn.front(), countInOverAt);
        // A cost of 50 ms asks for gaps of 200 ms, a free redraw for 120.
        for (size_t i = 1; i < drawn.size(); ++i)
            EXPECT_GE (drawn[i] - drawn[i - 1], cost > 30.0 ? cost * 4.0 : 120.0);
    }
}
