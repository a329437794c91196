/*
 * Turns a project into the JSON text of a song file and back. Writing builds a tree of values from
 * the song, the chart settings and the overrides, with its long lists made only while
 * JsonText::write runs, so they refer to the project's own arrays until then. Reading parses text
 * or a file into a value and hands it to fromRoot, which checks the item count and the magic text
 * before it builds anything. Fields with unusable values mostly take a fallback, while unusable
 * list items and bars are dropped. The caller's project is replaced only in the last step, so a
 * failed read leaves it as it was.
 */
#include "ChartProject.h"

#include "JsonText.h"
#include "SongStore.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace ChartProject
{

namespace
{

using OstrelChart::Type;

// The number a value holds by the number rule, before any fallback: empty for values that hold none.
std::optional<double> rawNumber (const juce::var& v)
{
    // Booleans count as numbers too, so true gives 1.
    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        return (double) v;

    if (v.isString())
    {
        const auto text = v.toString().trim();
        // A blank text holds no number, so the caller's fallback applies instead of 0.
        if (text.isEmpty())
            return std::nullopt;
        return JsonText::leadingNumber (text);
    }

    return std::nullopt;
}

// A value that holds a number whose magnitude is not below the limit (or that is not a number at all).
bool holdsNumberBeyond (const juce::var& v, double limit)
{
    const auto d = rawNumber (v);
    // The comparison is negated so that NaN, which compares false with everything, counts as
    // beyond. A missing member or a text without a number returns false: it is left to the
    // caller's fallback and is no reason to drop a note.
    return d.has_value() && ! (std::abs (*d) < limit);
}

// Infinity is not below infinity, so infinities and NaN are caught here while every finite number
// passes.
bool holdsNonFinite (const juce::var& v) { return holdsNumberBeyond (v, std::numeric_limits<double>::infinity()); }

// The grids a chart kind can be set to.
bool isGridValue (int value) noexcept { return value == 8 || value == 16 || value == 32; }

// The Ptr owns the object until juce::var (o.get()) takes a reference of its own, so an object
// that is never handed on is freed.
juce::DynamicObject::Ptr newObject() { return new juce::DynamicObject(); }

// The keys of a note object, made once: making an identifier looks its name up in a locked pool, which
// would cost more than everything else a song of a million notes needs.
struct NoteKeys
{
    juce::Identifier pitch { "pitch" }, velocity { "velocity" }, startBeat { "startBeat" }, lengthBeats { "lengthBeats" };
};

const NoteKeys& noteKeys()
{
    // Built on the first call and kept until the program ends; the language lets only one thread
    // construct it.
    static const NoteKeys keys;
    return keys;
}

// The leading decimal integer of a member key ("12" and "12a" give 12); 0 when there is none or it is
// too large for an int.
int leadingInteger (const juce::String& key)
{
    auto p = key.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    // The 64-bit sum is compared with the int limit after every digit, so it is at most 2147483647
    // before the next step and cannot overflow, however long the key. The 0 for a number too large
    // is refused by the callers, whose bars start at 1.
    juce::int64 value = 0;
    bool any = false;
    while (p.isDigit())
    {
        value = value * 10 + (p.getAndAdvance() - '0');
        any = true;
        if (value > std::numeric_limits<int>::max())
            return 0;
    }

    return any ? (int) (negative ? -value : value) : 0;
}

// A missing member is a void value and gives an empty text.
juce::String textOf (const juce::var& v) { return v.toString(); }

// False also for a missing value or one that is no object, so a true result lets the caller use
// getDynamicObject without a null check.
bool hasMembers (const juce::var& v)
{
    auto* object = v.getDynamicObject();
    return object != nullptr && object->getProperties().size() > 0;
}

juce::String fixedText (double d, int decimals)
{
    // Fixed notation can need 309 digits before the point, and the sign, the point and two
    // decimals still fit. to_chars ignores the locale, so the point is never a comma, and it
    // writes no terminating zero, which is why the length is passed on.
    char buffer[400];
    const auto r = std::to_chars (buffer, buffer + sizeof (buffer), d, std::chars_format::fixed, decimals);
    return juce::String (buffer, (size_t) (r.ptr - buffer));
}

// The chart settings' tempo as text: two decimals with trailing zeros and point trimmed; empty for none.
juce::String tempoText (double bpm)
{
    // Written as a negation so that NaN gives no tempo either.
    if (! (bpm > 0.0))
        return {};

    auto text = fixedText (bpm, 2);
    // Zeros go first and the point after them: 120 becomes "120.00", "120." and then "120", while
    // 92.5 becomes "92.50" and then "92.5". Without a point, trimming zeros would eat digits of
    // the whole number.
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}

bool isKind (Type kind) noexcept { return kind >= OstrelChart::roadMap && kind <= OstrelChart::mdScore; }

// The values of a list of items: made all at once, or (onWrite) each only as the list is written, so
// that writing a song of millions of notes never holds a value for each of them. The items must
// outlive the writing.
template <typename Item, typename ToVar>
juce::var listOf (const juce::Array<Item>& items, bool onWrite, ToVar toVar)
{
    // The lambda keeps a reference to the array, not a copy, so the array must neither move nor
    // change until the text is written.
    if (onWrite)
        return juce::var (new JsonText::ItemsOnWrite (items.size(), [&items, toVar] (int i) { return toVar (items.getReference (i)); }));

    juce::Array<juce::var> list;
    list.ensureStorageAllocated (items.size());
    for (const auto& item : items)
        list.add (toVar (item));
    return list;
}

juce::var editNoteToVar (const OstrelChart::EditNote& note)
{
    auto o = newObject();
    o->setProperty ("beatInBar", note.beatInBar);
    o->setProperty ("lengthBeats", note.lengthBeats);
    o->setProperty ("pitch", note.pitch);
    o->setProperty ("velocity", note.velocity);
    // Left out when false, which reads back the same, since truthOf gives false for a missing
    // member.
    if (note.grace)
        o->setProperty ("grace", true);
    return juce::var (o.get());
}

juce::var metaToVar (const OstrelChart::Meta& meta, const juce::var& webOnly, bool onWrite)
{
    auto o = newObject();
    o->setProperty ("title", meta.title);
    o->setProperty ("forWhom", meta.forWhom);
    o->setProperty ("composer", meta.composer);
    o->setProperty ("arranger", meta.arranger);
    o->setProperty ("producer", meta.producer);
    o->setProperty ("feel", meta.feel);
    o->setProperty ("bpm", tempoText (meta.bpm));

    // Transpose, horn, meters and drumStems are left out at their defaults, and readMeta gives
    // those same defaults for a missing member. The other settings are written even when empty.
    if (meta.transpose != 0)
        o->setProperty ("transpose", meta.transpose);

    if (meta.horn.isNotEmpty())
        o->setProperty ("horn", meta.horn);

    if (! meta.meters.empty())
    {
        auto meters = newObject();
        for (const auto& [bar, text] : meta.meters)
            meters->setProperty (juce::String (bar), text);
        o->setProperty ("meters", juce::var (meters.get()));
    }

    if (meta.drumStems == "joined")
        o->setProperty ("drumStems", meta.drumStems);

    auto grid = newObject();
    // Entries that readMeta would refuse are not written in the first place.
    for (const auto& [kind, value] : meta.grid)
        if (isKind (kind) && isGridValue (value))
            grid->setProperty (OstrelChart::typeKey (kind), value);
    o->setProperty ("grid", juce::var (grid.get()));

    auto edits = newObject();
    for (const auto& [kind, bars] : meta.edits)
    {
        if (! isKind (kind))
            continue;

        auto byBar = newObject();
        // A bar with an empty list still gets its entry, and readMeta keeps it as an edited bar
        // without notes. The loop must bind by reference: with onWrite the list still refers to
        // the notes inside meta.edits after this function has returned.
        for (const auto& [bar, notes] : bars)
            byBar->setProperty (juce::String (bar), listOf (notes, onWrite, editNoteToVar));
        edits->setProperty (OstrelChart::typeKey (kind), juce::var (byBar.get()));
    }
    o->setProperty ("edits", juce::var (edits.get()));

    // Carried through from the file that was read; without any, an empty object is written.
    const auto chopNames = webOnly["chopNames"];
    o->setProperty ("chopNames", chopNames.getDynamicObject() != nullptr ? chopNames : juce::var (newObject().get()));
    return juce::var (o.get());
}

juce::var overridesToVar (const juce::ValueTree& overrides)
{
    auto o = newObject();

    for (const auto& child : overrides)
    {
        if (! child.hasType ("BAR"))
            continue;

        // A child without a usable bar number gives -1 and is skipped.
        const int bar = wholeNumber (child.getProperty ("n", -1), -1);
        if (bar < 1)
            continue;

        auto entry = newObject();
        for (const auto* name : { "root", "quality" })
            if (child.hasProperty (name))
                entry->setProperty (name, child[name].toString());
        // Only flags the child has are written, because applyOverrides tells absent from false:
        // without "hold" the bar's chord keeps its own hold, while a false one turns it off, and
        // "cleared" works by its mere presence.
        for (const auto* name : { "hold", "push", "cleared" })
            if (child.hasProperty (name))
                entry->setProperty (name, truthOf (child[name]));
        if (child.hasProperty ("note"))
            entry->setProperty ("note", child["note"].toString());

        // A later child for the same bar takes the earlier one's place.
        o->setProperty (juce::String (bar), juce::var (entry.get()));
    }

    return juce::var (o.get());
}

// Expects a newly made Meta, since entries are added to its maps without clearing them. When m is
// void, every member reads as missing and the defaults stand.
void readMeta (const juce::var& m, OstrelChart::Meta& meta)
{
    meta.title = textOf (m["title"]);
    meta.forWhom = textOf (m["forWhom"]);
    meta.composer = textOf (m["composer"]);
    meta.arranger = textOf (m["arranger"]);
    meta.producer = textOf (m["producer"]);
    meta.feel = textOf (m["feel"]);
    meta.bpm = juce::jmax (0.0, boundedNumber (m["bpm"], 0.0));
    // Clamped to eleven semitones either way, so a stored 14 becomes 11.
    meta.transpose = juce::jlimit (-11, 11, wholeNumber (m["transpose"], 0));

    meta.horn = textOf (m["horn"]);
    // "concert" and a missing horn are one and the same setting, kept as the empty text.
    if (meta.horn == "concert")
        meta.horn = {};

    meta.drumStems = textOf (m["drumStems"]) == "joined" ? juce::String ("joined") : juce::String();

    if (auto* meters = m["meters"].getDynamicObject())
    {
        for (const auto& member : meters->getProperties())
        {
            // Keys such as "5" and "05" name the same bar, and the later one wins.
            const int bar = leadingInteger (member.name.toString());
            int num = 0, den = 0;
            // Bars past the engine's limit can never be reached and would only slow every bar map.
            if (bar >= 1 && bar <= OstrelChart::kMaxBars
                && OstrelChart::Rhythm::parseMeter (member.value.toString(), num, den))
                meta.meters[bar] = juce::String (num) + "/" + juce::String (den);
        }
    }

    if (auto* grid = m["grid"].getDynamicObject())
    {
        for (const auto& member : grid->getProperties())
        {
            // Has no value until typeFromKey returns true, so that call must come before any use
            // of it.
            Type kind;
            const int value = wholeNumber (member.value, 0);
            if (OstrelChart::typeFromKey (member.name.toString(), kind) && isGridValue (value))
                meta.grid[kind] = value;
        }
    }

    if (auto* edits = m["edits"].getDynamicObject())
    {
        for (const auto& member : edits->getProperties())
        {
            Type kind;
            // Besides skipping kinds without bars, hasMembers guarantees that the object
            // dereferenced in the loop below is there.
            if (! OstrelChart::typeFromKey (member.name.toString(), kind) || ! hasMembers (member.value))
                continue;

            for (const auto& barMember : member.value.getDynamicObject()->getProperties())
            {
                const int bar = leadingInteger (barMember.name.toString());
                if (bar < 1 || bar > OstrelChart::kMaxBars)
                    continue;

                juce::Array<OstrelChart::EditNote> notes;
                if (auto* items = barMember.value.getArray())
                {
                    for (const auto& item : *items)
                    {
                        // A note whose place or length is not a usable number is dropped.
                        if (holdsNumberBeyond (item["beatInBar"], kHugeNumber)
                            || holdsNumberBeyond (item["lengthBeats"], kHugeNumber))
                            continue;

                        OstrelChart::EditNote note;
                        // The huge values are gone by now, so the fallbacks serve missing members
                        // and texts without a number: the start of the bar and a length of a
                        // quarter of a beat.
                        note.beatInBar = number (item["beatInBar"], 0.0);
                        note.lengthBeats = number (item["lengthBeats"], 0.25);
                        note.pitch = wholeNumber (item["pitch"], 60);
                        note.velocity = wholeNumber (item["velocity"], 100);
                        note.grace = truthOf (item["grace"]);
                        notes.add (note);
                    }
                }
                // Stored even when no note was usable, so the bar still counts as edited, with
                // nothing in it.
                meta.edits[kind][bar] = notes;
            }
        }
    }
}

void readOverrides (const juce::var& value, juce::ValueTree& overrides)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return;

    for (const auto& member : object->getProperties())
    {
        // Bars past the engine's limit are never drawn; names such as "1" and "01" are one bar, so no
        // more entries than bars are kept.
        const int bar = leadingInteger (member.name.toString());
        auto* entry = member.value.getDynamicObject();
        if (bar < 1 || bar > OstrelChart::kMaxBars || entry == nullptr || overrides.getNumChildren() >= OstrelChart::kMaxBars)
            continue;

        juce::ValueTree child ("BAR");
        child.setProperty ("n", bar, nullptr);

        // Members that are not strings are left out of the child, not turned into text.
        for (const auto* name : { "root", "quality", "note" })
            if (const auto v = entry->getProperty (name); v.isString())
                child.setProperty (name, v, nullptr);

        // Whole numbers are taken as flags, any but 0 being true. Other kinds of value leave the
        // flag unset, which is not the same as false when the overrides are applied.
        for (const auto* name : { "hold", "push", "cleared" })
            if (const auto v = entry->getProperty (name); v.isBool() || v.isInt() || v.isInt64())
                child.setProperty (name, v.isBool() ? (bool) v : (juce::int64) v != 0, nullptr);

        // "n" is always there, so a count of one means that the entry held nothing usable.
        if (child.getNumProperties() > 1)
            overrides.appendChild (child, nullptr);
    }
}

} // namespace

