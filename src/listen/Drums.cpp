#include "Analysis.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <map>

namespace quorbel::listen::detail
{

namespace
{

constexpr int kKick = 36;
constexpr int kSnare = 38;
constexpr int kHat = 42;
constexpr double kHatSpanFrames = 0.6 * kFramesPerSecond;
// A kick puts at least this share of its 120-250 Hz energy below 90 Hz (a snare alone some 0.05, a snare
// over a bass note up to 0.3, a kick with a snare 0.35 and more), within the frames in which its pitch
// falls from the body to the sub.
constexpr double kSubShare = 0.3;
constexpr size_t kSubFrames = 6;
// A kick's sub holds while its pitch falls: two frames on it keeps at least this share of its first two
// frames; the onset of a bass note or the thump of another drum fades from the sub within a frame or two.
constexpr double kSubHold = 0.25;
// A kick under a snare's body reaches at least this share of the usual kick's sub (a snare alone a tenth
// and less, a bass note's onset a fifth).
constexpr double kKickUnderSnareSub = 0.5;
constexpr size_t kSubDecayFrames = 8;
// Hits of one drum within this many frames either side (about 4 s) are a hit's neighbours.
constexpr double kNeighbourFrames = 4.0 * kFramesPerSecond;
// A kick with less than this share of the level of the loud kicks around it is a bass note's onset; one
// whose low end then dies away within kSubDecayFrames needs only the second share (a kick at two thirds
// of the loud ones' velocity keeps a fifth to a quarter of their energy).
constexpr double kKickLevelShare = 0.35;
constexpr double kSoftKickLevelShare = 0.2;
constexpr double kUsualVelocity = 96.0;
// A bass note rings on in the harmonic part's low end, where a kick leaves little: over the frames 4 to 8
// after an onset the harmonic 30-130 Hz level comes to a share of the onset's percussive peak (a kick alone
// 0.05 and less, a kick on a bass note 0.2 to 2, a bass note's onset 0.3 to 5). Where the song's kicks are
// heard apart from the bass, a tenth of them ring on less than kBassRing (0.65 and less); where even that
// tenth rings on more (0.85 to 2.7 under a walking or two-beat bass) the onsets are the bass's, and those
// that ring on over kRingingKick are no kicks. A song is judged on kFewestKicksToJudge onsets and more, so
// that the tenth rests on no one or two of them: a waltz's kick on one, always on a bass note, gives as
// few as 8 to 16, and a short song's bass on one as few as 20 to 24, too few to tell the two apart.
constexpr double kBassRing = 0.8;
constexpr double kRingingKick = 0.3;
constexpr size_t kFewestKicksToJudge = 25;
// A snare puts at least this share of its energy below 130 Hz into 150-1500 Hz (a kick alone 0.3 and
// less, a snare alone 1 and more).
constexpr double kSnareMidShare = 0.5;
// A snare's shell sounds from 150 to 400 Hz and rises there by at least this share of its rise from 400
// to 1500 Hz; the attack of a clavinet, a guitar or a bright keys chord lies mostly above 400 Hz.
constexpr double kShellShare = 0.5;
// A hit that does not ring on keeps at least this share of its 400-5000 Hz sound in the percussive part over
// kUnringingFrames. A side-stick's click brings at least kClickShare of its 400-1500 Hz rise to 1.5-5 kHz
// and at most kClickTopShare of that above 5 kHz.
constexpr double kUnringingShare = 0.85;
constexpr double kClickShare = 0.5;
constexpr double kClickTopShare = 0.6;
// A side-stick's click at 1.5-5 kHz is this many times a closed hat's there, or more.
constexpr double kClickOverHat = 3.0;
// A snare struck with a kick brings its shell to the middle bands on top of the kick: at least this many
// times the middle-band level of a kick alone (keys or a bass note struck with a kick bring less).
constexpr double kSnareOverKick = 1.8;
// A snare's wires reach at least this share of the crack-band level of the loud snares around it; struck
// with a kick, whose beater clicks there too (a third to a half of a snare's level), this share.
constexpr double kSnareCrackShare = 0.35;
constexpr double kSnareWithKickCrackShare = 0.6;
// A ghost note's wires are too soft to hear beside a hat, but its shell is plain where it rises from near
// silence: its rise at 150-400 Hz this many times that at 400-1500 Hz and above that below 130 Hz, and
// the shell this many natural-log units (20 times) above the frames before it (keys chords in the same
// bands rise from the ring of the chord before, 2 units and less).
constexpr double kSoftShellOverAbove = 3.0;
constexpr double kSoftLift = 3.0;
// Under a band the rules above miss about half the snares: strummed chords fill the bands above 150 Hz
// so that a brushed or soft snare stands too little above them, and a snare struck with the kick brings
// less to the middle than the kick with the bass. The song's own clear snares (heard by their wires and
// shell away from the kicks, at least kFewestClearSnares of them) show what its snare brings and where
// it falls in the bar: a rise that comes back at their place, the lag of their pattern or twice it on
// from one of them (within kRepeatSlack frames), and brings at least kRepeatShare of their usual rise
// to the shell, the wires and the top bands alike is a snare too (under a band some three in four such
// rises are). A hat over a kick brings far more at the top against the wires than a snare does: at most
// kRepeatTopOverCrack times the snares' balance.
constexpr size_t kFewestClearSnares = 4;
constexpr int kRepeatSlack = 2;
constexpr double kRepeatShare = 0.5;
constexpr double kRepeatTopOverCrack = 2.0;
// The pattern's lag is the shortest between 0.3 s and 4.5 s at which at least kLagShare as
// many clear snares come back as at the lag where most do (a backbeat comes back every half bar).
constexpr double kShortestLag = 0.3 * kFramesPerSecond;
constexpr double kLongestLag = 4.5 * kFramesPerSecond;
constexpr double kLagShare = 0.8;
// A snare struck with a kick that the rules above miss is heard by what it brings on top of the kick. The
// song's kicks heard alone (no snare rising with them, nor a hat where enough are without; of those the half
// that bring least to the middle against the sub, as the backbeat's snares may fall on half the kicks) and
// its clear snares, at least kFewestAlone of each, give each drum's usual rise in the sub, the shell, the
// middle and the wires. A snare brings next to nothing to the sub, so there a rise shows how loud its kick
// is; what it brings beyond that kick to the shell, the middle and the wires alike must reach
// kOverKickShare of the usual snare's rise there (in kits alone some 185 rises on kicks pass that are
// snares and 10 that are not, 160 and 4 at 0.4; a hat or a louder kick brings too little to the shell or
// the wires). It must not ring on either: the attacks of keys and guitars on bass notes pass the rest
// hundreds of times.
constexpr size_t kFewestAlone = 4;
constexpr double kOverKickShare = 0.3;
// A rise sounds like the song's own snare when its amplitudes band by band (150 Hz to 11 kHz) lie within
// kSoundLikeness of the snare's (the cosine between the two: snares under chords some 0.88, chord attacks
// with a hat on them 0.75) and it brings at least kSoundShare of the snare's rise to each of the shell, the
// middle, the wires and the top (a ghost note a twentieth and more). Over a kick the usual kick taken away
// leaves some of this kick's own sound, so the shape may stray further (kSoundLikenessOverKick), but a hat
// struck with the kick leaves its top and wires over a shell the kick left: the snare must bring
// kSoundShareOverKick of its rise to each.
constexpr double kSoundLikeness = 0.85;
constexpr double kSoundShare = 0.05;
constexpr double kSoundLikenessOverKick = 0.75;
constexpr double kSoundShareOverKick = 0.3;

struct PeakOpts
{
    int minGap = 4;
    double riseFactor = 0.3;
    double riseFloor = 0.5;
    double levelFactor = 0.05;
    double lift = 0.6;
    size_t reach = 10; // the frames before a peak it must stand above: from this many back to 3 back
};

// A hat is short: it need stand only above the last few frames, where the hat or snare a sixteenth
// before it (13 frames at 100 bpm) has died away, not above that hit's own decay.
constexpr PeakOpts kKickPeaks { 4, 0.3, 0.5, 0.05, 0.6, 10 };
constexpr PeakOpts kSnarePeaks { 4, 0.3, 0.5, 0.01, 0.6, 10 };
// A snare heard by its wires reaches this share of the upper curve's 99.5th percentile; below it only a
// ghost note's shell is heard.
constexpr double kWiredSnareLevel = 0.03;
// Any rise of the upper curve, wherever the band leaves it: the rises that repeat the clear snares.
constexpr PeakOpts kRepeatPeaks { 4, 0.0, 0.0, 0.0, -100.0, 10 };
constexpr PeakOpts kHatPeaks { 4, 0.15, 0.5, 0.025, 0.3, 6 };
// A hat is heard beside the song's loudest sounds: its top reaches at least this share (60 dB down) of the
// whole percussive level the song reaches (its 99.5th percentile). The softest brushed hats under a band
// reach 6e-5 of it; a bass's attack, or dither in the silence between its notes, rises at the top by 1e-7.
constexpr double kAudibleHatShare = 1.0e-6;
// A hat struck with a snare adds at least this share of the song's usual hat at 9-11 kHz (a hat at two
// thirds of the usual velocity keeps a fifth of its energy); a snare whose own share there comes to more
// than kOwnHissAtMost of the usual hat is taken to carry a hat on every hit.
constexpr double kHatHissShare = 0.2;
constexpr double kOwnHissAtMost = 0.5;
// A kick's beater brings at 9-11 kHz about a ten-thousandth of what it brings at 1.5-5 kHz, so that a hat
// struck with a kick is heard down to this share of the usual hat (half its velocity), once kKickHissShare
// of the 1.5-5 kHz rise is taken away (where a band's attack with the kick brings some hiss of its own).
constexpr double kHatOverKickHissShare = 0.05;
constexpr double kKickHissShare = 0.0005;
constexpr size_t kFewestHatsApart = 4;
// A hat's noise lies highest: at 9-11 kHz it brings at least this share of its rise above 5 kHz (a closed
// hat a tenth and more), where a snare's wires and the attacks of a band fade before 9 kHz (a hundredth to
// a fiftieth, the brightest snares a twentieth). A rise short of it is no hat heard on its own, nor one
// that shows the song's usual hat.
constexpr double kHatHissOfTop = 0.03;
// Where no hat sounds apart from the snares, a snare carries one (a pedal hat on the backbeat) when its
// own rise above 5 kHz brings at least this share at 9-11 kHz: beyond what the brightest snare's wires do.
constexpr double kHatOnSnareHissOfTop = 0.06;

struct Peaks
{
    std::vector<int> frames;
    double scale = 1.0;
};

struct Hit
{
    int frame = 0;
    int note = kKick;
    double click = 0.0;
    bool bySound = false;
};

// A curve's value, with frames past the end and values that are not numbers read as 0.
double at (const std::vector<float>& c, size_t i)
{
    if (i >= c.size() || std::isnan (c[i]))
        return 0.0;
    return c[i];
}

// Largest value of the count frames from i on.
double largestOver (const std::vector<float>& c, size_t i, size_t count)
{
    double largest = 0.0;
    for (size_t j = i; j < i + count; ++j)
        largest = std::max (largest, at (c, j));
    return largest;
}

double peakLevel (const std::vector<float>& c, size_t i)
{
    return largestOver (c, i, 3);
}

// Whether a low curve falls below half its peak at i within kSubDecayFrames, as a drum's does and a
// ringing note's does not.
bool diesAway (const std::vector<float>& c, size_t i)
{
    return largestOver (c, i + kSubDecayFrames, 4) < 0.5 * largestOver (c, i, kSubFrames);
}

// Largest value of the frames 3 to reach before i.
double baseline (const std::vector<float>& c, size_t i, size_t reach = 10)
{
    double largest = 0.0;
    if (i >= 3)
        for (size_t j = i >= reach ? i - reach : 0; j + 3 <= i; ++j)
            largest = std::max (largest, static_cast<double> (c[j]));
    return largest + 1.0e-20;
}

double liftAt (const std::vector<float>& c, size_t i, size_t reach = 10)
{
    return std::log (peakLevel (c, i) + 1.0e-20) - std::log (baseline (c, i, reach));
}

Peaks pickPeaks (const std::vector<float>& rise, const std::vector<float>& curve, const PeakOpts& o)
{
    Peaks peaks;
    const size_t n = rise.size();
    if (n < 5)
        return peaks;
    std::vector<size_t> candidates;
    for (size_t i = 2; i + 3 <= n; ++i)
        if (rise[i] > rise[i - 1] && rise[i] >= rise[i + 1] && rise[i] >= rise[i - 2] && rise[i] >= rise[i + 2])
            candidates.push_back (i);
    if (! candidates.empty())
    {
        const size_t step = std::max<size_t> (1, candidates.size() / 20000);
        std::vector<double> values;
        for (size_t i = 0; i < candidates.size(); i += step)
            values.push_back (rise[candidates[i]]);
        std::sort (values.begin(), values.end());
        const auto k = values.size();
        const double typical = values[std::min (k - 1, static_cast<size_t> (std::floor ((k - 1) * 0.9)))];
        peaks.scale = typical != 0.0 ? typical : 1.0;
    }
    const double level = percentile (curve, 0.995);
    const double minRise = std::max (o.riseFactor * peaks.scale, o.riseFloor);
    for (auto i : candidates)
    {
        if (rise[i] < minRise || peakLevel (curve, i) < o.levelFactor * level || liftAt (curve, i, o.reach) < o.lift)
            continue;
        const auto frame = static_cast<int> (i);
        if (peaks.frames.empty() || frame - peaks.frames.back() >= o.minGap)
            peaks.frames.push_back (frame);
        else if (rise[i] > rise[static_cast<size_t> (peaks.frames.back())])
            peaks.frames.back() = frame;
    }
    return peaks;
}

// The rise at frame i over the frame pair before it, of values read frame by frame.
template <typename Value>
double riseOver (const Value& value, size_t i)
{
    const double before = std::min (value (i >= 3 ? i - 3 : i - 2), value (i - 2));
    return std::max (0.0, std::max (value (i), value (i + 1)) - before);
}

// Rise of a curve at frame i over the frame pair before it.
double riseBefore (const std::vector<float>& c, size_t i)
{
    return riseOver ([&c] (size_t k) { return at (c, k); }, i);
}

// Of ascending frames, those whose curve level reaches their share (shares[i] for frames[i]) of that of the
// loud ones among their neighbours (the 75th percentile of the levels within kNeighbourFrames).
std::vector<int> loudAmongNeighbours (const std::vector<int>& frames, const std::vector<float>& curve,
                                      const std::vector<double>& shares)
{
    std::vector<float> levels;
    for (int f : frames)
        levels.push_back (static_cast<float> (peakLevel (curve, static_cast<size_t> (f))));
    std::vector<int> kept;
    size_t first = 0, end = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        while (frames[i] - frames[first] > kNeighbourFrames)
            ++first;
        while (end < frames.size() && frames[end] - frames[i] <= kNeighbourFrames)
            ++end;
        const std::vector<float> around (levels.begin() + static_cast<std::ptrdiff_t> (first), levels.begin() + static_cast<std::ptrdiff_t> (end));
        if (levels[i] >= shares[i] * percentile (around, 0.75))
            kept.push_back (frames[i]);
    }
    return kept;
}

bool near (int a, int b)
{
    return std::abs (a - b) < 3;
}

// How many of the ascending frames come back lag frames on, within kRepeatSlack.
size_t comingBack (const std::vector<int>& frames, int lag)
{
    return static_cast<size_t> (std::count_if (frames.begin(), frames.end(), [&frames, lag] (int f)
    {
        const auto at = std::lower_bound (frames.begin(), frames.end(), f + lag - kRepeatSlack);
        return at != frames.end() && *at <= f + lag + kRepeatSlack;
    }));
}

// The lag of the pattern of ascending frames (0 when none comes back).
int patternLag (const std::vector<int>& frames)
{
    const auto shortest = static_cast<int> (kShortestLag), longest = static_cast<int> (kLongestLag);
    size_t most = 0;
    for (int lag = shortest; lag <= longest; ++lag)
        most = std::max (most, comingBack (frames, lag));
    if (most == 0)
        return 0;
    for (int lag = shortest; lag <= longest; ++lag)
        if (static_cast<double> (comingBack (frames, lag)) >= kLagShare * static_cast<double> (most))
            return lag;
    return 0;
}

// The middle of the run of lags from lag on at which nearly as many of the ascending frames come back as
// at lag: the shortest such lag (patternLag's) lies up to a slack short of the pattern's own.
int middleLag (const std::vector<int>& frames, int lag)
{
    const auto count = static_cast<double> (comingBack (frames, lag));
    int last = lag;
    while (lag > 0 && last < static_cast<int> (kLongestLag) && static_cast<double> (comingBack (frames, last + 1)) >= kLagShare * count)
        ++last;
    return (lag + last) / 2;
}

// Of a song's kicks (ascending frames), those that are no bass note's onset: kick is the percussive part's
// 30-130 Hz curve, wholeLow the whole sound's.
std::vector<int> apartFromBass (const std::vector<int>& frames, const std::vector<float>& kick, const std::vector<float>& wholeLow)
{
    if (frames.size() < kFewestKicksToJudge)
        return frames;
    std::vector<float> rings;
    for (int f : frames)
    {
        const auto i = static_cast<size_t> (f);
        double ringing = 0.0;
        for (size_t j = i + 4; j <= i + 8; ++j)
            ringing += std::max (0.0, at (wholeLow, j) - at (kick, j));
        rings.push_back (static_cast<float> (ringing / 5.0 / (peakLevel (kick, i) + 1.0e-20)));
    }
    if (percentile (rings, 0.1) <= kBassRing)
        return frames;
    std::vector<int> kept;
    for (size_t k = 0; k < frames.size(); ++k)
        if (rings[k] <= kRingingKick)
            kept.push_back (frames[k]);
    return kept;
}

// A drum's rise in the sub, the shell, the middle and the wire bands.
using BandRise = std::array<double, 4>;

} // namespace

