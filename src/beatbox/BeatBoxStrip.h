#pragma once

// The bar across the bottom of the editor during a beat-box take: one cell per drum sound that glows
// for 400 ms after each hit, the take's state and STOP. Message thread.

#include "BeatBoxSound.h"
#include "PlayButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class BeatBoxStrip : public juce::Component
{
public:
    explicit BeatBoxStrip (bool table);
    ~BeatBoxStrip() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The pump's tick: the state text (set only when it changed) and the sounds heard since the last tick.
    void update (const juce::String& text, const std::vector<beatbox::Sound>& heard, double nowMs);
    // How far a row still glows at that time, 1 at the hit down to 0 after 400 ms.
    double glow (size_t row, double nowMs) const;

    static constexpr double glowMs = 400.0;

    std::function<void()> onStop;
    skin::PlayButton stop { "STOP" };
    std::vector<beatbox::Sound> sounds;
    std::vector<double> litTimes;
    juce::Label state;
    juce::Rectangle<int> rowArea;
};
