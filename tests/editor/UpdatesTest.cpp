// The window's update checks against the local update origin of the updater's tests: the app asks
// quietly at its first window only, the plug-in never by itself, and CHECK FOR UPDATES asks loudly in
// both.

#include "ProcessorFixtures.h"
#include "QuorbelEditor.h"
#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>

namespace
{

int feedRequests (const UpdateServer& server)
{
    int requests = 0;
    for (auto& line : server.log())
        requests += line == juce::String ("https GET ") + UpdateFeed::kPath ? 1 : 0;
    return requests;
}

TEST (Updates, TheAppAsksQuietlyOnceAndTheButtonLoudly)
{
    UpdateServer server;
    ASSERT_TRUE (server.isRunning());
    server.put ("feed.json", "{\"version\": \"1.9.1\", \"url\": \"" + server.url ("/file/package") + "\", \"notes\": \"\", "
                             "\"sha256\": \"" + juce::String::repeatedString ("0", 64) + "\", \"size\": 1}");
    CaughtAlerts caught;
    QuorbelEditor::checkedThisLaunch = false;

    auto plugin = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto pluginEditor = std::make_unique<QuorbelEditor> (*plugin, editorclock::system(), server.config());
    EXPECT_TRUE (pluginEditor->updatesButton.isEnabled());
    EXPECT_FALSE (QuorbelUpdater::isChecking());

    auto app = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    auto secondApp = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    auto first = std::make_unique<QuorbelEditor> (*app, editorclock::system(), server.config());
    auto second = std::make_unique<QuorbelEditor> (*secondApp, editorclock::system(), server.config());
    ASSERT_TRUE (pumpUntil ([] { return ! QuorbelUpdater::isChecking(); }));
    pumpWaiting();
    EXPECT_EQ (feedRequests (server), 1);
    EXPECT_TRUE (caught.alerts.empty());

    // The feed names this version: a loud check says so, from the plug-in's window as from the app's.
    for (auto* editor : { pluginEditor.get(), second.get() })
    {
        editor->updatesButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return ! caught.alerts.empty(); }));
        EXPECT_EQ (caught.alerts.back().title, "Check for Updates");
        EXPECT_EQ (caught.alerts.back().message, "QUORBEL 1.9.1 is the latest version.");
        caught.alerts.clear();
    }
    EXPECT_EQ (feedRequests (server), 3);
}

} // namespace
