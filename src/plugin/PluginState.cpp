// The state chunk that a host keeps in its project for each instance: the framework's binary XML
// container around a "QUORBEL" tree with the chart settings, the take recorder's notes, the chord
// overrides, the bar rhythm edits and the loaded song with its take.
//
// A chunk comes from outside and is read as hostile: it is parsed into local values first, with every
// number brought into its range, and only then swapped in under the locks that guard each part.

#include "PluginProcessor.h"

#include "ChartRhythm.h"
#include "JsonText.h"
#include "SongStore.h"
#include "StateXml.h"

#include <cmath>
#include <cstring>

namespace
{
using OstrelChart::Type;

//==============================================================================
// Record lists: fields joined by ",", each record ended by ";".

juce::String beats (double value)  { return juce::String (value, 4); }

// Written into a growing stream: a take of many thousand notes is one long text.
class RecordList
{
public:
    // Fields go in as they stand, with no escaping, so a caller must keep "," and ";" out of free
    // text. The fields 60 and 100 become "60,100;".
    void add (std::initializer_list<juce::String> fields)
    {
        bool first = true;
        for (const auto& field : fields)
        {
            if (! first)
                out << ",";
            out << field;
            first = false;
        }
        out << ";";
    }

    juce::String text() const { return out.toUTF8(); }

private:
    juce::MemoryOutputStream out;
};

juce::String number (int value)  { return juce::String (value); }

juce::StringArray records (const juce::String& text)
{
    // The closing ";" leaves an empty last piece, "a;b;" giving a, b and an empty string, which is
    // removed below. An empty text gives no records at all.
    auto pieces = juce::StringArray::fromTokens (text, ";", "");
    pieces.removeEmptyStrings (false);
    return pieces;
}

juce::StringArray fields (const juce::String& record)
{
    // Empty fields stay, so a field keeps its position: "60,,1" is still three fields, the middle
    // one empty.
    return juce::StringArray::fromTokens (record, ",", "");
}

bool isPitch (int pitch) noexcept             { return pitch >= 0 && pitch <= 127; }
bool isChannel (int channel) noexcept         { return channel >= 0 && channel <= 15; }
// Clamped rather than refused, so an odd velocity does not cost the note. The floor is 1 because
// MIDI reads a note-on with velocity 0 as a note-off.
int velocityOf (int velocity) noexcept        { return juce::jlimit (1, 127, velocity); }
bool isLength (double length) noexcept        { return std::isfinite (length) && length >= 0.0; }
double tempoOr (double bpm, double fallback)  { return std::isfinite (bpm) && bpm > 0.0 ? bpm : fallback; }

// A time signature the system can write, else 4/4.
void readMeter (const juce::ValueTree& tree, int& num, int& den)
{
    num = tree.getProperty ("sigNum", 4);
    den = tree.getProperty ("sigDen", 4);
    if (! OstrelChart::Rhythm::isUsableMeter (num, den))
        num = den = 4;
}

//==============================================================================
// The framework's container: "VC2!", the text's length, the XML text, a zero byte.

constexpr juce::uint32 kMagic = 0x21324356;

// The tree of the state is four levels deep; anything much deeper is not a state of this kind.
constexpr int kMaxXmlDepth = 32;

bool readContainer (const void* data, int sizeInBytes, juce::ValueTree& tree)
{
    // Eight bytes are the header alone; at least one byte of text must follow.
    if (data == nullptr || sizeInBytes <= 8)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return false;

    // A stated length of 2^31 or more turns negative in the cast and is refused along with zero.
    const auto stated = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (stated <= 0)
        return false;

    // The text ends at its stated length or its first zero byte, whichever comes first.
    const char* text = bytes + 8;
    // The stated length is cut to what was really handed over: 500 stated in a chunk of 208 bytes
    // leaves 200. strnlen stops at that limit, so a text without its zero byte is not read past
    // the end.
    const auto size = ::strnlen (text, (size_t) juce::jmin (stated, sizeInBytes - 8));
    // The order matters: the bytes are checked as valid UTF-8 before the parser sees them, and the
    // root's type is looked at only once there is a tree.
    return juce::CharPointer_UTF8::isValidString (text, (int) size)
        && StateXml::read (text, size, kMaxXmlDepth, tree) && tree.hasType ("QUORBEL");
}

//==============================================================================
// Writing.

juce::String metersText (const std::map<int, juce::String>& meters)
{
    RecordList list;
    // Bar 5 in 3/4 becomes "5=3/4;", the form that readRootMeters splits at "=".
    for (const auto& [bar, meter] : meters)
        list.add ({ number (bar) + "=" + meter });
    return list.text();
}

juce::ValueTree captureTree (const ChartCapture& capture)
{
    juce::ValueTree tree ("CAPTURE");
    tree.setProperty ("bpm", capture.bpm.load(), nullptr);
    tree.setProperty ("sigNum", capture.sigNum.load(), nullptr);
    tree.setProperty ("sigDen", capture.sigDen.load(), nullptr);

    RecordList notes, names;
    {
        // The lock is held from collect() through both loops, so notes and names belong to one
        // moment. The tempo and signature above are atomics and are read without it.
        const juce::ScopedLock sl (capture.lock);
        capture.collect();

        // readCapture takes these fields by position, so order and count have to change in both
        // places. Starts and lengths keep four decimals of a beat.
        for (const auto& note : capture.notes)
            notes.add ({ number (note.note), number (note.velocity), number (note.channel),
                         beats (note.start), beats (note.length) });

        // A ";" in a name would end its record early, so it becomes a space. An "=" may stay
        // because the reader splits at the first one: channel 2 named "A=B" is written "2=A=B" and
        // comes back whole.
        for (juce::HashMap<int, juce::String>::Iterator i (capture.names); i.next();)
            names.add ({ number (i.getKey()) + "=" + i.getValue().replaceCharacter (';', ' ') });
    }

    tree.setProperty ("notes", notes.text(), nullptr);
    tree.setProperty ("names", names.text(), nullptr);
    return tree;
}

juce::String editNotesText (const juce::Array<OstrelChart::EditNote>& notes)
{
    RecordList list;
    for (const auto& note : notes)
    {
        // The fifth field is written for grace notes only; readRhythm takes a missing one as no
        // grace, so four fields are a full record.
        if (note.grace)
            list.add ({ beats (note.beatInBar), beats (note.lengthBeats), number (note.pitch), number (note.velocity), "1" });
        else
            list.add ({ beats (note.beatInBar), beats (note.lengthBeats), number (note.pitch), number (note.velocity) });
    }
    return list.text();
}

juce::ValueTree rhythmTree (const OstrelChart::Meta& meta)
{
    juce::ValueTree tree ("RHYTHM");

    if (meta.drumStems == "joined")
        tree.setProperty ("drumStems", "joined", nullptr);

    // These are the same three values that readRhythm accepts; any other grid is left out and the
    // type comes back without an entry.
    for (const auto& [kind, grid] : meta.grid)
        if (grid == 8 || grid == 16 || grid == 32)
            tree.setProperty ("grid_" + OstrelChart::typeKey (kind), grid, nullptr);

    for (const auto& [kind, bars] : meta.edits)
    {
        // A bar whose note list is empty still gets an EDIT node, because an edit that leaves no
        // notes differs from a bar with no edit.
        for (const auto& [bar, notes] : bars)
        {
            juce::ValueTree edit ("EDIT");
            edit.setProperty ("type", OstrelChart::typeKey (kind), nullptr);
            edit.setProperty ("bar", bar, nullptr);
            edit.setProperty ("notes", editNotesText (notes), nullptr);
            tree.appendChild (edit, nullptr);
        }
    }

    return tree;
}

juce::ValueTree loadedTree (const OstrelChart::Song& song, const ChartTake& take)
{
    juce::ValueTree tree ("LOADED");
    tree.setProperty ("title", song.title, nullptr);
    tree.setProperty ("bpm", song.bpm, nullptr);
    tree.setProperty ("sigNum", song.timeSigNum, nullptr);
    tree.setProperty ("sigDen", song.timeSigDen, nullptr);

    if (! song.meters.isEmpty())
    {
        RecordList meters;
        for (const auto& meter : song.meters)
            meters.add ({ beats (meter.beat), number (meter.num), number (meter.den) });
        tree.setProperty ("meters", meters.text(), nullptr);
    }

    if (song.heard)
        tree.setProperty ("heard", true, nullptr);

    // A key outside -7 to 7 is not written, and readLoaded then leaves the song's own defaults in
    // place.
    if (song.keySharps >= -7 && song.keySharps <= 7)
    {
        tree.setProperty ("keySharps", song.keySharps, nullptr);
        tree.setProperty ("keyMinor", song.keyMinor, nullptr);
    }

    // The recordings hang below TAKE, so they are kept only when the take has a grid.
    if (take.hasGrid())
    {
        juce::ValueTree takeTree ("TAKE");
        RecordList times;
        for (const auto time : take.times)
            times.add ({ juce::String (time, 5) });
        takeTree.setProperty ("times", times.text(), nullptr);
        takeTree.setProperty ("barOne", take.barOne, nullptr);
        takeTree.setProperty ("quarters", take.quarters, nullptr);

        for (const auto& recording : take.recordings)
        {
            juce::ValueTree rec ("REC");
            rec.setProperty ("path", recording.path, nullptr);
            rec.setProperty ("bookmark", recording.bookmark, nullptr);
            rec.setProperty ("name", recording.name, nullptr);
            takeTree.appendChild (rec, nullptr);
        }
        tree.appendChild (takeTree, nullptr);
    }

    for (const auto& marker : song.markers)
    {
        juce::ValueTree m ("M");
        m.setProperty ("n", marker.name, nullptr);
        m.setProperty ("b", marker.beat, nullptr);
        tree.appendChild (m, nullptr);
    }

    for (const auto& part : song.tracks)
    {
        juce::ValueTree p ("P");
        p.setProperty ("name", part.name, nullptr);
        p.setProperty ("ch", part.channel, nullptr);
        p.setProperty ("drums", part.isDrums, nullptr);
        if (part.kit >= 0)
            p.setProperty ("kit", part.kit, nullptr);

        // Four fields here against five in CAPTURE: the channel belongs to the part and stands in
        // "ch".
        RecordList notes;
        for (const auto& note : part.notes)
            notes.add ({ number (note.pitch), number (note.velocity), beats (note.startBeat), beats (note.lengthBeats) });
        p.setProperty ("notes", notes.text(), nullptr);
        tree.appendChild (p, nullptr);
    }

    return tree;
}

//==============================================================================
// Reading.

struct CaptureState
{
    juce::Array<ChartCapture::CapturedNote> notes;
    std::map<int, juce::String> names;
    double bpm = 120.0;
    int num = 4, den = 4;
};

// Builds the whole take in a local value, so capture stays untouched until replaceTake is given
// the finished result. Damaged records are left out one by one and the rest of the take survives.
CaptureState readCapture (const juce::ValueTree& tree)
{
    CaptureState state;
    state.bpm = tempoOr (tree.getProperty ("bpm", 120.0), 120.0);
    readMeter (tree, state.num, state.den);

    for (const auto& record : records (tree["notes"].toString()))
    {
        const auto f = fields (record);
        // Fields missing from a short record would read as 0 and make a false note, so the record
        // is skipped; extra fields are ignored.
        if (f.size() < 5)
            continue;

        const ChartCapture::CapturedNote note { f[0].getIntValue(), velocityOf (f[1].getIntValue()),
                                                f[2].getIntValue(), f[3].getDoubleValue(), f[4].getDoubleValue() };
        // A pitch or channel outside its range drops the note, as clamping would turn it into a
        // different one. A negative start is allowed, a negative length is not.
        if (isPitch (note.note) && isChannel (note.channel) && std::isfinite (note.start) && isLength (note.length))
            state.notes.add (note);
    }

    for (const auto& record : records (tree["names"].toString()))
    {
        const int equals = record.indexOfChar ('=');
        const int channel = record.substring (0, equals).getIntValue();
        // Without an "=" the channel text is empty and reads as 0, a real channel, so equals has
        // to be tested too. When a channel comes twice, the last name stays.
        if (equals >= 0 && isChannel (channel))
            state.names[channel] = record.substring (equals + 1);
    }

    return state;
}

void readRootMeters (const juce::String& text, std::map<int, juce::String>& meters)
{
    for (const auto& piece : juce::StringArray::fromTokens (text, ";", ""))
    {
        const int equals = piece.indexOfChar ('=');
        const int bar = piece.substring (0, equals).getIntValue();
        int num = 0, den = 0;
        // The entry is written from the parsed numbers rather than copied, so the map holds one
        // spelling of a meter whatever blanks stood around it.
        if (equals >= 0 && bar >= 1 && OstrelChart::Rhythm::parseMeter (piece.substring (equals + 1).trim(), num, den))
            meters[bar] = juce::String (num) + "/" + juce::String (den);
    }
}

void readRhythm (const juce::ValueTree& tree, OstrelChart::Meta& meta)
{
    meta.drumStems = tree["drumStems"].toString();

    // The chart type is part of the property's name, so all properties are walked. typeFromKey
    // sets kind inside the condition, before it serves as the key, and an unknown type is passed
    // over.
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i).toString();
        Type kind = OstrelChart::chordChart;
        const int grid = tree[tree.getPropertyName (i)];
        if (name.startsWith ("grid_") && OstrelChart::typeFromKey (name.substring (5), kind)
            && (grid == 8 || grid == 16 || grid == 32))
            meta.grid[kind] = grid;
    }

    for (const auto& edit : tree)
    {
        Type kind = OstrelChart::chordChart;
        const int bar = edit.getProperty ("bar", 0);
        if (! edit.hasType ("EDIT") || ! OstrelChart::typeFromKey (edit["type"].toString(), kind) || bar < 1)
            continue;

        juce::Array<OstrelChart::EditNote> notes;
        for (const auto& record : records (edit["notes"].toString()))
        {
            const auto f = fields (record);
            if (f.size() < 4)
                continue;

            OstrelChart::EditNote note;
            note.beatInBar = f[0].getDoubleValue();
            note.lengthBeats = f[1].getDoubleValue();
            note.pitch = f[2].getIntValue();
            note.velocity = velocityOf (f[3].getIntValue());
            note.grace = f.size() >= 5 && f[4].getIntValue() != 0;
            if (std::isfinite (note.beatInBar) && isLength (note.lengthBeats) && isPitch (note.pitch))
                notes.add (note);
        }
        // Stored even when no note was read, which is how an emptied bar survives a restore. A
        // second EDIT for the same type and bar replaces the first.
        meta.edits[kind][bar] = notes;
    }
}

