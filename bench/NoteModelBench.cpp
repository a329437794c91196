// The note model on one window (one core), and hearing a 12-minute pitched file, which runs the
// windows on every core the process may use: pin it (taskset -c 0,1) to measure two. Peak memory is
// the process's, so run one benchmark per process (--benchmark_filter) to read it for that one.

#include "BenchSupport.h"
#include "Listen.h"
#include "NoteModel.h"
#include "NoteNetwork.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace quorbel::listen;

namespace
{
// Tones of a few harmonics, a new scale step every half second.
std::vector<float> melody(double seconds)
{
    std::vector<float> x(std::size_t(seconds * 22050.0));
    const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = double(i) / 22050.0;
        const auto step = std::size_t(t / 0.5);
        const double hz = 220.0 * std::pow(2.0, scale[step % 8] / 12.0);
        const double local = t - double(step) * 0.5;
        double v = 0;
        for (int h = 1; h <= 3; ++h)
            v += std::sin(2 * M_PI * hz * h * local) / h;
        x[i] = float(0.3 * std::exp(-2.0 * local) * v);
    }
    return x;
}

void predictOneWindow(benchmark::State& state)
{
    std::string error;
    auto model = detail::openNoteModel({}, &error);
    if (model == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto window = melody(2.0);
    std::vector<float> notes(detail::kModelFrames * detail::kModelKeys), onsets(notes.size());
    for (auto _ : state)
    {
        model->predict(window.data(), notes.data(), onsets.data(), &error, nullptr);
        benchmark::DoNotOptimize(onsets.data());
    }
}
BENCHMARK(predictOneWindow)->Unit(benchmark::kMillisecond);

void hearTwelveMinutes(benchmark::State& state)
{
    std::vector<Input> inputs(1);
    inputs[0].samples = melody(720.0);
    inputs[0].name = "Melody.wav";
    inputs[0].kind = Kind::Melody;
    std::string error;
    for (auto _ : state)
    {
        auto heard = hear(inputs, {}, {}, {}, &error);
        if (heard == nullptr)
        {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(heard->files[0].grids.notes.data());
    }
    state.counters["peakMB"] = BenchSupport::peakMegabytes();
}
BENCHMARK(hearTwelveMinutes)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