//==============================================================================
double number (const juce::var& value, double fallback)
{
    // Infinity and NaN fall back just as values without a number do.
    const auto d = rawNumber (value);
    return d.has_value() && std::isfinite (*d) ? *d : fallback;
}

int wholeNumber (const juce::var& value, int fallback)
{
    const double d = number (value, fallback);
    // The bounds lie one outside the int range because the cast cuts towards zero: 2147483647.9
    // still gives 2147483647, while 2147483648 falls back. Casting a value beyond the range would
    // be undefined.
    if (! (d > -2147483649.0 && d < 2147483648.0))
        return fallback;
    return (int) d;
}

double boundedNumber (const juce::var& value, double fallback)
{
    const double d = number (value, fallback);
    // Also keeps finite numbers of a huge magnitude out of later beat and tempo sums.
    return std::abs (d) < kHugeNumber ? d : fallback;
}

juce::int64 largeNumber (const juce::var& value, juce::int64 fallback)
{
    // Whole numbers skip the detour through double, which is exact only up to 2 to the power of
    // 53: 9007199254740993 would come back as 9007199254740992.
    if (value.isInt() || value.isInt64())
        return (juce::int64) value;

    const double d = number (value, (double) fallback);
    // Just inside the 64-bit range of about 9.22e18, so the cast below is defined.
    if (! (d > -9.2e18 && d < 9.2e18))
        return fallback;
    return (juce::int64) d;
}

