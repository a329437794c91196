#pragma once

// Reads one audio file for hearing: mono at the model's 22050 Hz, its length, and a waveform of one
// peak per 10 ms. Any thread; asks shouldStop between blocks and while resampling.

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

struct DecodedAudio
{
    std::vector<float> samples;     // mono, 22050 Hz
    double seconds = 0.0;           // the file's length
    std::vector<float> peaks;       // largest absolute sample of each 10 ms
    juce::String error;             // empty, a sentence for the user, or exactly "cancelled"
    juce::String notice;            // a sentence when the file was heard but ends before its header says
};

// The longest file heard, in seconds; exactly this long passes.
constexpr double kLongestAudioSeconds = 720.0;

DecodedAudio decodeAudio (const juce::File& file, const std::function<bool()>& shouldStop);

// The sentence for a file that cannot be read as audio here.
juce::String couldNotRead (const juce::File& file);

// The sentence for a file whose data ends before its header says.
juce::String endsEarly (const juce::File& file);
