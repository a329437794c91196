#pragma once

// A running beat-box take, pumped every 30 ms on the message thread: watches the source for trouble
// and time-outs, builds the take once the source has a rate, starts the click at the first sound,
// anchors the take on the click's zero, moves the samples into the take and keeps the strip, the live
// chart and the status line current through the editor's calls. The editor owns it and forwards its
// timer, STOP and window close to it.

#include "BeatBoxSource.h"
#include "BeatBoxTake.h"

#include <functional>
#include <memory>
#include <vector>

class BeatBoxRun
{
public:
    // What the run asks of the editor and the processor.
    struct Calls
    {
        std::function<double()> nowMs;                          // the millisecond counter
        std::function<void()> startClick;                       // the processor's click and count-in
        std::function<void()> stopClick;                        // click off, notes off, beat box over
        std::function<void (const juce::String&, int)> notify;  // a status-line message held that long
        std::function<void (bool)> lock;                        // freeze or free the rest of the editor
        std::function<void()> restoreView;                      // the chart kind and page before the take
        std::function<void()> drawPreview;                      // rebuild the live chart
        std::function<void()> nameTake;                         // the take has notes: ask for its name
        // The strip's and the status line's texts, and the sounds heard since the last pump.
        std::function<void (const juce::String&, const juce::String&, const std::vector<beatbox::Sound>&)> show;
    };

    static constexpr const char* noRate = "The microphone did not start. Check no other app is using it.";
    static constexpr const char* noSound = "The microphone sent no sound. Check it is not in use by another app and that its input is not muted.";
    static constexpr const char* noClick = "The click did not start. Check the app's sound output.";
    static constexpr const char* stoppedEarly = "STOPPED BEFORE BAR 1.";
    static constexpr const char* noHits = "NO HITS HEARD.";
    static constexpr int failureHoldMs = 7000;
    static constexpr int messageHoldMs = 3500;
    static constexpr double previewEveryMs = 120.0;

    BeatBoxRun (const BeatBoxTake::Settings& settings, std::unique_ptr<BeatBoxSource> source, Calls calls);
    ~BeatBoxRun();

    // One tick. False once the run has ended (after a failure); the owner then drops it.
    bool pump();

    // STOP (keep) or a failure. True when the take has notes and waits for its name; otherwise the run
    // is over and the owner drops it.
    bool end (bool keep);

    // The editor's window closes: the source closes and the click stops, nothing is named.
    void abandon();

    int countInLeft() const;
    int pulsesHeard() const;
    juce::String stripText() const;
    juce::String statusText() const;

    const BeatBoxTake::Settings settings;
    std::unique_ptr<BeatBoxSource> source;
    std::unique_ptr<BeatBoxTake> take;
    juce::String failure;
    double openedAtMs = -1.0;
    double soundAtMs = -1.0;
    bool soundHeard = false;
    bool clickAnchored = false;
    bool ended = false;
    bool previewPending = false;
    double lastPreviewMs = 0.0;
    double previewInterval = previewEveryMs;   // widened when a rebuild grows slow on a long take

private:
    void drain();
    void fail();
    Calls calls;
    std::vector<float> buffer;
};
