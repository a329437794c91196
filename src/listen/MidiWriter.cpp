#include "Listen.h"

#include <algorithm>
#include <cmath>

namespace quorbel::listen
{

namespace
{

constexpr int kTicksPerQuarter = 480;
// The largest delta time a variable-length quantity of four bytes holds; later ticks are held there.
constexpr int64_t kLastTick = 0x0FFFFFFF;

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

Event nameEvent (const std::string& text)
{
    Event e;
    e.bytes = { 0xFF, 0x03 };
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

} // namespace

std::vector<uint8_t> toMidiFile (const ListenResult& result)
{
    // A tempo the three bytes of the tempo event cannot carry is held to what they can.
    const double perQuarter = result.bpm > 0.0 && std::isfinite (result.bpm) ? std::floor (60000000.0 / result.bpm + 0.5) : 500000.0;
    const auto microseconds = static_cast<uint32_t> (std::clamp (perQuarter, 1.0, static_cast<double> (0xFFFFFF)));
    const int numerator = result.timeSigNum < 1 ? 4 : std::min (result.timeSigNum, 255);
    const int denominator = result.timeSigDen <= 0 ? 4 : result.timeSigDen;
    const auto power = static_cast<uint8_t> (std::clamp (std::floor (std::log2 (static_cast<double> (denominator)) + 0.5), 0.0, 255.0));

    std::vector<uint8_t> tracks;
    std::vector<Event> conductor;
    conductor.push_back (nameEvent (result.title.empty() ? "Song" : result.title));
    Event tempo;
    tempo.order = 1;
    tempo.bytes = { 0xFF, 0x51, 0x03 };
    putBigEndian (tempo.bytes, microseconds, 3);
    conductor.push_back (tempo);
    Event signature;
    signature.order = 2;
    signature.bytes = { 0xFF, 0x58, 0x04, static_cast<uint8_t> (numerator), power, 0x18, 0x08 };
    conductor.push_back (signature);
    trackChunk (tracks, conductor);

    for (const auto& part : result.tracks)
    {
        const auto channel = static_cast<uint8_t> (part.isDrums ? 9 : (part.channel & 0x0F));
        std::vector<Event> events;
        events.push_back (nameEvent (part.name.empty() ? "TRACK" : part.name));
        for (const auto& note : part.notes)
        {
            const int64_t on = ticksAt (note.startBeat);
            const int64_t off = std::max (on + 1, ticksAt (note.startBeat + note.lengthBeats));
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
