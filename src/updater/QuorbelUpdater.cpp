/*
 * Runs the update from question to file. checkNow starts a thread that fetches and parses the
 * feed, then posts the result to checked, which may open the window that offers the version.
 * download replaces the active instance, whose worker fetches the package and posts to progress
 * and finished. Messages carry ids instead of pointers, because a check or download can be deleted
 * while its message is still queued; the receiver looks the id up and drops what it can't find.
 * The shared state (active download, live checks, retired workers) has no lock and belongs to the
 * message thread.
 */
#include "QuorbelUpdater.h"

#include "DesktopOpener.h"
#include "ProgressWindow.h"
#include "UpdatePlaces.h"
#include "UpdateWindow.h"

#include <algorithm>

namespace
{

constexpr const char* kCheckTitle = "Check for Updates";
constexpr const char* kUpdateTitle = "Update";
constexpr const char* kUnreachable = "Couldn't reach the update server. Check your connection and try again.";
constexpr const char* kNoOrigin = "This build of QUORBEL checks for no updates.";

// Set by the constructor and cleared by the destructor, so it is null or points to a live
// instance.
QuorbelUpdater* activeDownload = nullptr;
int lastDownloadId = 0;

// "30 minutes", "1 minute", "3 seconds".
juce::String durationText (int milliseconds)
{
    // 1800000 ms gives 1800 seconds and so 30 minutes; 90000 ms isn't a whole number of minutes
    // and stays 90 seconds. Anything under a second counts as 1 second.
    const int seconds = juce::jmax (1, milliseconds / 1000);
    const bool minutes = seconds >= 60 && seconds % 60 == 0;
    const int count = minutes ? seconds / 60 : seconds;
    return juce::String (count) + (minutes ? " minute" : " second") + (count == 1 ? "" : "s");
}

} // namespace

QuorbelUpdater::Config QuorbelUpdater::Config::app()
{
    return { QUORBEL_UPDATE_ORIGIN, {}, {} };
}

//==============================================================================
// One feed check: the fetch and the parse run on its own thread; the result reaches the message
// thread with the check's id, and only a check still alive is acted on.
class QuorbelUpdater::Check : public juce::Thread, private juce::DeletedAtShutdown
{
public:
    // Owns itself: checked deletes it, or shutdown does, or checkNow when the thread won't start.
    Check (int checkId, const juce::String& current, bool isLoud, const Config& config)
        : juce::Thread ("QUORBEL update check"), id (checkId), currentVersion (current), loud (isLoud),
          updateConfig (config), client (config.origin, config.trustFile, config.timeouts)
    {
        live().add (this);
    }

    ~Check() override
    {
        // The cancel makes a running get return, so the wait without limit can end. Both come
        // before the members go, since run uses client and updateConfig.
        client.cancel();
        stopThread (-1);
        live().removeFirstMatchingValue (this);
    }

    static juce::Array<Check*>& live()
    {
        static juce::Array<Check*> checks;
        return checks;
    }

    static Check* find (int checkId)
    {
        for (auto* check : live())
            if (check->id == checkId)
                return check;
        return nullptr;
    }

    void run() override
    {
        std::string body;
        const auto answer = client.get (updateConfig.origin + UpdateFeed::kPath, true, [&] (const char* data, size_t size)
        {
            // A body of exactly kMaxBodyBytes still passes; one byte more makes the sink return
            // false, get answers stopped and the check counts as invalid.
            if (body.size() + size > UpdateFeed::kMaxBodyBytes)
                return false;
            body.append (data, size);
            return true;
        });

        UpdateFeed::Feed feed;
        // Only a complete 200 answer is parsed. The parser is given the client's own origin test
        // to judge addresses by, the same comparison get makes before a request.
        const bool valid = answer == UpdateClient::Outcome::ok
                           && UpdateFeed::parse (body.data(), body.size(),
                                                 [this] (const juce::String& url) { return client.allows (url); }, feed);

        juce::MessageManager::callAsync ([checkId = id, valid, feed] { checked (checkId, valid, feed); });
    }

    const int id;
    const juce::String currentVersion;
    const bool loud;
    const Config updateConfig;

private:
    UpdateClient client;
};

//==============================================================================
// The package download of one updater; its progress and end reach the message thread with the
// updater's id.
class QuorbelUpdater::Worker : public juce::Thread
{
public:
    // earlier: workers of ended downloads still letting go; this one writes only once they have.
    Worker (int downloadId, const UpdateFeed::Feed& packageFeed, const juce::File& packageFile, const Config& config,
            std::vector<std::shared_ptr<Worker>> earlierWorkers)
        : juce::Thread ("QUORBEL update download"), id (downloadId), feed (packageFeed), target (packageFile),
          client (config.origin, config.trustFile, config.timeouts), earlier (std::move (earlierWorkers))
    {
    }

    ~Worker() override
    {
        cancel();
        stopThread (-1);
    }

    void cancel() { client.cancel(); }

