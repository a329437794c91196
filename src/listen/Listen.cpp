/*
 * Converts between Kind values and text, and infers a Kind from a file name. Both lookups lower
 * the input's case first, so table entries must be lower case. An alias must equal the whole text,
 * while a file name need only contain a listed word.
 */
#include "Listen.h"

#include <array>
#include <cctype>

namespace quorbel::listen
{

namespace
{

std::string lowerCased (const std::string& text)
{
    std::string out (text);
    // Without the unsigned char cast, a negative char from a non-ASCII byte would be undefined
    // behaviour in std::tolower.
    for (auto& c : out)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return out;
}

} // namespace

const char* kindName (Kind kind)
{
    switch (kind)
    {
        case Kind::Full:   return "full";
        case Kind::Drums:  return "drums";
        case Kind::Bass:   return "bass";
        case Kind::Keys:   return "keys";
        case Kind::Melody: return "melody";
        case Kind::Auto:   break;
    }
    return "auto";
}

Kind kindFromString (const std::string& text)
{
    struct Alias { const char* text; Kind kind; };
    static constexpr std::array<Alias, 13> kAliases { {
        { "full", Kind::Full }, { "full song", Kind::Full }, { "mix", Kind::Full },
        { "drums", Kind::Drums }, { "kit", Kind::Drums },
        { "bass", Kind::Bass },
        { "keys", Kind::Keys }, { "keys/guitar", Kind::Keys }, { "guitar", Kind::Keys }, { "chords", Kind::Keys },
        { "melody", Kind::Melody }, { "vocal", Kind::Melody }, { "lead", Kind::Melody },
    } };
    const auto lower = lowerCased (text);
    for (const auto& alias : kAliases)
        if (lower == alias.text)
            return alias.kind;
    // Unknown or empty text gives Auto, as does "auto", so every kindName result converts back to
    // its kind.
    return Kind::Auto;
}

Kind guessKind (const std::string& fileName)
{
    struct Words { std::vector<const char*> words; Kind kind; };
    // List order decides ties: "Bass Drum.wav" is Drums because "drum" is tried before "bass".
    // Words also match inside others, so "monkey.wav" gives Keys.
    static const std::array<Words, 4> kLists { {
        { { "drum", "kit", "beat", "perc", "snare", "kick" }, Kind::Drums },
        { { "bass", "808", "sub" }, Kind::Bass },
        { { "key", "piano", "rhodes", "organ", "synth", "pad", "guitar", "gtr", "chord" }, Kind::Keys },
        { { "vox", "vocal", "voice", "lead", "melody", "sing" }, Kind::Melody },
    } };
    const auto lower = lowerCased (fileName);
    for (const auto& list : kLists)
        for (const auto* word : list.words)
            if (lower.find (word) != std::string::npos)
                return list.kind;
    // Never Auto, so decidedKind in Hearing.cpp gets a definite kind from any name.
    return Kind::Full;
}

} // namespace quorbel::listen
