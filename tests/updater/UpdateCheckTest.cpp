// The update check end to end against the local origin: what a quiet and a loud check show for each
// kind of feed, the skipped version, and a build without an origin.

#include "UpdatePlaces.h"
#include "UpdateWindow.h"
#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>

namespace
{

const juce::String kSha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const juce::String kUnreachable = "Couldn't reach the update server. Check your connection and try again.";

// What a check ended in: an alert's message, "offer VERSION", or "" for silence.
juce::String checkOutcome (const juce::String& current, bool loud, const QuorbelUpdater::Config& config)
{
    CaughtAlerts caught;
    QuorbelUpdater::checkNow (current, loud, config);
    EXPECT_TRUE (pumpUntil ([] { return ! QuorbelUpdater::isChecking(); }));
    pumpWaiting();

    juce::StringArray seen;
    for (auto& alert : caught.alerts)
    {
        EXPECT_EQ (alert.title, "Check for Updates");
        EXPECT_EQ (alert.icon, alert.message == kUnreachable ? juce::MessageBoxIconType::WarningIcon
                                                             : juce::MessageBoxIconType::InfoIcon);
        seen.add (alert.message);
    }
    for (auto* window : QuorbelUpdater::UpdateWindow::openWindows())
    {
        seen.add ("offer " + window->getCard().feed.version);
        delete window;
    }
    return seen.joinIntoString (" | ");
}

juce::String feedOf (const juce::String& version, const juce::String& url)
{
    return "{\"version\": \"" + version + "\", \"url\": \"" + url + "\", \"notes\": \"New.\", \"sha256\": \"" + kSha
           + "\", \"size\": 10}";
}

TEST (UpdateCheck, QuietAndLoudChecksOfEachFeed)
{
    UpdateServer server;
    ASSERT_TRUE (server.isRunning());
    const auto package = server.url ("/file/package");

    const struct
    {
        juce::String route;  // what the feed's path acts as
        juce::String body;   // served as feed.json when the route is /file/feed.json
        juce::String quiet;
        juce::String loud;
    } cases[] = {
        { "/file/feed.json", feedOf ("1.9.1", package), "", "QUORBEL 1.9.1 is the latest version." },
        { "/file/feed.json", feedOf ("1.9.0", package), "", "QUORBEL 1.9.1 is the latest version." },
        { "/file/feed.json", feedOf ("1.10.0", package), "offer 1.10.0", "offer 1.10.0" },
        { "/file/feed.json", feedOf ("1.9.2", package), "offer 1.9.2", "offer 1.9.2" },
        { "/file/feed.json", feedOf ("2.0", ""), "", kUnreachable },
        { "/file/feed.json", feedOf ("9.9.9$(touch${IFS}pwned)", package), "", kUnreachable },
        { "/file/feed.json", feedOf ("1.1000.0", package), "", kUnreachable },
        { "/file/feed.json", feedOf ("1.9.2", server.plainUrl ("/file/package")), "", kUnreachable },
        { "/file/feed.json", feedOf ("1.9.2", "file:///etc/passwd"), "", kUnreachable },
        { "/file/feed.json", "{\"version\": \"1.9.2\", \"url\": \"" + package + "\", \"notes\": \"\"}", "", kUnreachable },
        { "/file/feed.json", juce::String::repeatedString ("[", 16000), "", kUnreachable },
        { "/file/feed.json", juce::String::repeatedString ("[", 50000), "", kUnreachable },
        { "/file/feed.json", "{\"version\": \"1.9.2\", \"notes\": \"" + juce::String::repeatedString ("x", 20000) + "\"}", "", kUnreachable },
        { "/status/404", {}, "", kUnreachable },
        { "/silence", {}, "", kUnreachable },
        { "/drip", {}, "", kUnreachable },
        { "/endless", {}, "", kUnreachable },
        { "/redirect?to=" + juce::URL::addEscapeChars (server.plainUrl ("/file/feed.json"), true), feedOf ("1.9.2", package), "", kUnreachable },
        { "/hops/3/feed.json", feedOf ("1.9.2", package), "offer 1.9.2", "offer 1.9.2" },
    };

    for (const auto& c : cases)
    {
        server.routeFeed (c.route);
        server.put ("feed.json", c.body);
        EXPECT_EQ (checkOutcome ("1.9.1", false, server.config()), c.quiet) << c.route << " " << c.body.substring (0, 80);
        EXPECT_EQ (checkOutcome ("1.9.1", true, server.config()), c.loud) << c.route << " " << c.body.substring (0, 80);
    }

    EXPECT_TRUE (server.plainLog().isEmpty());
}

TEST (UpdateCheck, LaterSilencesQuietChecksForThatVersionOnly)
{
    UpdateServer server;
    ASSERT_TRUE (server.isRunning());
    const auto package = server.url ("/file/package");
    server.put ("feed.json", feedOf ("1.9.2", package));

    QuorbelUpdater::checkNow ("1.9.1", false, server.config());
    ASSERT_TRUE (pumpUntil ([] { return QuorbelUpdater::UpdateWindow::openWindows().size() == 1; }));
    QuorbelUpdater::UpdateWindow::openWindows()[0]->getCard().laterButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return QuorbelUpdater::UpdateWindow::openWindows().isEmpty(); }));

    const auto settings = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile (".config/Halvane Multimedia/quorbel.settings");
    ASSERT_TRUE (settings.existsAsFile());
    EXPECT_EQ (juce::PropertiesFile (QuorbelUpdater::settingsOptions()).getValue ("skippedUpdate"), "1.9.2");

    EXPECT_EQ (checkOutcome ("1.9.1", false, server.config()), "");
    EXPECT_EQ (checkOutcome ("1.9.1", true, server.config()), "offer 1.9.2");

    server.put ("feed.json", feedOf ("1.9.3", package));
    EXPECT_EQ (checkOutcome ("1.9.1", false, server.config()), "offer 1.9.3");

    // The comparison is exact: a skipped value with a leading space does not match.
    UpdatePlaces::skipVersion (" 1.9.2");
    server.put ("feed.json", feedOf ("1.9.2", package));
    EXPECT_EQ (checkOutcome ("1.9.1", false, server.config()), "offer 1.9.2");

    settings.deleteFile();
}

TEST (UpdateCheck, NoOriginMeansNoTraffic)
{
    QuorbelUpdater::Config none;
    EXPECT_EQ (checkOutcome ("1.9.1", false, none), "");
    EXPECT_EQ (checkOutcome ("1.9.1", true, none), "This build of QUORBEL checks for no updates.");
}

TEST (UpdateCheck, TheAppsTrustDoesNotReachTheTestOrigin)
{
    UpdateServer server;
    ASSERT_TRUE (server.isRunning());
    server.put ("feed.json", feedOf ("1.9.2", server.url ("/file/package")));

    auto config = QuorbelUpdater::Config::app();
    config.origin = server.origin();
    EXPECT_EQ (checkOutcome ("1.9.1", true, config), kUnreachable);
    EXPECT_EQ (server.log().size(), 0);
}

} // namespace