std::vector<DrumHit> detectDrums (const std::vector<float>& percussive, const std::vector<float>& whole, size_t frames, int bandCount,
                                  std::vector<DrumHit>* unnamed)
{
    const auto kick = groupCurve (percussive, frames, bandCount, kickBands());
    const auto mid = groupCurve (percussive, frames, bandCount, midBands());
    const auto crack = groupCurve (percussive, frames, bandCount, crackBands());
    const auto top = groupCurve (percussive, frames, bandCount, topBands());
    const auto upper = groupCurve (percussive, frames, bandCount, upperBands());
    const auto kickRise = riseCurve (kick);
    const auto upperRise = riseCurve (upper);
    const auto topRise = riseCurve (top);

    // A kick's weight lies below 90 Hz; a snare's shell, a tom or a bass note rings from 120 Hz up.
    static const auto subBands = bandsBetween (35.0, 95.0), bodyBands = bandsBetween (120.0, 250.0);
    const auto sub = groupCurve (percussive, frames, bandCount, subBands);
    const auto body = groupCurve (percussive, frames, bandCount, bodyBands);
    static const auto shellBands = bandsBetween (150.0, 400.0), aboveShellBands = bandsBetween (400.0, 1500.0);
    const auto shell = groupCurve (percussive, frames, bandCount, shellBands);
    const auto above = groupCurve (percussive, frames, bandCount, aboveShellBands);

    std::vector<Hit> hits;
    const auto kicks = pickPeaks (kickRise, kick, kKickPeaks);
    std::vector<int> kickLike, buried;
    std::vector<float> kickSubs;
    for (int f : kicks.frames)
    {
        const auto i = static_cast<size_t> (f);
        if (largestOver (sub, i + 2, 2) < kSubHold * largestOver (sub, i, 2))
            continue;
        if (largestOver (sub, i, kSubFrames) >= kSubShare * peakLevel (body, i))
        {
            kickLike.push_back (f);
            kickSubs.push_back (static_cast<float> (largestOver (sub, i, kSubFrames)));
        }
        else
            buried.push_back (f);
    }
    // A snare struck with a kick fills the body bands, but the kick's sub stays as loud as the other kicks'
    // and dies within a tenth of a second, where a bass note's goes on; and the kick keeps the pulse of the
    // kicks either side, as four on the floor does.
    const double usualSub = percentile (kickSubs, 0.5);
    const std::vector<int> clear = kickLike; // ascending
    const auto onThePulse = [&clear] (int f)
    {
        const auto longest = static_cast<int> (kNeighbourFrames / 4.0);
        for (auto before = std::lower_bound (clear.begin(), clear.end(), f - longest);
             before != clear.end() && f - *before >= static_cast<int> (kSubFrames); ++before)
        {
            const int after = 2 * f - *before;
            const auto at = std::lower_bound (clear.begin(), clear.end(), after - 2);
            if (at != clear.end() && *at <= after + 2)
                return true;
        }
        return false;
    };
    for (int f : buried)
    {
        const auto i = static_cast<size_t> (f);
        const double level = largestOver (sub, i, kSubFrames);
        if (level >= kKickUnderSnareSub * usualSub && diesAway (sub, i) && onThePulse (f))
            kickLike.push_back (f);
    }
    std::sort (kickLike.begin(), kickLike.end());
    // A soft kick's low end dies away in the whole sound, where a bass note's rings on.
    const auto wholeLow = groupCurve (whole, frames, bandCount, kickBands());
    std::vector<double> kickShares;
    for (int f : kickLike)
        kickShares.push_back (diesAway (wholeLow, static_cast<size_t> (f)) ? kSoftKickLevelShare : kKickLevelShare);
    const auto kickFrames = loudAmongNeighbours (kickLike, kick, kickShares);
    for (int f : apartFromBass (kickFrames, kick, wholeLow))
    {
        const auto i = static_cast<size_t> (f);
        const double low = riseBefore (kick, i);
        hits.push_back ({ f, kKick, low > 0.0 ? riseBefore (crack, i) / low : 0.0 });
    }
    const auto nearAKick = [&kickFrames] (int f)
    {
        return std::any_of (kickFrames.begin(), kickFrames.end(), [f] (int k) { return near (f, k); });
    };
    // The middle-band level of a kick alone (the lower quartile: with four on the floor half the kicks carry
    // the backbeat's snares), measured on the kicks away from frame f (0 when there are none).
    std::vector<std::pair<double, int>> kickMids;
    for (int k : kickFrames)
        kickMids.emplace_back (peakLevel (mid, static_cast<size_t> (k)), k);
    std::sort (kickMids.begin(), kickMids.end());
    const auto usualKickMid = [&kickMids] (int f)
    {
        const auto away = static_cast<size_t> (std::count_if (kickMids.begin(), kickMids.end(), [f] (const auto& m) { return ! near (m.second, f); }));
        if (away == 0)
            return 0.0;
        size_t index = (away - 1) / 4;
        for (const auto& [level, frame] : kickMids)
            if (! near (frame, f) && index-- == 0)
                return level;
        return 0.0;
    };

    const auto snareCandidates = pickPeaks (upperRise, upper, kSnarePeaks);
    const double upperLevel = percentile (upper, 0.995);
    double crackLevel = percentile (crack, 0.995);
    if (crackLevel == 0.0)
        crackLevel = 1.0;
    // Whether a candidate's rise lies enough in the middle bands, not mostly at the top like a hat's.
    const auto drumShaped = [&] (size_t i)
    {
        const double midRise = riseBefore (mid, i), crackRise = riseBefore (crack, i), topRise2 = riseBefore (top, i);
        double total = midRise + crackRise + topRise2;
        if (total == 0.0)
            total = 1.0;
        const double strength = upperRise[i] / snareCandidates.scale;
        return midRise / total >= 0.18 || (topRise2 / total < 0.45 && strength > 0.8);
    };
    // Whether a candidate does not ring on: over the 70 ms from it nearly all its sound at 400-5000 Hz in the
    // percussive part (a kit alone keeps 0.87 and more of a snare's or a side-stick's there, the attacks of
    // keys and guitars in a band 0.65 and less).
    static const auto clickBands = bandsBetween (400.0, 5000.0);
    const auto clickStruck = groupCurve (percussive, frames, bandCount, clickBands);
    const auto clickWhole = groupCurve (whole, frames, bandCount, clickBands);
    const auto unringing = [&] (size_t i)
    {
        double struck = 0.0, all = 0.0;
        for (size_t j = i; j < std::min (frames, i + kUnringingFrames); ++j)
        {
            struck += clickStruck[j];
            all += clickWhole[j];
        }
        return struck >= kUnringingShare * all;
    };
    // What the song's hats heard apart from the kicks add above 5 kHz and at 1.5-5 kHz (their medians; 0
    // with fewer than kFewestHatsApart): the peaks above 5 kHz whose rise lies mostly at the top.
    auto hats = pickPeaks (topRise, top, kHatPeaks);
    {
        static const auto allBands = bandsBetween (0.0, std::numeric_limits<double>::infinity());
        const double audible = kAudibleHatShare * percentile (groupCurve (percussive, frames, bandCount, allBands), 0.995);
        hats.frames.erase (std::remove_if (hats.frames.begin(), hats.frames.end(), [&] (int h) { return peakLevel (top, static_cast<size_t> (h)) < audible; }),
                           hats.frames.end());
    }
    std::vector<float> hatTops, hatCracks;
    for (int h : hats.frames)
        if (! nearAKick (h) && ! drumShaped (static_cast<size_t> (h)))
        {
            hatTops.push_back (static_cast<float> (riseBefore (top, static_cast<size_t> (h))));
            hatCracks.push_back (static_cast<float> (riseBefore (crack, static_cast<size_t> (h))));
        }
    const bool hatsApart = hatTops.size() >= kFewestHatsApart;
    const double usualHatTop = hatsApart ? percentile (hatTops, 0.5) : 0.0;
    const double usualHatCrack = hatsApart ? percentile (hatCracks, 0.5) : 0.0;
    // Whether a candidate's click is a side-stick's: as loud at 1.5-5 kHz as at 400-1500 Hz, and softer
    // above 5 kHz, where a hat's noise is as loud as there. A click far louder at 1.5-5 kHz than the song's
    // hats may have a hat struck with it: what the usual hat adds above 5 kHz is the hat's.
    const auto sideStickClick = [&] (size_t i)
    {
        const double click = riseBefore (crack, i);
        double above5k = riseBefore (top, i);
        if (hatsApart && click >= kClickOverHat * usualHatCrack)
            above5k = std::max (0.0, above5k - usualHatTop);
        return click >= kClickShare * riseBefore (above, i) && above5k <= kClickTopShare * click;
    };
    // Whether a candidate is a snare heard by its wires and shell.
    const auto wired = [&] (int f)
    {
        const auto i = static_cast<size_t> (f);
        if (peakLevel (upper, i) < kWiredSnareLevel * upperLevel)
            return false;
        const bool nearKick = nearAKick (f);
        if (peakLevel (crack, i) / crackLevel < (nearKick ? 0.3 : 0.1) || ! drumShaped (i))
            return false;
        if (liftAt (mid, i) < 0.6 && liftAt (crack, i) < 0.9)
            return false;
        // A kick's beater clicks in the crack bands too, but puts far less into the middle than below; the
        // attack of keys or a guitar lies mostly above the shell. A snare under a loud kick (its shell still
        // louder than its wires, where a hat's noise is the other way round) and a side-stick (no shell,
        // its click as loud at the crack bands) are told from those by not ringing on.
        const bool underKick = peakLevel (mid, i) < kSnareMidShare * peakLevel (kick, i);
        const bool noShell = riseBefore (shell, i) < kShellShare * riseBefore (above, i);
        if ((underKick || noShell)
            && ! (unringing (i) && (noShell ? sideStickClick (i) : peakLevel (mid, i) >= peakLevel (crack, i))))
            return false;
        return ! (nearKick && peakLevel (mid, i) < kSnareOverKick * usualKickMid (f));
    };
    // Whether a candidate is a ghost note, heard by its shell alone; a hit in the first frames has no
    // frames before it to stand above.
    const auto soft = [&] (int f)
    {
        const auto i = static_cast<size_t> (f);
        return i >= kSnarePeaks.reach && drumShaped (i) && riseBefore (shell, i) >= kSoftShellOverAbove * riseBefore (above, i)
               && riseBefore (shell, i) >= riseBefore (kick, i) && liftAt (shell, i) >= kSoftLift;
    };
    std::vector<int> snareLike, softSnares;
    for (int f : snareCandidates.frames)
    {
        if (wired (f))
            snareLike.push_back (f);
        else if (soft (f))
            softSnares.push_back (f);
    }
    std::vector<double> crackShares;
    for (int f : snareLike)
        crackShares.push_back (nearAKick (f) ? kSnareWithKickCrackShare : kSnareCrackShare);
    const auto wiredSnares = loudAmongNeighbours (snareLike, crack, crackShares);
    auto snares = wiredSnares;
    snares.insert (snares.end(), softSnares.begin(), softSnares.end());
    std::sort (snares.begin(), snares.end());
    std::vector<int> clearSnares;
    std::copy_if (wiredSnares.begin(), wiredSnares.end(), std::back_inserter (clearSnares), [&] (int f) { return ! nearAKick (f); });
    // A snare struck with a kick that the rules above miss, heard by what it brings on top of the kick.
    const auto riseOf = [&] (int f)
    {
        const auto i = static_cast<size_t> (f);
        // A kick's pitch falls into the sub a couple of frames on.
        const double subRise = largestOver (sub, i, kSubFrames) - std::min (at (sub, i >= 3 ? i - 3 : i - 2), at (sub, i - 2));
        return BandRise { std::max (0.0, subRise), riseBefore (shell, i), riseBefore (mid, i), riseBefore (crack, i) };
    };
    // The median over a drum's hits of what a measure of a hit gives.
    const auto medianOver = [] (const std::vector<int>& drum, const auto& measure)
    {
        std::vector<float> values;
        for (int f : drum)
            values.push_back (static_cast<float> (measure (f)));
        return percentile (values, 0.5);
    };
    const auto usualRise = [&riseOf, &medianOver] (const std::vector<int>& drum)
    {
        BandRise rise {};
        for (size_t b = 0; b < rise.size(); ++b)
            rise[b] = medianOver (drum, [&riseOf, b] (int f) { return riseOf (f)[b]; });
        return rise;
    };
    // Whether a hit of a drum (ascending frames) is near f.
    const auto nearAny = [] (const std::vector<int>& drum, int f)
    {
        const auto at = std::lower_bound (drum.begin(), drum.end(), f - 2);
        return at != drum.end() && near (*at, f);
    };
    std::vector<int> kicksWithoutSnare, kicksAlone;
    std::copy_if (kickFrames.begin(), kickFrames.end(), std::back_inserter (kicksWithoutSnare), [&] (int f)
    {
        return ! nearAny (snareLike, f) && ! nearAny (softSnares, f);
    });
    std::copy_if (kicksWithoutSnare.begin(), kicksWithoutSnare.end(), std::back_inserter (kicksAlone), [&] (int f)
    {
        return ! nearAny (hats.frames, f);
    });
    if (kicksAlone.size() < kFewestAlone)
        kicksAlone = kicksWithoutSnare;
    std::vector<std::pair<double, int>> byMid;
    for (int f : kicksAlone)
    {
        const auto r = riseOf (f);
        byMid.emplace_back (r[2] / (r[0] + 1.0e-20), f);
    }
    std::sort (byMid.begin(), byMid.end());
    if (byMid.size() >= 2 * kFewestAlone)
        byMid.resize (byMid.size() / 2);
    kicksAlone.clear();
    for (const auto& m : byMid)
        kicksAlone.push_back (m.second);
    if (kicksAlone.size() >= kFewestAlone && clearSnares.size() >= kFewestAlone)
    {
        const auto usualKick = usualRise (kicksAlone), usualSnare = usualRise (clearSnares);
        const auto bringsASnare = [&] (int f)
        {
            const auto r = riseOf (f);
            const double kickWeight = r[0] / usualKick[0];
            for (size_t b = 1; b < r.size(); ++b)
                if (r[b] - kickWeight * usualKick[b] < kOverKickShare * usualSnare[b])
                    return false;
            return true;
        };
        if (usualKick[0] > 0.0 && std::all_of (usualSnare.begin() + 1, usualSnare.end(), [] (double v) { return v > 0.0; }))
        {
            std::vector<int> overKicks;
            for (int f : snareCandidates.frames)
                if (nearAKick (f) && ! nearAny (snares, f) && unringing (static_cast<size_t> (f)) && bringsASnare (f))
                    overKicks.push_back (f);
            snares.insert (snares.end(), overKicks.begin(), overKicks.end());
            std::sort (snares.begin(), snares.end());
        }
    }
    const int lag = clearSnares.size() >= kFewestClearSnares ? patternLag (clearSnares) : 0;
    const auto usualOf = [&medianOver, &clearSnares] (const std::vector<float>& curve)
    {
        return medianOver (clearSnares, [&curve] (int f) { return riseBefore (curve, static_cast<size_t> (f)); });
    };
    const double usualShell = lag > 0 ? usualOf (shell) : 0.0, usualCrack = lag > 0 ? usualOf (crack) : 0.0,
                 usualTop = lag > 0 ? usualOf (top) : 0.0;
    // Whether f falls where one of the snares at (ascending frames) comes back, every `every` frames.
    const auto fallsWith = [] (const std::vector<int>& at, int every, int f)
    {
        if (every <= 0)
            return false;
        for (const int apart : { -2 * every, -every, every, 2 * every })
        {
            const auto c = std::lower_bound (at.begin(), at.end(), f + apart - kRepeatSlack);
            if (c != at.end() && *c <= f + apart + kRepeatSlack)
                return true;
        }
        return false;
    };
    const auto atTheirPlace = [&fallsWith, &clearSnares, lag] (int f) { return fallsWith (clearSnares, lag, f); };
    const auto rises = pickPeaks (upperRise, upper, kRepeatPeaks);
    if (usualShell > 0.0 && usualCrack > 0.0 && usualTop > 0.0)
    {
        const auto likeTheSnares = [&] (size_t i)
        {
            const double s = riseBefore (shell, i) / usualShell, c = riseBefore (crack, i) / usualCrack, t = riseBefore (top, i) / usualTop;
            return s >= kRepeatShare && c >= kRepeatShare && t >= kRepeatShare && t <= kRepeatTopOverCrack * c;
        };
        std::vector<int> repeated;
        for (int f : rises.frames)
            if (! nearAny (snares, f) && atTheirPlace (f) && likeTheSnares (static_cast<size_t> (f)))
                repeated.push_back (f);
        snares.insert (snares.end(), repeated.begin(), repeated.end());
        std::sort (snares.begin(), snares.end());
    }
    // The hats' usual hiss and the snares' own are measured on the snares heard so far: one heard by its
    // likeness alone may be soft under a hat, and would take the hat's hiss for its own.
    const auto heardSnares = snares;
    // A snare that a chord or the kick struck with it hides from the rules above is heard by its own sound,
    // band by band: the song's clear snares give that sound (the median rise of each band), and a rise that
    // brings the same sound is a snare, however soft. Where a kick is struck with it, the song's usual kick
    // (of the loudness its sub shows) is taken away first; one with no kick must fall where the snares heard
    // come back (or those so heard, in turn), as chord attacks with a hat on them can bring a snare's sound
    // too.
    std::vector<int> alike;
    if (clearSnares.size() >= kFewestClearSnares)
    {
        const auto width = static_cast<size_t> (bandCount);
        const auto bandRises = [&percussive, frames, width] (int f)
        {
            const auto i = static_cast<size_t> (f);
            std::vector<double> rise (width, 0.0);
            for (size_t b = 0; b < width; ++b)
                rise[b] = riseOver ([&] (size_t m) { return m < frames ? static_cast<double> (percussive[m * width + b]) : 0.0; }, i);
            return rise;
        };
        const auto usualSound = [&bandRises, width] (const std::vector<int>& drum)
        {
            std::vector<std::vector<float>> each (width);
            for (int f : drum)
            {
                const auto rise = bandRises (f);
                for (size_t b = 0; b < width; ++b)
                    each[b].push_back (static_cast<float> (rise[b]));
            }
            std::vector<double> sound (width, 0.0);
            for (size_t b = 0; b < width; ++b)
                sound[b] = percentile (each[b], 0.5);
            return sound;
        };
        const auto snareSound = usualSound (clearSnares);
        const bool kicksHeardAlone = kicksAlone.size() >= kFewestAlone;
        const auto kickSound = kicksHeardAlone ? usualSound (kicksAlone) : std::vector<double> (width, 0.0);
        const double kickSub = kicksHeardAlone ? medianOver (kicksAlone, [&riseOf] (int f) { return riseOf (f)[0]; }) : 0.0;
        static const std::array<std::vector<int>, 4> soundGroups { bandsBetween (150.0, 400.0), bandsBetween (400.0, 1500.0),
                                                                   bandsBetween (1500.0, 5000.0), bandsBetween (5000.0, 11025.0) };
        const auto groupSum = [] (const std::vector<double>& sound, const std::vector<int>& group)
        {
            double sum = 0.0;
            for (int b : group)
                sum += sound[static_cast<size_t> (b)];
            return sum;
        };
        std::array<double, 4> snareGroups {};
        for (size_t g = 0; g < soundGroups.size(); ++g)
            snareGroups[g] = groupSum (snareSound, soundGroups[g]);
        const auto soundsLikeTheSnare = [&] (int f)
        {
            const bool withKick = nearAKick (f);
            if (withKick ? kickSub <= 0.0 : lag <= 0)
                return false;
            auto rise = bandRises (f);
            if (withKick)
            {
                const double kickWeight = riseOf (f)[0] / kickSub;
                for (size_t b = 0; b < width; ++b)
                    rise[b] = std::max (0.0, rise[b] - kickWeight * kickSound[b]);
            }
            for (size_t g = 0; g < soundGroups.size(); ++g)
                if (groupSum (rise, soundGroups[g]) < (withKick ? kSoundShareOverKick : kSoundShare) * snareGroups[g])
                    return false;
            double both = 0.0, own = 0.0, snare = 0.0;
            for (const auto& group : soundGroups)
                for (int b : group)
                {
                    const double x = std::sqrt (rise[static_cast<size_t> (b)]), y = std::sqrt (snareSound[static_cast<size_t> (b)]);
                    both += x * y;
                    own += x * x;
                    snare += y * y;
                }
            return both >= (withKick ? kSoundLikenessOverKick : kSoundLikeness) * std::sqrt (own * snare);
        };
        if (std::all_of (snareGroups.begin(), snareGroups.end(), [] (double v) { return v > 0.0; }))
        {
            // One with no kick must fall where a snare heard comes back, or where one heard so comes back in
            // turn: a backbeat played soft under chords may leave the song only a few clear snares.
            const int pattern = middleLag (clearSnares, lag);
            std::vector<int> placed = snares, unplaced;
            for (int f : rises.frames)
                if (! nearAny (snares, f) && soundsLikeTheSnare (f))
                    (nearAKick (f) ? alike : unplaced).push_back (f);
            // Forwards and backwards over the song, until no more are placed.
            const auto place = [&] (int& f)
            {
                if (f < 0 || ! fallsWith (placed, pattern, f))
                    return false;
                alike.push_back (f);
                placed.insert (std::upper_bound (placed.begin(), placed.end(), f), f);
                f = -1;
                return true;
            };
            for (bool grown = true; grown;)
            {
                grown = false;
                for (auto& f : unplaced)
                    grown = place (f) || grown;
                for (auto f = unplaced.rbegin(); f != unplaced.rend(); ++f)
                    grown = place (*f) || grown;
            }
            std::sort (alike.begin(), alike.end());
            snares.insert (snares.end(), alike.begin(), alike.end());
            std::sort (snares.begin(), snares.end());
        }
    }
    for (int f : snares)
        hits.push_back ({ f, kSnare, 0.0, std::binary_search (alike.begin(), alike.end(), f) });

    // A hat struck with a kick or a snare is heard by what it adds at 9-11 kHz, where a closed hat has most
    // of its sound and a kick or a snare little. The song's own hats show how much a hat adds there: those
    // heard alone, or with a kick when fewer than kFewestHatsApart sound alone. Its snares show how much a
    // snare brings itself, as a share of what it brings at 1.5-5 kHz: the share of the snare at their lower
    // quartile, unless that snare brings a good part of a hat's worth (a hat on every snare; measured
    // against the hats with the kicks when they play softer than the rest, as hats on the beats under
    // accented off-beats do), when the snare is taken to bring nothing there. A kick brings next to nothing.
    static const auto hissBands = bandsBetween (9000.0, 11025.0);
    const auto hiss = groupCurve (percussive, frames, bandCount, hissBands);
    const auto hissAt = [&hiss] (int f) { return riseBefore (hiss, static_cast<size_t> (f)); };
    const auto crackAt = [&crack] (int f) { return riseBefore (crack, static_cast<size_t> (f)); };
    const auto hissOfTopAtLeast = [&] (int f, double share)
    {
        const double h = hissAt (f);
        return h > 0.0 && h >= share * riseBefore (top, static_cast<size_t> (f));
    };
    // The hats, heard by their sound (bySound) or, as for a kit's presence, by their levels alone: every rise
    // above 5 kHz apart from the snares, and one on a snare by what it adds to the song's other rises.
    const auto hearHats = [&] (bool bySound)
    {
        const auto hatSounding = [&] (int f, double share) { return ! bySound || hissOfTopAtLeast (f, share); };
        std::vector<float> aloneHiss, withKickHiss;
        for (int h : hats.frames)
            if (! nearAny (heardSnares, h) && hatSounding (h, kHatHissOfTop))
                (nearAKick (h) ? withKickHiss : aloneHiss).push_back (static_cast<float> (hissAt (h)));
        const double withKickHatHiss = percentile (withKickHiss, 0.5);
        if (aloneHiss.size() < kFewestHatsApart)
            aloneHiss.insert (aloneHiss.end(), withKickHiss.begin(), withKickHiss.end());
        const bool hatsHeardApart = aloneHiss.size() >= kFewestHatsApart;
        const double usualHatHiss = percentile (aloneHiss, 0.5);
        const double softerHatHiss = withKickHiss.size() >= kFewestHatsApart ? std::min (usualHatHiss, withKickHatHiss) : usualHatHiss;
        std::vector<std::pair<double, double>> snareHiss; // share of the crack level, level
        for (int f : heardSnares)
            if (crackAt (f) > 0.0)
                snareHiss.emplace_back (hissAt (f) / crackAt (f), hissAt (f));
        std::sort (snareHiss.begin(), snareHiss.end());
        const auto quartile = snareHiss.empty() ? std::pair { 0.0, 0.0 } : snareHiss[(snareHiss.size() - 1) / 4];
        const double snareHissShare = quartile.second < kOwnHissAtMost * softerHatHiss ? quartile.first : 0.0;
        std::vector<int> heldBack, hatFrames;
        for (int h : hats.frames)
        {
            const bool withSnare = nearAny (snares, h);
            const double own = (withSnare ? snareHissShare : kKickHissShare) * crackAt (h);
            if (hatsHeardApart && (withSnare || nearAKick (h)))
            {
                if (hissAt (h) - own >= (withSnare ? kHatHissShare : kHatOverKickHissShare) * usualHatHiss)
                    hatFrames.push_back (h);
            }
            else if (withSnare)
                heldBack.push_back (h);
            else if (hatSounding (h, kHatHissOfTop))
                hatFrames.push_back (h);
        }
        const auto hatWithin = [&hatFrames] (double lo, double hi)
        {
            return std::any_of (hatFrames.begin(), hatFrames.end(), [lo, hi] (int x) { return x > lo && x < hi; });
        };
        std::vector<int> onSnares;
        for (int h : heldBack)
            if ((hatWithin (h - kHatSpanFrames, h - 4.0) && hatWithin (h + 4.0, h + kHatSpanFrames)) || (bySound && hissOfTopAtLeast (h, kHatOnSnareHissOfTop)))
                onSnares.push_back (h);
        hatFrames.insert (hatFrames.end(), onSnares.begin(), onSnares.end());
        std::sort (hatFrames.begin(), hatFrames.end());
        return hatFrames;
    };
    const auto hatFrames = hearHats (true);
    for (int h : hatFrames)
        hits.push_back ({ h, kHat });
    if (unnamed != nullptr)
        for (int h : hearHats (false))
            if (! std::binary_search (hatFrames.begin(), hatFrames.end(), h))
                unnamed->push_back ({ h / kFramesPerSecond, 0.1, kHat });

    // Velocity follows how loud a hit is against the usual hit of its drum: a drummer's velocity goes
    // about as the fourth root of the energy (amplitude as its square), so the usual hit plays at 96, a
    // hit of twice its energy at 114 and a ghost note of a hundredth at the floor of 40.
    const auto levelOf = [&] (const Hit& h)
    {
        const auto i = static_cast<size_t> (h.frame);
        return peakLevel (h.note == kKick ? kick : h.note == kSnare ? mid : top, i);
    };
    // A ghost note is no usual snare, and its wires hide no hat.
    const auto underSnare = [&wiredSnares] (const Hit& h)
    {
        return h.note == kHat && std::any_of (wiredSnares.begin(), wiredSnares.end(), [&h] (int f) { return near (f, h.frame); });
    };
    const auto isSoft = [&softSnares] (const Hit& h)
    {
        return h.note == kSnare && std::find (softSnares.begin(), softSnares.end(), h.frame) != softSnares.end();
    };
    std::map<int, double> usual;
    for (int note : { kKick, kSnare, kHat })
    {
        std::vector<float> levels;
        for (const auto& h : hits)
            if (h.note == note && ! underSnare (h) && ! isSoft (h))
                levels.push_back (static_cast<float> (levelOf (h)));
        usual[note] = percentile (levels, 0.5);
    }
    std::vector<DrumHit> out;
    out.reserve (hits.size());
    for (const auto& hit : hits)
    {
        DrumHit d;
        d.time = hit.frame / kFramesPerSecond;
        d.length = 0.1;
        d.note = hit.note;
        d.click = hit.click;
        d.bySound = hit.bySound;
        // A hat struck with a snare cannot be heard apart from the snare's noise: it plays as usual.
        const double ratio = usual[hit.note] > 0.0 && ! underSnare (hit) ? levelOf (hit) / usual[hit.note] : 1.0;
        d.velocity = std::clamp (static_cast<int> (std::lround (kUsualVelocity * std::pow (ratio, 0.25))), 40, 127);
        out.push_back (d);
    }
    std::stable_sort (out.begin(), out.end(), [] (const DrumHit& a, const DrumHit& b)
    {
        return a.time != b.time ? a.time < b.time : a.note < b.note;
    });
    return out;
}

} // namespace quorbel::listen::detail