bool truthOf (const juce::var& value)
{
    // Numbers and booleans follow juce::var's own conversion, and a missing value is false.
    if (! value.isString())
        return (bool) value;

    const auto text = value.toString().trim();
    if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes"))
        return true;

    // A leading integer that is not zero.
    auto p = text.getCharPointer();
    if (*p == '-')
        ++p;
    // Looks for a digit other than 0 before the first character that is no digit: "01" and "-2"
    // are true, while "0", "0.5" and "on" are false.
    while (p.isDigit())
        if (p.getAndAdvance() != '0')
            return true;
    return false;
}

namespace
{

// The song's value (onWrite: its lists made as they are written, see listOf).
juce::var songValue (const OstrelChart::Song& song, bool onWrite)
{
    auto o = newObject();
    o->setProperty ("title", song.title);
    o->setProperty ("bpm", song.bpm);
    o->setProperty ("timeSigNum", song.timeSigNum);
    o->setProperty ("timeSigDen", song.timeSigDen);
    // A key outside this range is left out along with its mode, and songFromVar then leaves the
    // song without one.
    if (song.keySharps >= -7 && song.keySharps <= 7)
    {
        o->setProperty ("keySharps", song.keySharps);
        o->setProperty ("keyMinor", song.keyMinor);
    }

    // With fewer than two entries, timeSigNum and timeSigDen alone tell the meter.
    if (song.meters.size() >= 2)
    {
        o->setProperty ("meters", listOf (song.meters, onWrite, [] (const OstrelChart::SongMeter& m)
        {
            auto item = newObject();
            item->setProperty ("beat", m.beat);
            item->setProperty ("num", m.num);
            item->setProperty ("den", m.den);
            return juce::var (item.get());
        }));
    }

    // Informative only: positions are written in beats, and songFromVar does not read this back.
    o->setProperty ("ppq", 480);

    o->setProperty ("markers", listOf (song.markers, onWrite, [] (const OstrelChart::Marker& m)
    {
        auto item = newObject();
        item->setProperty ("name", m.name);
        item->setProperty ("beat", m.beat);
        return juce::var (item.get());
    }));

    double totalBeats = 0.0;
    juce::Array<juce::var> tracks;
    for (const auto& part : song.tracks)
    {
        auto item = newObject();
        item->setProperty ("name", part.name);
        item->setProperty ("channel", part.channel);
        item->setProperty ("isDrums", part.isDrums);
        // Three states in two: a negative kit is left out, 1 is true and 0 is false. songFromVar
        // turns a missing member back into -1.
        if (part.kit >= 0)
            item->setProperty ("kit", part.kit == 1);

        item->setProperty ("notes", listOf (part.notes, onWrite, [] (const OstrelChart::SongNote& n)
        {
            auto note = newObject();
            note->setProperty (noteKeys().pitch, n.pitch);
            note->setProperty (noteKeys().velocity, n.velocity);
            note->setProperty (noteKeys().startBeat, n.startBeat);
            note->setProperty (noteKeys().lengthBeats, n.lengthBeats);
            return juce::var (note.get());
        }));
        // Taken from the notes themselves, since the list above may not have made any values yet.
        // The furthest end counts, not the last note's: notes at 0 for 4 beats and at 2 for 1 beat
        // give 4.
        for (const auto& n : part.notes)
            if (const double end = n.startBeat + n.lengthBeats; end > totalBeats)
                totalBeats = end;
        tracks.add (juce::var (item.get()));
    }
    o->setProperty ("tracks", tracks);
    o->setProperty ("totalBeats", totalBeats);

    if (song.heard)
        o->setProperty ("heard", true);

    return juce::var (o.get());
}

} // namespace