    void run() override
    {
        // The same ".part" name may be theirs until they have deleted it.
        for (auto& worker : earlier)
            worker->waitForThreadToExit (-1);
        // May release the last reference to an earlier worker here, on this thread. Its own thread
        // has exited, so its destructor has nothing to wait for.
        earlier.clear();

        int shownPercent = -1;
        const auto outcome = UpdateDownload::fetch (client, feed, target, [&] (juce::int64 written, juce::int64 total)
        {
            // One message per percent, not one per block.
            const auto percent = (int) (written * 100 / total);
            // With a total of 1000000 bytes, 16384 written is 1 percent and sends a message; 19000
            // is still 1 and sends none; 20000 is 2 and sends the next.
            if (percent != shownPercent)
            {
                shownPercent = percent;
                juce::MessageManager::callAsync ([downloadId = id, written, total] { progress (downloadId, written, total); });
            }
        });

        // Posted for a cancelled download too; finished drops it, as its id is no longer active.
        juce::MessageManager::callAsync ([downloadId = id, outcome] { finished (downloadId, outcome); });
    }

private:
    const int id;
    const UpdateFeed::Feed feed;
    const juce::File target;
    UpdateClient client;
    std::vector<std::shared_ptr<Worker>> earlier;
};

//==============================================================================
// Workers of ended downloads, cancelled and left to finish on their own threads: a transfer can take a
// while to let go, and the window must not wait for it. Made before the first download, so shutdown
// deletes it after every updater, and waits for them then.
class QuorbelUpdater::Retired : private juce::DeletedAtShutdown
{
public:
    static Retired& get()
    {
        if (instance == nullptr)
            instance = new Retired();
        return *instance;
    }

    ~Retired() override
    {
        for (auto& worker : workers)
            worker->waitForThreadToExit (-1);
        instance = nullptr;
    }

    void add (std::shared_ptr<Worker> worker)
    {
        worker->cancel();
        // Finished workers are dropped at each add, so the list doesn't grow with every download.
        // Their threads are over, so destroying them doesn't block. The newcomer isn't tested and
        // stays until a later add or shutdown.
        workers.erase (std::remove_if (workers.begin(), workers.end(), [] (const auto& w) { return ! w->isThreadRunning(); }),
                       workers.end());
        workers.push_back (std::move (worker));
    }

    std::vector<std::shared_ptr<Worker>> workers;

private:
    Retired() = default;
    static inline Retired* instance = nullptr;
};

//==============================================================================
void QuorbelUpdater::checkNow (const juce::String& currentVersion, bool loud)
{
    checkNow (currentVersion, loud, Config::app());
}

void QuorbelUpdater::checkNow (const juce::String& currentVersion, bool loud, const Config& config)
{
    if (config.origin.isEmpty())
    {
        if (loud)
            showAlert (juce::MessageBoxIconType::InfoIcon, kCheckTitle, kNoOrigin);
        return;
    }

    static int lastCheckId = 0;
    auto* check = new Check (++lastCheckId, currentVersion, loud, config);
    if (! check->startThread())
    {
        delete check;
        if (loud)
            showAlert (juce::MessageBoxIconType::WarningIcon, kCheckTitle, kUnreachable);
    }
}

void QuorbelUpdater::checked (int checkId, bool valid, const UpdateFeed::Feed& feed)
{
    auto* check = Check::find (checkId);
    if (check == nullptr)
        return;

    const auto current = check->currentVersion;
    const bool loud = check->loud;
    const auto config = check->updateConfig;
    // The copies above outlive the check. Its thread has just posted this message, so the
    // destructor waits at most for run to return, and this check no longer counts in isChecking()
    // when an alert or the update window appears.
    delete check;

    if (! valid)
    {
        if (loud)
            showAlert (juce::MessageBoxIconType::WarningIcon, kCheckTitle, kUnreachable);
        return;
    }

    // An equal or newer running version counts as the latest, so an older feed version isn't
    // offered.
    if (versionScore (current) >= versionScore (feed.version))
    {
        if (loud)
            showAlert (juce::MessageBoxIconType::InfoIcon, kCheckTitle, "QUORBEL " + current + " is the latest version.");
        return;
    }

    // Tested only for a quiet check: a user who asks is offered the skipped version again.
    if (! loud && UpdatePlaces::skippedVersion() == feed.version)
        return;

    UpdateWindow::open (feed, current, config);
}

bool QuorbelUpdater::isChecking()
{
    return ! Check::live().isEmpty();
}

juce::int64 QuorbelUpdater::versionScore (const juce::String& version)
{
    return UpdateFeed::versionScore (version);
}

juce::PropertiesFile::Options QuorbelUpdater::settingsOptions()
{
    return UpdatePlaces::settingsOptions();
}

