// A whole take in the app's window on the "test room" device: BEAT BOX, GO, the strip counts in, cells
// light, the drum chart grows; STOP names the beat; SAVE charts it. Pictures of each step go to
// $QUORBEL_SHOTS when it is set.

#include "BeatBoxMic.h"
#include "BeatBoxNameSheet.h"
#include "BeatBoxRun.h"
#include "BeatBoxSheet.h"
#include "BeatBoxStrip.h"
#include "ChartKinds.h"
#include "EditorTestSupport.h"
#include "QuorbelEditor.h"
#include "TakeMaker.h"
#include "TestRoom.h"

#include <gtest/gtest.h>

namespace
{

void shoot (juce::Component& c, const char* name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("QUORBEL_SHOTS", {});
    if (folder.isEmpty())
        return;
    juce::FileOutputStream out (juce::File (folder).getChildFile (juce::String (name) + ".png"));
    // A JUCE file stream opens an existing file at its end, so without the rewind and the
    // truncation a second run would append to the old picture.
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (c.createComponentSnapshot (c.getLocalBounds()), out);
}

int drumsTab()
{
    // The tab is looked up by chart type, so the test does not depend on the order of the tabs.
    // The result is -1 if no tab shows drum charts.
    for (int i = 0; i < ChartKinds::kKinds; ++i)
        if (ChartKinds::kTypes[i] == OstrelChart::drumChart)
            return i;
    return -1;
}

struct TakeWindow : juce::DocumentWindow
{
    explicit TakeWindow (QuorbelEditor* editor) : juce::DocumentWindow ("QUORBEL", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        // The window does not own the editor, which stays with the test's unique_ptr. The true
        // makes the window take the editor's size.
        setContentNonOwned (editor, true);
        setVisible (true);
    }
};

} // namespace

TEST (WindowTake, BeatBoxGoStopSave)
{
    Studio studio;
    studio.room.latency = 2100;
    studio.room.gain = 0.3f;
    takemaker::Plan plan;
    plan.bpm = 90.0;
    plan.bars = 2;
    plan.zero = 0.0;
    plan.delay = 0.0;
    plan.seed = 5;
    const auto score = takemaker::drawScore (plan);
    // With an empty score the hit counts further down could match at 0 and prove nothing.
    ASSERT_FALSE (score.empty());
    studio.room.mouth = takemaker::renderHits (plan, score);

    // The caller owns what createEditor returns. Declared after the studio, the editor is
    // destroyed before the processor it belongs to.
    std::unique_ptr<QuorbelEditor> editor (static_cast<QuorbelEditor*> (studio.processor->createEditor()));
    editor->beatBoxDevices = [&studio] { return &studio.manager; };
    editor->setSize (1300, 900);
    TakeWindow window (editor.get());
    pumpMessages (100);

    // triggerClick only posts a message, so the click takes effect while messages are pumped. That
    // is why a pump follows each click before its result is checked.
    editor->beatBoxButton->triggerClick();
    pumpMessages (50);
    ASSERT_NE (editor->beatBoxSheet, nullptr);
    shoot (*editor, "1-sheet");
    editor->beatBoxSheet->goButton.triggerClick();
    pumpMessages (50);
    ASSERT_NE (editor->beatBoxRun, nullptr);
    ASSERT_NE (editor->beatBoxStrip, nullptr);
    EXPECT_EQ (editor->beatBoxButton->getButtonText(), "STOP");
    EXPECT_FALSE (editor->songsButton.isEnabled());
    EXPECT_EQ (editor->shownKind, drumsTab());

    // The device runs 30 ms for every 30 ms the window runs.
    juce::StringArray strips { editor->beatBoxStrip->state.getText() };
    bool lit = false, shotCountIn = false, shotTake = false;
    const auto end = static_cast<int64_t> (studio.room.mouth.size()) + studio.room.latency;
    while (studio.room.firstClick < 0 || static_cast<int64_t> (studio.room.out.size()) < studio.room.firstClick + end)
    {
        // 1,323 samples are 30 ms at 44,100 Hz. The room rounds them up to three blocks of 512, so
        // the device runs slightly ahead of the window, at about 35 ms a pass.
        studio.room.step (1323);
        pumpMessages (30);
        // The strip is used through its pointer on each pass, so the test has to stop if it goes
        // away. The status text is printed to show why.
        ASSERT_NE (editor->beatBoxStrip, nullptr) << editor->statusLabel.getText();
        const auto text = editor->beatBoxStrip->state.getText();
        // Only changes of text are kept, so the list reads as the sequence of states the strip
        // went through.
        if (strips.isEmpty() || strips[strips.size() - 1] != text)
            strips.add (text);
        const double now = juce::Time::getMillisecondCounterHiRes();
        // The first cell to glow above one half sets the flag and takes the picture; later ones do
        // neither.
        for (size_t i = 0; i < editor->beatBoxStrip->sounds.size(); ++i)
            if (editor->beatBoxStrip->glow (i, now) > 0.5 && ! lit)
            {
                lit = true;
                shoot (*editor, "3-lit");
            }
        if (! shotCountIn && text.startsWith ("COUNT-IN"))
        {
            shotCountIn = true;
            shoot (*editor, "2-count-in");
        }
        if (! shotTake && text.endsWith ("BAR 2"))
        {
            shotTake = true;
            shoot (*editor, "4-bar-2");
        }
    }
    EXPECT_EQ (strips[0], "OPENING THE MIC");
    EXPECT_TRUE (strips.contains ("COUNT-IN   4"));
    EXPECT_TRUE (strips.contains ("COUNT-IN   1"));
    EXPECT_TRUE (strips.contains ("BEAT BOX   4/4   BAR 1"));
    EXPECT_TRUE (lit);
    EXPECT_EQ (editor->shownChart.type, OstrelChart::drumChart);
    EXPECT_GE (editor->shownChart.drumBars.size(), 2);

    editor->beatBoxStrip->stop.triggerClick();
    pumpMessages (100);
    ASSERT_NE (editor->beatBoxNameSheet, nullptr);
    EXPECT_EQ (editor->statusLabel.getText(), "NAME THIS BEAT");
    EXPECT_EQ (editor->beatBoxNameSheet->nameField.getText(), "Beat box 1");
    // The count is taken now because saving ends the run, and the pointer to it is null
    // afterwards.
    const int hits = editor->beatBoxRun->take->notes.size();
    EXPECT_EQ (hits, static_cast<int> (score.size()));
    shoot (*editor, "5-name");

    editor->beatBoxNameSheet->saveButton.triggerClick();
    pumpMessages (100);
    EXPECT_EQ (editor->beatBoxNameSheet, nullptr);
    EXPECT_EQ (editor->beatBoxRun, nullptr);
    EXPECT_EQ (editor->statusLabel.getText(), juce::String (hits) + " HITS ON BEAT BOX 1 - CHARTED.");
    EXPECT_EQ (editor->beatBoxButton->getButtonText(), "BEAT BOX");
    EXPECT_TRUE (editor->songsButton.isEnabled());
    EXPECT_EQ (editor->shownKind, drumsTab());
    EXPECT_FALSE (studio.processor->beatBoxActive.load());
    EXPECT_FALSE (studio.processor->synth.clickOn.load());
    const auto song = studio.processor->currentSong();
    ASSERT_EQ (song.tracks.size(), 1);
    EXPECT_EQ (song.tracks[0].name, "Beat box 1");
    EXPECT_EQ (song.tracks[0].notes.size(), hits);
    shoot (*editor, "6-charted");
    // The window lets go of the editor while both still exist, before either is destroyed at the
    // end of the test.
    window.clearContentComponent();
}
