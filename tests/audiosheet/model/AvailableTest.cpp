// Whether hearing can run, as the adapter passes on the engine's answer and reason.

#include "ChartListen.h"
#include "Listen.h"

#include <gtest/gtest.h>

TEST (ChartListenAvailable, PassesOnTheEnginesAnswerAndReason)
{
    std::string why;
    const bool engine = quorbel::listen::noteModelAvailable (&why);

    juce::String reason ("stale");
    EXPECT_EQ (ChartListen::available (&reason), engine);
    if (engine)
    {
        EXPECT_TRUE (reason.isEmpty());
    }
    else
    {
        EXPECT_EQ (reason, why.empty() ? juce::String ("Hearing notes is not available in this build.") : juce::String::fromUTF8 (why.c_str()));
    }
    EXPECT_EQ (ChartListen::available (nullptr), engine);
}
