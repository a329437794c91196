#pragma once

// A small HTTPS client for the update origin, on libcurl. It speaks https only, to one origin only,
// checks every redirect target against that origin before it is asked for, follows at most five,
// trusts only the anchors it was built with, and gives up on a connection or an answer that stalls.
// One transfer at a time per client; cancel() may be called from any thread.

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

class UpdateClient
{
public:
    struct Timeouts
    {
        int connectMs = 8000;       // TCP and TLS set-up
        int stallSeconds = 8;       // less than one byte a second for this long ends a transfer
        int boundedTotalMs = 20000; // whole transfer, for answers that must be small (the feed)
        int downloadTotalMs = 30 * 60 * 1000; // whole transfer of any other answer (the package)
    };

    enum class Outcome
    {
        ok,        // a 200 answer, read to its end
        refused,   // not https on the origin, or more than five redirects: nothing was asked for
        status,    // an answer other than 200 or a redirect
        failed,    // no connection, a bad certificate, a stall, a cut answer
        tooLong,   // the whole transfer outlasted its time limit
        stopped,   // the sink asked to stop
        cancelled  // cancel() was called
    };

    // Receives the body bytes of the final 200 answer; returns false to stop the transfer.
    using Sink = std::function<bool (const char* data, size_t size)>;

    // origin: "https://host" or "https://host:port". trustFile: a PEM file of the only trust anchors;
    // empty for the system's store.
    UpdateClient (const juce::String& origin, const juce::String& trustFile, Timeouts timeouts);
    ~UpdateClient();

    // True for an https address on the origin without user information.
    bool allows (const juce::String& url) const;

    // GETs the address, following redirects on the origin. The whole transfer must end within
    // Timeouts::boundedTotalMs when bounded, else within Timeouts::downloadTotalMs.
    Outcome get (const juce::String& url, bool bounded, const Sink& sink);

    // Ends a running transfer at once and every later one before it starts.
    void cancel();

    static constexpr int kMaxRedirects = 5;

private:
    struct Handles;
    std::unique_ptr<Handles> handles;
    juce::String host;
    long port = 0;
    juce::String trust;
    Timeouts limits;
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE (UpdateClient)
};