void readTake (const juce::ValueTree& tree, ChartTake& take)
{
    take = {};
    for (const auto& record : records (tree["times"].toString()))
    {
        const double time = record.getDoubleValue();
        if (std::isfinite (time))
            take.times.push_back (time);
    }

    // Equal or falling times would make infinite or NaN beats of the host's seconds.
    if (! ChartTake::isRising (take.times))
    {
        // The return comes before the recordings are read, so a take with a bad list of times
        // keeps none of them.
        take = {};
        return;
    }

    const int last = (int) take.times.size() - 1;
    // barOne is held within the indexes of times: with nine times last is 8, and a stored 12
    // becomes 8. With no time at all last is -1, an upside-down range for jlimit, hence the test.
    take.barOne = last >= 1 ? juce::jlimit (0, last, (int) tree.getProperty ("barOne", 0)) : 0;
    take.quarters = tempoOr (tree.getProperty ("quarters", 1.0), 1.0);

    for (const auto& rec : tree)
        if (rec.hasType ("REC"))
            take.recordings.add ({ rec["path"].toString(), rec["bookmark"].toString(), rec["name"].toString() });
}

void readLoaded (const juce::ValueTree& tree, OstrelChart::Song& song, ChartTake& take)
{
    song.title = tree["title"].toString();
    song.bpm = tempoOr (tree.getProperty ("bpm", 120.0), 120.0);
    readMeter (tree, song.timeSigNum, song.timeSigDen);
    song.heard = tree.getProperty ("heard", false);

    // A state saved before keys were kept has none.
    if (const int sharps = tree.getProperty ("keySharps", OstrelChart::kNoKey); sharps >= -7 && sharps <= 7)
    {
        song.keySharps = sharps;
        song.keyMinor = tree.getProperty ("keyMinor", false);
    }

    for (const auto& record : records (tree["meters"].toString()))
    {
        const auto f = fields (record);
        if (f.size() < 3)
            continue;

        const OstrelChart::SongMeter meter { f[0].getDoubleValue(), f[1].getIntValue(), f[2].getIntValue() };
        // Unlike in readMeter, a bad entry is dropped here: putting 4/4 in its place would add a
        // meter change that was never in the song.
        if (std::isfinite (meter.beat) && OstrelChart::Rhythm::isUsableMeter (meter.num, meter.den))
            song.meters.add (meter);
    }

    for (const auto& child : tree)
    {
        if (child.hasType ("TAKE"))
        {
            readTake (child, take);
        }
        else if (child.hasType ("M"))
        {
            const OstrelChart::Marker marker { child["n"].toString(), child.getProperty ("b", 0.0) };
            if (std::isfinite (marker.beat))
                song.markers.add (marker);
        }
        else if (child.hasType ("P"))
        {
            OstrelChart::SongPart part;
            part.name = child["name"].toString();
            part.channel = child.getProperty ("ch", 0);
            // A bad channel moves the part to 0 rather than dropping it, since one wrong value
            // would otherwise cost all of its notes.
            if (! isChannel (part.channel))
                part.channel = 0;
            part.isDrums = child.getProperty ("drums", false);
            part.kit = juce::jlimit (-1, 1, (int) child.getProperty ("kit", -1));

            for (const auto& record : records (child["notes"].toString()))
            {
                const auto f = fields (record);
                if (f.size() < 4)
                    continue;

                const OstrelChart::SongNote note { f[0].getIntValue(), velocityOf (f[1].getIntValue()),
                                                   f[2].getDoubleValue(), f[3].getDoubleValue() };
                if (isPitch (note.pitch) && std::isfinite (note.startBeat) && isLength (note.lengthBeats))
                    part.notes.add (note);
            }

            // Parts left without notes are dropped. If that empties the song, hasLoadedSong comes
            // out false in setStateInformation and the recorder's song is shown.
            if (! part.notes.isEmpty())
                song.tracks.add (part);
        }
    }
}
} // namespace

