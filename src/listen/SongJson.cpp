/*
 * Builds one JSON text from a finished ListenResult by appending to a single string in a fixed key
 * order. toJson writes the song's own values, walks the tracks and the notes inside each, then
 * adds the nested "listen" object with the swing and the beat times. The helpers each return a
 * complete JSON value, so toJson itself supplies just the keys, commas and brackets, and these
 * must stay balanced by hand.
 */
#include "Listen.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace quorbel::listen
{

namespace
{

// Bytes of 128 and above pass through unchanged, so the output is valid UTF-8 only when the text
// given is.
std::string str (const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, count as below 32 and
        // be escaped as a control character.
        const auto byte = static_cast<unsigned char> (c);
        switch (c)
        {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"':  out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (byte < 32)
                {
                    // The escape takes six characters and the closing null a seventh.
                    char escaped[8];
                    std::snprintf (escaped, sizeof (escaped), "\\u%04x", byte);
                    out += escaped;
                }
                else
                    out += c;
        }
    }
    return out + "\"";
}

// Numbers are written with to_chars and read back with from_chars: neither follows the process locale.
std::string num (double value)
{
    // JSON has no way to write NaN or infinity, so readers must accept null for a number.
    if (! std::isfinite (value))
        return "null";
    char text[64];
    // Whole values get neither point nor exponent: 120.0 becomes 120. The limit keeps them to 15
    // digits, well inside the buffer.
    if (value == std::floor (value) && std::abs (value) < 1.0e15)
    {
        const auto written = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, 0);
        return std::string (text, written.ptr);
    }
    // Takes the fewest digits that read back as the same double: 0.1 stops at 15, while 0.1 + 0.2
    // needs 17 and becomes 0.30000000000000004. Seventeen digits are enough for every double.
    for (int digits = 15; digits <= 17; ++digits)
    {
        const auto written = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, digits);
        double back = 0.0;
        std::from_chars (text, written.ptr, back);
        if (back == value || digits == 17)
            return std::string (text, written.ptr);
    }
    return "null";
}

std::string boolean (bool value)
{
    return value ? "true" : "false";
}

} // namespace

std::string toJson (const ListenResult& r)
{
    std::string out;
    out += "{\"title\":" + str (r.title);
    out += ",\"bpm\":" + num (r.bpm);
    out += ",\"timeSigNum\":" + num (r.timeSigNum);
    out += ",\"timeSigDen\":" + num (r.timeSigDen);
    // The ppq and the empty markers are constants, whatever the result holds.
    out += ",\"ppq\":480,\"markers\":[],\"tracks\":[";
    for (size_t t = 0; t < r.tracks.size(); ++t)
    {
        const auto& part = r.tracks[t];
        // The comma goes before each element but the first, so an empty list leaves a plain [].
        out += t > 0 ? ",{" : "{";
        out += "\"name\":" + str (part.name);
        out += ",\"channel\":" + num (part.channel);
        out += ",\"isDrums\":" + boolean (part.isDrums);
        out += ",\"notes\":[";
        for (size_t i = 0; i < part.notes.size(); ++i)
        {
            const auto& n = part.notes[i];
            out += i > 0 ? ",{" : "{";
            out += "\"pitch\":" + num (n.pitch);
            out += ",\"velocity\":" + num (n.velocity);
            out += ",\"startBeat\":" + num (n.startBeat);
            out += ",\"lengthBeats\":" + num (n.lengthBeats);
            out += ",\"startSec\":" + num (n.startSec);
            out += ",\"lengthSec\":" + num (n.lengthSec);
            out += "}";
        }
        out += "]}";
    }
    out += "],\"totalBeats\":" + num (r.totalBeats);
    out += ",\"heard\":true,\"listen\":{";
    out += "\"pulseBpm\":" + num (r.pulseBpm);
    out += ",\"steady\":" + boolean (r.steady);
    out += ",\"tempoFromName\":" + boolean (r.tempoFromName);
    out += ",\"tempoSet\":" + boolean (r.tempoSet);
    out += ",\"meter\":" + str (r.meter);
    out += ",\"pulsesPerBar\":" + num (r.pulsesPerBar);
    out += ",\"quartersPerPulse\":" + num (r.quartersPerPulse);
    out += ",\"barOneIndex\":" + num (r.barOneIndex);
    out += ",\"barOneSec\":" + num (r.barOneSec);
    out += ",\"pickupBeats\":" + num (r.pickupBeats);
    out += ",\"bars\":" + num (r.bars);
    out += ",\"tuningCents\":" + num (r.tuningCents);
    out += ",\"durationSec\":" + num (r.durationSec);
    out += ",\"swing\":{\"swung8\":" + boolean (r.swing.swung8);
    out += ",\"swung16\":" + boolean (r.swing.swung16);
    out += ",\"triplets\":" + boolean (r.swing.triplets);
    out += ",\"measured\":" + boolean (r.swing.measured);
    out += ",\"ratio\":" + num (r.swing.ratio);
    out += ",\"level\":" + num (r.swing.level);
    out += "},\"beatTimes\":[";
    for (size_t i = 0; i < r.beatTimes.size(); ++i)
        out += (i > 0 ? "," : "") + num (r.beatTimes[i]);
    // Closes the beat times, the "listen" object and the whole song, in that order.
    out += "]}}";
    return out;
}

} // namespace quorbel::listen
