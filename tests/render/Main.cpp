// The renderer's tests draw text, so JUCE is initialised and the font folders are pinned before any
// font is looked up (CTest sets the same folders; running the binary by hand gets them here).

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    setenv ("JUCE_FONT_PATH", QUORBEL_TEST_FONT_PATH, 0);
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
