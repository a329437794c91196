#include "ChartMidiFile.h"

#include "ChartProject.h"
#include "ChartRhythm.h"
#include "JsonText.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <map>
#include <vector>

namespace ChartMidiFile
{

namespace
{

// A meta event's type and data, with the length bounded by the bytes the message really holds.
struct Meta
{
    int type = -1;
    const juce::uint8* data = nullptr;
    int length = 0;
};

Meta metaOf (const juce::MidiMessage& m)
{
    const auto* raw = m.getRawData();
    const int size = m.getRawDataSize();
    if (size < 2 || raw[0] != 0xff)
        return {};

    Meta meta;
    meta.type = raw[1];
    const auto length = juce::MidiMessage::readVariableLengthValue (raw + 2, size - 2);
    const int offset = 2 + length.bytesUsed;
    meta.data = raw + offset;
    meta.length = juce::jlimit (0, juce::jmax (0, size - offset), length.value);
    return meta;
}

// Seconds per quarter note of a tempo event, or -1 when the message is none.
double tempoOf (const juce::MidiMessage& m)
{
    const auto meta = metaOf (m);
    if (meta.type != 0x51 || meta.length < 3)
        return -1.0;
    return (double) (((unsigned) meta.data[0] << 16) | ((unsigned) meta.data[1] << 8) | meta.data[2]) / 1000000.0;
}

// A time signature the system can write, read from a time-signature event; false for anything else
// (a denominator exponent above 5, a numerator outside 1-32).
bool meterOf (const juce::MidiMessage& m, int& num, int& den)
{
    const auto meta = metaOf (m);
    if (meta.type != 0x58 || meta.length < 2 || meta.data[1] > 5)
        return false;

    num = meta.data[0];
    den = 1 << meta.data[1];
    return OstrelChart::Rhythm::isUsableMeter (num, den);
}

// Text of a text meta event: UTF-8 when it is valid UTF-8, else the bytes as Windows-1252.
juce::String textOf (const Meta& meta)
{
    return meta.length > 0 ? JsonText::textOf (meta.data, (size_t) meta.length) : juce::String();
}

// The file's tempo map from ticks to seconds, following every tempo event the way the framework's
// conversion does (the last tempo event at a tick wins), in one pass instead of one per event.
class TempoMap
{
public:
    TempoMap (const juce::MidiFile& file, int ticksPerQuarter)
        : firstRate (0.5 / ticksPerQuarter)   // 120 BPM until the first tempo event
    {
        const double tickLength = 1.0 / ticksPerQuarter;
        std::map<double, double> rateAt;   // tick -> seconds per tick from there on

        for (int t = 0; t < file.getNumTracks(); ++t)
        {
            const auto& track = *file.getTrack (t);
            for (int i = 0; i < track.getNumEvents(); ++i)
            {
                const auto& m = track.getEventPointer (i)->message;
                if (const double spq = tempoOf (m); spq >= 0.0)
                    rateAt[m.getTimeStamp()] = tickLength * spq;
            }
        }

        double tick = 0.0, seconds = 0.0, rate = firstRate;
        for (const auto& [at, newRate] : rateAt)
        {
            seconds += (at - tick) * rate;
            tick = at;
            rate = newRate;
            points.push_back ({ tick, seconds, rate });
        }
    }

    double secondsAt (double tick) const
    {
        // The last change strictly before the tick.
        auto it = std::lower_bound (points.begin(), points.end(), tick,
                                    [] (const Point& p, double t) { return p.tick < t; });
        if (it == points.begin())
            return tick * firstRate;
        --it;
        return it->seconds + (tick - it->tick) * it->rate;
    }

private:
    struct Point
    {
        double tick, seconds, rate;
    };

