/*
 * Drives one take from opening to naming, one step for each pump() call. It waits for a sample
 * rate, then for the first sound, starts the click, fixes the click's 0 in the stream and from
 * then on feeds samples to the take and redraws the preview. A deadline guards each of the three
 * waits. The run finishes once, through end(), fail() or abandon(), and the ended flag makes later
 * calls do nothing.
 */
#include "BeatBoxRun.h"

#include "BeatBoxSheet.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int batch = 4096;
constexpr double rateWaitMs = 3000.0;
constexpr double soundWaitMs = 3000.0;
constexpr double clickWaitMs = 2000.0;
constexpr double slowPumpMs = 30.0;

const char* modeWord (const BeatBoxTake::Settings& s)
{
    return s.mode == BeatBoxTake::Settings::table ? "TABLE" : "BEAT BOX";
}
} // namespace

BeatBoxRun::BeatBoxRun (const BeatBoxTake::Settings& s, std::unique_ptr<BeatBoxSource> src, Calls c)
    : settings (s), source (std::move (src)), calls (std::move (c)), buffer (batch)
{
}

BeatBoxRun::~BeatBoxRun() = default;

void BeatBoxRun::drain()
{
    for (int n = source->read (buffer.data(), batch); n > 0; n = source->read (buffer.data(), batch))
        take->push (buffer.data(), n);
}

bool BeatBoxRun::pump()
{
    if (ended)
        return false;
    const double now = calls.nowMs();
    // A negative value marks a run not pumped yet, so the deadlines count from the first pump, not
    // from construction.
    if (openedAtMs < 0.0)
        openedAtMs = now;

    failure = source->problem();
    if (failure.isEmpty())
    {
        // The take needs the rate when it is built, and the source may report 0 until its device
        // has started, so this is tried again on each pump.
        if (take == nullptr)
        {
            if (source->rate() > 0.0)
            {
                take = std::make_unique<BeatBoxTake> (settings, source->rate());
                take->latency = source->roundTrip();
            }
            else if (now - openedAtMs > rateWaitMs)
                failure = noRate;
        }
    }
    if (failure.isEmpty() && take != nullptr)
    {
        bool read = true;
        // Between the first sound and the click's 0 nothing is read, so the take is anchored
        // before it gets the samples that follow. They wait in the source meanwhile, which must
        // hold at least clickWaitMs of sound.
        if (soundHeard && ! clickAnchored)
        {
            if (const auto zero = source->clockZero())
            {
                take->clickStarted (*zero);
                clickAnchored = true;
            }
            else if (now - soundAtMs > clickWaitMs)
                failure = noClick;
            else
                read = false;
        }
        if (failure.isEmpty() && read)
        {
            drain();
            if (! soundHeard)
            {
                // The click starts only when the input has proved to deliver something; an input
                // of pure zeros runs into the deadline instead.
                if (source->heardSound())
                {
                    soundHeard = true;
                    soundAtMs = now;
                    calls.startClick();
                }
                else if (now - openedAtMs > soundWaitMs)
                    failure = noSound;
            }
        }
    }

    if (failure.isNotEmpty())
    {
        fail();
        return false;
    }

    std::vector<beatbox::Sound> lit;
    if (take != nullptr)
    {
        // The swap also empties the take's list, so a hit is passed to show() once.
        lit.swap (take->fresh);
        if (take->changed)
        {
            take->changed = false;
            // Kept apart from the take's own flag, so a change that comes during the count-in or
            // too soon after the last redraw is drawn later and not lost.
            previewPending = true;
        }
        if (previewPending && clickAnchored && countInLeft() == 0 && now - lastPreviewMs >= previewInterval)
        {
            previewPending = false;
            lastPreviewMs = now;
            calls.drawPreview();
            // A rebuild that takes longer than a pump on a long take spaces the rebuilds out, so the
            // ring never waits on the chart.
            const double spent = calls.nowMs() - now;
            // A redraw of 50 ms sets the gap to at least 200 ms. The gap never shrinks again
            // during the run.
            if (spent > slowPumpMs)
                previewInterval = std::max (previewInterval, spent * 4.0);
        }
    }
    calls.show (stripText(), statusText(), lit);
    return true;
}

