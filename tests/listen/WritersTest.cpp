/*
 * Pins the exact output of the two writers: toMidiFile is compared byte by byte and toJson
 * character by character. Results are built by hand, so no audio or analysis takes part. MIDI
 * output is first cut into track chunks, whose contents are then matched whole or searched for one
 * event. A change to a default value of ListenResult or Part can therefore fail these tests
 * without any change in a writer.
 */
#include "Listen.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace quorbel::listen;

namespace
{

using Bytes = std::vector<uint8_t>;

bool contains (const Bytes& haystack, const Bytes& needle)
{
    return std::search (haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// The MTrk chunks of a file: each one's data.
std::vector<Bytes> tracksOf (const Bytes& file)
{
    std::vector<Bytes> out;
    // Skips the header chunk: 4 bytes of tag, 4 of length and 6 of data.
    size_t at = 14;
    while (at + 8 <= file.size())
    {
        // Chunk lengths are big-endian and count the data alone, so the 8 bytes of tag and length
        // are added separately when stepping on.
        const size_t length = (size_t (file[at + 4]) << 24) | (size_t (file[at + 5]) << 16) | (size_t (file[at + 6]) << 8) | file[at + 7];
        out.emplace_back (file.begin() + long (at + 8), file.begin() + long (at + 8 + length));
        at += 8 + length;
    }
    return out;
}

// Sets beat times and leaves the times in seconds at their defaults. The default velocity of 100
// appears as the plain byte 100 in the expected tracks.
Note noteAt (int pitch, double start, double length, int velocity = 100)
{
    Note n;
    n.pitch = pitch;
    n.startBeat = start;
    n.lengthBeats = length;
    n.velocity = velocity;
    return n;
}

} // namespace

TEST (MidiWriter, ConductorTrackCarriesNameTempoAndMeter)
{
    ListenResult r;
    const auto file = toMidiFile (r);
    // Six bytes of header data: format 1, one track, and 0x01E0 = 480 ticks a quarter.
    EXPECT_EQ (Bytes (file.begin(), file.begin() + 14), (Bytes { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x01, 0xE0 }));
    const auto tracks = tracksOf (file);
    ASSERT_EQ (tracks.size(), 1u);
    // 0x07A120 is 500000 us a quarter, which is 120 bpm. The meter's denominator is stored as a
    // power of two, so 4/4 is written 4, 2.
    EXPECT_EQ (tracks[0], (Bytes { 0, 0xFF, 0x03, 4, 'S', 'o', 'n', 'g', 0, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                                   0, 0xFF, 0x58, 0x04, 4, 2, 0x18, 0x08, 0, 0xFF, 0x2F, 0 }));

    // Zero tempo and meter must fall back to 120 bpm and 4/4, and a tempo too slow for the field
    // is held at its largest value.
    const struct { double bpm; int num; int den; Bytes tempo; Bytes signature; } cases[] = {
        { 0.0, 0, 0, { 0x07, 0xA1, 0x20 }, { 4, 2 } },
        { 90.0, 6, 8, { 0x0A, 0x2C, 0x2B }, { 6, 3 } }, // 666666.67 us rounds to 666667
        { 1.0, 3, 4, { 0xFF, 0xFF, 0xFF }, { 3, 2 } },  // 60 s a quarter does not fit three bytes
    };
    for (const auto& c : cases)
    {
        r.bpm = c.bpm;
        r.timeSigNum = c.num;
        r.timeSigDen = c.den;
        // Copies the track, since the vector it is taken from is gone after this statement.
        const auto conductor = tracksOf (toMidiFile (r))[0];
        EXPECT_TRUE (contains (conductor, Bytes { 0xFF, 0x51, 0x03, c.tempo[0], c.tempo[1], c.tempo[2] })) << c.bpm;
        EXPECT_TRUE (contains (conductor, Bytes { 0xFF, 0x58, 0x04, c.signature[0], c.signature[1], 0x18, 0x08 })) << c.bpm;
    }
}

TEST (MidiWriter, NotesBecomeOrderedNoteOnAndOffPairs)
{
    ListenResult r;
    Part drums;
    drums.name = "DRUMS";
    drums.isDrums = true;
    drums.channel = 4;
    drums.notes = { noteAt (36, 0.0, 0.25), noteAt (38, 1.0, 0.0, 0) };
    Part keys;
    keys.channel = 17;
    keys.notes = { noteAt (60, 0.0, 1.0), noteAt (60, 1.0, 1.0), noteAt (130, 2.0, 0.5) };
    r.tracks = { drums, keys };
    const auto file = toMidiFile (r);
    EXPECT_EQ (file[11], 3); // conductor and two parts
    const auto tracks = tracksOf (file);
    // Delta times carry seven bits a byte, high bits first. The first note ends at tick 120 (0x78)
    // and the second starts at 480, so the gap of 360 = 2 * 128 + 104 is written 0x82, 0x68.
    ASSERT_EQ (tracks.size(), 3u);
    // Drums on channel 10 whatever the part says; a length of 0 still lasts one tick; velocity 0 is 1.
    EXPECT_EQ (tracks[1], (Bytes { 0, 0xFF, 0x03, 5, 'D', 'R', 'U', 'M', 'S', 0, 0x99, 36, 100, 0x78, 0x89, 36, 64,
                                   0x82, 0x68, 0x99, 38, 1, 1, 0x89, 38, 64, 0, 0xFF, 0x2F, 0 }));
    // An unnamed part on channel 17 is "TRACK" on channel 2; where one note ends and the next of the
    // same pitch starts, the note-off comes first; pitch 130 is written as 127.
    EXPECT_EQ (tracks[2], (Bytes { 0, 0xFF, 0x03, 5, 'T', 'R', 'A', 'C', 'K', 0, 0x91, 60, 100, 0x83, 0x60, 0x81, 60, 64,
                                   0, 0x91, 60, 100, 0x83, 0x60, 0x81, 60, 64, 0, 0x91, 127, 100, 0x81, 0x70, 0x81, 127, 64,
                                   0, 0xFF, 0x2F, 0 }));
}

TEST (MidiWriter, LongNamesAndManyParts)
{
    ListenResult r;
    r.title = std::string (200, 'x');
    r.tracks.resize (5);
    const auto file = toMidiFile (r);
    EXPECT_EQ (file[11], 6);
    // A length of 200 needs two bytes: 128 + 72 gives 0x81, 0x48. The parts without notes still
    // count as tracks above.
    EXPECT_TRUE (contains (tracksOf (file)[0], Bytes { 0xFF, 0x03, 0x81, 0x48, 'x' }));
}

TEST (SongJson, WritesTheSongKeysInOrderOnOneLine)
{
    ListenResult r;
    // Quotes and control characters must be escaped, while the two UTF-8 bytes and the slash pass
    // through unchanged.
    r.title = "A \"b\"\n\x01\xC3\xA9/";
    r.bpm = 120.0;
    Part p;
    p.name = "BASS";
    p.channel = 1;
    p.notes = { noteAt (40, 0.5, 1.0 / 3.0, 90) };
    p.notes[0].startSec = 0.1;
    // Large enough that the shortest text that reads back exactly is the exponent form, 1e+15.
    p.notes[0].lengthSec = 1.0e15;
    r.tracks = { p };
    r.totalBeats = 0.8333333333333334;
    r.beatTimes = { -0.5, 0.0, 0.5 };
    // JSON has no infinity, so null is expected.
    r.barOneSec = std::numeric_limits<double>::infinity();
    const std::string expected =
        "{\"title\":\"A \\\"b\\\"\\n\\u0001\xC3\xA9/\",\"bpm\":120,\"timeSigNum\":4,\"timeSigDen\":4,\"ppq\":480,\"markers\":[],"
        "\"tracks\":[{\"name\":\"BASS\",\"channel\":1,\"isDrums\":false,\"notes\":[{\"pitch\":40,\"velocity\":90,"
        "\"startBeat\":0.5,\"lengthBeats\":0.3333333333333333,\"startSec\":0.1,\"lengthSec\":1e+15}]}],"
        "\"totalBeats\":0.8333333333333334,\"heard\":true,\"listen\":{\"pulseBpm\":120,\"steady\":true,"
        "\"tempoFromName\":false,\"tempoSet\":false,\"meter\":\"4/4\",\"pulsesPerBar\":4,\"quartersPerPulse\":1,"
        "\"barOneIndex\":0,\"barOneSec\":null,\"pickupBeats\":0,\"bars\":0,\"tuningCents\":0,\"durationSec\":0,"
        "\"swing\":{\"swung8\":false,\"swung16\":false,\"triplets\":false,\"measured\":false,\"ratio\":0.5,\"level\":0},"
        "\"beatTimes\":[-0.5,0,0.5]}}";
    EXPECT_EQ (toJson (r), expected);

    const auto empty = toJson (ListenResult {});
    EXPECT_NE (empty.find ("\"tracks\":[]"), std::string::npos);
    EXPECT_NE (empty.find ("\"beatTimes\":[]"), std::string::npos);
}

TEST (SongJson, NumbersIgnoreTheProcessLocale)
{
    ListenResult r;
    r.bpm = 97.25;
    if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    const auto text = toJson (r);
    // The locale belongs to the whole process, so it is put back before the check, whether that
    // passes or not.
    std::setlocale (LC_ALL, "C");
    EXPECT_NE (text.find ("\"bpm\":97.25,"), std::string::npos);
}
