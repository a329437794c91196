// A 200 MB package downloaded from the local update origin (the tests' update_server.py) into a
// Downloads folder in the temporary folder, through the same client and verification as the app.
// "rss_growth_MB" is how far the resident memory rose above where it stood before the download, sampled
// at every percent; "peak_MB" the process's peak. Flat memory means the growth stays near zero.

#include "BenchSupport.h"
#include "UpdateDownload.h"
#include "UpdatePlaces.h"
#include "../tests/updater/UpdaterTestSupport.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace
{

// The process's resident memory now, in megabytes.
double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

void PackageDownload200MB (benchmark::State& state)
{
    constexpr size_t kSize = 200u * 1024u * 1024u;

    UpdateServer server;
    if (! server.isRunning())
    {
        state.SkipWithError ("the local update origin did not start");
        return;
    }

    const auto package = server.served ("package");
    {
        juce::FileOutputStream out (package);
        out.setPosition (0);
        out.truncate();
        juce::MemoryBlock block (1u << 20);
        juce::Random random (1);
        for (size_t written = 0; written < kSize; written += block.getSize())
        {
            random.fillBitsRandomly (block.getData(), block.getSize());
            out.write (block.getData(), block.getSize());
        }
    }

    UpdateFeed::Feed feed;
    feed.version = "1.9.2";
    feed.url = server.url ("/file/package");
    feed.size = (juce::int64) kSize;
    feed.sha256 = sha256Of (package);
    const auto target = BenchSupport::scratch ("update-bench-downloads").getChildFile (UpdatePlaces::packageName (feed.version));

    for (auto _ : state)
    {
        UpdateClient client (server.origin(), server.trustFile(), {});
        const auto before = residentMegabytes();
        double highest = before;
        juce::int64 sampledPercent = -1;
        const auto outcome = UpdateDownload::fetch (client, feed, target, [&] (juce::int64 written, juce::int64 total)
        {
            if (written * 100 / total != sampledPercent)
            {
                sampledPercent = written * 100 / total;
                highest = std::max (highest, residentMegabytes());
            }
        });
        if (outcome != UpdateDownload::Outcome::done)
            state.SkipWithError ("the download failed");
        state.counters["rss_growth_MB"] = highest - before;
    }

    state.counters["peak_MB"] = BenchSupport::peakMegabytes();
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) kSize);
    target.getParentDirectory().deleteRecursively();
}

BENCHMARK (PackageDownload200MB)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
