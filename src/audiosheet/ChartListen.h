#pragma once

// What the app side asks of the listening engine: whether hearing can run here, which files are audio,
// and the meters and part kinds it offers. JUCE types on this side; the engine itself never sees them.
// Message thread.

#include "ListenTypes.h"

#include <juce_core/juce_core.h>

struct ChartListen
{
    struct Meter
    {
        const char* name;
        int num;
        int den;
        int pulses;                 // counted beats in one bar
        double quartersPerPulse;    // 1 quarter, 0.5 eighth, 1.5 dotted quarter
    };

    static constexpr const char* kAudioPatterns =
        "*.wav;*.wave;*.aif;*.aiff;*.aifc;*.mp3;*.m4a;*.aac;*.mp4;*.caf;*.flac;*.ogg;*.oga";

    // True when the note model can run here; otherwise reason (when given) says why.
    static bool available (juce::String* reason);

    // By the last extension only, in any case; the content is not read.
    static bool isAudioFile (const juce::File& file);

    // The ten meters, in the order the sheets show them.
    static const juce::Array<Meter>& meters();

    // The row of that exact name, or the 4/4 row for any other text.
    static const Meter& meter (const juce::String& name);

    static const juce::Array<quorbel::listen::Kind>& kinds();
    static juce::String kindCaption (quorbel::listen::Kind kind);
};
