#pragma once

// Voice drawing: one bar's notes or drum hits on a staff, as music. Noteheads with accidentals,
// ledger lines, dots and ghost brackets, rests, grace notes, stems, flags, beams with partial beams,
// accents, tuplet numbers and brackets, and ties, including half ties over the bar's edges.

#include "ChartGlyphs.h"
#include "ChartLayout.h"

#include <map>

namespace ChartRenderer
{

// One notehead of an onset.
struct VoiceHead
{
    int staffPos = 4;
    bool cross = false;
    bool open = false;        // whole or half note
    bool ghost = false;
    juce::String accidental;
    int pitch = -1;
};

struct GraceHead
{
    int staffPos = 4;
    bool cross = false;
};

// One onset of a voice. The drawing fills in the stem and rest fields as it goes.
struct VoiceEvent
{
    float x = 0.0f;
    double beat = 0.0;
    int value = 4;
    int dots = 0;
    int beam = -1;
    int tuplet = 0;
    int tupletIndex = -1;
    bool rest = false;
    bool accent = false;
    bool tieToNext = false;
    bool tiedFromPrev = false;
    juce::Array<VoiceHead> heads;     // the onset's notes, in item order
    juce::Array<GraceHead> graces;    // the grace notes before it, in item order

    bool hasStem = false;
    bool stemUp = true;
    float stemEnd = 0.0f;             // y of the stem's free end
    float beamY = 0.0f;               // y of the group's beam line
    float restPos = 4.0f;             // staff position of a rest's centre
};

// A tie leaving a bar's last note, drawn once the next bar's first note is placed: one arc over the
// barline, or at a line break a half tie to the staff's right edge (closeTies).
struct OpenTie
{
    float x = 0.0f;           // where the arc starts
    int staffPos = 4;
    int pitch = -1;
    bool up = true;           // the stem's direction, which puts the arc on the other side
};

using OpenTies = juce::Array<OpenTie>;

struct VoiceOpts
{
    int mode = 0;                // rests: 0 single voice, 1 upper (hands), 2 lower (feet)
    float stemLength = 3.4f;     // beyond the outermost head, in staff spaces
    float left = 0.0f;           // where a tie into the first note starts when none is carried (the bar's
                                 // left edge, or just after the clef at a system's start)
    float right = 0.0f;          // the bar's right edge, for a half tie out of the last note
    int stem = -1;               // -1 decide per note or group, 1 always up, 0 always down
    OpenTies* carry = nullptr;   // ties over the barlines of a system: those the bar before left open are
                                 // closed on the first note, those of the last note are left open here
};

// Onset key to page x.
using SlotMap = std::map<int, float>;

// The slot layout stretched or squeezed to a bar drawn at barX over barWidth.
SlotMap slotXs (const SlotLayout& layout, float barX, float barWidth);

// One event per distinct onset key, in key order.
juce::Array<VoiceEvent> noteEvents (const juce::Array<GlyphItem>& items, const SlotMap& slots);

void drawVoice (const Staff& staff, juce::Array<VoiceEvent>& events, const VoiceOpts& opts);

// Draws ties left open as half ties ending at x (a system's right edge, or a bar with no note to take
// them) and forgets them.
void closeTies (const Staff& staff, OpenTies& open, float x);

// The accidental of a written note: "#" a sharp, "n" a natural, any other text a flat, none when empty.
void accidentalFor (juce::Graphics& g, const juce::String& text, float x, float y, float size);

} // namespace ChartRenderer
