#include "ChordPalette.h"
#include "EditorFixtures.h"
#include "EditorLayout.h"

#include <gtest/gtest.h>

namespace
{

using EditorLayout::layOut;

// Captions 8 pixels a character, so natural widths are min(8 x length + 28, preferred):
// RECORD 76, BEAT BOX 92, OPEN MIDI 100, AUDIO → MIDI 124, CLEAR 68, SONGS 68, GUIDE 68, TOOLS 68,
// EXPORT PDF 108, EXPORT THE PACK 148, PICTURE 84: N = 1004, and with PDF 52 and THE PACK 92, N = 892.
// The preferred widths add to P = 1334.
EditorLayout::Input measured (int width, int height = 880)
{
    EditorLayout::Input in;
    in.width = width;
    in.height = height;
    in.captions = { "RECORD", "BEAT BOX", "OPEN MIDI", juce::String::fromUTF8 ("AUDIO → MIDI"), "CLEAR", "SONGS",
                    "GUIDE", "TOOLS", "", "", "PICTURE" };
    in.captionWidth = [] (const juce::String& caption, int) { return 8.0f * (float) caption.length(); };
    return in;
}

TEST (Layout, TheBrandNarrowsBeforeTheExportCaptionsShorten)
{
    // Compact once W0 - 304 < 1004 (w < 1324); short once W0 - 246 < 0.81 x 1004 (w <= 1075).
    struct Case { int width; bool compact, shortCaptions; };
    const Case cases[] = { { 2600, false, false }, { 1324, false, false }, { 1323, true, false },
                           { 1076, true, false }, { 1075, true, true }, { 1000, true, true } };

    for (const auto& c : cases)
    {
        const auto out = layOut (measured (c.width));
        EXPECT_EQ (out.compactBrand, c.compact) << c.width;
        EXPECT_EQ (out.shortExports, c.shortCaptions) << c.width;
    }
}

TEST (Layout, TopButtonsTakePreferredThenSqueezedThenScaledWidths)
{
    // 2600: room for every preferred width; RECORD right of the 304-pixel brand, PICTURE at the right edge.
    auto wide = layOut (measured (2600));
    EXPECT_EQ (wide.top[EditorLayout::record], juce::Rectangle<int> (314, 11, 114, 36));
    EXPECT_EQ (wide.top[EditorLayout::picture], juce::Rectangle<int> (2486, 11, 104, 36));

    // 1320: W = 1304 - 246 = 1058 lies between N and P: natural + round((preferred - natural) x 54 / 330).
    auto mid = layOut (measured (1320));
    EXPECT_EQ (mid.top[EditorLayout::record], juce::Rectangle<int> (254, 9, 76 + 7, 40).reduced (2));
    EXPECT_EQ (mid.top[EditorLayout::beatBox].getWidth(), 92 + 4 - 4);
    EXPECT_EQ (mid.top[EditorLayout::exportPack].getWidth(), 148 + 8 - 4);

    // 1000: short captions, W = 738 below N = 892: round(natural x 738 / 892).
    auto narrow = layOut (measured (1000));
    EXPECT_EQ (narrow.top[EditorLayout::record].getWidth(), 63 - 4);
    EXPECT_EQ (narrow.top[EditorLayout::exportPdf].getWidth(), 43 - 4);
    EXPECT_EQ (narrow.top[EditorLayout::picture].getRight(), 992 - 2);
}

TEST (Layout, StatusBarScalesWithWhatItHoldsInAppAndPlugIn)
{
    // Base 312, plus 122 with PLAY, plus 104 with FOLLOW; at 1000 wide Ws = 976.
    struct Case { bool play, follow; double scale; };
    const Case cases[] = { { true, false, 876.0 / 944.0 }, { true, true, 876.0 / 1048.0 }, { false, false, 876.0 / 822.0 } };

    for (const auto& c : cases)
    {
        auto in = measured (1000);
        in.playVisible = c.play;
        in.followVisible = c.follow;
        const auto out = layOut (in);
        const double s = juce::jmin (1.0, juce::jmax (0.5, c.scale));
        EXPECT_EQ (out.nextPage.getWidth(), EditorLayout::roundWidth (36 * s) - 2);
        EXPECT_EQ (out.updates.getWidth(), EditorLayout::roundWidth (150 * s) - 2);
        EXPECT_EQ (out.nextPage.getRight(), 988 - 1);
        EXPECT_EQ (out.prevSong.getX(), 13);
        auto scaled = [s] (int n) { return EditorLayout::roundWidth (n * s); };
        EXPECT_EQ (out.status.getX(), 12 + 2 * scaled (92) + scaled (70) + scaled (10));
    }
}

TEST (Layout, PaletteAndHintNeedTheirRoom)
{
    // The fixed rows take 496 of the column's h - 168 pixels; the palette wants 180 left. A page with a
    // palette never goes without it: below that the column grows to 496 + 180 (the panel, h - 140
    // high, then scrolls through 704).
    struct Case { int height, kind; bool palette; int hintY, columnHeight; };
    const Case cases[] = {
        { 880, OstrelChart::chordChart, true, 102 + 14 + 496 + 66 - 24, 740 },
        { 880, OstrelChart::drumChart, false, 102 + 14 + 496 + 216 - 24, 740 },
        { 844, OstrelChart::roadMap, true, 102 + 14 + 496 + 30 - 24, 704 },
        { 843, OstrelChart::chordChart, true, 102 + 14 + 496 + 30 - 24, 704 },
        { 680, OstrelChart::chordChart, true, 102 + 14 + 496 + 30 - 24, 704 },
        { 680, OstrelChart::sampleChop, true, 102 + 14 + 496 + 30 - 24, 704 },
        { 680, OstrelChart::bassPart, false, -1, 540 },
    };

    for (const auto& c : cases)
    {
        auto in = measured (1320, c.height);
        in.kind = c.kind;
        const auto out = layOut (in);
        EXPECT_EQ (out.paletteVisible, c.palette) << c.height << " " << c.kind;
        EXPECT_EQ (out.hintY, c.hintY) << c.height << " " << c.kind;
        EXPECT_EQ (out.leftPanel, juce::Rectangle<int> (0, 102, 320, c.height - 140)) << c.height;
        EXPECT_EQ (out.leftColumnHeight, c.columnHeight) << c.height << " " << c.kind;
        if (c.palette)
        {
            EXPECT_EQ (out.palette.getBottom(), 102 + c.columnHeight - 14) << c.height << " " << c.kind;
            EXPECT_GT (out.palette.getY(), out.fieldEditors[5].getBottom()) << c.height << " " << c.kind;
        }
    }
}

TEST (Layout, AtTheMinimumSizeThePanelScrollsToThePalette)
{
    const auto song = fourPartSong (4);
    Window w (true, &song);
    w->setSize (1000, 680);
    auto& panel = w->leftPanel;
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 102, 320, 540));
    ASSERT_TRUE (w->palette->isVisible());
    EXPECT_TRUE (panel.getVerticalScrollBar().isVisible());

    // Out of view at first; scrolled to the end the palette shows whole, its buttons work, and the hint
    // over it moves with it.
    const auto shown = [&] { return panel.getViewArea().contains (w->palette->getBounds()); };
    EXPECT_FALSE (shown());
    panel.setViewPosition (0, w->leftColumn.getHeight());
    EXPECT_TRUE (shown());
    EXPECT_EQ (panel.getViewPositionY(), 704 - 540);

    w->barPicked (2);
    w->palette->rootButtons[3]->triggerClick();   // F
    pumpMessages();
    EXPECT_EQ (w->shownChart.bars[1].chords[0].root, "F");

    const auto image = w->createComponentSnapshot (w->getLocalBounds(), true, 1.0f);
    const int hintTop = w->hintY - panel.getViewPositionY();
    EXPECT_GT (inkIn (image, { 16, hintTop, 292, 20 }, skin::panel), 40);
    EXPECT_LE (hintTop + 20, w->getLocalPoint (w->palette.get(), juce::Point<int>()).y);

    // DRUMS, BASS, MELODY and MD have no palette: their column fits the panel.
    w->selectType (4);
    EXPECT_FALSE (w->palette->isVisible());
    EXPECT_EQ (w->leftColumn.getHeight(), 540);
}

