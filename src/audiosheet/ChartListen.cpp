/*
 * Keeps the audio extensions, meters and part kinds in static lists, so the references it hands
 * out stay valid for the whole run. A lookup that finds nothing gives an ordinary answer instead
 * of an error: false for a file, the 4/4 row for a meter.
 */
#include "ChartListen.h"

#include <iterator>

bool ChartListen::isAudioFile (const juce::File& file)
{
    // Dropping the stars turns "*.wav;*.mp3" into ".wav" and ".mp3". The dot stays because
    // getFileExtension() returns it too.
    static const juce::StringArray extensions =
        juce::StringArray::fromTokens (juce::String (kAudioPatterns).removeCharacters ("*"), ";", "");
    const auto extension = file.getFileExtension().toLowerCase();
    return extension.isNotEmpty() && extensions.contains (extension);
}

const juce::Array<ChartListen::Meter>& ChartListen::meters()
{
    // The same rows as the listening engine's own meter table, which takes these names.
    static constexpr Meter table[] {
        { "2/4", 2, 4, 2, 1.0 }, { "3/4", 3, 4, 3, 1.0 }, { "4/4", 4, 4, 4, 1.0 }, { "5/4", 5, 4, 5, 1.0 },
        { "7/4", 7, 4, 7, 1.0 }, { "5/8", 5, 8, 5, 0.5 }, { "6/8", 6, 8, 2, 1.5 }, { "7/8", 7, 8, 7, 0.5 },
        { "9/8", 9, 8, 3, 1.5 }, { "12/8", 12, 8, 4, 1.5 },
    };
    static const juce::Array<Meter> list (table, static_cast<int> (std::size (table)));
    return list;
}

const ChartListen::Meter& ChartListen::meter (const juce::String& name)
{
    const auto& list = meters();
    for (const auto& row : list)
        if (name == row.name)
            return row;
    // Index 2 is the 4/4 row, so a row inserted above it in the table would change the fallback.
    return list.getReference (2);
}

const juce::Array<quorbel::listen::Kind>& ChartListen::kinds()
{
    using quorbel::listen::Kind;
    static const juce::Array<Kind> list { Kind::Full, Kind::Drums, Kind::Bass, Kind::Keys, Kind::Melody };
    return list;
}

juce::String ChartListen::kindCaption (quorbel::listen::Kind kind)
{
    using quorbel::listen::Kind;
    switch (kind)
    {
        case Kind::Drums: return "DRUMS";
        case Kind::Bass: return "BASS";
        case Kind::Keys: return juce::String::fromUTF8 ("KEYS \xc2\xb7 GUITAR");
        case Kind::Melody: return "MELODY";
        // Auto is not offered by kinds(), yet it still gets a caption here, the same as Full.
        case Kind::Auto:
        case Kind::Full: break;
    }
    return "FULL SONG";
}
