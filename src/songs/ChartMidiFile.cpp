#include "ChartMidiFile.h"

#include "ChartProject.h"
#include "ChartRhythm.h"
#include "JsonText.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <limits>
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

// A key signature from a key-signature event: sharps (flats negative, -7..7) and whether it names the
// minor key; false for anything else.
bool keyOf (const juce::MidiMessage& m, int& sharps, bool& minor)
{
    const auto meta = metaOf (m);
    if (meta.type != 0x59 || meta.length < 2)
        return false;

    const int sf = (int) (juce::int8) meta.data[0];
    if (sf < -7 || sf > 7 || meta.data[1] > 1)
        return false;

    sharps = sf;
    minor = meta.data[1] == 1;
    return true;
}

// Text of a text meta event: UTF-8 when it is valid UTF-8, else the bytes as Windows-1252.
juce::String textOf (const Meta& meta)
{
    return meta.length > 0 ? JsonText::textOf (meta.data, (size_t) meta.length) : juce::String();
}

struct Event
{
    double beat;
    int kind;       // 0 tempo, 1 time signature, 2 key signature
    int track;
    int index;
    const juce::MidiMessage* message;
};

// The marker a heard recording's file puts at its start when the recording opens with silence: the file
// keeps the silence (so that it lines up with the audio) as a bar or bars before the song's first one.
const juce::String kLeadIn ("Lead-in");

bool isLeadInMarker (const juce::MidiMessage& m)
{
    const auto meta = metaOf (m);
    return meta.type == 0x06 && m.getTimeStamp() == 0.0 && textOf (meta).trim() == kLeadIn;
}