//==============================================================================
juce::var songToVar (const OstrelChart::Song& song)
{
    // The lists are made at once because the returned value may outlive the song.
    return songValue (song, false);
}

bool songFromVar (const juce::var& value, OstrelChart::Song& song)
{
    // The only way to fail. A song that comes out without any parts still returns true.
    if (! value.isObject())
        return false;

    OstrelChart::Song s;
    s.title = textOf (value["title"]);
    if (s.title.isEmpty())
        s.title = "Untitled";

    s.bpm = boundedNumber (value["bpm"], 120.0);
    if (! (s.bpm > 0.0))
        s.bpm = 120.0;

    s.timeSigNum = juce::jmax (1, wholeNumber (value["timeSigNum"], 4));
    s.timeSigDen = juce::jmax (1, wholeNumber (value["timeSigDen"], 4));
    // Only a meter the system can write is kept, as everywhere a meter is read.
    if (! OstrelChart::Rhythm::isUsableMeter (s.timeSigNum, s.timeSigDen))
        s.timeSigNum = s.timeSigDen = 4;

    s.heard = truthOf (value["heard"]);

    // Songs stored before keys were kept have none.
    if (const int sharps = wholeNumber (value["keySharps"], OstrelChart::kNoKey); sharps >= -7 && sharps <= 7)
    {
        s.keySharps = sharps;
        s.keyMinor = truthOf (value["keyMinor"]);
    }

    if (auto* meters = value["meters"].getArray())
    {
        for (const auto& item : *meters)
        {
            const int num = wholeNumber (item["num"], 0);
            const int den = wholeNumber (item["den"], 0);
            // Unlike the starting meter, an unusable change is dropped, so the meter before it
            // goes on.
            if (OstrelChart::Rhythm::isUsableMeter (num, den))
                s.meters.add ({ number (item["beat"], 0.0), num, den });
        }
    }

    if (auto* markers = value["markers"].getArray())
        for (const auto& item : *markers)
            s.markers.add ({ textOf (item["name"]), number (item["beat"], 0.0) });

    if (auto* tracks = value["tracks"].getArray())
    {
        for (const auto& item : *tracks)
        {
            OstrelChart::SongPart part;
            part.name = textOf (item["name"]);
            part.channel = juce::jlimit (0, 15, wholeNumber (item["channel"], 0));
            part.isDrums = truthOf (item["isDrums"]);
            const auto kit = item["kit"];
            // Void means that the member is missing, which must stay distinct from a stored false.
            part.kit = kit.isVoid() ? -1 : (truthOf (kit) ? 1 : 0);

            if (auto* notes = item["notes"].getArray())
            {
                for (const auto& n : *notes)
                {
                    // Notes whose start or length is not a finite number are dropped.
                    const auto& keys = noteKeys();
                    if (holdsNonFinite (n[keys.startBeat]) || holdsNonFinite (n[keys.lengthBeats]))
                        continue;

                    OstrelChart::SongNote note;
                    // Out-of-range values are pulled to the nearest limit, so a pitch of 140
                    // becomes 127 and a velocity of 0 becomes 1.
                    note.pitch = juce::jlimit (0, 127, wholeNumber (n[keys.pitch], 60));
                    note.velocity = juce::jlimit (1, 127, wholeNumber (n[keys.velocity], 100));
                    note.startBeat = number (n[keys.startBeat], 0.0);
                    note.lengthBeats = juce::jmax (0.0, number (n[keys.lengthBeats], 0.25));
                    part.notes.add (note);
                }
            }

            s.tracks.add (std::move (part));
        }
    }

    // Runs on the local song, so the caller never sees one that goes past the limit.
    capToBarLimit (s);
    song = std::move (s);
    return true;
}

