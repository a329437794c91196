#pragma once

// The app's updater: asks the update feed whether a newer QUORBEL exists (quietly once per launch,
// loudly when the user asks), offers it in the update window, remembers a version the user skipped,
// and downloads its package into the Downloads folder with a progress window. The package is never
// opened or run; the folder is shown. Network work runs on worker threads; everything else on the
// message thread.
//
// An instance is the one active download. Closing its progress window or starting another download
// ends it without waiting: its transfer is cancelled and its worker deletes its ".part" on its own
// thread. It is deleted at shutdown like every check still running, which cancels their transfers.

#include "UpdateClient.h"
#include "UpdateDownload.h"
#include "UpdateFeed.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QuorbelUpdater : private juce::DeletedAtShutdown
{
public:
    // Where and how the updater talks to the update origin.
    struct Config
    {
        juce::String origin;    // "https://host[:port]"; empty: no traffic at all
        juce::String trustFile; // PEM trust anchors; empty: the system's store
        UpdateClient::Timeouts timeouts;

        // The build's origin, the system's store and the standard time-outs.
        static Config app();
    };

    struct Alert
    {
        juce::MessageBoxIconType icon;
        juce::String title;
        juce::String message;
    };

    // Starts a check and returns at once. A loud check reports an up-to-date program and an
    // unreachable or unusable feed; a quiet one stays silent then, and about a version skipped before.
    static void checkNow (const juce::String& currentVersion, bool loud);
    static void checkNow (const juce::String& currentVersion, bool loud, const Config& config);

    // True while a check started here has not reported back (message thread).
    static bool isChecking();

    static juce::int64 versionScore (const juce::String& version);
    static juce::PropertiesFile::Options settingsOptions();

    // Downloads the feed's package, replacing the active download (whose ".part" goes with it).
    static void download (const UpdateFeed::Feed& feed, const Config& config);

    // The active download; null when none runs. Message thread.
    static QuorbelUpdater* active();

    // Ends the active download without a word and without waiting: its worker is left to end on its
    // own (its progress window was closed, or another download replaces it).
    static void cancel();

    // While set, alerts are handed here instead of being shown (tests).
    static std::function<void (const Alert&)>& alertSeam();

    ~QuorbelUpdater() override;

    class UpdateWindow;
    class ProgressWindow;

    ProgressWindow* getProgressWindow() const { return progressWindow.get(); }

private:
    class Check;
    class Worker;
    class Retired;

    QuorbelUpdater (int id, const UpdateFeed::Feed& feed, const juce::File& target, const Config& config,
                    std::vector<std::shared_ptr<Worker>> earlier);

    static void showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message);
    static void checked (int checkId, bool valid, const UpdateFeed::Feed& feed);
    static void progress (int downloadId, juce::int64 written, juce::int64 total);
    static void finished (int downloadId, UpdateDownload::Outcome outcome);

    const int id;
    const UpdateFeed::Feed feed;
    const juce::File target;
    const int totalLimitMs;
    std::shared_ptr<Worker> worker;
    std::unique_ptr<ProgressWindow> progressWindow;

    JUCE_DECLARE_NON_COPYABLE (QuorbelUpdater)
};
