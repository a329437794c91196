#pragma once

// One piece of the window's long work (an export, reading a song file) on a thread of its own, so the
// window keeps answering: the status line tells how far it is and Escape asks it to stop. What the
// work hands back runs on the message thread once it has ended, unless the job was destroyed first.

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

class EditorJob : private juce::Thread
{
public:
    // What the work reads and reports while it runs.
    class Steps
    {
    public:
        // Records how far the work is; false once it was asked to stop.
        bool reached (int done, int total);
        bool stopAsked() const { return stop.load(); }

    private:
        friend class EditorJob;
        std::atomic<bool> stop { false };
        std::atomic<int> done { 0 }, total { 0 };
        std::function<void (int done, int total)> gate;
    };

    // Runs on the message thread after the work; stopped tells whether Escape came first.
    using Then = std::function<void (bool stopped)>;
    using Work = std::function<Then (Steps&)>;

    // Called on the work's thread at every step, once the status shows it; tests hold the work there.
    using Gate = std::function<void (int done, int total)>;

    // what: the status line's words before any page count ("SAVING THE PICTURE"). ended runs on the
    // message thread after the work's own Then, and may destroy the job.
    EditorJob (const juce::String& what, Work work, std::function<void()> ended, Gate gate = {});

    // Asks the work to stop and waits for it: the window is closing, and its Then never runs.
    ~EditorJob() override;

    // Escape: the work stops at its next step.
    void stop();

    // "PAGE 40 OF 212   ESCAPE CANCELS", the words given while no page count is known, "STOPPING"
    // once asked to stop.
    juce::String status() const;

    static constexpr const char* kEscapeHint = "   ESCAPE CANCELS";

private:
    void run() override;
    void end (const Then& then);

    const juce::String words;
    Work work;
    std::function<void()> ended;
    Steps steps;
    juce::WeakReference<EditorJob> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditorJob)
    JUCE_DECLARE_NON_COPYABLE (EditorJob)
};
