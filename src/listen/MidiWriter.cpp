#include "Listen.h"

#include "Tempo.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorbel::listen
{

namespace
{

constexpr int kTicksPerQuarter = 480;
// The largest delta time a variable-length quantity of four bytes holds; later ticks are held there.
constexpr int64_t kLastTick = 0x0FFFFFFF;
// Seconds before the first downbeat that the file drops rather than open with a bar shorter than a
// sixteenth: no one hears a bar in them, and an onset is heard up to about this late anyway.
constexpr double kLeadSliver = 0.03;
constexpr int kLongestShortBar = 32;

struct Event
{
    int64_t tick = 0;
    int order = 0;
    std::vector<uint8_t> bytes;
};

void putVariableLength (std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t groups[5];
    int count = 0;
    do
    {
        groups[count++] = static_cast<uint8_t> (value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 0)
    {
        --count;
        out.push_back (static_cast<uint8_t> (groups[count] | (count > 0 ? 0x80 : 0x00)));
    }
}

void putBigEndian (std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back (static_cast<uint8_t> ((value >> shift) & 0xFF));
}

void chunk (std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& data)
{
    out.insert (out.end(), tag, tag + 4);
    putBigEndian (out, static_cast<uint32_t> (data.size()), 4);
    out.insert (out.end(), data.begin(), data.end());
}

// A text meta event: a name (03) or a marker (06).
Event textEvent (int64_t tick, uint8_t type, const std::string& text)
{
    Event e;
    e.tick = tick;
    e.bytes = { 0xFF, type };
    putVariableLength (e.bytes, static_cast<uint32_t> (text.size()));
    e.bytes.insert (e.bytes.end(), text.begin(), text.end());
    return e;
}

void trackChunk (std::vector<uint8_t>& out, std::vector<Event> events)
{
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b)
    {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> data;
    int64_t previous = 0;
    for (const auto& e : events)
    {
        putVariableLength (data, static_cast<uint32_t> (std::max<int64_t> (0, e.tick - previous)));
        previous = e.tick;
        data.insert (data.end(), e.bytes.begin(), e.bytes.end());
    }
    data.insert (data.end(), { 0x00, 0xFF, 0x2F, 0x00 });
    chunk (out, "MTrk", data);
}

// Ticks of a beat position, halves up, held to the range a file can carry.
int64_t ticksAt (double beats)
{
    const double ticks = std::floor (beats * kTicksPerQuarter + 0.5);
    if (! std::isfinite (ticks) || ticks <= 0.0)
        return 0;
    return std::min<int64_t> (kLastTick, static_cast<int64_t> (std::min (ticks, static_cast<double> (kLastTick))));
}

Event tempoEvent (int64_t tick, uint32_t microseconds)
{
    Event e;
    e.tick = tick;
    e.order = 1;
    e.bytes = { 0xFF, 0x51, 0x03 };
    putBigEndian (e.bytes, microseconds, 3);
    return e;
}

// A tempo the three bytes of the tempo event cannot carry is held to what they can.
uint32_t microsecondsOf (double secondsPerQuarter)
{
    const double us = secondsPerQuarter > 0.0 && std::isfinite (secondsPerQuarter) ? std::floor (secondsPerQuarter * 1.0e6 + 0.5) : 500000.0;
    return static_cast<uint32_t> (std::clamp (us, 1.0, static_cast<double> (0xFFFFFF)));
}

Event signatureEvent (int64_t tick, int numerator, int denominator)
{
    const auto power = static_cast<uint8_t> (std::clamp (std::floor (std::log2 (static_cast<double> (denominator)) + 0.5), 0.0, 255.0));
    Event e;
    e.tick = tick;
    e.order = 2;
    e.bytes = { 0xFF, 0x58, 0x04, static_cast<uint8_t> (numerator), power, 0x18, 0x08 };
    return e;
}

// The marker that names the silence before the song: a bar (or bars) of the recording before the song's
// first beat, kept so that the file lines up with the audio from its start.
constexpr const char* kLeadIn = "Lead-in";

// The file's timeline when the result carries its beat grid: tick 0 is the recording's start; the song
// starts on its first beat (the pickup's, or bar one's downbeat); the silence before it is a lead-in of
// one short bar, marked as such, and a tempo event on every pulse whose length differs from the last
// keeps each note where it sounds.
struct TempoMap
{
    std::vector<Event> events;
    double originBeats = 0.0; // the result's beat that falls on tick 0
};

bool hasGrid (const ListenResult& r)
{
    const auto& t = r.beatTimes;
    if (t.size() < 2 || ! (r.quartersPerPulse > 0.0) || r.barOneIndex < 0 || static_cast<size_t> (r.barOneIndex) >= t.size())
        return false;
    for (size_t k = 1; k < t.size(); ++k)
        if (! (t[k] > t[k - 1]) || ! std::isfinite (t[k]))
            return false;
    return std::isfinite (t[0]);
}

// A short bar of the given quarters as a time signature: quarters, eighths or sixteenths.
std::pair<int, int> shortBar (double quarters)
{
    for (int den : { 4, 8, 16 })
    {
        const double count = quarters * den / 4.0;
        if (std::abs (count - std::round (count)) < 1.0e-9)
            return { static_cast<int> (std::round (count)), den };
    }
    return { static_cast<int> (std::round (quarters * 4.0)), 16 };
}

// Seconds at a fractional pulse of the grid, the first and last intervals carried on beyond it.
double secondsAtPulse (const std::vector<double>& t, double pulse)
{
    const auto last = static_cast<double> (t.size() - 1);
    const auto k = static_cast<size_t> (std::clamp (std::floor (pulse), 0.0, last - 1.0));
    return t[k] + (pulse - static_cast<double> (k)) * (t[k + 1] - t[k]);
}

TempoMap tempoMap (const ListenResult& r, int numerator, int denominator)
{
    const auto& t = r.beatTimes;
    const auto n = static_cast<int64_t> (t.size());
    const double qpp = r.quartersPerPulse;
    const int64_t perBar = std::max (1, r.pulsesPerBar);
    // The song's first beat, as a pulse: the pickup's when it lies in the file (a few milliseconds before
    // it are the start of the file), else bar one's downbeat or, when bar one lies before the file, the
    // first downbeat after it.
    double start = r.barOneIndex - std::max (0.0, r.pickupBeats) / qpp;
    double pickup = std::max (0.0, r.pickupBeats);
    if (pickup <= 0.0 || secondsAtPulse (t, start) < -kLeadSliver)
    {
        pickup = 0.0;
        int64_t downbeat = r.barOneIndex;
        while (downbeat < n && t[static_cast<size_t> (downbeat)] < -0.0005)
            downbeat += perBar;
        if (downbeat >= n)
            return {};
        start = static_cast<double> (downbeat);
    }
    TempoMap map;
    const double startBeats = (start - r.barOneIndex) * qpp;
    const double startSec = secondsAtPulse (t, start);
    // The lead-in in sixteenths. A sliver too short for one gets one when leaving it out would move the
    // song's start audibly; a start within kLeadSliver of the file's opens it.
    const double lead = (start - detail::pulseAt (t, 0.0)) * qpp;
    double leadQuarters = std::round (lead * 4.0) / 4.0;
    if (leadQuarters <= 0.0 && startSec > kLeadSliver)
        leadQuarters = 0.25;
    leadQuarters = std::max (leadQuarters, 0.0);
    // The lead as one short bar; one longer than a chart counts in a bar (32) becomes whole bars of the
    // meter after a shorter one.
    double shortQuarters = leadQuarters;
    if (shortBar (shortQuarters).first > kLongestShortBar)
        shortQuarters = std::fmod (leadQuarters, numerator * 4.0 / denominator);
    const auto leadTicks = static_cast<int64_t> (std::llround (leadQuarters * kTicksPerQuarter));
    map.originBeats = startBeats - leadQuarters;
    const auto tickOf = [&] (int64_t k) { return leadTicks + static_cast<int64_t> (std::llround ((static_cast<double> (k) - start) * qpp * kTicksPerQuarter)); };
    int64_t k = 0;
    while (k < n && tickOf (k) <= 0)
        ++k;
    if (k >= n)
        return {};
    if (leadTicks > 0)
    {
        // Silence is named so; notes there (bar one set before the file's start) make it a bar of the song.
        const bool silent = std::all_of (r.tracks.begin(), r.tracks.end(), [startBeats] (const Part& part)
        {
            return std::all_of (part.notes.begin(), part.notes.end(), [startBeats] (const Note& note) { return note.startBeat >= startBeats - 1.0e-9; });
        });
        if (silent)
            map.events.push_back (textEvent (0, 0x06, kLeadIn));
        if (const auto [count, den] = shortBar (shortQuarters); count > 0)
            map.events.push_back (signatureEvent (0, count, den));
        const auto shortTicks = static_cast<int64_t> (std::llround (shortQuarters * kTicksPerQuarter));
        if (shortTicks < leadTicks)
            map.events.push_back (signatureEvent (shortTicks, numerator, denominator));
    }
    // The song's first bar: the pickup's beats of the meter, then the meter from bar one.
    const auto pickupTicks = static_cast<int64_t> (std::llround (pickup * kTicksPerQuarter));
    if (pickupTicks > 0)
        map.events.push_back (signatureEvent (leadTicks, static_cast<int> (std::llround (pickup * denominator / 4.0)), denominator));
    map.events.push_back (signatureEvent (leadTicks + pickupTicks, numerator, denominator));
    // The pace between each two points of the grid in the file: the file's start (or the song's first
    // beat, when that opens the file), the song's first beat, and every pulse after them. A song that
    // opens the file is paced by its first beat, so that a few milliseconds of lead do not slow the
    // file's opening tempo; the lead-in keeps a pace of its own, and the song's first beat the pace of
    // its pulse, which is the song's tempo.
    std::vector<std::pair<int64_t, double>> points { { 0, leadTicks == 0 ? startSec : 0.0 } };
    for (; k < n; ++k)
    {
        if (leadTicks > points.back().first && tickOf (k) > leadTicks)
            points.push_back ({ leadTicks, startSec });
        if (tickOf (k) > points.back().first)
            points.push_back ({ tickOf (k), t[static_cast<size_t> (k)] });
    }
    uint32_t last = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto [tick, seconds] = points[i];
        const auto us = microsecondsOf ((points[i + 1].second - seconds) / (static_cast<double> (points[i + 1].first - tick) / kTicksPerQuarter));
        if (i == 0 || us != last)
            map.events.push_back (tempoEvent (tick, us));
        last = us;
    }
    return map;
}

} // namespace

std::vector<uint8_t> toMidiFile (const ListenResult& result)
{
    const int numerator = result.timeSigNum < 1 ? 4 : std::min (result.timeSigNum, 255);
    const int denominator = result.timeSigDen <= 0 ? 4 : result.timeSigDen;

    std::vector<uint8_t> tracks;
    std::vector<Event> conductor;
    conductor.push_back (textEvent (0, 0x03, result.title.empty() ? "Song" : result.title));
    TempoMap map;
    if (hasGrid (result))
        map = tempoMap (result, numerator, denominator);
    if (map.events.empty())
    {
        map.originBeats = 0.0;
        map.events.push_back (tempoEvent (0, microsecondsOf (result.bpm > 0.0 ? 60.0 / result.bpm : 0.0)));
        map.events.push_back (signatureEvent (0, numerator, denominator));
    }
    conductor.insert (conductor.end(), map.events.begin(), map.events.end());
    trackChunk (tracks, conductor);

    for (const auto& part : result.tracks)
    {
        const auto channel = static_cast<uint8_t> (part.isDrums ? 9 : (part.channel & 0x0F));
        std::vector<Event> events;
        events.push_back (textEvent (0, 0x03, part.name.empty() ? "TRACK" : part.name));
        for (const auto& note : part.notes)
        {
            const int64_t on = ticksAt (note.startBeat - map.originBeats);
            const int64_t off = std::max (on + 1, ticksAt (note.startBeat + note.lengthBeats - map.originBeats));
            const auto pitch = static_cast<uint8_t> (std::clamp (note.pitch, 0, 127));
            const auto velocity = static_cast<uint8_t> (std::clamp (note.velocity, 1, 127));
            events.push_back ({ on, 2, { static_cast<uint8_t> (0x90 | channel), pitch, velocity } });
            events.push_back ({ off, 1, { static_cast<uint8_t> (0x80 | channel), pitch, 64 } });
        }
        trackChunk (tracks, events);
    }

    std::vector<uint8_t> header;
    putBigEndian (header, 1, 2);
    putBigEndian (header, static_cast<uint32_t> (std::min<size_t> (1 + result.tracks.size(), 0xFFFF)), 2);
    putBigEndian (header, kTicksPerQuarter, 2);
    std::vector<uint8_t> file;
    chunk (file, "MThd", header);
    file.insert (file.end(), tracks.begin(), tracks.end());
    return file;
}

} // namespace quorbel::listen
