/*
 * Shows an announced version in a window that owns itself, and carries out the user's answer. open
 * creates the window and its Card; the card keeps its own copies of the feed and the config, so
 * its buttons work after the caller's are gone. DOWNLOAD starts the download, LATER stores the
 * version as skipped, and both then ask for the window to close. That request is posted to the
 * message loop and ends in closeButtonPressed, which deletes the window and the card with it.
 */
#include "UpdateWindow.h"

#include "Skin.h"
#include "UpdatePlaces.h"

namespace
{

// The one colour of the card that the skin does not name: the caption on the gold button.
const juce::Colour kOnGold { 0xFF1A1206u };

// The working area of a card: 18 px in from the sides, 14 px from the top and bottom.
juce::Rectangle<int> workingArea (juce::Rectangle<int> bounds)
{
    // The result starts at 18, 14 whatever the position of bounds, so it suits local bounds only.
    // A card of 420 by 236 gives 384 by 208; jmax keeps a tiny card from yielding a negative size.
    return { 18, 14, juce::jmax (0, bounds.getWidth() - 36), juce::jmax (0, bounds.getHeight() - 28) };
}

} // namespace

//==============================================================================
QuorbelUpdater::UpdateWindow::UpdateWindow (const UpdateFeed::Feed& feed, const juce::String& currentVersion,
                                            const Config& config)
    : juce::DocumentWindow ("QUORBEL  /  UPDATE", skin::ground, juce::DocumentWindow::closeButton)
{
    setLookAndFeel (&look.get());
    setUsingNativeTitleBar (true);
    // The window owns the card from here. The last argument makes the window take its size from
    // the card, which has set its own by the end of its constructor.
    setContentOwned (new Card (feed, currentVersion, config), true);
    setAlwaysOnTop (true);
    centreWithSize (Card::kWidth, Card::kHeight);
}

QuorbelUpdater::UpdateWindow::~UpdateWindow()
{
    // The card has to go while look still exists. Left to the base class, it would be deleted
    // after the members, when the shared look may already be gone.
    clearContentComponent();
    setLookAndFeel (nullptr);
}

QuorbelUpdater::UpdateWindow* QuorbelUpdater::UpdateWindow::open (const UpdateFeed::Feed& feed,
                                                                  const juce::String& currentVersion,
                                                                  const Config& config)
{
    // No owner is kept: the window lives until closeButtonPressed, or until DeletedAtShutdown
    // removes it when the application quits. Callers must not delete the pointer or use it after
    // the window closes.
    auto* window = new UpdateWindow (feed, currentVersion, config);
    window->setVisible (true);
    window->toFront (true);
    return window;
}

void QuorbelUpdater::UpdateWindow::closeButtonPressed()
{
    // Nothing may touch the window or its card after this, so it must remain the last statement.
    delete this;
}

QuorbelUpdater::UpdateWindow::Card& QuorbelUpdater::UpdateWindow::getCard() const
{
    // The cast needs no check because the constructor sets a Card as the content and nothing here
    // replaces it.
    return *static_cast<Card*> (getContentComponent());
}

juce::Array<QuorbelUpdater::UpdateWindow*> QuorbelUpdater::UpdateWindow::openWindows()
{
    juce::Array<UpdateWindow*> windows;
    // The list is taken from JUCE's own record of top-level windows, so closed windows drop out
    // without any bookkeeping here. The cast passes over windows of other kinds.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<UpdateWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            windows.add (window);
    return windows;
}

