#include "UpdateDownload.h"

#include <gnutls/crypto.h>

#include <cstdio>
#include <unistd.h>

namespace UpdateDownload
{
namespace
{

class Sha256
{
public:
    Sha256() { ok = gnutls_hash_init (&state, GNUTLS_DIG_SHA256) == 0; }
    ~Sha256()
    {
        if (ok)
            gnutls_hash_deinit (state, nullptr);
    }

    bool add (const char* data, size_t size) { return ok && gnutls_hash (state, data, size) == 0; }

    // Lower-case hex of the digest; empty when hashing could not start.
    juce::String hex()
    {
        if (! ok)
            return {};
        unsigned char digest[32] {};
        gnutls_hash_output (state, digest);
        return juce::String::toHexString (digest, (int) sizeof (digest), 0);
    }

private:
    gnutls_hash_hd_t state {};
    bool ok = false;
};

bool checkedWrite (std::FILE* out, const char* data, size_t size)
{
    return std::fwrite (data, 1, size, out) == size;
}

// Flushes and syncs the file, then closes it; false when any step failed.
bool closeSynced (std::FILE* out)
{
    const bool flushed = std::fflush (out) == 0 && fsync (fileno (out)) == 0;
    return std::fclose (out) == 0 && flushed;
}

} // namespace

juce::File partFile (const juce::File& target)
{
    return target.getSiblingFile (target.getFileName() + ".part");
}

Outcome fetch (UpdateClient& client, const UpdateFeed::Feed& feed, const juce::File& target, const Progress& progress)
{
    const auto part = partFile (target);
    if (! target.getParentDirectory().createDirectory() || ! part.deleteFile())
        return Outcome::failed;

    // "x": a file planted at the ".part" name since the line above is never written through.
    std::FILE* out = std::fopen (part.getFullPathName().toRawUTF8(), "wbx");
    if (out == nullptr)
        return Outcome::failed;

    Sha256 hash;
    juce::int64 written = 0;
    bool writeFailed = false;

    const auto answer = client.get (feed.url, false, [&] (const char* data, size_t size)
    {
        if (written + (juce::int64) size > feed.size)
            return false;
        if (! hash.add (data, size) || ! checkedWrite (out, data, size))
        {
            writeFailed = true;
            return false;
        }
        written += (juce::int64) size;
        progress (written, feed.size);
        return true;
    });

    const bool closed = closeSynced (out);
    const bool verified = answer == UpdateClient::Outcome::ok && ! writeFailed && closed
                          && written == feed.size && hash.hex() == feed.sha256;

    // A POSIX rename puts the new file in place in one step: the old one stays until then.
    if (verified && std::rename (part.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return Outcome::done;

    part.deleteFile();
    if (answer == UpdateClient::Outcome::cancelled)
        return Outcome::cancelled;
    return answer == UpdateClient::Outcome::tooLong ? Outcome::tooLong : Outcome::failed;
}

} // namespace UpdateDownload
