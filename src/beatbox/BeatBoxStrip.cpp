/*
 * Shows which drum sounds were just heard, fading each cell from its last hit. update() stamps the
 * hit time into litTimes, which runs parallel to sounds, and asks for repaints while a cell glows;
 * paint() then works out the brightness from the current time. Both need the same clock, so the
 * nowMs given to update() has to be JUCE's high-resolution millisecond counter.
 */
#include "BeatBoxStrip.h"

#include "Skin.h"

#include <algorithm>

// sounds is declared before litTimes, so its size is known when litTimes is built. The start value
// lies far in the past, so no cell glows before its first hit.
BeatBoxStrip::BeatBoxStrip (bool table) : sounds (beatbox::soundsFor (table)), litTimes (sounds.size(), -1.0e9)
{
    state.setFont (skin::label (16));
    state.setColour (juce::Label::textColourId, skin::text);
    state.setJustificationType (juce::Justification::centredLeft);
    stop.setColour (juce::TextButton::buttonColourId, skin::red);
    stop.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    stop.onClick = [this] { if (onStop) onStop(); };
    addAndMakeVisible (state);
    addAndMakeVisible (stop);
}

BeatBoxStrip::~BeatBoxStrip() = default;

void BeatBoxStrip::update (const juce::String& text, const std::vector<beatbox::Sound>& heard, double nowMs)
{
    if (state.getText() != text)
        state.setText (text, juce::dontSendNotification);
    for (auto s : heard)
        for (size_t i = 0; i < sounds.size(); ++i)
            if (sounds[i] == s)
                litTimes[i] = nowMs;
    if (! heard.empty())
        repaint (rowArea);
    // One glowing cell is enough to repaint the strip. With none glowing, ticks cost no drawing.
    for (size_t i = 0; i < sounds.size(); ++i)
        if (nowMs - litTimes[i] < glowMs)
        {
            repaint();
            break;
        }
}

double BeatBoxStrip::glow (size_t row, double nowMs) const
{
    // Linear fade: 100 ms after the hit gives 0.75. The clamp holds old hits at 0 and a time
    // before the hit at 1.
    return std::clamp (1.0 - (nowMs - litTimes[row]) / glowMs, 0.0, 1.0);
}

void BeatBoxStrip::paint (juce::Graphics& g)
{
    g.fillAll (skin::shell.withAlpha (static_cast<juce::uint8> (0xF5)));
    g.setColour (skin::violet.withAlpha (static_cast<juce::uint8> (0x99)));
    g.fillRect (getLocalBounds().removeFromTop (std::min (2, getHeight())));

    const double now = juce::Time::getMillisecondCounterHiRes();
    const int n = static_cast<int> (sounds.size());
    auto row = rowArea;
    // Whole pixels, so a remainder stays empty at the right end; no sounds gives width 0 instead
    // of a division by zero.
    const int cellWidth = n > 0 ? rowArea.getWidth() / n : 0;
    for (int i = 0; i < n; ++i)
    {
        const auto cell = row.removeFromLeft (std::min (cellWidth, row.getWidth()));
        const auto box = cell.reduced (std::min (4, cell.getWidth() / 2), 0).toFloat();
        const auto amount = static_cast<float> (glow (static_cast<size_t> (i), now));
        g.setColour (skin::raised.interpolatedWith (skin::violet, amount));
        g.fillRoundedRectangle (box, 6.0f);
        g.setColour (skin::stroke);
        g.drawRoundedRectangle (box.reduced (0.5f), 6.0f, 1.0f);
        g.setFont (skin::label (14));
        g.setColour (skin::text2.interpolatedWith (juce::Colours::white, amount));
        g.drawText (beatbox::kSoundLabels[static_cast<size_t> (sounds[static_cast<size_t> (i)])], box,
                    juce::Justification::centred, true);
    }
}

void BeatBoxStrip::resized()
{
    // Filled from the right: STOP, then the state text with a third of the rest but at most 330
    // px, and the sound cells get what remains.
    auto area = getLocalBounds().reduced (12, 10);
    area.removeFromTop (std::min (2, area.getHeight()));
    stop.setBounds (area.removeFromRight (std::min (120, area.getWidth())).reduced (2, 4));
    area.removeFromRight (std::min (12, area.getWidth()));
    state.setBounds (area.removeFromRight (std::min (area.getWidth() / 3, 330)));
    area.removeFromRight (std::min (8, area.getWidth()));
    rowArea = area.reduced (0, 4);
}
