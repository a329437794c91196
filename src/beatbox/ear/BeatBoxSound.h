#pragma once

// The beat box's shared vocabulary: the eight drum sounds with their General MIDI notes and strip
// labels, the sounds each mode offers, and one detected hit. Standard library only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace beatbox
{

// Values are the strip's row order and the index of kGmNotes and kSoundLabels.
enum class Sound : int
{
    Kick = 0,
    Snare = 1,
    ClosedHat = 2,
    OpenHat = 3,
    Crash = 4,
    HighTom = 5,
    MidTom = 6,
    LowTom = 7,
};

inline constexpr int kSoundCount = 8;
inline constexpr std::array<int, kSoundCount> kGmNotes { 36, 38, 42, 46, 49, 50, 47, 43 };
inline constexpr std::array<const char*, kSoundCount> kSoundLabels { "KICK", "SNARE", "HAT", "OPEN", "CRASH",
                                                                     "HI TOM", "MID TOM", "FLOOR" };

inline int gmNote (Sound s) { return kGmNotes[static_cast<size_t> (s)]; }

// Feature bands of a hit, lowest first: 40-120, 120-300, 300-800, 800-2000, 2000-5000, 5000-16000 Hz.
inline constexpr int kFeatureBandCount = 6;

struct Hit
{
    int64_t time = 0;           // onset, in samples of the source stream at the source's rate
    Sound sound = Sound::Kick;
    int note = 36;
    std::array<double, kFeatureBandCount> shares {};   // share of the energy per feature band, to 0.01
    int centroid = 0;           // Hz, truncated
    double clarity = 0.0;       // best autocorrelation peak over the energy, to 0.01
    int pitch = 0;              // Hz of that peak, truncated
    double loudness = 0.0;      // dB of the hit's peak under the running peak level (0 or negative)
    double duration = 0.0;      // seconds until the level fell 18 dB, at most 0.46
};

// The sounds a mode offers, in row order: all eight for mouth sounds, kick and snare at the table.
// The same object on every call.
const std::vector<Sound>& soundsFor (bool table);

} // namespace beatbox
