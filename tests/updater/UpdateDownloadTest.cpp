// The package download end to end: each kind of answer, the file already there, the Downloads
// folder, a download replaced while its answer is held, closing its window, quitting in the middle,
// and the folder shown.

#include "ProgressWindow.h"
#include "UpdateDownload.h"
#include "UpdatePlaces.h"
#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>

namespace
{

juce::File home()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

// A stub xdg-open first on PATH that writes a line per run: the number of its arguments, then them;
// it exits with the code given.
class StubOpener
{
public:
    explicit StubOpener (int exitCode = 0)
    {
        bin.createDirectory();
        auto script = bin.getChildFile ("xdg-open");
        writeText (script, "#!/bin/sh\n{ printf '%s' \"$#\"; printf ' %s' \"$@\"; echo; } >> '" + record.getFullPathName()
                               + "'\nexit " + juce::String (exitCode) + "\n");
        script.setExecutePermission (true);
        setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~StubOpener()
    {
        setenv ("PATH", oldPath.toRawUTF8(), 1);
        bin.getParentDirectory().deleteRecursively();
    }

    // The line of every run so far (waits for the runs that were started). A run writes its line in
    // pieces: only lines it has ended count.
    juce::StringArray arguments (int runs) const
    {
        juce::StringArray lines;
        pumpUntil ([&]
        {
            const auto text = record.loadFileAsString();
            const auto ended = text.lastIndexOfChar ('\n');
            lines = ended < 0 ? juce::StringArray() : juce::StringArray::fromLines (text.substring (0, ended));
            lines.removeEmptyStrings();
            return lines.size() >= runs;
        });
        return lines;
    }

private:
    juce::File bin = freshTempFolder ("opener").getChildFile ("bin");
    juce::File record = bin.getSiblingFile ("arguments");
    juce::String oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
};

// The package's bytes in a file of their own, for its size and digest.
juce::File packageFile (const juce::MemoryBlock& bytes)
{
    const auto file = freshTempFolder ("package").getChildFile ("package");
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

UpdateFeed::Feed feedFor (const UpdateServer& server, const juce::String& route, const juce::File& package, const juce::String& version = "1.9.2")
{
    UpdateFeed::Feed feed;
    feed.version = version;
    feed.url = server.url (route);
    feed.notes = "New.";
    feed.size = package.getSize();
    feed.sha256 = sha256Of (package);
    return feed;
}

// Starts a download and waits until it is over; the alerts it gave.
std::vector<QuorbelUpdater::Alert> downloadToEnd (const UpdateFeed::Feed& feed, const QuorbelUpdater::Config& config)
{
    CaughtAlerts caught;
    QuorbelUpdater::download (feed, config);
    EXPECT_TRUE (pumpUntil ([] { return QuorbelUpdater::active() == nullptr; }));
    pumpWaiting();
    return caught.alerts;
}

const juce::String kDidNotFinish = "The download didn't finish. Try again in a moment.";
const juce::String kTooSlow = "The download was stopped after 3 seconds: the connection is too slow. Try again later.";

TEST (UpdateDownload, KeepsOnlyTheVerifiedPackage)
{
    UpdateServer server;
    ASSERT_TRUE (server.isRunning());
    StubOpener opener;

    const auto bytes = packageBytes (300000, 7);
    server.put ("package", bytes);
    server.put ("short", juce::MemoryBlock (bytes.getData(), bytes.getSize() - 1));
    auto longer = bytes;
    longer.append ("x", 1);
    server.put ("long", longer);
    auto wrong = bytes;
    wrong[150000] = (char) (wrong[150000] ^ 1);
    server.put ("wrong", wrong);

    const auto original = packageFile (bytes);

    const auto downloads = home().getChildFile ("Downloads");
    const auto target = downloads.getChildFile (UpdatePlaces::packageName ("1.9.2"));
    EXPECT_EQ (target.getFileName(), "QUORBEL-1.9.2.tar.gz");

    const struct
    {
        juce::String route;
        bool kept;
        juce::String said = kDidNotFinish;   // for a package not kept
    } cases[] = {
        { "/file/package", true },
        { "/hops/2/package", true },
        // Bytes keep coming, too few to ever finish: the whole download's time limit ends it, as it
        // does a stall after the first bytes (the stall check needs a few seconds of them).
        { "/trickle/package", false, kTooSlow },
        { "/stall/package", false, kTooSlow },
        { "/file/short", false },
        { "/file/long", false },
        { "/file/wrong", false },
        { "/file/missing", false },
        { "/status/404", false },
        { "/status/500", false },
        { "/endless", false },
        { "/silence", false },
        { "/redirect?to=" + juce::URL::addEscapeChars (server.plainUrl ("/file/package"), true), false },
        { "/redirect?to=" + juce::URL::addEscapeChars ("https://127.0.0.1:1/file/package", true), false },
    };

    int opened = 0;
    for (const auto& c : cases)
    {
        downloads.deleteRecursively();
        const auto alerts = downloadToEnd (feedFor (server, c.route, original), server.config());

        ASSERT_EQ (alerts.size(), 1u) << c.route;
        EXPECT_EQ (alerts[0].title, "Update");
        EXPECT_FALSE (UpdateDownload::partFile (target).exists()) << c.route;
        EXPECT_EQ (target.existsAsFile(), c.kept) << c.route;

        if (c.kept)
        {
            ++opened;
            EXPECT_EQ (alerts[0].message, "QUORBEL 1.9.2 is in your Downloads folder as QUORBEL-1.9.2.tar.gz.");
            EXPECT_EQ (alerts[0].icon, juce::MessageBoxIconType::InfoIcon);
            juce::MemoryBlock saved;
            target.loadFileAsData (saved);
            EXPECT_TRUE (saved == bytes);
        }
        else
        {
            EXPECT_EQ (alerts[0].message, c.said) << c.route;
            EXPECT_EQ (alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
        }
    }

    // The folder was shown once per kept package, as one argument, and nothing ran the package.
    juce::StringArray expected;
    for (int i = 0; i < opened; ++i)
        expected.add ("1 " + downloads.getFullPathName());
    EXPECT_EQ (opener.arguments (opened), expected);
    EXPECT_TRUE (server.plainLog().isEmpty());
    original.getParentDirectory().deleteRecursively();
}

TEST (UpdateDownload, AFailedRetryKeepsTheGoodFile)
{
    UpdateServer server;
    ASSERT_TRUE (server.isRunning());
    StubOpener opener;

    const auto bytes = packageBytes (50000, 3);
    server.put ("package", bytes);
    const auto original = packageFile (bytes);

    const auto target = home().getChildFile ("Downloads").getChildFile (UpdatePlaces::packageName ("1.9.2"));
    target.getParentDirectory().createDirectory();
    writeText (target, "the good file from before");

    downloadToEnd (feedFor (server, "/status/404", original), server.config());
    EXPECT_EQ (target.loadFileAsString(), "the good file from before");

    downloadToEnd (feedFor (server, "/file/package", original), server.config());
    juce::MemoryBlock saved;
    target.loadFileAsData (saved);
    EXPECT_TRUE (saved == bytes);
    EXPECT_EQ (opener.arguments (1), juce::StringArray ("1 " + target.getParentDirectory().getFullPathName()));

    original.getParentDirectory().deleteRecursively();
    target.getParentDirectory().deleteRecursively();
}

TEST (UpdateDownload, AFolderTheDesktopCouldNotShowIsSaid)
{
    UpdateServer server;
    ASSERT_TRUE (server.isRunning());
    StubOpener opener (4);

    const auto bytes = packageBytes (20000, 9);
    server.put ("package", bytes);
    const auto original = packageFile (bytes);
    const auto target = home().getChildFile ("Downloads").getChildFile (UpdatePlaces::packageName ("1.9.2"));

    CaughtAlerts caught;
    QuorbelUpdater::download (feedFor (server, "/file/package", original), server.config());
    ASSERT_TRUE (pumpUntil ([&] { return caught.alerts.size() >= 2; }));
    EXPECT_EQ (opener.arguments (1), juce::StringArray ("1 " + target.getParentDirectory().getFullPathName()));
    EXPECT_EQ (caught.alerts[0].message, "QUORBEL 1.9.2 is in your Downloads folder as QUORBEL-1.9.2.tar.gz.");
    EXPECT_EQ (caught.alerts[1].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (caught.alerts[1].message, "The Downloads folder couldn't be shown. The package is in "
                                             + target.getParentDirectory().getFullPathName() + ".");
    EXPECT_TRUE (target.existsAsFile());

    original.getParentDirectory().deleteRecursively();
    target.getParentDirectory().deleteRecursively();
}

TEST (UpdateDownload, DownloadsFolderFromTheUserDirsFile)
{
    const auto dirs = home().getChildFile (".config/user-dirs.dirs");
    const auto absolute = freshTempFolder ("fetched-here");

    const struct
    {
        juce::String text; // user-dirs.dirs, or void for no file
        juce::File folder;
    } cases[] = {
        { {}, home().getChildFile ("Downloads") },
        { "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", home().getChildFile ("Fetched") },
        { "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOWNLOAD_DIR=\"$HOME/Fetched/Now\"\n",
          home().getChildFile ("Fetched/Now") },
        { "XDG_DOWNLOAD_DIR=\"" + absolute.getFullPathName() + "\"\n", absolute },
        { "XDG_DOWNLOAD_DIR=\"Fetched\"\n", home().getChildFile ("Downloads") },
        { "XDG_DOWNLOAD_DIR=$HOME/Fetched\n", home().getChildFile ("Downloads") },
        { "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home().getChildFile ("Downloads") },
    };

    for (const auto& c : cases)
    {
        dirs.deleteFile();
        if (c.text.isNotEmpty())
        {
            dirs.getParentDirectory().createDirectory();
            writeText (dirs, c.text);
        }
        EXPECT_EQ (UpdatePlaces::downloadsFolder(), c.folder) << c.text;
    }

    // A download makes the folder when it is missing.
    UpdateServer server;
    ASSERT_TRUE (server.isRunning());
    StubOpener opener;
    const auto bytes = packageBytes (1000, 5);
    server.put ("package", bytes);
    const auto original = packageFile (bytes);

    writeText (dirs, "XDG_DOWNLOAD_DIR=\"$HOME/Fetched/Deeper\"\n");
    downloadToEnd (feedFor (server, "/file/package", original), server.config());
    EXPECT_TRUE (home().getChildFile ("Fetched/Deeper").getChildFile (UpdatePlaces::packageName ("1.9.2")).existsAsFile());
    EXPECT_EQ (opener.arguments (1), juce::StringArray ("1 " + home().getChildFile ("Fetched/Deeper").getFullPathName()));

    dirs.deleteFile();
    absolute.deleteRecursively();
    original.getParentDirectory().deleteRecursively();
    home().getChildFile ("Fetched").deleteRecursively();
}

TEST (UpdateDownload, AFolderThatCannotBeMadeMeansNoStart)
{
    // The Downloads folder named under a plain file cannot be made.
    const auto dirs = home().getChildFile (".config/user-dirs.dirs");
    dirs.getParentDirectory().createDirectory();
    writeText (home().getChildFile ("plain-file"), "not a folder");
    writeText (dirs, "XDG_DOWNLOAD_DIR=\"$HOME/plain-file/Downloads\"\n");

    CaughtAlerts caught;
    UpdateFeed::Feed feed;
    feed.version = "1.9.2";
    feed.url = "https://127.0.0.1:1/file/package";
    feed.size = 10;
    feed.sha256 = juce::String::repeatedString ("0", 64);
    QuorbelUpdater::download (feed, {});

    EXPECT_EQ (QuorbelUpdater::active(), nullptr);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
    ASSERT_EQ (caught.alerts.size(), 1u);
    EXPECT_EQ (caught.alerts[0].title, "Update");
    EXPECT_EQ (caught.alerts[0].message, "The download couldn't start. Try again in a moment.");

    dirs.deleteFile();
    home().getChildFile ("plain-file").deleteFile();
}

TEST (UpdateDownload, AReplacedDownloadsLateWordsDoNotTouchTheNewOne)
{
    UpdateServer server;
    ASSERT_TRUE (server.isRunning());
    StubOpener opener;

    const auto first = packageBytes (200000, 11);
    const auto second = packageBytes (120000, 12);
    server.put ("first", first);
    server.put ("second", second);
    const auto firstFile = packageFile (first);
    const auto secondFile = packageFile (second);

    CaughtAlerts caught;
    // The first download's answer is held after its first bytes; the second, of the same version,
    // replaces it, and the first's answer goes on only once the second is under way.
    QuorbelUpdater::download (feedFor (server, "/hold/first", firstFile), server.config());
    auto* replaced = QuorbelUpdater::active();
    ASSERT_NE (replaced, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return replaced->getProgressWindow()->progress > 0; }));

    QuorbelUpdater::download (feedFor (server, "/hold/second", secondFile), server.config());
    auto* current = QuorbelUpdater::active();
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 1);
    ASSERT_TRUE (pumpUntil ([&] { return QuorbelUpdater::active() == current && current->getProgressWindow()->progress > 0; }));

    server.release();
    ASSERT_TRUE (pumpUntil ([] { return QuorbelUpdater::active() == nullptr; }));
    pumpWaiting();

    ASSERT_EQ (caught.alerts.size(), 1u);
    EXPECT_EQ (caught.alerts[0].message, "QUORBEL 1.9.2 is in your Downloads folder as QUORBEL-1.9.2.tar.gz.");
    const auto target = UpdatePlaces::downloadsFolder().getChildFile (UpdatePlaces::packageName ("1.9.2"));
    juce::MemoryBlock saved;
    target.loadFileAsData (saved);
    EXPECT_TRUE (saved == second);
    EXPECT_FALSE (UpdateDownload::partFile (target).exists());
    EXPECT_EQ (opener.arguments (1), juce::StringArray ("1 " + target.getParentDirectory().getFullPathName()));

    firstFile.getParentDirectory().deleteRecursively();
    secondFile.getParentDirectory().deleteRecursively();
    target.getParentDirectory().deleteRecursively();
}

TEST (UpdateDownload, ClosingTheProgressWindowEndsTheDownloadWithoutAPart)
{
    UpdateServer server;
    ASSERT_TRUE (server.isRunning());
    const auto bytes = packageBytes (100000, 13);
    server.put ("package", bytes);
    const auto original = packageFile (bytes);
    const auto target = UpdatePlaces::downloadsFolder().getChildFile (UpdatePlaces::packageName ("1.9.2"));

    CaughtAlerts caught;
    // By its close button, and by the window manager's close request.
    for (const bool byButton : { true, false })
    {
        QuorbelUpdater::download (feedFor (server, "/hold/package", original), server.config());
        auto* updater = QuorbelUpdater::active();
        ASSERT_NE (updater, nullptr);
        auto* window = updater->getProgressWindow();
        EXPECT_EQ (window->getContentComponent()->getWidth(), 340);
        EXPECT_EQ (window->getContentComponent()->getHeight(), 64);
        const int style = window->getDesktopWindowStyleFlags();
        EXPECT_NE (style & juce::ComponentPeer::windowHasCloseButton, 0);
        EXPECT_EQ (style & (juce::ComponentPeer::windowHasMinimiseButton | juce::ComponentPeer::windowHasMaximiseButton), 0);
        ASSERT_TRUE (pumpUntil ([&] { return updater->getProgressWindow()->progress > 0; }));
        ASSERT_TRUE (UpdateDownload::partFile (target).existsAsFile());

        if (byButton)
            window->closeButtonPressed();
        else
            window->userTriedToCloseWindow();

        ASSERT_TRUE (pumpUntil ([] { return QuorbelUpdater::active() == nullptr; }));
        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
        EXPECT_TRUE (pumpUntil ([&] { return ! UpdateDownload::partFile (target).exists(); }));
        EXPECT_FALSE (target.exists());
    }

    // Closing is the user's own choice: nothing is said about it.
    pumpWaiting();
    EXPECT_TRUE (caught.alerts.empty());
    server.release();
    original.getParentDirectory().deleteRecursively();
    UpdatePlaces::downloadsFolder().deleteRecursively();
}

TEST (UpdateDownload, QuittingMidDownloadExitsCleanlyWithoutAPart)
{
    UpdateServer server;
    ASSERT_TRUE (server.isRunning());
    const auto bytes = packageBytes (100000, 17);
    server.put ("package", bytes);
    const auto original = packageFile (bytes);

    juce::ChildProcess probe;
    ASSERT_TRUE (probe.start (juce::StringArray { QUORBEL_UPDATE_QUIT_PROBE, server.origin(), server.trustFile(),
                                                  server.url ("/hold/package"), juce::String (original.getSize()), sha256Of (original) }));
    probe.readAllProcessOutput();
    EXPECT_EQ (probe.getExitCode(), 0u);

    const auto target = UpdatePlaces::downloadsFolder().getChildFile (UpdatePlaces::packageName ("1.9.2"));
    EXPECT_TRUE (target.getParentDirectory().isDirectory());
    EXPECT_FALSE (UpdateDownload::partFile (target).exists());
    EXPECT_FALSE (target.exists());

    server.release();
    original.getParentDirectory().deleteRecursively();
    target.getParentDirectory().deleteRecursively();
}

} // namespace