// The ticks of silence a file opens with when it says so: from a lead-in marker to the last time
// signature at or before the first note, where the song's first bar starts; 0 for any other file.
double leadInTicks (const juce::MidiFile& midi)
{
    bool marked = false;
    double firstNote = std::numeric_limits<double>::max();
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack (t))
        {
            marked = marked || isLeadInMarker (e->message);
            if (e->message.isNoteOn())
                firstNote = std::min (firstNote, e->message.getTimeStamp());
        }
    double lead = 0.0;
    if (marked)
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto* e : *midi.getTrack (t))
                if (e->message.isTimeSignatureMetaEvent() && e->message.getTimeStamp() <= firstNote)
                    lead = std::max (lead, e->message.getTimeStamp());
    return lead;
}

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

    // Times are counted in quarter notes from the file's own ticks, so that a tempo change keeps the
    // written note values; the song keeps only the first tempo (after a pickup bar, the one where the
    // meter starts). A file that opens with a lead-in of silence is read from where its song starts: the
    // lead-in is no bar, its meters are dropped, and the tempo and key in force there open the song.
    const double beatsPerTick = 1.0 / ticksPerQuarter;
    const int numTracks = midi.getNumTracks();
    const double lead = leadInTicks (midi) * beatsPerTick;
    auto beatOf = [beatsPerTick, lead] (const juce::MidiMessage& m) { return m.getTimeStamp() * beatsPerTick - lead; };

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
            int num = 0, den = 0, sharps = 0;
            bool minor = false;
            if (tempoOf (m) >= 0.0)
                events.push_back ({ beatOf (m), 0, t, i, &m });
            else if (meterOf (m, num, den))
                events.push_back ({ beatOf (m), 1, t, i, &m });
            else if (keyOf (m, sharps, minor))
                events.push_back ({ beatOf (m), 2, t, i, &m });
        }
    }

    const auto inOrder = [] (const Event& a, const Event& b)
    {
        if (a.beat != b.beat) return a.beat < b.beat;
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.track != b.track) return a.track < b.track;
        return a.index < b.index;
    };
    std::sort (events.begin(), events.end(), inOrder);

    if (lead > 0.0)
    {
        // Of the lead-in's own events only the last tempo and key, in force where the song starts, are kept.
        std::vector<Event> fromStart;
        bool later[3] = { false, false, false };
        for (auto e = events.rbegin(); e != events.rend(); ++e)
        {
            auto kept = *e;
            if (kept.beat < -0.000001)
            {
                if (kept.kind == 1 || later[kept.kind])
                    continue;
                kept.beat = 0.0;
            }
            if (kept.beat <= 0.000001)
                later[kept.kind] = true;
            fromStart.push_back (kept);
        }
        std::sort (fromStart.begin(), fromStart.end(), inOrder);
        events = std::move (fromStart);
    }

    bool tempoTaken = false, meterTaken = false;
    for (const auto& e : events)
    {

        if (e.kind == 0 && ! tempoTaken)
        {
            if (const double secondsPerQuarter = tempoOf (*e.message); secondsPerQuarter > 0.0)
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

    // Meter changes: the later of two at one place wins, repeats of the meter before are dropped.
    juce::Array<OstrelChart::SongMeter> kept;
    for (const auto& e : events)
    {
        OstrelChart::SongMeter meter { e.beat, 4, 4 };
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

    // A file that opens with one bar shorter than the meter after it opens with a pickup, whose pace
    // (a recording's lead-in fitted to a short bar) is not the song's: the song takes the tempo in force
    // where that meter starts.
    if (kept.size() > 1 && kept[0].beat == 0.0)
    {
        const auto barOf = [] (const OstrelChart::SongMeter& m) { return m.num * 4.0 / m.den; };
        if (std::abs (kept[1].beat - barOf (kept[0])) <= 0.000001 && barOf (kept[0]) < barOf (kept[1]))
            for (const auto& e : events)
                if (e.kind == 0 && e.beat <= kept[1].beat + 0.000001)
                    if (const double secondsPerQuarter = tempoOf (*e.message); secondsPerQuarter > 0.0)
                        s.bpm = 60.0 / secondsPerQuarter;
    }

    // Parts: one per channel of each track, in order of first note.
    for (int t = 0; t < numTracks; ++t)
    {
        const auto& track = *midi.getTrack (t);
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
                next[key] = beatOf (m);
            }
        }

        std::map<int, int> partOfChannel;
        juce::String trackName;
        const int firstPart = s.tracks.size();

        for (int i = 0; i < count; ++i)
        {
            const auto& m = track.getEventPointer (i)->message;
            const double at = beatOf (m);
            const auto meta = metaOf (m);

            if (meta.type == 0x03)
            {
                if (trackName.isEmpty())
                    trackName = textOf (meta).trim();
            }
            else if (meta.type == 0x06 || meta.type == 0x07)
            {
                if (lead > 0.0 && isLeadInMarker (m))
                    continue;
                if (const auto text = textOf (meta).trim(); text.isNotEmpty())
                    s.markers.add ({ text, std::max (at, 0.0) });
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

                // A note on that is never switched off lasts one quarter note.
                const double end = ends[(size_t) i] >= 0.0 ? ends[(size_t) i] : at + 1.0;
                OstrelChart::SongNote note;
                note.pitch = m.getNoteNumber();
                note.velocity = m.getVelocity();
                note.startBeat = at;
                note.lengthBeats = juce::jmax (end - at, 0.0625);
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

    // The song's key is the key signature in force over most of its length (a piece that moves to
    // another key for its second half is read in the key it spends longer in). Where tracks set
    // different ones at one place (a transposing instrument's written key beside the concert key), the
    // one most of them set stands there.
    {
        double end = 0.0;
        for (const auto& part : s.tracks)
            for (const auto& n : part.notes)
                end = std::max (end, n.startBeat + n.lengthBeats);

        struct Signature
        {
            double beat;
            std::pair<int, bool> key;
        };
        std::vector<Signature> signatures;
        std::map<std::pair<int, bool>, int> here;
        for (const auto& e : events)
        {
            int sharps = 0;
            bool minor = false;
            if (e.kind == 2 && keyOf (*e.message, sharps, minor))
            {
                if (signatures.empty() || signatures.back().beat != e.beat)
                {
                    here.clear();
                    signatures.push_back ({ e.beat, { sharps, minor } });
                }
                if (const int count = ++here[{ sharps, minor }]; count > here[signatures.back().key])
                    signatures.back().key = { sharps, minor };
            }
        }

        std::map<std::pair<int, bool>, double> held;
        const Signature* ruling = nullptr;
        for (size_t i = 0; i < signatures.size(); ++i)
        {
            const double until = i + 1 < signatures.size() ? signatures[i + 1].beat : end;
            const double total = held[signatures[i].key] += std::max (0.0, until - signatures[i].beat);
            if (ruling == nullptr || total > held[ruling->key])
                ruling = &signatures[i];
        }

        if (ruling != nullptr)
        {
            s.keySharps = ruling->key.first;
            s.keyMinor = ruling->key.second;
        }
    }

    if (s.tracks.isEmpty())
    {
        error = fileName + " has no MIDI notes in it.";
        return false;
    }

    song = std::move (s);
    return true;
}

} // namespace ChartMidiFile
