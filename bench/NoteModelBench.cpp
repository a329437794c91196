#include "NoteModel.h"
#include "NoteNetwork.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace quorbel::listen;

namespace
{
std::vector<float> chordWindow()
{
    std::vector<float> x(detail::kModelSamples);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = double(i) / 22050.0;
        x[i] = float(0.2 * (std::sin(2 * M_PI * 220.0 * t) + std::sin(2 * M_PI * 277.18 * t) + std::sin(2 * M_PI * 329.63 * t)));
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
    const auto window = chordWindow();
    std::vector<float> notes(detail::kModelFrames * detail::kModelKeys), onsets(notes.size());
    for (auto _ : state)
    {
        model->predict(window.data(), notes.data(), onsets.data(), &error);
        benchmark::DoNotOptimize(onsets.data());
    }
}
BENCHMARK(predictOneWindow)->Unit(benchmark::kMillisecond);
} // namespace