    double firstRate;
    std::vector<Point> points;
};

struct Event
{
    double seconds;
    int kind;       // 0 tempo, 1 time signature
    int track;
    int index;
    const juce::MidiMessage* message;
};

} // namespace

bool load (const juce::File& file, OstrelChart::Song& song, juce::String& error)
{
    const auto name = file.getFileName();

    // A FIFO or a device would block or never end: only a regular file opens.
    if (! JsonText::opensAsFile (file))
    {
        error = "Could not open " + name + ".";
        return false;
    }

    juce::MemoryBlock bytes;
    if (! JsonText::readBytes (file, kMaxFileBytes, bytes))
    {
        error = name + " is not a MIDI file.";
        return false;
    }

    return loadData (bytes.getData(), bytes.getSize(), name, song, error);
}

bool loadData (const void* data, size_t size, const juce::String& fileName, OstrelChart::Song& song,
               juce::String& error)
{
    if ((juce::int64) size > kMaxFileBytes)
    {
        error = fileName + " is not a MIDI file.";
        return false;
    }

    // Note offs are matched below in one pass; the framework's matching is quadratic on hostile files.
    juce::MemoryInputStream in (data, size, false);
    juce::MidiFile midi;
    if (! midi.readFrom (in, false))
    {
        error = fileName + " is not a MIDI file.";
        return false;
    }

    const int ticksPerQuarter = midi.getTimeFormat();
    if (ticksPerQuarter <= 0)
    {
        error = "SMPTE-timed MIDI is not supported - export a tempo-based file.";
        return false;
    }

    const TempoMap tempoMap (midi, ticksPerQuarter);
    const int numTracks = midi.getNumTracks();

    // Every event's time in seconds, per track.
    std::vector<std::vector<double>> seconds ((size_t) numTracks);
    for (int t = 0; t < numTracks; ++t)
    {
        const auto& track = *midi.getTrack (t);
        seconds[(size_t) t].reserve ((size_t) track.getNumEvents());
        for (int i = 0; i < track.getNumEvents(); ++i)
            seconds[(size_t) t].push_back (tempoMap.secondsAt (track.getEventPointer (i)->message.getTimeStamp()));
    }

    OstrelChart::Song s;
    s.title = juce::File::createFileWithoutCheckingPath (fileName).getFileNameWithoutExtension();

    // Tempo and starting meter: the earliest of each kind.
    std::vector<Event> events;
    for (int t = 0; t < numTracks; ++t)
    {
        const auto& track = *midi.getTrack (t);
        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto& m = track.getEventPointer (i)->message;
            int num = 0, den = 0;
            if (tempoOf (m) >= 0.0)
                events.push_back ({ seconds[(size_t) t][(size_t) i], 0, t, i, &m });
            else if (meterOf (m, num, den))
                events.push_back ({ seconds[(size_t) t][(size_t) i], 1, t, i, &m });
        }
    }

