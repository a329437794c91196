/*
 * Fetches one https address at a time from a single origin. The constructor keeps the origin's
 * host and port; get compares each address with them, runs one libcurl easy handle per hop on the
 * client's multi handle, and passes 200 bodies to the sink. Redirects are followed by hand so that
 * their targets go through the same comparison. Time limits and cancel() are noticed in get's own
 * loop, which cancel() can wake from another thread.
 */
#include "UpdateClient.h"

#include <curl/curl.h>

namespace
{

// libcurl's global set-up, once per process before the first handle.
void initialiseCurl()
{
    static const bool done = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
    juce::ignoreUnused (done);
}

struct Url
{
    CURLU* handle = curl_url();
    ~Url() { curl_url_cleanup (handle); }

    juce::String part (CURLUPart which, unsigned int flags = 0) const
    {
        char* text = nullptr;
        if (curl_url_get (handle, which, &text, flags) != CURLUE_OK)
            return {};
        juce::String result = juce::String::fromUTF8 (text);
        curl_free (text);
        return result;
    }

    bool has (CURLUPart which) const
    {
        char* text = nullptr;
        const bool present = curl_url_get (handle, which, &text, 0) == CURLUE_OK;
        curl_free (text);
        return present;
    }
};

// Parses an absolute https address without user information; the host (lower case) and port.
std::unique_ptr<Url> parseHttps (const juce::String& text, juce::String& host, long& port)
{
    auto url = std::make_unique<Url>();
    if (url->handle == nullptr || curl_url_set (url->handle, CURLUPART_URL, text.toRawUTF8(), 0) != CURLUE_OK)
        return nullptr;
    if (url->part (CURLUPART_SCHEME) != "https" || url->has (CURLUPART_USER) || url->has (CURLUPART_PASSWORD))
        return nullptr;

    host = url->part (CURLUPART_HOST).toLowerCase();
    // The default port is filled in when none is written, so an address without a port and one
    // that names 443 compare equal.
    port = url->part (CURLUPART_PORT, CURLU_DEFAULT_PORT).getLargeIntValue();
    return host.isEmpty() || port <= 0 ? nullptr : std::move (url);
}

bool isRedirect (long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A redirect's own body is thrown away, up to this much.
constexpr size_t kMaxRedirectBody = 64 * 1024;

struct Transfer
{
    CURL* easy = nullptr;
    const UpdateClient::Sink* sink = nullptr;
    size_t discarded = 0;
    bool sinkStopped = false;

    // Taking fewer bytes than offered makes libcurl end the transfer. The unnamed parameter is
    // libcurl's item size, which is always 1, so size is the byte count.
    static size_t write (char* data, size_t, size_t size, void* user)
    {
        auto& self = *static_cast<Transfer*> (user);
        long status = 0;
        curl_easy_getinfo (self.easy, CURLINFO_RESPONSE_CODE, &status);

        if (status == 200)
        {
            if ((*self.sink) (data, size))
                return size;
            self.sinkStopped = true;
            return 0;
        }

        self.discarded += size;
        // Four blocks of 16 KiB from a redirect reach the limit exactly and pass; a fifth ends the
        // transfer. Other statuses end at their first block.
        return isRedirect (status) && self.discarded <= kMaxRedirectBody ? size : 0;
    }
};

} // namespace

struct UpdateClient::Handles
{
    CURLM* multi = nullptr;
    ~Handles() { curl_multi_cleanup (multi); }
};

// An origin that doesn't parse, or carries more than host and port, leaves host empty; allows and
// get take that as a refusal of every address.
UpdateClient::UpdateClient (const juce::String& origin, const juce::String& trustFile, Timeouts timeouts)
    : handles (std::make_unique<Handles>()), trust (trustFile), limits (timeouts)
{
    initialiseCurl();
    handles->multi = curl_multi_init();

    // The origin is a scheme, a host and a port, nothing more.
    if (auto url = parseHttps (origin, host, port))
        if (url->has (CURLUPART_QUERY) || url->has (CURLUPART_FRAGMENT) || url->part (CURLUPART_PATH) != "/")
            host.clear();
}

UpdateClient::~UpdateClient() = default;

bool UpdateClient::allows (const juce::String& url) const
{
    juce::String urlHost;
    long urlPort = 0;
    return host.isNotEmpty() && parseHttps (url, urlHost, urlPort) != nullptr && urlHost == host && urlPort == port;
}

void UpdateClient::cancel()
{
    // The flag goes first: woken before it was set, the loop could test it, find nothing and poll
    // again. It isn't reset, so the client stays cancelled.
    cancelled = true;
    curl_multi_wakeup (handles->multi);
}

UpdateClient::Outcome UpdateClient::get (const juce::String& url, bool bounded, const Sink& sink)
{
    // One deadline covers all hops: with 20000 ms, redirects that took 15000 ms leave 5000 for the
    // rest.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + (bounded ? limits.boundedTotalMs : limits.downloadTotalMs);
    const auto msLeft = [deadline] { return (int) (deadline - juce::Time::getMillisecondCounterHiRes()); };
    juce::String next = url;

    for (int redirects = 0;; ++redirects)
    {
        juce::String urlHost;
        long urlPort = 0;
        auto target = parseHttps (next, urlHost, urlPort);
        if (target == nullptr || host.isEmpty() || urlHost != host || urlPort != port)
            return Outcome::refused;
        if (handles->multi == nullptr)
            return Outcome::failed;

        // Declared before easy, as target is, because the handle points to both and locals go in
        // reverse order.
        Transfer transfer;
        transfer.sink = &sink;
        std::unique_ptr<CURL, void (*) (CURL*)> easy (curl_easy_init(), curl_easy_cleanup);
        if (easy == nullptr)
            return Outcome::failed;
        transfer.easy = easy.get();

        auto* e = easy.get();
        curl_easy_setopt (e, CURLOPT_CURLU, target->handle);
        curl_easy_setopt (e, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt (e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt (e, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt (e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt (e, CURLOPT_USERAGENT, "QUORBEL updater");
        curl_easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, (long) limits.connectMs);
        curl_easy_setopt (e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt (e, CURLOPT_LOW_SPEED_TIME, (long) limits.stallSeconds);
        curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, &Transfer::write);
        curl_easy_setopt (e, CURLOPT_WRITEDATA, &transfer);

        if (trust.isNotEmpty())
        {
            curl_easy_setopt (e, CURLOPT_CAINFO, trust.toRawUTF8());
            // Keeps the default certificate directory from adding anchors to those in the file.
            curl_easy_setopt (e, CURLOPT_CAPATH, nullptr);
        }

        // The whole transfer's limit is kept here rather than by libcurl, which ends a stall with the
        // same code: only this loop can tell the two apart.
        if (msLeft() <= 0)
            return Outcome::tooLong;

        // From here each way out removes the handle from the multi before easy cleans it up.
        if (curl_multi_add_handle (handles->multi, e) != CURLM_OK)
            return Outcome::failed;

        CURLcode result = CURLE_OK;
        for (bool running = true; running;)
        {
            // Tested before the first perform too, so a client already cancelled sends nothing.
            if (cancelled)
            {
                curl_multi_remove_handle (handles->multi, e);
                return Outcome::cancelled;
            }
            if (msLeft() <= 0)
            {
                curl_multi_remove_handle (handles->multi, e);
                return Outcome::tooLong;
            }

            int active = 0;
            if (curl_multi_perform (handles->multi, &active) != CURLM_OK)
                result = CURLE_FAILED_INIT;

            int queued = 0;
            while (auto* message = curl_multi_info_read (handles->multi, &queued))
                if (message->msg == CURLMSG_DONE && message->easy_handle == e)
                {
                    result = message->data.result;
                    running = false;
                }

            // Sleeps until there is traffic, a wake-up or the time is out: 250 ms left waits at
            // most 250, 5000 left at most 1000. The floor of 1 covers a limit that ran out since
            // the test above.
            if (running && result == CURLE_OK)
                curl_multi_poll (handles->multi, nullptr, 0, juce::jlimit (1, 1000, msLeft()), nullptr);
            else
                running = false;
        }
        curl_multi_remove_handle (handles->multi, e);

        if (cancelled)
            return Outcome::cancelled;
        if (transfer.sinkStopped)
            return Outcome::stopped;

        long status = 0;
        curl_easy_getinfo (e, CURLINFO_RESPONSE_CODE, &status);

        if (isRedirect (status))
        {
            char* location = nullptr;
            curl_easy_getinfo (e, CURLINFO_REDIRECT_URL, &location);
            if (location == nullptr)
                return Outcome::status;
            // redirects is 0 for the first request, so five are followed and a sixth redirect
            // answer is refused.
            if (redirects == kMaxRedirects)
                return Outcome::refused;
            // The text belongs to the easy handle, which goes at the end of this round, so it is
            // copied.
            next = juce::String::fromUTF8 (location);
            continue;
        }

        // write cuts off the body of a 404, so libcurl reports an error though the server
        // answered: that is status. A 200 cut short, or no answer at all (0), is failed.
        if (result != CURLE_OK)
            return status != 0 && status != 200 ? Outcome::status : Outcome::failed;

        return status == 200 ? Outcome::ok : Outcome::status;
    }
}