//==============================================================================
void QuorbelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree root ("QUORBEL");
    root.setProperty ("version", 1, nullptr);

    OstrelChart::Meta settings;
    juce::ValueTree overridesCopy;
    {
        const juce::ScopedLock sl (settingsLock);
        settings = meta;
        // A ValueTree is a shared handle, so only createCopy gives a tree that the message thread
        // cannot change while it is written out after the lock is released.
        overridesCopy = overrides.isValid() ? overrides.createCopy() : juce::ValueTree();

        root.setProperty ("title", meta.title, nullptr);
        root.setProperty ("forWhom", meta.forWhom, nullptr);
        root.setProperty ("composer", meta.composer, nullptr);
        root.setProperty ("arranger", meta.arranger, nullptr);
        root.setProperty ("producer", meta.producer, nullptr);
        root.setProperty ("feel", meta.feel, nullptr);
        root.setProperty ("file", file, nullptr);
        // Settings at their neutral value are left out from here on; setStateInformation fills in
        // the same value when a property is missing, so the two defaults must agree.
        if (midiPath.isNotEmpty())
            root.setProperty ("midiPath", midiPath, nullptr);

        if (meta.transpose != 0)
            root.setProperty ("transpose", juce::jlimit (-11, 11, meta.transpose), nullptr);
        if (meta.horn.isNotEmpty())
            root.setProperty ("horn", meta.horn, nullptr);
        if (meta.bpm > 0.0)
            root.setProperty ("bpm", meta.bpm, nullptr);
        if (! meta.meters.empty())
            root.setProperty ("meters", metersText (meta.meters), nullptr);
        if (! follow.load())
            root.setProperty ("follow", false, nullptr);
        if (webOnly.isObject() || webOnly.isArray())
            root.setProperty ("webOnly", juce::JSON::toString (webOnly, true, 15), nullptr);
        if (songId.isNotEmpty())
            root.setProperty ("songId", songId, nullptr);
    }

    // The three locks are taken one after another in this function, never nested, so saving cannot
    // deadlock with a thread that takes them in another order.
    root.appendChild (captureTree (capture), nullptr);

    if (overridesCopy.isValid())
        root.appendChild (overridesCopy, nullptr);

    root.appendChild (rhythmTree (settings), nullptr);

    {
        const juce::ScopedLock sl (songLock);
        if (hasLoadedSong)
            root.appendChild (loadedTree (loadedSong, loadedTake), nullptr);
    }

    if (const auto xml = root.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuorbelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    juce::ValueTree root;
    // A refused chunk changes nothing: all current state stays and restores does not move.
    if (! readContainer (data, sizeInBytes, root))
        return;

    OstrelChart::Meta newMeta;
    newMeta.title = root["title"].toString();
    newMeta.forWhom = root["forWhom"].toString();
    newMeta.composer = root["composer"].toString();
    newMeta.arranger = root["arranger"].toString();
    newMeta.producer = root["producer"].toString();
    newMeta.feel = root["feel"].toString();
    newMeta.transpose = juce::jlimit (-11, 11, (int) root.getProperty ("transpose", 0));
    newMeta.horn = root["horn"].toString();
    // 0 means that no tempo override is set, which is also what an unusable value becomes.
    newMeta.bpm = tempoOr (root.getProperty ("bpm", 0.0), 0.0);
    readRootMeters (root["meters"].toString(), newMeta.meters);

    const juce::String newFile = root["file"].toString();
    const juce::String newMidiPath = root["midiPath"].toString();
    const bool newFollow = root.getProperty ("follow", true);

    // Only an id of the generated form may name a library folder.
    auto newId = root["songId"].toString();
    if (! SongStore::isId (newId))
        newId.clear();

    juce::var newWebOnly;
    if (root.hasProperty ("webOnly") && ! JsonText::parse (root["webOnly"].toString(), newWebOnly))
        newWebOnly = juce::var();

    const auto captureChild = root.getChildWithName ("CAPTURE");
    const auto overridesChild = root.getChildWithName ("OVERRIDES");

    if (const auto rhythm = root.getChildWithName ("RHYTHM"); rhythm.isValid())
        readRhythm (rhythm, newMeta);

    OstrelChart::Song newSong;
    ChartTake newTake;
    if (const auto loaded = root.getChildWithName ("LOADED"); loaded.isValid())
        readLoaded (loaded, newSong, newTake);

    {
        const juce::ScopedLock sl (settingsLock);
        meta = std::move (newMeta);
        file = newFile;
        midiPath = newMidiPath;
        webOnly = newWebOnly;
        // A chunk without OVERRIDES leaves the current overrides in place, and the same goes for
        // CAPTURE below, whereas a missing LOADED clears the loaded song. The copy also cuts the
        // tree loose from root.
        if (overridesChild.isValid())
            overrides = overridesChild.createCopy();
    }
    follow.store (newFollow);
    // Called with settingsLock free, because claimSongId takes liveLock first and settingsLock
    // inside it; an id held by another instance leaves this one without.
    claimSongId (newId);

    if (captureChild.isValid())
    {
        const auto restored = readCapture (captureChild);
        capture.replaceTake (restored.notes, restored.names, restored.bpm, restored.num, restored.den);
    }

    {
        const juce::ScopedLock sl (songLock);
        loadedSong = std::move (newSong);
        loadedTake = std::move (newTake);
        hasLoadedSong = ! loadedSong.tracks.isEmpty();
    }
    // Counted last, so a window that sees the number move finds settings, take and song already
    // replaced.
    restores.fetch_add (1);
}
