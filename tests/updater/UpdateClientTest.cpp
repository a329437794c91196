// The HTTPS client against the local origin: which addresses it asks for, what it makes of each kind
// of answer, whom it trusts, and cancelling.

#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using Outcome = UpdateClient::Outcome;

TEST (UpdateClient, AllowsHttpsOnTheOriginOnly)
{
    const struct
    {
        const char* origin;
        const char* url;
        bool allowed;
    } cases[] = {
        { "https://127.0.0.1:8443", "https://127.0.0.1:8443/downloads/x", true },
        { "https://127.0.0.1:8443", "HTTPS://127.0.0.1:8443/x", true },
        { "https://127.0.0.1:8443", "https://127.0.0.1:8444/x", false },
        { "https://127.0.0.1:8443", "https://127.0.0.1/x", false },
        { "https://127.0.0.1:8443", "http://127.0.0.1:8443/x", false },
        { "https://127.0.0.1:8443", "ftp://127.0.0.1:8443/x", false },
        { "https://127.0.0.1:8443", "file:///etc/passwd", false },
        { "https://127.0.0.1:8443", "https://user@127.0.0.1:8443/x", false },
        { "https://127.0.0.1:8443", "https://127.0.0.1:8443@elsewhere.test/x", false },
        { "https://127.0.0.1:8443", "https://127.0.0.1.elsewhere.test:8443/x", false },
        { "https://127.0.0.1:8443", "//127.0.0.1:8443/x", false },
        { "https://127.0.0.1:8443", "/downloads/x", false },
        { "https://updates.test", "https://updates.test/x", true },
        { "https://updates.test", "https://UPDATES.test:443/x", true },
        { "https://updates.test", "https://updates.test:444/x", false },
        { "", "https://updates.test/x", false },
        { "http://updates.test", "http://updates.test/x", false },
        { "https://updates.test/path", "https://updates.test/path/x", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateClient (c.origin, {}, {}).allows (c.url), c.allowed) << c.origin << " " << c.url;
}

struct Answer
{
    Outcome outcome;
    std::string body;
};

// A GET with the feed's body cap.
Answer fetch (UpdateClient& client, const juce::String& url)
{
    Answer answer;
    answer.outcome = client.get (url, true, [&] (const char* data, size_t size)
    {
        if (answer.body.size() + size > 16384)
            return false;
        answer.body.append (data, size);
        return true;
    });
    return answer;
}

TEST (UpdateClient, AnswersAndRedirects)
{
    UpdateServer server;
    ASSERT_TRUE (server.isRunning());
    server.put ("small", "small body");
    server.put ("larger", juce::String::repeatedString ("larger body ", 100));

    // Only the answers that test a time limit get the short ones: under a busy machine an answer may
    // wait longer than those before its first byte, and would be taken for a stall.
    const struct
    {
        juce::String path;
        Outcome outcome;
        const char* body;
        bool timed = false;
    } cases[] = {
        { "/file/small", Outcome::ok, "small body" },
        { "/hops/5/small", Outcome::ok, "small body" },
        { "/hops/6/small", Outcome::refused, "" },
        { "/redirect?to=" + juce::URL::addEscapeChars (server.url ("/file/small"), true), Outcome::ok, "small body" },
        { "/redirect?to=" + juce::URL::addEscapeChars (server.plainUrl ("/file/small"), true), Outcome::refused, "" },
        { "/redirect?to=" + juce::URL::addEscapeChars (server.plainUrl ("/file/small").replace ("http:", "https:"), true),
          Outcome::refused, "" },
        { "/redirect?to=file%3A%2F%2F%2Fetc%2Fpasswd", Outcome::refused, "" },
        { "/file/missing", Outcome::status, "" },
        { "/status/404", Outcome::status, "" },
        { "/status/500", Outcome::status, "" },
        { "/status/204", Outcome::status, "" },
        { "/silence", Outcome::failed, "", true },
        { "/stall/larger", Outcome::tooLong, "", true },
        { "/drip", Outcome::tooLong, "", true },
        { "/endless", Outcome::stopped, "" },
    };

    for (const auto& c : cases)
    {
        UpdateClient client (server.origin(), server.trustFile(), c.timed ? UpdateServer::shortTimeouts() : UpdateClient::Timeouts {});
        const auto answer = fetch (client, server.url (c.path));
        EXPECT_EQ (answer.outcome, c.outcome) << c.path;
        if (c.outcome == Outcome::ok)
        {
            EXPECT_EQ (answer.body, c.body) << c.path;
        }
    }

    // No redirect and no refused address ever reached the plain twin, not even as a connection.
    EXPECT_TRUE (server.plainLog().isEmpty()) << server.plainLog().joinIntoString ("\n");
}

TEST (UpdateClient, RefusedAddressesSendNoRequest)
{
    UpdateServer server;
    ASSERT_TRUE (server.isRunning());
    server.put ("small", "small body");

    // The twin answers a plain request: it really listens.
    juce::URL plain (server.plainUrl ("/file/small"));
    EXPECT_EQ (plain.readEntireTextStream(), "small body");
    const auto seen = server.log().size();

    UpdateClient client (server.origin(), server.trustFile(), UpdateServer::shortTimeouts());
    for (const auto& url : { server.plainUrl ("/file/small"), server.plainUrl ("/file/small").replace ("http:", "https:"),
                             server.url ("/file/small").replace ("https:", "http:") })
        EXPECT_EQ (fetch (client, url).outcome, Outcome::refused) << url;

    EXPECT_EQ (server.log().size(), seen);
}

TEST (UpdateClient, TrustsOnlyTheAnchorsItIsGiven)
{
    UpdateServer server;
    ASSERT_TRUE (server.isRunning());
    server.put ("small", "small body");

    UpdateClient trusting (server.origin(), server.trustFile(), {});
    EXPECT_EQ (fetch (trusting, server.url ("/file/small")).outcome, Outcome::ok);

    // The system's store does not hold the test certificate, and the environment cannot add it.
    setenv ("CURL_CA_BUNDLE", server.trustFile().toRawUTF8(), 1);
    setenv ("SSL_CERT_FILE", server.trustFile().toRawUTF8(), 1);
    UpdateClient system (server.origin(), {}, UpdateServer::shortTimeouts());
    EXPECT_EQ (fetch (system, server.url ("/file/small")).outcome, Outcome::failed);
    unsetenv ("CURL_CA_BUNDLE");
    unsetenv ("SSL_CERT_FILE");

    // Another certificate for the same address is not trusted either.
    const auto other = freshTempFolder ("other").getChildFile ("other.pem");
    juce::ChildProcess openssl;
    ASSERT_TRUE (openssl.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                                    "-nodes", "-keyout", "/dev/null", "-out", other.getFullPathName(), "-days", "1",
                                                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1" }));
    openssl.waitForProcessToFinish (60000);
    UpdateClient stranger (server.origin(), other.getFullPathName(), UpdateServer::shortTimeouts());
    EXPECT_EQ (fetch (stranger, server.url ("/file/small")).outcome, Outcome::failed);
    other.getParentDirectory().deleteRecursively();
}

TEST (UpdateClient, CancelEndsAHeldTransfer)
{
    UpdateServer server;
    ASSERT_TRUE (server.isRunning());
    server.put ("package", packageBytes (100000, 1));

    // The held answer sends nothing more until released: with the usual limits it is no stall before
    // the cancel comes, however busy the machine.
    UpdateClient client (server.origin(), server.trustFile(), {});
    std::atomic<size_t> received { 0 };
    Outcome outcome = Outcome::ok;
    std::thread worker ([&]
    {
        outcome = client.get (server.url ("/hold/package"), false, [&] (const char*, size_t size)
        {
            received += size;
            return true;
        });
    });

    EXPECT_TRUE (pumpUntil ([&] { return received > 0; }));
    client.cancel();
    worker.join();
    server.release();

    EXPECT_EQ (outcome, Outcome::cancelled);
    EXPECT_LT (received.load(), (size_t) 100000);
    EXPECT_EQ (fetch (client, server.url ("/hold/package")).outcome, Outcome::cancelled);
}

} // namespace
