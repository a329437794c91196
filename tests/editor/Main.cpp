// The editor's tests draw and run real components: the font folders are pinned before any font is
// looked up (CTest sets the same folders; running the binary by hand gets them here), HOME is a fresh
// temporary folder so the songs library and settings of the user are never touched, and JUCE is started.
// Asynchronous calls and timers are pumped by the tests themselves (pumpMessages): the shared JUCE
// library has no modal loops.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main (int argc, char** argv)
{
    setenv ("JUCE_FONT_PATH", QUORBEL_TEST_FONT_PATH, 0);

    std::string home = (std::filesystem::temp_directory_path() / "quorbel-editor-XXXXXX").string();
    if (mkdtemp (home.data()) == nullptr)
        return 1;
    setenv ("HOME", home.c_str(), 1);

    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    std::filesystem::remove_all (home);
    return result;
}
