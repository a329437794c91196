#pragma once

// The update window: a small always-on-top card naming the new version and the current one, the
// release notes, and DOWNLOAD and LATER. It deletes itself when closed.

#include "QuorbelUpdater.h"

#include "SkinLookAndFeel.h"

class QuorbelUpdater::UpdateWindow : public juce::DocumentWindow, private juce::DeletedAtShutdown
{
public:
    class Card;

    // Builds, centres and shows a window for the feed (message thread).
    static UpdateWindow* open (const UpdateFeed::Feed& feed, const juce::String& currentVersion, const Config& config);

    ~UpdateWindow() override;

    void closeButtonPressed() override;

    Card& getCard() const;

    // The update windows open now.
    static juce::Array<UpdateWindow*> openWindows();

private:
    UpdateWindow (const UpdateFeed::Feed& feed, const juce::String& currentVersion, const Config& config);

    juce::SharedResourcePointer<skin::LookAndFeel> look;
};

class QuorbelUpdater::UpdateWindow::Card : public juce::Component
{
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 236;

    Card (const UpdateFeed::Feed& feed, const juce::String& currentVersion, const Config& config);

    void paint (juce::Graphics& g) override;
    void resized() override;

    const UpdateFeed::Feed feed;
    const Config updateConfig;
    const juce::String headline;
    const juce::String versionLine;
    juce::TextButton downloadButton { "DOWNLOAD" };
    juce::TextButton laterButton { "LATER" };

private:
    // The card's window closes once the click that asked for it has finished.
    void closeWindow();
};