void capToBarLimit (OstrelChart::Song& song)
{
    // No bar is longer than the longest meter the song uses, so nothing at or past this beat can lie
    // within the bar limit (measured without a bar map, which costs much more on long meter lists).
    double longestBar = OstrelChart::Rhythm::meterFor (song.timeSigNum, song.timeSigDen).beats;
    for (const auto& m : song.meters)
        longestBar = juce::jmax (longestBar, OstrelChart::Rhythm::meterFor (m.num, m.den).beats);
    // Measured from all the meters, including those about to be removed, which can make the limit
    // wider but never too narrow. If the longest bar has 5 beats, the limit is five times
    // kMaxBars.
    const double limit = OstrelChart::kMaxBars * longestBar;
    // Both comparisons fail for NaN, so such a position counts as outside.
    auto inside = [limit] (double beat) { return beat > -limit && beat < limit; };

    song.meters.removeIf ([&] (const OstrelChart::SongMeter& m) { return ! inside (m.beat); });
    song.markers.removeIf ([&] (const OstrelChart::Marker& m) { return ! inside (m.beat); });

    for (auto& part : song.tracks)
    {
        part.notes.removeIf ([&] (const OstrelChart::SongNote& n)
        {
            return ! std::isfinite (n.lengthBeats) || ! inside (n.startBeat);
        });

        // Relies on the removal above: each remaining start lies below the limit, so the room left
        // is above zero. With a limit of 4000, a note at 3999 lasting 10 beats is cut to 1.
        for (auto& n : part.notes)
            n.lengthBeats = juce::jmin (n.lengthBeats, limit - n.startBeat);
    }

    // Comes last because the removal of notes can leave a part empty.
    song.tracks.removeIf ([] (const OstrelChart::SongPart& p) { return p.notes.isEmpty(); });
}

