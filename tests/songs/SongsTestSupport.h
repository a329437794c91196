#pragma once

// Shared helpers of the songs tests: a temporary folder, a tiny disk, JSON parsing, and standard MIDI file bytes.

#include <juce_core/juce_core.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace songs_test
{

// A fresh folder under the system's temporary folder, deleted with everything in it at the end. The
// name holds the process id, as the test cases run as parallel processes.
struct TempFolder
{
    juce::File folder;

    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("quorbel-songs-test-" + juce::String ((int) ::getpid()), "", false))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }
};

// A tiny RAM file system of the given size ("64k") mounted for one test; only possible as root.
struct TinyDisk
{
    juce::File folder;
    bool mounted = false;

    TinyDisk (const juce::File& where, const char* size) : folder (where)
    {
        folder.createDirectory();
        mounted = ::geteuid() == 0
                  && ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0,
                              (juce::String ("size=") + size).toRawUTF8()) == 0;
    }

    ~TinyDisk()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }
};

inline juce::var json (const juce::String& text)
{
    juce::var v;
    juce::JSON::parse (text, v);
    return v;
}

// Standard MIDI file bytes, built event by event.
using Bytes = std::vector<std::uint8_t>;

inline void append (Bytes& to, const Bytes& more) { to.insert (to.end(), more.begin(), more.end()); }

inline Bytes vlq (std::uint32_t v)
{
    Bytes out { (std::uint8_t) (v & 0x7f) };
    while ((v >>= 7) != 0)
        out.insert (out.begin(), (std::uint8_t) ((v & 0x7f) | 0x80));
    return out;
}

inline Bytes be32 (std::uint32_t v)
{
    return { (std::uint8_t) (v >> 24), (std::uint8_t) (v >> 16), (std::uint8_t) (v >> 8), (std::uint8_t) v };
}

inline Bytes header (int format, int tracks, int division)
{
    Bytes out { 'M', 'T', 'h', 'd', 0, 0, 0, 6 };
    append (out, { 0, (std::uint8_t) format, (std::uint8_t) (tracks >> 8), (std::uint8_t) tracks,
                   (std::uint8_t) (division >> 8), (std::uint8_t) division });
    return out;
}

// A track chunk from events (each a delta time followed by the event's bytes), ended by end-of-track.
inline Bytes track (const std::vector<Bytes>& events)
{
    Bytes body;
    for (const auto& e : events)
        append (body, e);
    append (body, { 0, 0xff, 0x2f, 0 });

    Bytes out { 'M', 'T', 'r', 'k' };
    append (out, be32 ((std::uint32_t) body.size()));
    append (out, body);
    return out;
}

inline Bytes at (std::uint32_t delta, const Bytes& event)
{
    auto out = vlq (delta);
    append (out, event);
    return out;
}

inline Bytes meta (int type, const std::string& data)
{
    Bytes out { 0xff, (std::uint8_t) type };
    append (out, vlq ((std::uint32_t) data.size()));
    out.insert (out.end(), data.begin(), data.end());
    return out;
}

inline Bytes tempo (std::uint32_t microsPerQuarter)
{
    return meta (0x51, std::string { (char) (microsPerQuarter >> 16), (char) (microsPerQuarter >> 8),
                                     (char) microsPerQuarter });
}

inline Bytes timeSig (int num, int denominatorExponent)
{
    return meta (0x58, std::string { (char) num, (char) denominatorExponent, 24, 8 });
}

inline Bytes on (int channel, int key, int velocity = 100)
{
    return { (std::uint8_t) (0x90 | channel), (std::uint8_t) key, (std::uint8_t) velocity };
}

inline Bytes off (int channel, int key) { return { (std::uint8_t) (0x80 | channel), (std::uint8_t) key, 64 }; }

inline Bytes smf (int format, int division, const std::vector<Bytes>& tracks)
{
    auto out = header (format, (int) tracks.size(), division);
    for (const auto& t : tracks)
        append (out, t);
    return out;
}

} // namespace songs_test
