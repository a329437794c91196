#include "NoteTranscription.h"

#include "Listen.h"
#include "NoteModel.h"
#include "NoteNetwork.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quorbel::listen::detail
{
namespace
{
constexpr int kEdgeFrames = 15;                                  // dropped at each side of a window
constexpr int kKeptFrames = kModelFrames - 2 * kEdgeFrames;      // 142
constexpr int kWindowHop = kModelSamples - 2 * kEdgeFrames * 256;  // 36164
constexpr int kKeys = kModelKeys;
constexpr float kLoudest = 1e6f;

// Processors this process may run on (its affinity, where the system tells it).
int workerCount()
{
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// One window through the model, its kept frames written into the grids' rows w * 142 onwards; abandon
// (when not null) ends it unfinished.
bool runWindow(NoteModel& model, const std::vector<float>& samples, int w, Grids& out, std::string* error,
               const std::atomic<bool>* abandon)
{
    std::vector<float> input(kModelSamples, 0.0f), notes(kModelFrames * kKeys), onsets(kModelFrames * kKeys);
    const long long first = (long long) w * kWindowHop - kEdgeFrames * 256;
    const long long n = (long long) samples.size();
    for (long long i = std::max(0LL, -first); i < kModelSamples && first + i < n; ++i)
    {
        // A float file may hold NaN, infinity or huge values; one such sample would spoil the whole
        // window (the network squares sums of them), so they reach it as silence or held to 10^6.
        const float v = samples.data()[first + i];
        input.data()[i] = std::isfinite(v) ? std::clamp(v, -kLoudest, kLoudest) : 0.0f;
    }
    if (!model.predict(input.data(), notes.data(), onsets.data(), error, abandon))
        return false;
    const int rows = std::min(kKeptFrames, out.frames - w * kKeptFrames);
    const auto offset = std::ptrdiff_t(w) * kKeptFrames * kKeys;
    std::copy_n(notes.begin() + kEdgeFrames * kKeys, rows * kKeys, out.notes.begin() + offset);
    std::copy_n(onsets.begin() + kEdgeFrames * kKeys, rows * kKeys, out.onsets.begin() + offset);
    return true;
}

bool cancelled(std::string* error)
{
    if (error != nullptr)
        *error = "cancelled";
    return false;
}

// The windows shared out among worker threads; the caller's thread waits, reports progress after each
// finished window and asks whether to stop after each one and at least every kStopPoll. A stop also
// abandons the windows still running, so that it ends the run within milliseconds.
bool runConcurrently(NoteModel& model, const std::vector<float>& samples, Grids& out, int windows, int threads,
                     const std::function<void(float)>& progress, const std::function<bool()>& shouldStop,
                     std::string* error)
{
    constexpr auto kStopPoll = std::chrono::milliseconds(20);
    std::mutex mutex;
    std::condition_variable changed;
    int next = 0, done = 0;
    std::atomic<bool> stop{false};
    bool failed = false;
    std::string failure;

    auto work = [&] {
        for (;;)
        {
            int w = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stop || next >= windows)
                    return;
                w = next++;
            }
            std::string sentence;
            const bool ok = runWindow(model, samples, w, out, &sentence, &stop);
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++done;
                if (!ok && !failed && !stop)
                {
                    failed = stop = true;
                    failure = sentence;
                }
            }
            changed.notify_all();
        }
    };

    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
    {
        try
        {
            pool.emplace_back(work);
        }
        catch (const std::system_error&)
        {
            break;  // fewer threads, or the caller's thread alone, do the same work
        }
    }
    if (pool.empty())
        work();

    bool stopped = false;
    int reported = 0;
    std::unique_lock<std::mutex> lock(mutex);
    while (reported < windows && !failed)
    {
        changed.wait_for(lock, kStopPoll, [&] { return done > reported || failed; });
        if (failed)
            break;
        const bool advanced = done > reported;
        reported = done;
        lock.unlock();
        if (advanced && progress)
            progress(std::min(1.0f, float(reported) / float(windows)));
        const bool stopNow = reported < windows && shouldStop && shouldStop();
        lock.lock();
        if (stopNow)
        {
            stop = stopped = true;
            break;
        }
    }
    lock.unlock();
    for (auto& t : pool)
        t.join();

    if (failed)
    {
        if (error != nullptr)
            *error = failure;
        return false;
    }
    return stopped ? cancelled(error) : true;
}
} // namespace

int gridFrames(std::size_t samples)
{
    if (samples < 257)
        return 0;
    return int((samples * kKeptFrames + kWindowHop - 1) / kWindowHop);
}

