#include "BarOne.h"

#include "Analysis.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <limits>
#include <utility>

namespace quorbel::listen::detail
{

namespace
{

constexpr double kAllowance = 0.07;
// Parts coming in together: a bass note's onset is heard up to a tenth of a second after the kit's.
constexpr double kTogether = 0.1;
// The meter guess: the share by which the thirds of a pulse must outsound its half for a compound
// pulse, and the margin by which bars of three must repeat better than bars of four (4/4 is the
// rule, three the exception that must show itself).
constexpr double kThirdsOverHalf = 1.25;
constexpr double kThreeOverFour = 0.25;
constexpr double kThirdsOfPulse = 0.1;
// A compound pulse is a 6/8's dotted quarter only when its bars of two show; else it is the beat of a
// bar of four played in triplets (a 12/8 feel). Chords that change (over spans of two pulses) halfway
// through four pulses at most this share of what they change at their start change once in four (rock
// ballads and jazz-rock in triplets through three soundfonts: 0.08 to 0.13; a 6/8 with a chord a bar,
// 0.59 and more). With no chords heard, the low attacks (the kick, the bass) must repeat after two
// pulses at least this well (a 6/8 kit with its kick on one: 0.63 to 1.0; a kit with no kick, or a kick
// on one of four, 0.28 at most).
constexpr double kOnceInFour = 0.3;
constexpr double kLowInTwos = 0.5;
// A long-short pulse (a quarter and an eighth): the share by which its second third must outsound its
// half, and how well beside the pulse itself. Such a pulse is a 6/8's dotted quarter when the chords
// change on every other pulse nearly as much (this share) as on the bar lines, and not between them.
constexpr double kLongShortOverHalf = 4.0;
constexpr double kLongShortOfPulse = 0.05;
constexpr double kBarsOfTwo = 0.6;
constexpr size_t kFewestSoundingPulses = 12;
// A long-short pulse whose short note strikes nearly as the pulse does, with the snare on it in a good
// share of the pulses, is a 6/8's swung dotted quarter whatever the chords say: 6/8 swing through three
// soundfonts strikes it 0.54 to 0.81 as loud as the pulse, its snare on 0.32 to 0.81 of them; the swung
// off-beat of a shuffle, a swing or a boogie reaches 0.38 (a shuffle built in code with hats alone on it,
// 0.51), a snare on it 0.18 of them.
constexpr double kSwungEighthOfPulse = 0.45;
constexpr double kSnaredShortNotes = 0.3;
// How far below the best downbeat score, as a share of the scores' spread, the position of the first
// sound may lie and still be bar one.
constexpr double kStartShare = 0.5;
// A pickup strikes lower than the downbeats: the first sound's low attack must reach this share of
// theirs.
constexpr double kStartLow = 0.8;
constexpr double kStartStrike = 2.0;
// Most of the bars: the share of bar lines a kick must land on to say where bars start.
constexpr double kMostBars = 0.5;
// The weights of the drums' word (a kick on one, the snare on the backbeat) and of the bass's (the
// root on one) beside the attacks and the harmonic change.
constexpr double kDrumsWeight = 1.0;
constexpr double kRootWeight = 1.0;
// The weight of the chords' change over whole bars (1 - the cosine of the pitch classes a bar apart), in
// bars of four.
constexpr double kBarHarmonyWeight = 6.0;
// Chords change once a bar when, over half bars, they change halfway through the bar at most this share
// of what they change on its bar lines.
constexpr double kOnceABar = 0.5;
// How much less the chords may change where the music starts than on the bar lines the evidence chose,
// for the music's start to be bar one (1 - the cosine of the pitch classes a bar apart).
constexpr double kHarmonyDoubt = 0.03;
// Notes a part above the bass needs for the chords it plays to say where bars start.
constexpr size_t kFewestChordNotes = 7;
// A pickup starts at least this share of a beat before bar one's allowance: a note heard a hair earlier is
// the downbeat played or heard early (and dropped), not a pickup.
constexpr double kLeastPickup = 0.125;
// Scores this share of their spread apart are equally good.
constexpr double kEqualShare = 0.02;
// Chords that change on the bar line change most there and less an eighth either side (a bar of
// 8-beat rock read on its off-beats: 0.70 between its pulses, 0.61 on them at most; read on the beat
// the other way round, 0.73 against 0.60); a bar's change between the pulses must outweigh that on
// them by this share.
constexpr double kBetweenOverOn = 1.1;
// A waltz's oom-pah-pah: the bass's root (and the kick) on one, the chords on two and three. Its low
// attack on one outweighs those on two and three by 1.6 to 2.4 (country waltzes through three
// soundfonts), where the chords' change peaks on two, as they come in after the root.
constexpr double kOomOverPah = 1.5;
// How much less like a downbeat the drums may sound at the first sound than on the best position's bar
// lines (a kick there is +1, a snare -1, both 0).
constexpr double kDrumsDoubt = 0.5;

int64_t frameOf (double seconds)
{
    return static_cast<int64_t> (std::floor (seconds * kFramesPerSecond + 0.5));
}

// The first of the ascending pulses that lies no more than the allowance before a time.
size_t pulseFrom (const std::vector<double>& pulses, double seconds)
{
    return static_cast<size_t> (std::lower_bound (pulses.begin(), pulses.end(), seconds - kAllowance) - pulses.begin());
}

void addAttacks (const Analysis& a, const std::vector<double>& pulses, std::vector<double>& low, std::vector<double>& mid)
{
    const auto frames = static_cast<int64_t> (a.frames);
    const auto usable = static_cast<int64_t> (std::min (a.lowRise.size(), a.midRise.size()));
    for (size_t m = 0; m < pulses.size(); ++m)
    {
        const auto f = frameOf (pulses[m]);
        for (int64_t k = std::max<int64_t> (f - 2, 0); k <= f + 2 && k < frames && k < usable; ++k)
        {
            low[m] = std::max (low[m], static_cast<double> (a.lowRise[static_cast<size_t> (k)]));
            mid[m] = std::max (mid[m], static_cast<double> (a.midRise[static_cast<size_t> (k)]));
        }
    }
}

// 1 - cosine between the chord-band sums of each pulse's segment and the last non-empty one before.
void addChordChange (const Analysis& a, const std::vector<double>& pulses, std::vector<double>& change)
{
    const auto width = static_cast<size_t> (std::max (0, a.chordBandCount));
    if (width == 0)
        return;
    const auto frames = static_cast<int64_t> (std::min<size_t> (static_cast<size_t> (std::max (0, a.frames)), a.chordBands.size() / width));
    std::vector<double> previous, current (width);
    for (size_t m = 0; m < pulses.size(); ++m)
    {
        const auto f = frameOf (pulses[m]);
        const auto next = m + 1 < pulses.size() ? frameOf (pulses[m + 1]) : f + 1;
        const auto from = std::max<int64_t> (f, 0);
        const auto to = std::min (next, frames);
        if (from >= to)
            continue;
        std::fill (current.begin(), current.end(), 0.0);
        for (auto k = from; k < to; ++k)
            for (size_t i = 0; i < width; ++i)
                current[i] += a.chordBands[static_cast<size_t> (k) * width + i];
        if (! previous.empty())
        {
            double dot = 0.0, pp = 0.0, cc = 0.0;
            for (size_t i = 0; i < width; ++i)
            {
                dot += previous[i] * current[i];
                pp += previous[i] * previous[i];
                cc += current[i] * current[i];
            }
            if (pp > 0.0 && cc > 0.0)
                change[m] += 1.0 - dot / std::sqrt (pp * cc);
        }
        previous = current;
    }
}

// Change from the notes themselves: attacks on the pulse, and how the pitch classes held over each
// pulse differ from those of the pulse before.
void noteChange (const std::vector<double>& pulses, const std::vector<HeardPart>& parts, std::vector<double>& change)
{
    const size_t n = pulses.size();
    std::fill (change.begin(), change.end(), 0.0);
    std::vector<std::bitset<12>> classes (n);
    const auto endOf = [&pulses, n] (size_t m)
    {
        return m + 1 < n ? pulses[m + 1] : 2.0 * pulses[m] - pulses[m - 1];
    };
    for (const auto& part : parts)
    {
        if (part.isDrums)
            continue;
        const double w = part.name == "BASS" ? 0.5 : 1.0;
        for (const auto& note : part.notes)
        {
            const double end = note.startSec + note.lengthSec;
            // Pulses within the allowance of the note's start.
            auto m = pulseFrom (pulses, note.startSec);
            for (; m < n && pulses[m] < note.startSec + kAllowance; ++m)
                if (std::abs (note.startSec - pulses[m]) < kAllowance)
                    change[m] += note.velocity / 127.0 * w;
            // Pulses whose span the note covers by more than half: it starts before the span ends and
            // ends after the span starts. The last pulse's span may reach past the next; start one back.
            auto first = static_cast<size_t> (std::upper_bound (pulses.begin(), pulses.end(), note.startSec) - pulses.begin());
            first = first > 0 ? first - 1 : 0;
            for (size_t k = first; k < n && pulses[k] < end; ++k)
            {
                const double o = pulses[k], t = endOf (k);
                if (std::min (end, t) - std::max (note.startSec, o) > (t - o) / 2.0)
                    classes[k].set (static_cast<size_t> (pitchClassOf (note.pitch)));
            }
        }
    }
    for (size_t m = 1; m < n; ++m)
    {
        const auto& s = classes[m];
        const auto& t = classes[m - 1];
        if (s.none())
        {
            if (t.any())
                change[m] += 1.0;
        }
        else
            change[m] += 1.0 - static_cast<double> ((s & t).count()) / static_cast<double> ((s | t).count());
    }
}

// The earliest and the latest start of any note; infinities the wrong way round with no note.
std::pair<double, double> noteStarts (const std::vector<HeardPart>& parts)
{
    double first = std::numeric_limits<double>::infinity(), last = -first;
    for (const auto& part : parts)
        for (const auto& note : part.notes)
        {
            first = std::min (first, note.startSec);
            last = std::max (last, note.startSec);
        }
    return { first, last };
}

// What the drums say of each pulse: +1 for a kick on it, -1 for a snare (the backbeat), by the heard
// hits of every drums part.
std::vector<double> kickOverSnare (const std::vector<double>& pulses, const std::vector<HeardPart>& parts)
{
    std::vector<double> kick (pulses.size(), 0.0), snare (pulses.size(), 0.0);
    for (const auto& part : parts)
        if (part.isDrums)
            for (const auto& note : part.notes)
            {
                auto* row = note.pitch == static_cast<int> (KitPiece::Kick) ? &kick
                          : note.pitch == static_cast<int> (KitPiece::Snare) ? &snare : nullptr;
                if (row == nullptr)
                    continue;
                const auto m = pulseFrom (pulses, note.startSec);
                for (auto k = m; k < pulses.size() && pulses[k] < note.startSec + kAllowance; ++k)
                    (*row)[k] = 1.0;
            }
    for (size_t m = 0; m < pulses.size(); ++m)
        kick[m] -= snare[m];
    return kick;
}

// Whether the bass, on the bar line of the bar from pulse m, plays the pitch class of the bar's lowest
// note (a bass states the root on one): 1 or 0, and -1 when the bar holds no bass note. A bass speaks
// late (its attack is slow to show a pitch): what starts in the first half of the bar's first pulse
// is on the bar line. bassOnTheLine, when given, tells whether the bass strikes on the bar line at all.
int rootOnTheLine (const std::vector<double>& pulses, size_t m, size_t P, const std::vector<HeardPart>& parts,
                   bool* bassOnTheLine = nullptr)
{
    if (m + P >= pulses.size())
        return -1;
    const double start = pulses[m] - kAllowance, end = pulses[m + P] - kAllowance;
    const double line = std::max (pulses[m] + kAllowance, (pulses[m] + pulses[m + 1]) / 2.0);
    int lowest = std::numeric_limits<int>::max();
    std::bitset<12> onTheLine;
    for (const auto& part : parts)
        if (part.name == "BASS")
            for (const auto& note : part.notes)
                if (note.startSec >= start && note.startSec < end)
                {
                    lowest = std::min (lowest, note.pitch);
                    if (note.startSec < line)
                        onTheLine.set (static_cast<size_t> (pitchClassOf (note.pitch)));
                }
    if (bassOnTheLine != nullptr)
        *bassOnTheLine = onTheLine.any();
    if (lowest == std::numeric_limits<int>::max())
        return -1;
    return onTheLine.test (static_cast<size_t> (pitchClassOf (lowest))) ? 1 : 0;
}

// The share of the whole bars of one offset, from..to seconds, of which says (given the bar line's pulse)
// 1; a bar it says -1 of is left out. none when no bar is counted.
template <typename Says>
double shareOfBars (const std::vector<double>& pulses, size_t offset, size_t P, double from, double to, double none, Says says)
{
    int bars = 0, yes = 0;
    for (auto m = offset; m + P < pulses.size(); m += P)
    {
        if (pulses[m] < from || pulses[m] > to)
            continue;
        const int said = says (m);
        if (said < 0)
            continue;
        ++bars;
        yes += said;
    }
    return bars > 0 ? static_cast<double> (yes) / bars : none;
}

// The share of the bars of one offset, from..to seconds, whose bass plays the root on the bar line;
// -1 when none holds a bass note.
double bassOnRoots (const std::vector<double>& pulses, size_t offset, size_t P, const std::vector<HeardPart>& parts,
                    double from, double to)
{
    return shareOfBars (pulses, offset, P, from, to, -1.0, [&] (size_t m) { return rootOnTheLine (pulses, m, P, parts); });
}

// The share of the bar lines of one offset, from..to seconds, where the bass or a kick strikes; 0 with
// none there.
double lowStruckOnLines (const std::vector<double>& pulses, size_t offset, size_t P, const std::vector<HeardPart>& parts,
                         const std::vector<double>& drums, double from, double to)
{
    return shareOfBars (pulses, offset, P, from, to, 0.0, [&] (size_t m)
    {
        bool bassOnTheLine = false;
        rootOnTheLine (pulses, m, P, parts, &bassOnTheLine);
        return bassOnTheLine || drums[m] > 0.0 ? 1 : 0;
    });
}

// Whether the kick and the bass say offset a is a downbeat as surely as offset b: the kick lands on
// most of a's bar lines from the first sound on, at least as often as on b's, and the bass plays the
// root on a's at least as often as on b's. Harmonic change alone then does not move bar one off a (a
// bass line whose fifth is the next bar's root changes least where its bars begin).
bool bandSaysOne (const std::vector<double>& pulses, const std::vector<double>& drums, const std::vector<HeardPart>& parts,
                  size_t a, size_t b, size_t P)
{
    const auto [first, last] = noteStarts (parts);
    const double from = first - kAllowance, to = last + kAllowance;
    const auto kicks = [&] (size_t offset)
    {
        double sum = 0.0;
        int count = 0;
        for (auto m = offset; m < pulses.size(); m += P)
            if (pulses[m] >= from && pulses[m] <= to)
            {
                sum += drums[m];
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };
    const double ka = kicks (a);
    return ka >= kMostBars && ka >= kicks (b) && bassOnRoots (pulses, a, P, parts, from, to) >= bassOnRoots (pulses, b, P, parts, from, to);
}

// How many of a part's notes start at t, within the allowance.
std::ptrdiff_t notesAt (const HeardPart& part, double t)
{
    return std::count_if (part.notes.begin(), part.notes.end(), [t] (const PartNote& note) { return std::abs (note.startSec - t) <= kAllowance; });
}

// Whether the band already plays from the first sound up to a downbeat: something strikes on the
// downbeat, and every voice striking there sounded before it. Each drum of the kit is a voice of its
// own, and a part's chords one apart from its single notes. A pickup is played by fewer of the band
// than come in on the downbeat after it: a fill without the kick, a tune before the chords, a bass
// before the band.
bool playingBefore (const std::vector<HeardPart>& parts, double first, double downbeat)
{
    const auto chordAt = [] (const HeardPart& part, double t) { return notesAt (part, t) > 1; };
    bool struck = false;
    for (const auto& part : parts)
        for (const auto& note : part.notes)
        {
            if (std::abs (note.startSec - downbeat) > kAllowance)
                continue;
            struck = true;
            const bool chord = ! part.isDrums && chordAt (part, note.startSec);
            const bool before = std::any_of (part.notes.begin(), part.notes.end(), [&] (const PartNote& other)
            {
                return other.startSec >= first - kAllowance && other.startSec < downbeat - kAllowance
                    && (part.isDrums ? other.pitch == note.pitch : ! chord || chordAt (part, other.startSec));
            });
            if (! before)
                return false;
        }
    return struck;
}

// How much the harmony changes at each pulse: 1 - the cosine between the pitch classes the pitched parts
// hold over the bar before the pulse and over the bar from it (each class weighed by how long it sounds).
// Chords mostly change at bar lines, whatever the rhythm the band plays them in; 0 where either bar is
// silent.
std::vector<double> harmonyChange (const std::vector<double>& pulses, const std::vector<HeardPart>& parts, size_t P)
{
    const size_t n = pulses.size();
    std::vector<std::array<double, 12>> held (n, std::array<double, 12> {});
    for (const auto& part : parts)
    {
        if (part.isDrums)
            continue;
        for (const auto& note : part.notes)
        {
            const double end = note.startSec + note.lengthSec;
            auto k = static_cast<size_t> (std::upper_bound (pulses.begin(), pulses.end(), note.startSec) - pulses.begin());
            k = k > 0 ? k - 1 : 0;
            for (; k + 1 < n && pulses[k] < end; ++k)
                held[k][static_cast<size_t> (pitchClassOf (note.pitch))] += std::max (0.0, std::min (end, pulses[k + 1]) - std::max (note.startSec, pulses[k]));
        }
    }
    std::vector<double> change (n, 0.0);
    for (size_t m = P; m + P <= n; ++m)
    {
        std::array<double, 12> before {}, after {};
        for (size_t j = 0; j < P; ++j)
            for (size_t c = 0; c < 12; ++c)
            {
                before[c] += held[m - P + j][c];
                after[c] += held[m + j][c];
            }
        double dot = 0.0, bb = 0.0, aa = 0.0;
        for (size_t c = 0; c < 12; ++c)
        {
            dot += before[c] * after[c];
            bb += before[c] * before[c];
            aa += after[c] * after[c];
        }
        if (bb > 0.0 && aa > 0.0)
            change[m] = 1.0 - dot / std::sqrt (bb * aa);
    }
    return change;
}

// The harmony's change on the pulses of each offset in the bar, from the span of pulses before each to the
// span from it (a bar unless given), over the pulses with music in the bar before and in the bar after
// (the silence around the music is no change of chord). A bass line alone says too little of the chords
// (its fifth is the next chord's root): without a part that plays chords or a tune above it, every
// offset is alike.
std::vector<double> harmonyByOffset (const std::vector<double>& pulses, const std::vector<HeardPart>& parts, size_t P,
                                     size_t span = 0)
{
    std::vector<double> sums (P, 0.0);
    const bool chordsHeard = std::any_of (parts.begin(), parts.end(), [] (const HeardPart& p)
    {
        return ! p.isDrums && p.name != "BASS" && p.notes.size() > kFewestChordNotes;
    });
    if (! chordsHeard)
        return sums;
    const auto change = harmonyChange (pulses, parts, span > 0 ? span : P);
    const auto [first, last] = noteStarts (parts);
    std::vector<int> counts (P, 0);
    for (size_t m = P; m + P < pulses.size(); ++m)
        if (pulses[m - P] >= first - kAllowance && pulses[m + P - 1] <= last)
        {
            sums[m % P] += change[m];
            ++counts[m % P];
        }
    for (size_t i = 0; i < P; ++i)
        sums[i] /= std::max (1, counts[i]);
    return sums;
}

// The harmony's change by offset (harmonyByOffset over bars of P pulses, spans of span), turned to start at
// the offset where the chords change most: [0] on their bar lines, [P / 2] halfway between. All 0 without
// chords.
std::vector<double> harmonyFromItsLine (const std::vector<double>& pulses, const std::vector<HeardPart>& parts, size_t P, size_t span)
{
    auto halves = harmonyByOffset (pulses, parts, P, span);
    std::rotate (halves.begin(), std::max_element (halves.begin(), halves.end()), halves.end());
    return halves;
}

// Whether the chords change on the bar lines of the pulse where the music starts as much as on those of
// another pulse (within kHarmonyDoubt).
bool chordsChangeAsMuch (const std::vector<double>& harmony, size_t start, size_t other)
{
    return harmony[start % harmony.size()] >= harmony[other % harmony.size()] - kHarmonyDoubt;
}

void divideByMean (std::vector<double>& values)
{
    double mean = 0.0;
    for (double v : values)
        mean += v;
    mean /= static_cast<double> (values.size());
    if (mean > 0.0)
        for (auto& v : values)
            v /= mean;
}

} // namespace

PulseEvidence pulseEvidence (const std::vector<const Analysis*>& analyses, const Grid& grid, const std::vector<HeardPart>& parts)
{
    const size_t n = grid.pulses.size();
    PulseEvidence ev { std::vector<double> (n, 0.0), std::vector<double> (n, 0.0), std::vector<double> (n, 0.0) };
    for (const auto* a : analyses)
    {
        addAttacks (*a, grid.pulses, ev.low, ev.mid);
        addChordChange (*a, grid.pulses, ev.change);
    }
    const bool manyNotes = std::any_of (parts.begin(), parts.end(), [] (const HeardPart& p) { return ! p.isDrums && p.notes.size() > 7; });
    if (manyNotes)
        noteChange (grid.pulses, parts, ev.change);
    divideByMean (ev.low);
    divideByMean (ev.mid);
    divideByMean (ev.change);
    return ev;
}

namespace
{
// The downbeat scores, given the harmony's change over whole bars at each offset (harmonyByOffset; read
// in bars of four and of two only).
std::vector<double> scoresOverBars (const std::vector<const Analysis*>& analyses, const Grid& grid, int pulsesPerBar,
                                    const std::vector<HeardPart>& parts, const std::vector<double>& overBars)
{
    const auto& pulses = grid.pulses;
    const size_t n = pulses.size();
    const int P = pulsesPerBar;
    if (P < 2 || n < 2 * static_cast<size_t> (P))
        return { 1.0 };
    const auto ev = pulseEvidence (analyses, grid, parts);
    const auto& low = ev.low;
    const auto& mid = ev.mid;
    const auto& change = ev.change;

    // The means are taken over the pulses where the music sounds. The grid runs on into silence at both
    // ends (a lead-in, the pulses before 0 and past the end), and a position with fewer silent pulses
    // than another would score higher for nothing heard.
    const auto [firstStart, lastStart] = noteStarts (parts);
    const double from = firstStart - kAllowance, to = lastStart + kAllowance;
    const auto sounding = [&pulses, from, to, n, P]
    {
        for (size_t i = 0; i < static_cast<size_t> (P); ++i)
        {
            bool any = false;
            for (size_t m = i; m < n && ! any; m += static_cast<size_t> (P))
                any = pulses[m] >= from && pulses[m] <= to;
            if (! any)
                return false;
        }
        return true;
    }();
    const auto drums = kickOverSnare (pulses, parts);
    std::vector<double> L (static_cast<size_t> (P)), M (static_cast<size_t> (P)), C (static_cast<size_t> (P)),
        K (static_cast<size_t> (P)), R (static_cast<size_t> (P));
    bool rootsHeard = true;
    // The bar lines counted: those where the music sounds, or all of them.
    const double linesFrom = sounding ? from : -kAllowance - 1.0e9, linesTo = sounding ? to : 1.0e9;
    for (int i = 0; i < P; ++i)
    {
        double sl = 0.0, sm = 0.0, sc = 0.0, sk = 0.0;
        int count = 0;
        for (auto m = static_cast<size_t> (i); m < n; m += static_cast<size_t> (P))
        {
            if (sounding && (pulses[m] < from || pulses[m] > to))
                continue;
            sl += low[m];
            sm += mid[m];
            sc += change[m];
            sk += drums[m];
            ++count;
        }
        const auto ii = static_cast<size_t> (i);
        L[ii] = sl / count;
        M[ii] = sm / count;
        C[ii] = sc / count;
        K[ii] = sk / count;
        R[ii] = bassOnRoots (pulses, ii, static_cast<size_t> (P), parts, linesFrom, linesTo);
        rootsHeard = rootsHeard && R[ii] >= 0.0;
    }
    // In bars of three, a low attack that clearly outweighs the other two, where the bass or the kick
    // strikes on most bar lines, is the oom on one: the chords' change on the pulse after it is that
    // bar's, coming in on two.
    if (P == 3)
    {
        const auto oom = static_cast<size_t> (std::max_element (L.begin(), L.end()) - L.begin());
        const auto two = (oom + 1) % 3;
        if (L[oom] >= kOomOverPah * std::max (L[two], L[(oom + 2) % 3])
            && lowStruckOnLines (pulses, oom, 3, parts, drums, linesFrom, linesTo) >= kMostBars)
            C[oom] = std::max (C[oom], C[two]);
    }
    std::vector<double> scores (static_cast<size_t> (P));
    // In bars of four, a backbeat repeats its accents every half bar, and a pickup struck by the band
    // (a kick, the bass and a chord on three or four) sounds like a one. Chords that change once a bar
    // (over half bars, on its bar lines clearly more than halfway through it) say which half starts the
    // bar. A waltz's chords come on two and three, off its bar lines; chords every two beats say nothing
    // of the halves. In bars of two (a 6/8's dotted quarters), the chords change on the bar lines.
    std::vector<double> harmony (static_cast<size_t> (P), 0.0);
    if (P == 4)
    {
        const auto halves = harmonyByOffset (pulses, parts, 4, 2);
        const auto line = static_cast<size_t> (std::max_element (overBars.begin(), overBars.end()) - overBars.begin());
        if (halves[(line + 2) % 4] <= kOnceABar * halves[line])
            harmony = overBars;
    }
    else if (P == 2)
        harmony = overBars;
    for (int i = 0; i < P; ++i)
    {
        const auto ii = static_cast<size_t> (i);
        double score = 0.5 * L[ii] + 2.0 * C[ii] - 0.3 * M[ii] + kDrumsWeight * K[ii] + (rootsHeard ? kRootWeight * R[ii] : 0.0)
                       + kBarHarmonyWeight * harmony[ii];
        if (P == 4)
            score += 0.15 * (M[static_cast<size_t> ((i + 1) % 4)] + M[static_cast<size_t> ((i + 3) % 4)]);
        else if (P == 2)
            score += 0.3 * M[static_cast<size_t> ((i + 1) % 2)];
        scores[ii] = score;
    }
    return scores;
}
} // namespace

std::vector<double> downbeatScores (const std::vector<const Analysis*>& analyses, const Grid& grid,
                                    int pulsesPerBar, const std::vector<HeardPart>& parts)
{
    const bool read = pulsesPerBar == 2 || pulsesPerBar == 4;
    return scoresOverBars (analyses, grid, pulsesPerBar, parts,
                           read ? harmonyByOffset (grid.pulses, parts, static_cast<size_t> (pulsesPerBar)) : std::vector<double> {});
}

bool chordsBetweenPulses (const Grid& grid, int pulsesPerBar, const std::vector<HeardPart>& parts)
{
    const auto& p = grid.pulses;
    const auto P = static_cast<size_t> (std::max (1, pulsesPerBar));
    if (p.size() < 2)
        return false;
    std::vector<double> halves;
    for (size_t k = 0; k + 1 < p.size(); ++k)
    {
        halves.push_back (p[k]);
        halves.push_back ((p[k] + p[k + 1]) / 2.0);
    }
    halves.push_back (p.back());
    const auto change = harmonyByOffset (halves, parts, 2 * P);
    double on = 0.0, between = 0.0;
    for (size_t i = 0; i < change.size(); ++i)
    {
        auto& best = i % 2 == 0 ? on : between;
        best = std::max (best, change[i]);
    }
    return between > kBetweenOverOn * on;
}

double firstSound (const std::vector<HeardPart>& parts)
{
    const double first = noteStarts (parts).first;
    return std::isfinite (first) ? first : 0.0;
}

int barOneIndex (const Grid& grid, int offset, int pulsesPerBar, double time)
{
    const int P = std::max (1, pulsesPerBar);
    const int index = ((offset % P) + P) % P;
    const auto n = grid.pulses.size();
    if (static_cast<size_t> (index) >= n)
        return index;
    int last = index;
    for (auto k = static_cast<size_t> (index); k < n && grid.pulses[k] <= time + kAllowance; k += static_cast<size_t> (P))
        last = static_cast<int> (k);
    return last;
}

namespace
{

// The envelope's largest value within a frame of a time; 0 outside it.
double envelopeAt (const std::vector<float>& e, double seconds)
{
    const auto f = frameOf (seconds);
    double v = 0.0;
    for (auto k = f - 1; k <= f + 1; ++k)
        if (k >= 0 && k < static_cast<int64_t> (e.size()))
            v = std::max (v, static_cast<double> (e[static_cast<size_t> (k)]));
    return v;
}

// The correlation of a sequence with itself lag steps later, over the steps from..to.
double selfSimilarity (const std::vector<double>& x, size_t from, size_t to, size_t lag)
{
    if (to < from + lag + 2)
        return 0.0;
    double ma = 0.0, mb = 0.0;
    const auto count = static_cast<double> (to - from - lag);
    for (size_t m = from; m + lag < to; ++m)
    {
        ma += x[m];
        mb += x[m + lag];
    }
    ma /= count;
    mb /= count;
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t m = from; m + lag < to; ++m)
    {
        ab += (x[m] - ma) * (x[m + lag] - mb);
        aa += (x[m] - ma) * (x[m] - ma);
        bb += (x[m + lag] - mb) * (x[m + lag] - mb);
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

// Whether a drums part strikes a snare at a time, within the allowance.
bool snareAt (const std::vector<HeardPart>& parts, double t)
{
    return std::any_of (parts.begin(), parts.end(), [t] (const HeardPart& part)
    {
        return part.isDrums && std::any_of (part.notes.begin(), part.notes.end(), [t] (const PartNote& note)
        {
            return note.pitch == static_cast<int> (KitPiece::Snare) && std::abs (note.startSec - t) <= kAllowance;
        });
    });
}

// The larger of the low and mid attacks of all analyses within two frames of a time.
double attackAt (const std::vector<const Analysis*>& analyses, double seconds)
{
    double v = 0.0;
    const auto f = frameOf (seconds);
    for (const auto* a : analyses)
        for (auto k = std::max<int64_t> (f - 2, 0); k <= f + 2; ++k)
        {
            const auto kk = static_cast<size_t> (k);
            if (kk < a->lowRise.size())
                v = std::max (v, static_cast<double> (a->lowRise[kk]));
            if (kk < a->midRise.size())
                v = std::max (v, static_cast<double> (a->midRise[kk]));
        }
    return v;
}

// Whether a compound pulse falls into bars of two (a 6/8's dotted quarters), from..to the pulses where
// the music sounds: unless the chords change once in four pulses, or, with no chords heard, the low
// attacks do not repeat after two pulses.
bool barsOfTwo (const std::vector<double>& pulses, const std::vector<HeardPart>& parts, const std::vector<double>& low,
                size_t from, size_t to)
{
    const auto halves = harmonyFromItsLine (pulses, parts, 4, 2);
    if (halves[0] > 0.0)
        return halves[2] > kOnceInFour * halves[0];
    return selfSimilarity (low, from, to, 2) >= kLowInTwos;
}

} // namespace

HeardMeter guessMeter (const std::vector<const Analysis*>& analyses, const std::vector<float>& envelope,
                       const Grid& grid, const std::vector<HeardPart>& parts)
{
    HeardMeter heard { meterNamed ("4/4"), grid.bpm };
    const auto& p = grid.pulses;
    const auto [firstStart, lastStart] = noteStarts (parts);
    // The pulses where the music sounds.
    const auto from = pulseFrom (p, firstStart);
    const auto to = static_cast<size_t> (std::upper_bound (p.begin(), p.end(), lastStart + kAllowance) - p.begin());
    if (! std::isfinite (firstStart) || to < from + kFewestSoundingPulses)
        return heard;

    // A compound pulse sounds on both its thirds, more than on its half and well enough beside the
    // pulse itself (a swung off-beat sounds on the second third only).
    double on = 0.0, half = 0.0, thirds = 0.0, longShort = 0.0;
    for (size_t m = from; m + 1 < to; ++m)
    {
        const double a = p[m], d = p[m + 1] - p[m];
        on += envelopeAt (envelope, a);
        half += envelopeAt (envelope, a + d / 2.0);
        const double second = envelopeAt (envelope, a + 2.0 * d / 3.0);
        thirds += std::min (envelopeAt (envelope, a + d / 3.0), second);
        longShort += second;
    }
    const auto ev = pulseEvidence (analyses, grid, parts);
    const bool compound = thirds > kThirdsOverHalf * half && thirds > kThirdsOfPulse * on;
    if (compound && barsOfTwo (p, parts, ev.low, from, to))
        return { meterNamed ("6/8"), grid.bpm };
    // A long-short pulse is a shuffle's quarter as well as a 6/8's dotted quarter; the bar tells them
    // apart: a 6/8's chords change on every other pulse alike and not between, a shuffle's once in four.
    if (! compound && longShort > kLongShortOverHalf * half && longShort > kLongShortOfPulse * on)
    {
        // A 6/8 swing strikes its short notes nearly as loud as the pulse, the snare on them.
        if (longShort > kSwungEighthOfPulse * on)
        {
            int snared = 0;
            for (size_t m = from; m + 1 < to; ++m)
                snared += snareAt (parts, p[m] + 2.0 * (p[m + 1] - p[m]) / 3.0) ? 1 : 0;
            if (snared >= kSnaredShortNotes * static_cast<double> (to - from - 1))
                return { meterNamed ("6/8"), grid.bpm };
        }
        const auto halves = harmonyFromItsLine (p, parts, 4, 2);
        const double other = halves[2];
        const double between = std::max (halves[1], halves[3]);
        if (halves[0] > 0.0 && other >= kBarsOfTwo * halves[0] && between < other)
            return { meterNamed ("6/8"), grid.bpm };
    }

    // Bars of three or of four: how each kind of evidence (the drums' kicks and snares too) repeats after
    // three pulses and after four.
    const auto drums = kickOverSnare (p, parts);
    double three = 0.0, four = 0.0, two = 0.0;
    for (const auto* x : { &ev.low, &ev.mid, &ev.change, &drums })
    {
        three += selfSimilarity (*x, from, to, 3) + selfSimilarity (*x, from, to, 6);
        four += selfSimilarity (*x, from, to, 4) + selfSimilarity (*x, from, to, 8);
        two += selfSimilarity (*x, from, to, 2);
    }
    // Bars of three repeat after three and six pulses better than after two, where a waltz's one meets
    // its three and its two the next bar's one; a backbeat repeats after two pulses, however loosely its
    // bars of four repeat (a kit that varies from bar to bar, a band read at half its tempo).
    if (! (three > four + kThreeOverFour) || ! (three > 2.0 * two))
        return heard;

    // Three quarters or two dotted quarters: a 6/8 counted in quarters is accented halfway through its
    // second quarter (the fourth eighth), not on the second and third quarters.
    const auto scores = downbeatScores (analyses, grid, 3, parts);
    const auto offset = static_cast<size_t> (std::max_element (scores.begin(), scores.end()) - scores.begin());
    double middle = 0.0, onBeats = 0.0;
    for (size_t m = from + (offset + 3 - from % 3) % 3; m + 3 < to; m += 3)
    {
        middle += attackAt (analyses, (p[m + 1] + p[m + 2]) / 2.0);
        onBeats += std::max (attackAt (analyses, p[m + 1]), attackAt (analyses, p[m + 2]));
    }
    if (middle > onBeats)
    {
        // Two dotted quarters, in a 6/8 or in half a bar of four played in triplets: chords that change
        // (over spans of three pulses) once in six, as they change once a bar of four, say the latter.
        const auto halves = harmonyFromItsLine (p, parts, 6, 3);
        const bool onceInSix = halves[0] > 0.0 && halves[3] <= kOnceInFour * halves[0];
        return { meterNamed (onceInSix ? "4/4" : "6/8"), grid.bpm * 2.0 / 3.0 };
    }
    return { meterNamed ("3/4"), grid.bpm };
}

namespace
{
// The mean of a pulse's evidence over the bar lines of one offset from the first sound on.
double onBarLines (const std::vector<double>& values, const std::vector<double>& pulses, size_t offset, size_t P, double first)
{
    double sum = 0.0;
    int count = 0;
    for (auto m = offset; m < values.size(); m += P)
        if (pulses[m] >= first - kAllowance)
        {
            sum += values[m];
            ++count;
        }
    return sum / std::max (1, count);
}

// The bar line the evidence and the music's start say: bar one, or when the music starts after it, the
// start of the bar that holds the pickup. harmony is the harmony's change over bars at each offset, drums
// the kit's kick-over-snare at each pulse.
int barOneByEvidence (const std::vector<const Analysis*>& analyses, const Grid& grid, int pulsesPerBar,
                      const std::vector<HeardPart>& parts, const std::vector<double>& harmony,
                      const std::vector<double>& drums)
{
    const double first = firstSound (parts);
    const auto scores = scoresOverBars (analyses, grid, pulsesPerBar, parts, harmony);
    const auto [worstIt, bestIt] = std::minmax_element (scores.begin(), scores.end());
    const double best = *bestIt, worst = *worstIt;
    // Scores within a tenth of their spread count as equally good, and never less than the tenth that
    // equal scores allow: nearly equal scores (a groove with no downbeat evidence) would otherwise leave
    // noise to choose, not the first sound.
    const double tolerance = std::max (0.1, 0.1 * (best - worst));
    // Music mostly starts on bar one: of the nearly best positions, one whose bar line falls on the
    // first sound is bar one. Failing that, the bar line of the best position, the nearest the first
    // sound among equally good ones; not a lesser position whose bar line merely lies nearer.
    const double equal = kEqualShare * (best - worst);
    // A bar line at the first sound may be bar one only when what sounds there does not say otherwise:
    // the drums strike there as on the best position's bar lines (not a snare where they kick), and a
    // bass that strikes there plays the root (a pickup leads up to the root; a bass coming in later says
    // nothing of the bar line).
    const auto P = static_cast<size_t> (std::max (1, pulsesPerBar));
    const auto bestOffset = static_cast<size_t> (bestIt - scores.begin());
    const double downbeatDrums = onBarLines (drums, grid.pulses, bestOffset, P, first);
    const auto mayStart = [&] (size_t m)
    {
        bool bassOnTheLine = false;
        return drums[m] >= downbeatDrums - kDrumsDoubt && (rootOnTheLine (grid.pulses, m, P, parts, &bassOnTheLine) != 0 || ! bassOnTheLine);
    };
    // Where the music starts is taken over the bar lines the evidence chose only when the chords change
    // there as much (harmony): a pickup leads into the first chord, where a band that starts on bar one
    // changes chord on the bar lines of its first sound whatever its accents say.

    int chosen = 0;
    double nearest = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < scores.size(); ++i)
    {
        if (scores[i] < best - tolerance)
            continue;
        const int candidate = barOneIndex (grid, static_cast<int> (i), pulsesPerBar, first);
        if (static_cast<size_t> (candidate) >= grid.pulses.size())
            continue;
        const double distance = std::abs (first - grid.pulses[static_cast<size_t> (candidate)]);
        const bool onFirstSound = distance <= kAllowance && mayStart (static_cast<size_t> (candidate))
                                  && chordsChangeAsMuch (harmony, i, bestOffset);
        if ((scores[i] >= best - equal || onFirstSound) && distance < nearest)
        {
            nearest = distance;
            chosen = candidate;
        }
    }
    // Music mostly starts on bar one. The band comes in on the first pulse, from the first sound to a
    // bar after it, struck as a one is struck: a kick (with no kick heard, a low attack as strong as the
    // downbeats'), not a snare, and the root when the bass plays there; hats before it are a lead-in.
    // Its bar line is taken over the one chosen when its position sounds nearly as much like a downbeat
    // as the best, when the kick and the bass say so as surely as they do of the best, or when it
    // strikes far lower than the downbeats whatever the rest says (a waltz's chords on two and three
    // change more than its bass on one).
    const auto from = pulseFrom (grid.pulses, first);
    const bool onFirstPulse = from < grid.pulses.size() && grid.pulses[from] <= first + kAllowance;
    if (scores.size() == P)
    {
        const double startTolerance = std::max (0.1, kStartShare * (best - worst));
        const auto low = pulseEvidence (analyses, grid, parts).low;
        const double downbeatLow = onBarLines (low, grid.pulses, bestOffset, P, first);
        const auto to = std::min (from + P, grid.pulses.size());
        auto m = from;
        const auto struck = [&parts, &grid] (size_t k)
        {
            return std::any_of (parts.begin(), parts.end(), [t = grid.pulses[k]] (const HeardPart& part) { return notesAt (part, t) > 0; });
        };
        const bool kicksHeard = std::any_of (parts.begin(), parts.end(), [] (const HeardPart& part)
        {
            return part.isDrums && std::any_of (part.notes.begin(), part.notes.end(), [] (const PartNote& note) { return note.pitch == static_cast<int> (KitPiece::Kick); });
        });
        const auto strikesAsOne = [&] (size_t k) { return kicksHeard ? drums[k] > 0.0 : low[k] >= kStartLow * downbeatLow; };
        while (m < to && ! (struck (m) && mayStart (m) && strikesAsOne (m)))
            ++m;
        if (m < to && grid.pulses[static_cast<size_t> (chosen)] < grid.pulses[m] - kAllowance
            && (scores[m % P] >= best - startTolerance || low[m] >= kStartStrike * downbeatLow
                || bandSaysOne (grid.pulses, drums, parts, m % P, bestOffset, P))
            && chordsChangeAsMuch (harmony, m, static_cast<size_t> (chosen)))
        {
            // A lead-in of hats alone counts the band in and is no bar of the song; anything else
            // before the band (a fill, a bass or a tune leading up) is a pickup, in the bar before. When
            // the band already played all of it from the first sound, on a pulse that sounds nearly as
            // much like a downbeat and where the chords change as much, it was no pickup: the song starts
            // there.
            const double in = grid.pulses[m] - kAllowance;
            const bool pickup = std::any_of (parts.begin(), parts.end(), [in] (const HeardPart& part)
            {
                return std::any_of (part.notes.begin(), part.notes.end(), [&part, in] (const PartNote& note)
                {
                    return note.startSec < in && ! (part.isDrums && note.pitch == static_cast<int> (KitPiece::Hat));
                });
            });
            if (! pickup)
                return static_cast<int> (m);
            if (! onFirstPulse || scores[from % P] < best - startTolerance || ! playingBefore (parts, first, grid.pulses[m])
                || ! chordsChangeAsMuch (harmony, from, m))
                return barOneIndex (grid, static_cast<int> (m % P), pulsesPerBar, first);
            return static_cast<int> (from);
        }
    }
    // A bar line before the first sound needs a pickup to fill the bar up to the next one; music that
    // starts on a pulse with the band already playing, changing chord there, starts on bar one.
    const auto next = static_cast<size_t> (chosen) + P;
    if (onFirstPulse && grid.pulses[static_cast<size_t> (chosen)] < first - kAllowance && next < grid.pulses.size()
        && playingBefore (parts, first, grid.pulses[next]) && chordsChangeAsMuch (harmony, from, next))
        return static_cast<int> (from);
    return chosen;
}

} // namespace

int chooseBarOne (const std::vector<const Analysis*>& analyses, const Grid& grid, int pulsesPerBar,
                  const std::vector<HeardPart>& parts)
{
    if (grid.pulses.empty())
        return 0;
    const auto P = static_cast<size_t> (std::max (1, pulsesPerBar));
    const auto harmony = harmonyByOffset (grid.pulses, parts, P);
    const auto drums = kickOverSnare (grid.pulses, parts);
    const int chosen = barOneByEvidence (analyses, grid, pulsesPerBar, parts, harmony, drums);
    const double first = noteStarts (parts).first;
    const auto line = static_cast<size_t> (chosen);
    if (! std::isfinite (first) || grid.pulses[line] >= first - kAllowance || line + P >= grid.pulses.size())
        return chosen;
    // A band of three parts and more all coming in together on the first pulse starts the song there: more
    // than half a bar played by the whole band, whose chords change on the bar lines of its first pulse,
    // is the first bar, whatever the accents of the bars after it say; unless its drums strike there
    // less like a downbeat than on the bar lines (a waltz's tune and hats before the kick and the bass's
    // root, whose chords change most on two, where they come in).
    const auto from = pulseFrom (grid.pulses, first);
    if (from < grid.pulses.size() && grid.pulses[from] <= first + kAllowance && 2 * (line + P - from) > P && parts.size() >= 3
        && chordsChangeAsMuch (harmony, from, line) && drums[from] >= onBarLines (drums, grid.pulses, line % P, P, first) - kDrumsDoubt)
    {
        const double start = grid.pulses[from];
        const bool together = std::all_of (parts.begin(), parts.end(), [start] (const HeardPart& part)
        {
            return std::any_of (part.notes.begin(), part.notes.end(), [start] (const PartNote& note) { return std::abs (note.startSec - start) <= kTogether; });
        });
        if (together)
            return static_cast<int> (from);
    }
    // The bar line lies before the music: what sounds up to the next one is a pickup, and bar one is the
    // downbeat after it.
    return static_cast<int> (line + P);
}

double pickupQuarters (const Grid& grid, int barOne, const Meter& meter, double firstSound, double early)
{
    if (barOne < 0 || static_cast<size_t> (barOne) >= grid.pulses.size() || meter.den <= 0)
        return 0.0;
    const double before = (barOne - pulseAt (grid.pulses, firstSound)) * meter.quartersPerPulse;
    const double beat = 4.0 / meter.den;
    const double pickup = std::ceil ((before - early) / beat - 1.0e-9) * beat;
    return before - early > kLeastPickup * beat && pickup < meter.num * beat - 1.0e-9 ? pickup : 0.0;
}

} // namespace quorbel::listen::detail