TEST (Layout, TheStatusLineIsOneLineThatStopsShortOfCheckForUpdates)
{
    const auto song = fourPartSong (4);
    for (const int width : { 1000, 1100, 1320, 2600 })
    {
        Window w (true, &song);
        w->setSize (width, 880);
        w->notify ("NO AUDIO OUTPUT IS OPEN - CHOOSE ONE IN OPTIONS, AUDIO/MIDI SETTINGS");
        const auto image = w->createComponentSnapshot (w->getLocalBounds(), true, 1.0f);

        // The status bar is the panel colour wherever the line writes nothing.
        const auto area = w->statusLabel.getBounds();
        int right = -1, top = area.getBottom(), bottom = area.getY();
        for (int x = area.getX(); x < w->updatesButton.getX(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (! near (image.getPixelAt (x, y), skin::panel, 30))
                {
                    right = x;
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }
        ASSERT_GE (right, area.getX()) << width;
        EXPECT_LE (right, area.getRight() - 10) << width;
        EXPECT_LE (bottom - top, 14) << width << ": one line";
    }
}

TEST (Layout, TabsShareTheWidthAndTheLastEndsShortByTheRemainder)
{
    for (const int width : { 1000, 1003, 1320, 2600 })
    {
        const auto out = layOut (measured (width));
        const int step = (width - 20) / 8;
        EXPECT_EQ (out.tabs[0], juce::Rectangle<int> (10, 62, step, 36).reduced (1));
        EXPECT_EQ (out.tabs[7].getRight(), 10 + 8 * step - 1) << width;
    }
}

// Visible children that are not overlays, and their bounds in the window.
juce::Array<juce::Component*> laidOut (juce::Component& editor)
{
    juce::Array<juce::Component*> children;
    for (auto* child : editor.getChildren())
        if (child->isVisible() && child->getBounds() != editor.getLocalBounds() && ! child->getBounds().isEmpty()
            && dynamic_cast<juce::ResizableCornerComponent*> (child) == nullptr)
            children.add (child);
    return children;
}

TEST (Layout, TheWindowsControlsNeitherOverlapNorSpillAtEverySize)
{
    const auto song = fourPartSong();
    for (const bool app : { true, false })
        for (const auto size : { juce::Point<int> (1000, 680), juce::Point<int> (1320, 880), juce::Point<int> (2600, 2000) })
        {
            Window w (app, &song);
            w->setSize (size.x, size.y);
            const auto children = laidOut (*w);
            SCOPED_TRACE ((app ? "app " : "plug-in ") + std::to_string (size.x));

            // The left column's controls stay inside its width and apart.
            for (auto* a : laidOut (w->leftColumn))
            {
                EXPECT_LE (a->getRight(), w->leftPanel.getWidth() - 8) << a->getName() << a->getBounds().toString();
                for (auto* b : laidOut (w->leftColumn))
                    EXPECT_FALSE (a != b && a->getBounds().intersects (b->getBounds()))
                        << a->getBounds().toString() << " and " << b->getBounds().toString();
            }

            for (auto* a : children)
            {
                EXPECT_TRUE (w->getLocalBounds().contains (a->getBounds())) << a->getName() << a->getBounds().toString();
                for (auto* b : children)
                {
                    const bool overlap = a != b && a->getBounds().intersects (b->getBounds());
                    EXPECT_FALSE (overlap) << a->getBounds().toString() << " and " << b->getBounds().toString();
                }
            }

            // The captions fit their buttons at the look's own font, squeezed at most to 70 per cent.
            for (auto* child : children)
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                {
                    const auto font = w->look->getTextButtonFont (*button, button->getHeight());
                    EXPECT_LE (font.getStringWidthFloat (button->getButtonText()) * 0.7f, (float) button->getWidth() - 8.0f)
                        << button->getButtonText() << " " << button->getWidth();
                }

            EXPECT_EQ (w->playButton->isVisible(), true);
            EXPECT_EQ (w->followButton.isVisible(), ! app);
        }
}

} // namespace