//==============================================================================
QuorbelUpdater::UpdateWindow::Card::Card (const UpdateFeed::Feed& newFeed, const juce::String& currentVersion,
                                          const Config& config)
    : feed (newFeed), updateConfig (config), headline ("QUORBEL " + newFeed.version + " IS AVAILABLE"),
      versionLine ("You have " + currentVersion + ".")
{
    downloadButton.setColour (juce::TextButton::buttonColourId, skin::gold);
    downloadButton.setColour (juce::TextButton::textColourOffId, kOnGold);
    downloadButton.setTooltip ("Download the new QUORBEL into your Downloads folder");
    downloadButton.onClick = [this]
    {
        QuorbelUpdater::download (feed, updateConfig);
        closeWindow();
    };

    laterButton.setColour (juce::TextButton::buttonColourId, skin::raised);
    laterButton.setColour (juce::TextButton::textColourOffId, skin::text2);
    laterButton.setTooltip ("Skip this version - CHECK FOR UPDATES can always ask again");
    laterButton.onClick = [this]
    {
        // A failed save only warns; the window closes either way.
        if (! UpdatePlaces::skipVersion (feed.version))
            showAlert (juce::MessageBoxIconType::WarningIcon, "Update",
                       "Your choice couldn't be saved, so QUORBEL " + feed.version
                           + " will be offered again. Check that your settings folder can be written.");
        closeWindow();
    };

    addAndMakeVisible (laterButton);
    addAndMakeVisible (downloadButton);
    // Setting the size calls resized, which places the two buttons.
    setSize (kWidth, kHeight);
}

void QuorbelUpdater::UpdateWindow::Card::closeWindow()
{
    // Closing at once would delete the button whose onClick is still running, so the close waits
    // for the message loop. The SafePointer turns null if the window has gone by then, and is null
    // from the start for a card outside a window; both cases do nothing.
    juce::Component::SafePointer<juce::DocumentWindow> window (findParentComponentOfClass<juce::DocumentWindow>());
    juce::MessageManager::callAsync ([window]
    {
        if (window != nullptr)
            window->closeButtonPressed();
    });
}

void QuorbelUpdater::UpdateWindow::Card::paint (juce::Graphics& g)
{
    g.fillAll (skin::panel);

    auto area = workingArea (getLocalBounds());
    auto header = area.removeFromTop (56);

    // The wordmark's boxes were sized for a condensed face: a wider one is made smaller until both
    // parts fit, not cut to "QU...".
    const auto justifiedLeft = juce::Justification::centredLeft;
    auto wordmark = skin::label (22.0f);
    // One factor serves both halves so that they keep the same height. If "QUOR" measures 80 px
    // and "BEL" 60, the factor is min (1, 0.8, 1) = 0.8 and the font becomes 17.6.
    const auto fit = juce::jmin (1.0f, 64.0f / wordmark.getStringWidthFloat ("QUOR"), 60.0f / wordmark.getStringWidthFloat ("BEL"));
    g.setFont (skin::label (22.0f * fit));
    g.setColour (skin::text);
    g.drawText ("QUOR", header.removeFromLeft (64), justifiedLeft, true);
    g.setColour (skin::gold);
    g.drawText ("BEL", header.removeFromLeft (60), justifiedLeft, true);
    header.removeFromLeft (8);

    g.setFont (skin::label (14.0f));
    g.setColour (skin::text);
    g.drawText (headline, header.removeFromTop (30), juce::Justification::bottomLeft, true);

    g.setFont (skin::body (12.0f));
    g.setColour (skin::text2);
    // The 26 px left of the header. Text aligned to the top here, under a headline aligned to its
    // bottom, keeps the two lines together.
    g.drawText (versionLine, header, juce::Justification::topLeft, true);

    area.removeFromTop (10);
    g.setFont (skin::label (10.0f));
    g.setColour (skin::violet);
    g.drawText ("WHAT'S NEW", area.removeFromTop (16), justifiedLeft, true);

    g.setFont (skin::body (11.5f));
    g.setColour (skin::text2);
    // The 40 px trimmed off are the 28 px button row of resized plus a 12 px gap, so the two must
    // change together. At full size the notes get 86 px and at most six lines.
    g.drawFittedText (feed.notes, area.withTrimmedBottom (40), juce::Justification::topLeft, 6);
}

void QuorbelUpdater::UpdateWindow::Card::resized()
{
    // Of the 384 px, LATER takes 100 and the gap 10, which leaves 274 for DOWNLOAD.
    auto row = workingArea (getLocalBounds()).removeFromBottom (28);
    laterButton.setBounds (row.removeFromLeft (100));
    row.removeFromLeft (10);
    downloadButton.setBounds (row);
}
