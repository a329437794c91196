#include "EditorJob.h"

bool EditorJob::Steps::reached (int doneSoFar, int of)
{
    done = doneSoFar;
    total = of;
    if (gate != nullptr)
        gate (doneSoFar, of);
    return ! stop.load();
}

EditorJob::EditorJob (const juce::String& what, Work toDo, std::function<void()> onEnded, Gate gate)
    : juce::Thread ("QUORBEL window work"), words (what), work (std::move (toDo)), ended (std::move (onEnded))
{
    steps.gate = std::move (gate);

    // Made here, on the message thread: the worker only copies it.
    self = this;

    // Without a thread the work is done here: late, but never lost.
    if (! startThread())
        run();
}

EditorJob::~EditorJob()
{
    steps.stop = true;
    signalThreadShouldExit();
    // Never stopThread: it kills a thread that outlasts its time-out, and the work stops within a page.
    waitForThreadToExit (-1);
}

void EditorJob::stop()
{
    steps.stop = true;
}

juce::String EditorJob::status() const
{
    if (steps.stop.load())
        return "STOPPING";

    const int total = steps.total.load();
    if (total <= 0)
        return words + kEscapeHint;

    return "PAGE " + juce::String (juce::jmin (steps.done.load() + 1, total)) + " OF " + juce::String (total) + kEscapeHint;
}

void EditorJob::run()
{
    auto then = work (steps);
    juce::MessageManager::callAsync ([job = self, then = std::move (then)]
    {
        if (auto* running = job.get())
            running->end (then);
    });
}

void EditorJob::end (const Then& then)
{
    // The thread has posted this as its last act.
    waitForThreadToExit (-1);
    auto onEnded = ended;
    const bool stopped = steps.stop.load();

    if (then != nullptr)
        then (stopped);
    if (onEnded != nullptr)
        onEnded();
}