bool runNoteModel(NoteModel& model, const std::vector<float>& samples, Grids& out,
                  const std::function<void(float)>& progress, const std::function<bool()>& shouldStop,
                  std::string* error)
{
    out.frames = gridFrames(samples.size());
    out.notes.assign(std::size_t(out.frames) * kKeys, 0.0f);
    out.onsets.assign(std::size_t(out.frames) * kKeys, 0.0f);
    if (out.frames == 0)
        return true;

    // Windows of hop 36164 that cover the grid's frames; the first begins 3840 samples before the
    // signal, so that its first kept frame lies on sample 0.
    const int windows = (out.frames + kKeptFrames - 1) / kKeptFrames;
    if (shouldStop && shouldStop())
        return cancelled(error);
    if (model.concurrent())
        return runConcurrently(model, samples, out, windows, std::min(workerCount(), windows), progress, shouldStop,
                               error);

    for (int w = 0; w < windows; ++w)
    {
        if (w > 0 && shouldStop && shouldStop())
            return cancelled(error);
        if (!runWindow(model, samples, w, out, error, nullptr))
            return false;
        if (progress)
            progress(std::min(1.0f, float(w + 1) / float(windows)));
    }
    return true;
}

double frameToSeconds(int frame)
{
    return 256.0 * frame / 22050.0 - std::floor(frame / 172) * 0.010326077097505668;
}

NoteOptions noteOptionsFor(Kind kind)
{
    NoteOptions o;
    if (kind == Kind::Bass)
        o.minHz = 28, o.maxHz = 420, o.minNoteFrames = 7;
    else if (kind == Kind::Keys)
        o.minHz = 60, o.maxHz = 4200, o.minNoteFrames = 9;
    else if (kind == Kind::Melody)
        o.minHz = 70, o.maxHz = 2100, o.minNoteFrames = 8;
    else
        o.minHz = 30, o.maxHz = 2100, o.minNoteFrames = 10;
    return o;
}

