// The update card and the progress window as drawn: their geometry, their texts and colours, and
// what the card's buttons do. Snapshots of both go to QUORBEL_UPDATER_SHOTS when it names a folder.

#include "ProgressWindow.h"
#include "Skin.h"
#include "UpdatePlaces.h"
#include "UpdateWindow.h"
#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>

namespace
{

UpdateFeed::Feed feed192 (const juce::String& notes)
{
    UpdateFeed::Feed feed;
    feed.version = "1.9.2";
    feed.url = "https://updates.test/QUORBEL-1.9.2.tar.gz";
    feed.notes = notes;
    feed.sha256 = juce::String::repeatedString ("ab", 32);
    feed.size = 1000;
    return feed;
}

void keepShot (juce::Component& component, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("QUORBEL_UPDATER_SHOTS", {});
    if (folder.isEmpty())
        return;
    juce::File file = juce::File (folder).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (component.createComponentSnapshot (component.getLocalBounds(), true, 2.0f), out);
}

juce::Colour pixelAt (juce::Component& component, int x, int y)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
}

TEST (UpdateWindow, CardLayoutAndTexts)
{
    auto* window = QuorbelUpdater::UpdateWindow::open (
        feed192 ("Faster charts and a cleaner drum page.\nThe bass part reads ties over bar lines."), "1.9.1", {});
    auto& card = window->getCard();

    EXPECT_EQ (window->getName(), "QUORBEL  /  UPDATE");
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_EQ (card.getBounds().getWidth(), 420);
    EXPECT_EQ (card.getBounds().getHeight(), 236);
    EXPECT_EQ (card.headline, "QUORBEL 1.9.2 IS AVAILABLE");
    EXPECT_EQ (card.versionLine, "You have 1.9.1.");

    // The bottom 28 px of the working area: LATER in the first 100 px, DOWNLOAD after a 10 px gap.
    EXPECT_EQ (card.laterButton.getBounds(), juce::Rectangle<int> (18, 194, 100, 28));
    EXPECT_EQ (card.downloadButton.getBounds(), juce::Rectangle<int> (128, 194, 274, 28));
    EXPECT_EQ (card.downloadButton.getButtonText(), "DOWNLOAD");
    EXPECT_EQ (card.downloadButton.getTooltip(), "Download the new QUORBEL into your Downloads folder");
    EXPECT_EQ (card.laterButton.getTooltip(), "Skip this version - CHECK FOR UPDATES can always ask again");

    // Panel around the text, gold under the DOWNLOAD caption's edges, raised under LATER's.
    EXPECT_EQ (pixelAt (card, 5, 5), skin::panel);
    EXPECT_EQ (pixelAt (card, 140, 198), skin::gold);
    EXPECT_EQ (pixelAt (card, 24, 198), skin::raised);
    keepShot (card, "update-card");

    delete window;
}

TEST (UpdateWindow, EmptyNotesStillShowTheHeading)
{
    auto* window = QuorbelUpdater::UpdateWindow::open (feed192 ({}), "1.9.1", {});
    auto& card = window->getCard();

    // WHAT'S NEW is violet ink in its 16 px row (y 84 to 100) even with nothing under it.
    const auto shot = card.createComponentSnapshot (card.getLocalBounds(), true, 1.0f);
    int violet = 0;
    for (int y = 84; y < 100; ++y)
        for (int x = 18; x < 120; ++x)
            violet += shot.getPixelAt (x, y).getBlue() > shot.getPixelAt (x, y).getGreen() + 60 ? 1 : 0;
    EXPECT_GT (violet, 0);
    keepShot (card, "update-card-no-notes");

    delete window;
}

TEST (UpdateWindow, LaterStoresTheVersionAndDownloadStartsTheDownload)
{
    auto* later = QuorbelUpdater::UpdateWindow::open (feed192 ({}), "1.9.1", {});
    later->getCard().laterButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return QuorbelUpdater::UpdateWindow::openWindows().isEmpty(); }));
    EXPECT_EQ (UpdatePlaces::skippedVersion(), "1.9.2");

    // DOWNLOAD closes the card without storing a skipped version; with no origin the download fails.
    UpdatePlaces::skipVersion ("1.0");
    CaughtAlerts caught;
    auto* download = QuorbelUpdater::UpdateWindow::open (feed192 ({}), "1.9.1", {});
    download->getCard().downloadButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return QuorbelUpdater::UpdateWindow::openWindows().isEmpty() && QuorbelUpdater::active() == nullptr; }));
    pumpWaiting();
    EXPECT_EQ (UpdatePlaces::skippedVersion(), "1.0");
    ASSERT_EQ (caught.alerts.size(), 1u);
    EXPECT_EQ (caught.alerts[0].message, "The download didn't finish. Try again in a moment.");
    UpdatePlaces::downloadsFolder().deleteRecursively();
}

TEST (UpdateWindow, LaterSaysWhenItsChoiceCouldNotBeSaved)
{
    // A plain file where the settings folder should be: nothing can be saved under it.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Halvane Multimedia");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    writeText (folder, "not a folder");

    CaughtAlerts caught;
    auto* later = QuorbelUpdater::UpdateWindow::open (feed192 ({}), "1.9.1", {});
    later->getCard().laterButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return QuorbelUpdater::UpdateWindow::openWindows().isEmpty(); }));

    ASSERT_EQ (caught.alerts.size(), 1u);
    EXPECT_EQ (caught.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (caught.alerts[0].title, "Update");
    EXPECT_EQ (caught.alerts[0].message, "Your choice couldn't be saved, so QUORBEL 1.9.2 will be offered again. "
                                         "Check that your settings folder can be written.");
    EXPECT_EQ (UpdatePlaces::skippedVersion(), "");
    folder.deleteFile();

    // Saved, it says nothing.
    auto* saved = QuorbelUpdater::UpdateWindow::open (feed192 ({}), "1.9.1", {});
    saved->getCard().laterButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return QuorbelUpdater::UpdateWindow::openWindows().isEmpty(); }));
    EXPECT_EQ (caught.alerts.size(), 1u);
    EXPECT_EQ (UpdatePlaces::skippedVersion(), "1.9.2");
}

TEST (UpdateWindow, ProgressWindowLayout)
{
    double progress = 0.4;
    QuorbelUpdater::ProgressWindow::Content content (progress);
    content.setSize (340, 64);
    EXPECT_EQ (content.bar.getBounds(), juce::Rectangle<int> (12, 39, 316, 20));

    content.setSize (100, 20);
    EXPECT_EQ (content.bar.getBounds(), juce::Rectangle<int> (12, 5, 76, 10));
    content.setSize (10, 8);
    EXPECT_EQ (content.bar.getBounds(), juce::Rectangle<int> (12, 5, 0, 0));

    QuorbelUpdater::ProgressWindow window;
    window.progress = 0.4;
    pumpUntil ([&] { return window.isShowing(); });
    EXPECT_EQ (window.getName(), "QUORBEL  /  UPDATE");
    EXPECT_TRUE (window.isAlwaysOnTop());

    // The bar eases towards its value on its own timer: let it get there before the snapshot.
    const auto settled = juce::Time::getMillisecondCounter() + 1000;
    pumpUntil ([&] { return juce::Time::getMillisecondCounter() > settled; });
    keepShot (*window.getContentComponent(), "progress-window");
}

} // namespace