//==============================================================================
void QuorbelUpdater::download (const UpdateFeed::Feed& feed, const Config& config)
{
    // The previous download ends without waiting; the new worker waits for it to delete its ".part".
    auto& retired = Retired::get();
    // Moves the active worker into retired.workers, so the copy of that list made below includes
    // it and the new worker waits for it. This comes before the folder is tried, so a failure
    // there has still ended the old download.
    cancel();

    const auto target = UpdatePlaces::downloadsFolder().getChildFile (UpdatePlaces::packageName (feed.version));
    const auto couldNotStart = []
    {
        showAlert (juce::MessageBoxIconType::WarningIcon, kUpdateTitle, "The download couldn't start. Try again in a moment.");
    };

    if (! target.getParentDirectory().createDirectory())
    {
        couldNotStart();
        return;
    }

    // The constructor sets activeDownload and shows the window before the thread starts, so the
    // first message finds its instance. The pointer isn't kept here: finished, cancel or shutdown
    // deletes the object.
    auto* updater = new QuorbelUpdater (++lastDownloadId, feed, target, config, retired.workers);
    if (! updater->worker->startThread())
    {
        delete updater;
        couldNotStart();
    }
}

QuorbelUpdater* QuorbelUpdater::active()
{
    return activeDownload;
}

void QuorbelUpdater::cancel()
{
    if (activeDownload == nullptr)
        return;

    // The worker is moved out first. Left inside, it would be destroyed with the instance, and its
    // destructor would make the message thread wait for the transfer to end.
    Retired::get().add (std::move (activeDownload->worker));
    delete activeDownload;
}

QuorbelUpdater::QuorbelUpdater (int downloadId, const UpdateFeed::Feed& packageFeed, const juce::File& packageFile,
                                const Config& config, std::vector<std::shared_ptr<Worker>> earlier)
    : id (downloadId), feed (packageFeed), target (packageFile), totalLimitMs (config.timeouts.downloadTotalMs),
      worker (std::make_shared<Worker> (downloadId, packageFeed, packageFile, config, std::move (earlier))),
      progressWindow (std::make_unique<ProgressWindow>())
{
    activeDownload = this;
    // Closing the window ends the download; the call comes after the click has been handled.
    progressWindow->onClose = [downloadId]
    {
        juce::MessageManager::callAsync ([downloadId]
        {
            // By the time this runs the download may have ended or been replaced; without the id a
            // late click would end its successor.
            if (activeDownload != nullptr && activeDownload->id == downloadId)
                cancel();
        });
    };
}

QuorbelUpdater::~QuorbelUpdater()
{
    // The window goes first, so it isn't left on screen if releasing the worker has to wait.
    progressWindow.reset();
    worker.reset();
    if (activeDownload == this)
        activeDownload = nullptr;
}

void QuorbelUpdater::progress (int downloadId, juce::int64 written, juce::int64 total)
{
    if (activeDownload != nullptr && activeDownload->id == downloadId && total > 0)
        activeDownload->progressWindow->progress = (double) written / (double) total;
}

void QuorbelUpdater::finished (int downloadId, UpdateDownload::Outcome outcome)
{
    // A replaced download's late word: its worker has already deleted its own ".part".
    if (activeDownload == nullptr || activeDownload->id != downloadId)
        return;

    const auto version = activeDownload->feed.version;
    const auto file = activeDownload->target;
    const auto limit = activeDownload->totalLimitMs;
    delete activeDownload;

    if (outcome == UpdateDownload::Outcome::tooLong)
    {
        showAlert (juce::MessageBoxIconType::WarningIcon, kUpdateTitle,
                   "The download was stopped after " + durationText (limit)
                       + ": the connection is too slow. Try again later.");
        return;
    }

    // cancelled doesn't get here, because whoever cancels the worker also deletes the instance,
    // and the id test above fails.
    if (outcome != UpdateDownload::Outcome::done)
    {
        showAlert (juce::MessageBoxIconType::WarningIcon, kUpdateTitle, "The download didn't finish. Try again in a moment.");
        return;
    }

    showAlert (juce::MessageBoxIconType::InfoIcon, kUpdateTitle,
               "QUORBEL " + version + " is in your Downloads folder as " + file.getFileName() + ".");

    const auto folder = file.getParentDirectory();
    // folder is captured by value, since the local is gone once finished returns.
    DesktopOpener::open (folder, [folder] (DesktopOpener::Outcome opened)
    {
        if (opened != DesktopOpener::Outcome::opened)
            showAlert (juce::MessageBoxIconType::WarningIcon, kUpdateTitle,
                       "The Downloads folder couldn't be shown. The package is in " + folder.getFullPathName() + ".");
    });
}

//==============================================================================
std::function<void (const QuorbelUpdater::Alert&)>& QuorbelUpdater::alertSeam()
{
    // Empty until someone assigns through the returned reference; showAlert takes empty as the
    // sign to show a real box.
    static std::function<void (const Alert&)> seam;
    return seam;
}

void QuorbelUpdater::showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    if (auto& seam = alertSeam())
        seam ({ icon, title, message });
    else
        juce::AlertWindow::showMessageBoxAsync (icon, title, message);
}
