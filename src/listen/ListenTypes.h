#pragma once

// Value types of the listening engine: audio in, heard music out, and the per-file record that hearing
// leaves for assembly. Standard library only; callers turn these into songs, takes and MIDI files.

#include <cstdint>
#include <string>
#include <vector>

namespace quorbel::listen
{

// What an input holds; the texts are those of kindName.
enum class Kind : int
{
    Auto = 0,
    Full = 1,
    Drums = 2,
    Bass = 3,
    Keys = 4,
    Melody = 5,
};

// One signal to hear: mono samples at 22050 Hz, as toModelRate makes them.
struct Input
{
    std::vector<float> samples;
    Kind kind = Kind::Auto;
    std::string name;
};

struct HearOptions
{
    std::string modelPath;
    int computeUnits = 0;
    double maxSeconds = 720.0;
};

// The user's choices for assembly; every field's default lets the engine decide.
struct ListenOptions
{
    std::string meter;
    double bpm = 0.0;
    bool tempoFromName = false;
    double barOneSec = -1.0;
    int barOneShift = 0;
    std::vector<Kind> kinds;
    std::string title;
};

struct Note
{
    int pitch = 60;
    int velocity = 100;
    double startBeat = 0.0;
    double lengthBeats = 0.0;
    double startSec = 0.0;
    double lengthSec = 0.0;
};

struct Part
{
    std::string name;
    int channel = 0;
    bool isDrums = false;
    std::vector<Note> notes;
};

struct Swing
{
    bool swung8 = false;
    bool swung16 = false;
    bool triplets = false;
    bool measured = false;
    double ratio = 0.5;
    int level = 0;
};

// What assemble and listen return; the defaults are those of a failed or empty result.
struct ListenResult
{
    bool ok = false;
    bool cancelled = false;
    std::string error;
    std::string title;
    double bpm = 120.0;
    double pulseBpm = 120.0;
    bool steady = true;
    bool tempoFromName = false;
    bool tempoSet = false;
    std::string meter = "4/4";
    int timeSigNum = 4;
    int timeSigDen = 4;
    int pulsesPerBar = 4;
    double quartersPerPulse = 1.0;
    std::vector<double> beatTimes;
    int barOneIndex = 0;
    double barOneSec = 0.0;
    // Quarter notes of the pickup before bar one (whole beats of the meter, less than a bar), 0 for none:
    // its notes start from -pickupBeats.
    double pickupBeats = 0.0;
    int bars = 0;
    double totalBeats = 0.0;
    int tuningCents = 0;
    double durationSec = 0.0;
    std::vector<Part> tracks;
    Swing swing;
    bool noNotesHeard = false;
};

// A drum of the kit, by its General MIDI note.
enum class KitPiece : int
{
    Kick = 36,
    Snare = 38,
    Hat = 42,
};

namespace detail
{

struct DrumHit
{
    double time = 0.0;
    double length = 0.1;
    int note = 36;
    int velocity = 100;
    // A kick's rise at 1.5-5 kHz as a share of its rise at 30-130 Hz: its beater's click.
    double click = 0.0;
    // A snare heard only by its likeness to the song's clear snares.
    bool bySound = false;
};

// Everything about one signal that depends only on its audio, computed once per hearing.
struct Analysis
{
    double durationSec = 0.0;
    int frames = 0;
    std::vector<float> envelope;
    std::vector<DrumHit> drumHits;
    std::vector<float> lowRise;
    std::vector<float> midRise;
    std::vector<float> chordBands;
    int chordBandCount = 0;
    int tuningCents = 0;
    // The signal may hold music: neither silence, nor dither at the noise floor, nor steady noise.
    bool music = false;
    // The drum hits come from a drum kit (not from the attacks of pitched instruments).
    bool kit = false;
    // Where the music rises out of the silence, dither or noise the signal opens with, less the moment by
    // which an onset is heard before the rise; 0 when it opens with music. Nothing before it is heard.
    double musicFromSec = 0.0;
    // The kit was heard by its noise bursts, not only by hits that do not ring on.
    bool kitByBursts = false;
};

// Note-model activations stitched over a whole signal: frames rows of 88 keys (MIDI 21 to 108).
struct Grids
{
    std::vector<float> notes;
    std::vector<float> onsets;
    int frames = 0;
};

struct NoteOptions
{
    double onsetThreshold = 0.5;
    double frameThreshold = 0.3;
    int minNoteFrames = 10;
    int energyTolerance = 11;
    double minHz = 0.0;
    double maxHz = 0.0;
    bool secondPass = true;
};

inline bool operator== (const NoteOptions& a, const NoteOptions& b)
{
    return a.onsetThreshold == b.onsetThreshold && a.frameThreshold == b.frameThreshold
           && a.minNoteFrames == b.minNoteFrames && a.energyTolerance == b.energyTolerance && a.minHz == b.minHz
           && a.maxHz == b.maxHz && a.secondPass == b.secondPass;
}

struct HeardNote
{
    double startSec = 0.0;
    double lengthSec = 0.0;
    int pitch = 60;
    double amplitude = 0.0;
};

} // namespace detail

// One heard input: what assembly reads again on every change of the user's choices.
struct HeardFile
{
    std::string name;
    Kind kind = Kind::Full;
    detail::Analysis analysis;
    bool hasNotes = false;
    detail::Grids grids;
    double retuneRatio = 1.0;
    // The grids' notes transcribed once for the kind heard (notesKind; Auto while there are none), so that
    // a change of any other choice reuses them.
    std::vector<detail::HeardNote> notes;
    Kind notesKind = Kind::Auto;
};

// The reusable result of hearing, one file per input in input order.
struct Heard
{
    std::vector<HeardFile> files;
};

} // namespace quorbel::listen
