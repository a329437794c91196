/*
 * Polls the processor from a timer and redraws when the note count or title changes. The
 * constructor and each tick call rebuild, which stores the new chart with its count and title and
 * asks for a repaint; paint draws from what was stored. Timer callbacks and painting both run on
 * the message thread, so these fields need no lock.
 */
#include "PluginEditor.h"

#include "ChartOverrides.h"
#include "ChartRenderer.h"

namespace
{
constexpr int kTickMs = 166;
constexpr float kPageWidth = 612.0f, kPageHeight = 792.0f;
constexpr int kStatusHeight = 28;
} // namespace

QuorbelEditor::QuorbelEditor (QuorbelProcessor& owner)
    : juce::AudioProcessorEditor (owner), quorbel (owner)
{
    setSize (640, 820 + kStatusHeight);
    rebuild();
    startTimer (kTickMs);
}

QuorbelEditor::~QuorbelEditor()
{
    stopTimer();
}

void QuorbelEditor::timerCallback()
{
    rebuild();
}

void QuorbelEditor::rebuild()
{
    const auto song = quorbel.currentSong();

    int count = 0;
    for (const auto& part : song.tracks)
        count += part.notes.size();

    OstrelChart::Meta meta;
    juce::ValueTree overrides;
    {
        // A ValueTree is a reference to shared data, so a deep copy is needed to use the overrides
        // after the lock is released.
        const juce::ScopedLock sl (quorbel.settingsLock);
        meta = quorbel.meta;
        overrides = quorbel.overrides.createCopy();
    }

    const auto title = meta.title.isNotEmpty() ? meta.title : song.title;
    // noteCount starts at -1, so the first call always gets past this test.
    if (count == noteCount && title == shownTitle)
        return;

    noteCount = count;
    shownTitle = title;
    chart = OstrelChart::buildChart (song, OstrelChart::chordChart, -1, meta);
    ChartProject::applyOverrides (overrides, chart);
    repaint();
}

void QuorbelEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16181d));

    auto area = getLocalBounds();
    g.setColour (juce::Colour (0xffc9ced8));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (juce::String (noteCount) + (noteCount == 1 ? " NOTE" : " NOTES"),
                area.removeFromTop (kStatusHeight).reduced (12, 0), juce::Justification::centredLeft);

    const auto space = area.reduced (10).toFloat();
    // At the initial 640 x 848 the page has 620 x 800 left, and the smaller ratio, 800 / 792,
    // gives about 1.01.
    const float scale = juce::jmin (space.getWidth() / kPageWidth, space.getHeight() / kPageHeight);
    const auto page = juce::Rectangle<float> (kPageWidth * scale, kPageHeight * scale).withCentre (space.getCentre());

    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (scale).translated (page.getX(), page.getY()));
    ChartRenderer::draw (g, chart, { 0.0f, 0.0f, kPageWidth, kPageHeight }, 0, -1);
}