//==============================================================================
Project::Project() = default;

juce::String toJson (const Project& project, const juce::String& appVersion)
{
    auto root = newObject();
    // fromRoot demands exactly this text, while the version and app members are not read back
    // there.
    root->setProperty ("magic", "quorbel");
    root->setProperty ("version", 1);
    root->setProperty ("app", appVersion);
    // The lists of items are made only as they are written: the text of the largest song is a fraction
    // of what a value for each of its notes would take.
    root->setProperty ("song", songValue (project.song, true));
    root->setProperty ("meta", metaToVar (project.meta, project.webOnly, true));
    root->setProperty ("overrides", overridesToVar (project.overrides));

    const auto cues = project.webOnly["cues"];
    root->setProperty ("cues", cues.getDynamicObject() != nullptr ? cues : juce::var (newObject().get()));

    auto focus = newObject();
    // A negative part means the automatic choice, which a missing entry says as well.
    for (const auto& [kind, part] : project.focus)
        if (isKind (kind) && part >= 0)
            focus->setProperty (OstrelChart::typeKey (kind), part);
    root->setProperty ("focus", juce::var (focus.get()));

    root->setProperty ("type", OstrelChart::typeKey (project.type));
    if (SongStore::isId (project.id))
        root->setProperty ("id", project.id);
    return JsonText::write (juce::var (root.get()), JsonText::Spacing::none, 10);
}

