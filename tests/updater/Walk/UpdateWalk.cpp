// The app's window as a new user meets the updater, for walking through under Xvfb (walk.sh): the
// window of an app processor whose updater asks the local update origin (feed 1.9.2 with notes, its
// package held after the first bytes until released) and trusts its certificate. It prints where to
// click as things open ("card LATER x y DOWNLOAD x y", "updates x y", "progress", "alerts N", "quiet
// check done"), and
// reads commands from the file named by its first argument: "quiet" starts a quiet check, "release"
// lets the package go on, "quit" ends it.

#include "../UpdaterTestSupport.h"
#include "UpdateWindow.h"
#include "ProcessorFixtures.h"
#include "QuorbelEditor.h"

#include <iostream>

namespace
{

juce::String centreOf (juce::Component& component)
{
    const auto centre = component.getScreenBounds().getCentre();
    return juce::String (centre.x) + " " + juce::String (centre.y);
}

class Walk : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "QUORBEL update walk"; }
    const juce::String getApplicationVersion() override { return "1.9.1"; }

    void initialise (const juce::String& commandLine) override
    {
        commands = juce::File (commandLine.unquoted().trim());
        server = std::make_unique<UpdateServer>();
        server->put ("package", packageBytes (16u << 10, 1));
        const auto package = server->served ("package");
        server->put ("feed.json", "{\"version\": \"1.9.2\", \"url\": \"" + server->url ("/hold/package")
                                      + "\", \"notes\": \"Faster charts and a cleaner drum page.\\nThe bass part reads ties over bar lines.\", "
                                        "\"sha256\": \"" + sha256Of (package) + "\", \"size\": " + juce::String (package.getSize()) + "}");

        processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
        window = std::make_unique<juce::DocumentWindow> ("QUORBEL", juce::Colours::black, 0);
        window->setUsingNativeTitleBar (true);
        window->setContentOwned (new QuorbelEditor (*processor, editorclock::system(), server->config()), true);
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);
        startTimer (100);
    }

    void shutdown() override
    {
        window.reset();
        processor.reset();
        server.reset();
    }

    void systemRequestedQuit() override { quit(); }

private:
    void timerCallback() override
    {
        if (! ready && window->isShowing())
        {
            ready = true;
            say ("updates " + centreOf (static_cast<QuorbelEditor*> (window->getContentComponent())->updatesButton));
        }

        const auto cards = QuorbelUpdater::UpdateWindow::openWindows();
        if (cards.size() != shownCards)
        {
            shownCards = cards.size();
            if (auto* card = cards.getLast())
                say ("card LATER " + centreOf (card->getCard().laterButton) + " DOWNLOAD " + centreOf (card->getCard().downloadButton));
            else
                say ("no card");
        }

        const bool downloading = QuorbelUpdater::active() != nullptr;
        if (downloading != wasDownloading)
        {
            wasDownloading = downloading;
            say (downloading ? "progress" : "progress gone");
        }

        const auto alerts = countAlerts();
        if (alerts != shownAlerts)
        {
            shownAlerts = alerts;
            say ("alerts " + juce::String (alerts));
        }

        if (quietPending && ! QuorbelUpdater::isChecking())
        {
            quietPending = false;
            say ("quiet check done");
        }

        const auto command = commands.loadFileAsString().trim();
        if (command.isEmpty())
            return;
        commands.replaceWithText ({});
        if (command == "quiet")
        {
            QuorbelUpdater::checkNow ("1.9.1", false, server->config());
            quietPending = true;
        }
        else if (command == "release")
            server->release();
        else if (command == "quit")
            quit();
    }

    static int countAlerts()
    {
        int alerts = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            alerts += dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr ? 1 : 0;
        return alerts;
    }

    static void say (const juce::String& line) { std::cout << line << std::endl; }

    juce::File commands;
    std::unique_ptr<UpdateServer> server;
    std::unique_ptr<QuorbelProcessor> processor;
    std::unique_ptr<juce::DocumentWindow> window;
    bool ready = false;
    bool wasDownloading = false;
    bool quietPending = false;
    int shownCards = 0;
    int shownAlerts = 0;
};

} // namespace

START_JUCE_APPLICATION (Walk)