void BeatBoxRun::fail()
{
    const auto sentence = failure;
    // Passing false keeps end() from sending its own message, so the failure sentence is the only
    // one shown. Whatever was recorded is given up.
    end (false);
    calls.notify (sentence.toUpperCase(), failureHoldMs);
}

// Returns true only when a take with notes goes on to naming. False covers a run already over, a
// discarded one and one without hits.
bool BeatBoxRun::end (bool keep)
{
    if (ended)
        return false;
    ended = true;
    if (keep && take != nullptr)
    {
        // Stop may come after the click has started but before a pump has seen its 0. This last
        // try has to precede the drain, as in pump().
        if (soundHeard && ! clickAnchored)
            if (const auto zero = source->clockZero())
            {
                take->clickStarted (*zero);
                clickAnchored = true;
            }
        // The remaining samples go in before finish(), so hits just before the stop still count.
        drain();
        take->finish();
    }
    source->close();
    calls.stopClick();

    // On this path the lock and the view are left as they are, for the naming step to deal with.
    if (keep && take != nullptr && ! take->notes.isEmpty())
    {
        calls.drawPreview();
        calls.nameTake();
        return true;
    }

    // Tells a take that was stopped during the count-in from one that ran on without any hits;
    // each has its own message.
    const bool pastCountIn = take != nullptr && clickAnchored && pulsesHeard() >= take->countInPulses();
    calls.lock (false);
    calls.restoreView();
    if (keep)
        calls.notify (pastCountIn ? noHits : stoppedEarly, messageHoldMs);
    return false;
}

// Ends without finishing the take and without touching the lock, the view or messages, unlike end
// (false).
void BeatBoxRun::abandon()
{
    if (ended)
        return;
    ended = true;
    source->close();
    calls.stopClick();
}

int BeatBoxRun::pulsesHeard() const
{
    if (take == nullptr || ! take->anchor.has_value())
        return 0;
    // Counts completed pulses: at 24000 samples a pulse, 60000 samples past the anchor give 2. The
    // anchor can lie ahead of what was pushed, which would be negative and is held at 0.
    return std::max (0, static_cast<int> (std::floor ((static_cast<double> (take->pushed) - *take->anchor) / take->samplesPerPulse())));
}

int BeatBoxRun::countInLeft() const
{
    const auto& m = ChartListen::meter (settings.meter);
    const int total = std::max (0, settings.countInBars) * m.pulses;
    if (take == nullptr || ! clickAnchored)
        return total;
    const int elapsed = pulsesHeard();
    // One bar of 4/4 counts 4, 3, 2, 1 as 0 to 3 pulses complete, and is over at the fourth.
    // Before the click is anchored the full count is given.
    return elapsed < total ? std::max (1, total - elapsed) : 0;
}

juce::String BeatBoxRun::stripText() const
{
    if (! soundHeard)
        return "OPENING THE MIC";
    if (const int left = countInLeft(); left > 0)
        return "COUNT-IN   " + juce::String (left);
    return juce::String (modeWord (settings)) + "   " + ChartListen::meter (settings.meter).name + "   BAR "
           + juce::String (take != nullptr ? take->bar() : 0);
}

juce::String BeatBoxRun::statusText() const
{
    if (ended)
        return {};
    if (! soundHeard)
        return juce::String (modeWord (settings)) + "   OPENING THE MIC";
    const int left = take == nullptr ? 1 : countInLeft();
    if (left > 0)
        return "COUNT-IN   " + juce::String (left) + "   " + ChartListen::meter (settings.meter).name + "   "
               + tempoText (settings.bpm) + " " + beatBoxUnit (settings.meter);
    const auto& m = ChartListen::meter (settings.meter);
    // With one count-in bar of 4/4, 9 completed pulses give (9 - 4) / 4 + 1, so bar 2. Bar 0 shows
    // when there is no count-in and the click is not anchored yet.
    const int barNow = clickAnchored ? (pulsesHeard() - settings.countInBars * m.pulses) / m.pulses + 1 : 0;
    return juce::String (modeWord (settings)) + "   BAR " + juce::String (barNow) + "   "
           + OstrelChart::counted ((int) take->notes.size(), "HIT", "HITS") + "   PRESS STOP WHEN DONE";
}