namespace
{
// The MIDI note nearest to hz.
int midiOf(double hz)
{
    return int(std::round(12.0 * (std::log2(hz) - std::log2(440.0)) + 69.0));
}

struct Raw
{
    int start, length, key;
    double amplitude;
};

// The largest float not above t: a float v is above t exactly when it is above this, so that whole rows
// are compared in single precision.
float floatBelow(double t)
{
    float f = float(t);
    if (double(f) > t)
        f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

// Whether any key of a row is above the limit: most rows have none, and this loop runs as vector code.
bool anyAbove(const float* row, float limit)
{
    int any = 0;
    for (int k = 0; k < kKeys; ++k)
        any |= row[k] > limit ? 1 : 0;
    return any != 0;
}
} // namespace

std::vector<HeardNote> gridsToNotes(const Grids& g, const NoteOptions& opt)
{
    const int n = std::min({g.frames, int(g.notes.size() / kKeys), int(g.onsets.size() / kKeys)});
    if (n <= 0)
        return {};
    auto at = [](int i, int k) { return std::ptrdiff_t(i) * kKeys + k; };

    // Keys outside the kind's range are silenced: they stay 0 in the working grids and are never read
    // from the stored activations.
    int lo = 0, hi = kKeys;
    if (opt.minHz > 0)
    {
        const int m = midiOf(opt.minHz);
        lo = m < 22 ? 0 : m - 21;
    }
    if (opt.maxHz > 0)
    {
        const int m = midiOf(opt.maxHz);
        hi = m < 109 ? m - 21 : kKeys;
    }
    lo = std::min(lo, kKeys);
    hi = std::max(lo, hi);
    const float* F = g.notes.data();
    const float* onsetIn = g.onsets.data();

    // Onsets inferred from rises of the note activations, scaled to the onset grid's range. The rows are
    // walked key by key into per-key maxima, which the compiler turns into vector code.
    auto risesOf = [&](int i, float* rises) {
        const float* now = F + at(i, 0);
        for (int k = lo; k < hi; ++k)
        {
            const float d = std::min(now[k] - now[k - 2 * kKeys], now[k] - now[k - kKeys]);
            rises[k] = std::max(0.0f, d);
        }
    };
    float rises[kKeys] = {}, riseMaxima[kKeys] = {}, onsetMaxima[kKeys] = {};
    for (int i = 0; i < n; ++i)
    {
        if (i >= 2)
            risesOf(i, rises);
        const float* onsetRow = onsetIn + at(i, 0);
        for (int k = lo; k < hi; ++k)
        {
            riseMaxima[k] = std::max(riseMaxima[k], rises[k]);
            onsetMaxima[k] = std::max(onsetMaxima[k], onsetRow[k]);
        }
    }
    const float riseMax = *std::max_element(riseMaxima, riseMaxima + kKeys);
    const float onsetMax = *std::max_element(onsetMaxima, onsetMaxima + kKeys);
    const float scale = riseMax > 0.0f ? onsetMax / riseMax : 0.0f;

    // Every cell is written below (0 outside the kind's range), so the working grids start unset.
    const auto gridCells = std::size_t(n) * kKeys;
    std::unique_ptr<float[]> onsetGrid(new float[gridCells]), remaining(new float[gridCells]);
    float* O = onsetGrid.get();
    float* R = remaining.get();
    std::fill_n(rises, kKeys, 0.0f);
    for (int i = 0; i < n; ++i)
    {
        if (i >= 2)
            risesOf(i, rises);
        const float* onsetRow = onsetIn + at(i, 0);
        const float* noteRow = F + at(i, 0);
        float* o = O + at(i, 0);
        float* r = R + at(i, 0);
        std::fill(o, o + lo, 0.0f);
        std::fill(r, r + lo, 0.0f);
        for (int k = lo; k < hi; ++k)
        {
            o[k] = std::max(onsetRow[k], rises[k] * scale);
            r[k] = noteRow[k];
        }
        std::fill(o + hi, o + kKeys, 0.0f);
        std::fill(r + hi, r + kKeys, 0.0f);
    }

    // Onset peaks, frame by frame, key by key.
    std::vector<std::pair<int, int>> peaks;
    const float onsetLimit = floatBelow(opt.onsetThreshold);
    for (int i = 0; i < n; ++i)
        if (anyAbove(O + at(i, 0), onsetLimit))
            for (int k = 0; k < kKeys; ++k)
            {
                const float v = O[at(i, k)];
                if (v > onsetLimit && (i == 0 || v > O[at(i - 1, k)]) && (i == n - 1 || v > O[at(i + 1, k)]))
                    peaks.emplace_back(i, k);
            }

    std::vector<Raw> raw;
    auto mean = [&](int start, int end, int k) {
        double sum = 0;
        if (k < lo || k >= hi)
            return sum;
        for (int i = start; i < end; ++i)
            sum += F[at(i, k)];
        return sum / (end - start);
    };
    auto clearKeys = [&](int i, int k) {
        for (int kk = std::max(0, k - 1); kk <= std::min(kKeys - 1, k + 1); ++kk)
            R[at(i, kk)] = 0.0f;
    };

    // Onset pass, latest onset first: a note lasts until energyTolerance quiet frames in a row.
    for (auto p = peaks.rbegin(); p != peaks.rend(); ++p)
    {
        const int i0 = p->first, k = p->second;
        if (i0 >= n - 1)
            continue;
        int i = i0 + 1, quiet = 0;
        while (i < n - 1 && quiet < opt.energyTolerance)
        {
            quiet = R[at(i, k)] < opt.frameThreshold ? quiet + 1 : 0;
            ++i;
        }
        const int end = i - quiet;
        if (end - i0 <= opt.minNoteFrames)
            continue;
        for (int j = i0; j < end; ++j)
            clearKeys(j, k);
        raw.push_back({i0, end - i0, k, mean(i0, end, k)});
    }

    // Second pass: notes grown from the strongest activations still free, both ways.
    if (opt.secondPass)
    {
        std::vector<std::pair<int, int>> cells;
        const float frameLimit = floatBelow(opt.frameThreshold);
        for (int i = 0; i < n; ++i)
            if (anyAbove(R + at(i, 0), frameLimit))
                for (int k = 0; k < kKeys; ++k)
                    if (R[at(i, k)] > frameLimit)
                        cells.emplace_back(i, k);
        std::stable_sort(cells.begin(), cells.end(), [&](const auto& a, const auto& b) {
            return R[at(a.first, a.second)] > R[at(b.first, b.second)];
        });
        // The sort reads R as step 5 left it; the walks below change it, so it is read again per cell.
        for (const auto& [i, k] : cells)
        {
            if (!(R[at(i, k)] > opt.frameThreshold))
                continue;
            R[at(i, k)] = 0.0f;

            int last = i, quiet = 0;
            for (int j = i + 1; j < n - 1 && quiet < opt.energyTolerance; ++j)
            {
                const float v = R[at(j, k)];
                clearKeys(j, k);
                quiet = v < opt.frameThreshold ? quiet + 1 : 0;
                last = j;
            }
            const int end = last - quiet;

            int start = i;
            if (i >= 2 && opt.energyTolerance >= 1)
            {
                int back = 0, j = i - 1;
                for (;; --j)
                {
                    const float v = R[at(j, k)];
                    clearKeys(j, k);
                    back = v < opt.frameThreshold ? back + 1 : 0;
                    if (j == 1 || back >= opt.energyTolerance)
                        break;
                }
                start = j + back;
            }

            if (end - start > opt.minNoteFrames)
                raw.push_back({start, end - start, k, mean(start, end, k)});
        }
    }

    std::vector<HeardNote> notes;
    notes.reserve(raw.size());
    for (const Raw& r : raw)
    {
        HeardNote h;
        h.pitch = r.key + 21;
        h.startSec = frameToSeconds(r.start);
        h.lengthSec = frameToSeconds(r.start + r.length) - h.startSec;
        h.amplitude = r.amplitude;
        notes.push_back(h);
    }
    std::stable_sort(notes.begin(), notes.end(), [](const HeardNote& a, const HeardNote& b) {
        return a.startSec != b.startSec ? a.startSec < b.startSec : a.pitch < b.pitch;
    });
    return notes;
}
void transcribeHeardNotes(HeardFile& file)
{
    file.notes = gridsToNotes(file.grids, noteOptionsFor(file.kind));
    file.notesKind = file.kind;
}

std::vector<HeardNote> notesFor(const HeardFile& file, Kind kind)
{
    if (file.notesKind != Kind::Auto && noteOptionsFor(file.notesKind) == noteOptionsFor(kind))
        return file.notes;
    return gridsToNotes(file.grids, noteOptionsFor(kind));
}
} // namespace quorbel::listen::detail
