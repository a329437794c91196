/*
 * Turns pushed samples into drum notes on a sixteenth grid. push() and finish() let the listener
 * fill hits, and place() puts each one on the grid. The grid exists only after clickStarted(), so
 * hits that arrive earlier are lost. part() and song() copy the notes out and leave the take as it
 * is.
 */
#include "BeatBoxTake.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kLastSixteenth = 1.0e9;   // far beyond any take, well inside int
}

BeatBoxTake::BeatBoxTake (const Settings& s, double sourceRate)
    : settings (s), meter (&ChartListen::meter (s.meter)), rate (sourceRate), listener (sourceRate, s.mode == Settings::table)
{
}

void BeatBoxTake::push (const float* data, int n)
{
    if (n <= 0 || data == nullptr)
        return;
    // hits is scratch space for one call; left uncleared, old hits would be placed again.
    hits.clear();
    listener.push (data, n, hits);
    pushed += n;
    placeHits();
}

void BeatBoxTake::finish()
{
    hits.clear();
    listener.finish (hits);
    placeHits();
}

void BeatBoxTake::placeHits()
{
    for (const auto& hit : hits)
        place (hit);
}

void BeatBoxTake::clickStarted (double zero)
{
    if (anchor.has_value())
        return;
    // Set before the tempo check, so even a call that fails it uses up the one anchoring.
    anchor = zero;
    const double spp = samplesPerPulse();
    if (! (spp > 0.0 && std::isfinite (spp) && std::isfinite (zero)))
        return;   // no tempo, no grid: nothing to listen for
    // Tells the listener where each count-in click falls, converted from source samples to its own
    // rate; the flag marks the first pulse of a bar.
    for (int i = 0; i < countInPulses(); ++i)
        listener.clicks.push_back ({ std::floor (i * spp + zero + 0.5) * beatbox::Listener::kRate / rate, i % meter->pulses == 0 });
    listener.openGate (zero * beatbox::Listener::kRate / rate, spp * beatbox::Listener::kRate / rate, meter->pulses);
}

void BeatBoxTake::place (const beatbox::Hit& hit)
{
    if (! anchor.has_value())
        return;
    // Noted before the count-in test, so count-in hits are reported too although they make no
    // note.
    fresh.push_back (hit.sound);

    // The offset the listener found, in seconds, goes before the source's reported latency.
    const double lat = listener.clickOffset.value_or (latency);
    // At 48000 Hz and 90 BPM a pulse is 32000 samples. A hit 16500 samples after the count-in,
    // latency removed, is at pulse 0.516; with quarter pulses that is 2.06 sixteenths, so index 2
    // and beat 0.5.
    const double pulses = (static_cast<double> (hit.time) - *anchor - lat * rate) / samplesPerPulse() - countInPulses();
    const double sixteenth = std::floor (pulses * meter->quartersPerPulse * 4.0 + 0.5);
    // Count-in hits are dropped, and so is a position that is no number (a tempo of 0, say).
    if (! (sixteenth >= 0.0 && sixteenth <= kLastSixteenth))
        return;
    const auto index = static_cast<int> (sixteenth);
    // A second hit of the same note on the same sixteenth is dropped; different notes may share
    // one.
    if (! placed.insert ({ index, hit.note }).second)
        return;
    notes.add ({ hit.note, 100, index * 0.25, 0.25 });
    changed = true;
}

int BeatBoxTake::bar() const
{
    if (! anchor.has_value())
        return 0;
    const double heard = std::floor ((static_cast<double> (pushed) - *anchor) / samplesPerPulse());
    // Written as a negated test so that NaN also gives 0. With four pulses and one count-in bar,
    // pulses 4 to 7 are bar 1.
    if (! (heard >= countInPulses() && heard <= kLastSixteenth))
        return 0;
    return static_cast<int> ((static_cast<int64_t> (heard) - countInPulses()) / meter->pulses) + 1;
}

OstrelChart::SongPart BeatBoxTake::part (const juce::String& name) const
{
    OstrelChart::SongPart p;
    p.name = name;
    p.channel = 9;
    p.isDrums = true;
    p.kit = 1;
    p.notes = notes;
    std::stable_sort (p.notes.begin(), p.notes.end(), [] (const auto& a, const auto& b)
                      { return a.startBeat != b.startBeat ? a.startBeat < b.startBeat : a.pitch < b.pitch; });
    return p;
}

OstrelChart::Song BeatBoxTake::song (const juce::String& name) const
{
    OstrelChart::Song s;
    s.title = name;
    // Converts pulses to quarters a minute, to 0.01: 90 dotted quarters become 135.
    s.bpm = std::floor (settings.bpm * meter->quartersPerPulse * 100.0 + 0.5) / 100.0;
    s.timeSigNum = meter->num;
    s.timeSigDen = meter->den;
    s.heard = false;
    s.tracks.add (part (name));
    return s;
}

std::optional<juce::String> BeatBoxTake::meterOfSong (const OstrelChart::Song& song)
{
    const auto name = juce::String (song.timeSigNum < 1 ? 4 : song.timeSigNum) + "/"
                      + juce::String (song.timeSigDen < 1 ? 4 : song.timeSigDen);
    for (const auto& row : ChartListen::meters())
        if (name == row.name)
            return name;
    return std::nullopt;
}
