#pragma once

// Fetching a package announced by the feed into a folder: written to "<name>.part" beside the
// target, kept only when the answer was a 200 of exactly the announced size with the announced
// SHA-256, then renamed over the target. Whatever else happens, the ".part" is deleted and an
// existing target stays as it was. Runs on a worker thread.

#include "UpdateClient.h"
#include "UpdateFeed.h"

namespace UpdateDownload
{

enum class Outcome
{
    done,      // the verified package is in place
    failed,    // no package: the answer, the file or the check failed
    tooLong,   // no package: the download outlasted its time limit
    cancelled  // the client was cancelled
};

// Called with the bytes written so far and the announced size.
using Progress = std::function<void (juce::int64 written, juce::int64 total)>;

// The ".part" file a download into target writes first.
juce::File partFile (const juce::File& target);

Outcome fetch (UpdateClient& client, const UpdateFeed::Feed& feed, const juce::File& target, const Progress& progress);

} // namespace UpdateDownload
