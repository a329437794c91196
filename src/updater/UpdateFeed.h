#pragma once

// The update feed: a small JSON object naming the newest version, its package's address, release
// notes and the package's exact size and SHA-256. Everything here is pure and runs on any thread.

#include <juce_core/juce_core.h>

#include <functional>

namespace UpdateFeed
{

// The feed document's path on the update origin.
inline constexpr const char* kPath = "/downloads/quorbel-version.json";

// Feed bodies longer than this are not read: the document is a few lines.
constexpr size_t kMaxBodyBytes = 16 * 1024;

// The largest package a feed may announce, so that a feed cannot fill the disk.
constexpr juce::int64 kMaxPackageBytes = juce::int64 (2) << 30;

struct Feed
{
    juce::String version;
    juce::String url;
    juce::String notes;
    juce::String sha256;  // 64 lower-case hex digits
    juce::int64 size = 0; // bytes
};

// True for 1 to 4 dot-separated parts of 1 to 3 decimal digits each ("1.9.2", "2", "1.10.0.7"):
// the only versions that are compared, shown and put into a file name.
bool isVersion (const juce::String& text);

// The comparable score of a dotted version: major x 1,000,000 + minor x 1,000 + patch, each the
// leading decimal number of its token (0 when it has none) held to 0-999, so that scores keep the
// order of the versions. Further tokens are ignored.
juce::int64 versionScore (const juce::String& text);

// Reads a feed body. False unless it is a JSON object whose "version" passes isVersion, whose "url"
// passes allowsUrl, whose "sha256" is 64 hex digits and whose "size" is a whole number of bytes from 1
// to kMaxPackageBytes; "notes" is a string or missing (read as empty).
bool parse (const char* body, size_t size, const std::function<bool (const juce::String&)>& allowsUrl, Feed& feed);

} // namespace UpdateFeed