    std::sort (events.begin(), events.end(), [] (const Event& a, const Event& b)
    {
        if (a.seconds != b.seconds) return a.seconds < b.seconds;
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.track != b.track) return a.track < b.track;
        return a.index < b.index;
    });

    double secondsPerQuarter = 0.5;
    bool tempoTaken = false, meterTaken = false;
    for (const auto& e : events)
    {
        if (e.kind == 0 && ! tempoTaken)
        {
            secondsPerQuarter = tempoOf (*e.message);
            if (secondsPerQuarter > 0.0)
            {
                tempoTaken = true;
                s.bpm = 60.0 / secondsPerQuarter;
            }
        }
        else if (e.kind == 1 && ! meterTaken)
        {
            int num = 4, den = 4;
            meterOf (*e.message, num, den);
            s.timeSigNum = num;
            s.timeSigDen = den;
            meterTaken = true;
        }
    }

    if (! (s.bpm > 0.0))
        s.bpm = 120.0;

    const double beatsPerSecond = s.bpm / 60.0;

    // Meter changes: the later of two at one place wins, repeats of the meter before are dropped.
    juce::Array<OstrelChart::SongMeter> kept;
    for (const auto& e : events)
    {
        OstrelChart::SongMeter meter { e.seconds * beatsPerSecond, 4, 4 };
        if (e.kind != 1 || ! meterOf (*e.message, meter.num, meter.den))
            continue;

        if (! kept.isEmpty() && std::abs (kept.getLast().beat - meter.beat) <= 0.000001)
            kept.removeLast();

        if (! kept.isEmpty() && kept.getLast().num == meter.num && kept.getLast().den == meter.den)
            continue;

        kept.add (meter);
    }

    if (kept.size() > 1)
        s.meters = kept;

    // Parts: one per channel of each track, in order of first note.
    for (int t = 0; t < numTracks; ++t)
    {
        const auto& track = *midi.getTrack (t);
        const auto& times = seconds[(size_t) t];
        const int count = track.getNumEvents();

        // Each note on ends at the next note on or note off of its channel and key in the track. Keys
        // are the raw data byte: a malformed file may hold values above 127.
        std::vector<double> ends ((size_t) count, -1.0);
        {
            std::vector<double> next (16 * 256, -1.0);
            for (int i = count; --i >= 0;)
            {
                const auto& m = track.getEventPointer (i)->message;
                if (! m.isNoteOnOrOff())
                    continue;

                const auto key = (size_t) ((m.getChannel() - 1) * 256 + m.getNoteNumber());
                if (m.isNoteOn())
                    ends[(size_t) i] = next[key];
                next[key] = times[(size_t) i];
            }
        }

        std::map<int, int> partOfChannel;
        juce::String trackName;
        const int firstPart = s.tracks.size();

        for (int i = 0; i < count; ++i)
        {
            const auto& m = track.getEventPointer (i)->message;
            const double at = times[(size_t) i];
            const auto meta = metaOf (m);

            if (meta.type == 0x03)
            {
                if (trackName.isEmpty())
                    trackName = textOf (meta).trim();
            }
            else if (meta.type == 0x06 || meta.type == 0x07)
            {
                if (const auto text = textOf (meta).trim(); text.isNotEmpty())
                    s.markers.add ({ text, at * beatsPerSecond });
            }
            else if (m.isNoteOn() && m.getNoteNumber() <= 127 && m.getVelocity() <= 127)
            {
                const int channel = m.getChannel() - 1;
                auto found = partOfChannel.find (channel);
                if (found == partOfChannel.end())
                {
                    OstrelChart::SongPart part;
                    part.channel = channel;
                    part.isDrums = channel == 9;
                    found = partOfChannel.emplace (channel, s.tracks.size()).first;
                    s.tracks.add (part);
                }

                const double end = ends[(size_t) i] >= 0.0 ? ends[(size_t) i] : at + secondsPerQuarter;
                OstrelChart::SongNote note;
                note.pitch = m.getNoteNumber();
                note.velocity = m.getVelocity();
                note.startBeat = at * beatsPerSecond;
                note.lengthBeats = juce::jmax ((end - at) * beatsPerSecond, 0.0625);
                s.tracks.getReference (found->second).notes.add (note);
            }
        }

        const int made = s.tracks.size() - firstPart;
        for (int p = firstPart; p < s.tracks.size(); ++p)
        {
            auto& part = s.tracks.getReference (p);
            if (trackName.isNotEmpty())
                part.name = made == 1 ? trackName : trackName + " (ch " + juce::String (part.channel + 1) + ")";
            else
                part.name = part.channel == 9 ? juce::String ("DRUMS") : "TRACK " + juce::String (p + 1);
        }
    }

    for (auto& part : s.tracks)
        std::sort (part.notes.begin(), part.notes.end(), [] (const OstrelChart::SongNote& a, const OstrelChart::SongNote& b)
        {
            return a.startBeat != b.startBeat ? a.startBeat < b.startBeat : a.pitch < b.pitch;
        });

    std::sort (s.markers.begin(), s.markers.end(),
               [] (const OstrelChart::Marker& a, const OstrelChart::Marker& b) { return a.beat < b.beat; });

    ChartProject::capToBarLimit (s);

    if (s.tracks.isEmpty())
    {
        error = fileName + " has no MIDI notes in it.";
        return false;
    }

    song = std::move (s);
    return true;
}

} // namespace ChartMidiFile
