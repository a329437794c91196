/*
 * Chooses between two constant lists, built on the first call and kept until the program ends, so
 * the returned reference stays valid.
 */
#include "BeatBoxSound.h"

namespace beatbox
{

const std::vector<Sound>& soundsFor (bool table)
{
    static const std::vector<Sound> mouth { Sound::Kick,  Sound::Snare,   Sound::ClosedHat, Sound::OpenHat,
                                            Sound::Crash, Sound::HighTom, Sound::MidTom,    Sound::LowTom };
    static const std::vector<Sound> desk { Sound::Kick, Sound::Snare };
    return table ? desk : mouth;
}

} // namespace beatbox