namespace
{

// The notes, marks and meters of a song file, and the notes of its edits, as its values hold them.
juce::int64 itemsOf (const juce::var& root)
{
    // Anything that is not a list counts as 0, so odd shapes are passed over here. Two markers and
    // one track of 100 notes give 103. Overrides are not counted, as readOverrides has a limit of
    // its own.
    const auto sizeOf = [] (const juce::var& v) { return (juce::int64) (v.isArray() ? v.getArray()->size() : 0); };
    const auto song = root["song"];
    auto items = sizeOf (song["markers"]) + sizeOf (song["meters"]) + sizeOf (song["tracks"]);
    if (auto* tracks = song["tracks"].getArray())
        for (const auto& track : *tracks)
            items += sizeOf (track["notes"]);
    if (auto* edits = root["meta"]["edits"].getDynamicObject())
        for (const auto& kind : edits->getProperties())
            if (auto* bars = kind.value.getDynamicObject())
                for (const auto& bar : bars->getProperties())
                    items += sizeOf (bar.value);
    return items;
}

bool fromRoot (const juce::var& root, Project& project, juce::String& message)
{
    // More items than the largest MIDI file can give is a crafted file, whose song would take as much
    // memory again as its values.
    if (! root.isObject() || itemsOf (root) > kMaxSongItems)
    {
        message = "This is not a QUORBEL file.";
        return false;
    }

    if (textOf (root["magic"]) != "quorbel")
    {
        message = "Not a QUORBEL file.";
        return false;
    }

    // Filled on the side, so that an early return leaves the caller's project untouched.
    Project p;
    if (! songFromVar (root["song"], p.song))
    {
        message = "The file has no song in it.";
        return false;
    }

    const auto meta = root["meta"];
    readMeta (meta, p.meta);
    readOverrides (root["overrides"], p.overrides);

    if (auto* focus = root["focus"].getDynamicObject())
    {
        for (const auto& member : focus->getProperties())
        {
            Type kind;
            const int part = wholeNumber (member.value, -1);
            if (part >= 0 && OstrelChart::typeFromKey (member.name.toString(), kind))
                p.focus[kind] = part;
        }
    }

    Type kind;
    // An unknown or missing kind leaves the one a new Project starts with.
    if (OstrelChart::typeFromKey (textOf (root["type"]), kind))
        p.type = kind;

    auto extras = newObject();
    if (hasMembers (root["cues"]))
        extras->setProperty ("cues", root["cues"]);
    if (hasMembers (meta["chopNames"]))
        extras->setProperty ("chopNames", meta["chopNames"]);
    // Stays void when there is nothing to carry; the writers then put empty objects in its place.
    if (extras->getProperties().size() > 0)
        p.webOnly = juce::var (extras.get());

    if (const auto id = textOf (root["id"]); SongStore::isId (id))
        p.id = id;

    project = std::move (p);
    return true;
}

} // namespace

bool fromJson (const juce::String& text, Project& project, juce::String& message)
{
    juce::var root;
    // The length is checked before parsing and in bytes, as for a file. Whatever a failed parse
    // left in root is thrown away, and the void value makes fromRoot give its message for a file
    // that is none of ours.
    if (text.getNumBytesAsUTF8() > (size_t) kMaxFileBytes || ! JsonText::parse (text, root))
        root = juce::var();
    return fromRoot (root, project, message);
}

bool fromFile (const juce::File& file, Project& project, juce::String& message)
{
    juce::var root;
    // A file that is too large, unreadable or no JSON ends in the same message as bad text does in
    // fromJson.
    if (! JsonText::readJson (file, kMaxFileBytes, root))
        root = juce::var();
    return fromRoot (root, project, message);
}

} // namespace ChartProject
