#pragma once

// What the updater's tests and its benchmark share: the local update origin (update_server.py, started
// per test), the updater's configuration against it, pumping the message queue until something
// happens, and alerts caught through the updater's seam.

#include "MessagePump.h"
#include "QuorbelUpdater.h"

#include <cstdlib>

// A new, empty folder in the temporary folder, made under a name no other process can be given.
inline juce::File freshTempFolder (const juce::String& prefix)
{
    auto path = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + "-XXXXXX").getFullPathName().toStdString();
    return mkdtemp (path.data()) != nullptr ? juce::File (path) : juce::File();
}

// Writes text as it stands (the framework's default turns line ends into CR LF).
inline void writeText (const juce::File& file, const juce::String& text)
{
    file.replaceWithText (text, false, false, "\n");
}

class UpdateServer
{
public:
    UpdateServer()
    {
        www().createDirectory();
        started = process.start (juce::StringArray { "/usr/bin/python3", QUORBEL_UPDATE_SERVER_SCRIPT, dir.getFullPathName() }, 0);

        const auto ports = dir.getChildFile ("ports");
        const auto end = juce::Time::getMillisecondCounter() + 60000;
        while (started && ! ports.existsAsFile() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (10);

        juce::StringArray numbers;
        numbers.addTokens (ports.loadFileAsString().trim(), " ", "");
        httpsPort = numbers[0].getIntValue();
        httpPort = numbers[1].getIntValue();
    }

    ~UpdateServer()
    {
        process.kill();
        dir.deleteRecursively();
    }

    bool isRunning() const { return httpsPort > 0 && httpPort > 0; }

    juce::String origin() const { return "https://127.0.0.1:" + juce::String (httpsPort); }
    juce::String url (const juce::String& path) const { return origin() + path; }
    juce::String plainUrl (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (httpPort) + path; }
    juce::String trustFile() const { return dir.getChildFile ("cert.pem").getFullPathName(); }

    // The file served under /file/NAME.
    juce::File served (const juce::String& name) const { return www().getChildFile (name); }
    void put (const juce::String& name, const juce::MemoryBlock& bytes) const { served (name).replaceWithData (bytes.getData(), bytes.getSize()); }
    void put (const juce::String& name, const juce::String& text) const { writeText (served (name), text); }

    // The route the feed's path acts as.
    void routeFeed (const juce::String& route) const { writeText (dir.getChildFile ("feed.route"), route); }

    // Lets every held, silent or stalled answer go on (or end).
    void release() const { dir.getChildFile ("release").create(); }

    // Every request to either server and every connection to the plain twin, one a line.
    juce::StringArray log() const
    {
        juce::StringArray lines;
        dir.getChildFile ("requests.log").readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    juce::StringArray plainLog() const
    {
        juce::StringArray lines;
        for (auto& line : log())
            if (line.startsWith ("http "))
                lines.add (line);
        return lines;
    }

    // Short time-outs so the time-out cases end soon.
    QuorbelUpdater::Config config() const
    {
        QuorbelUpdater::Config config;
        config.origin = origin();
        config.trustFile = trustFile();
        config.timeouts = shortTimeouts();
        return config;
    }

    static UpdateClient::Timeouts shortTimeouts() { return { 2000, 1, 3000, 3000 }; }

private:
    juce::File www() const { return dir.getChildFile ("www"); }

    juce::File dir = freshTempFolder ("update-origin");
    juce::ChildProcess process;
    bool started = false;
    int httpsPort = 0;
    int httpPort = 0;
};

// Alerts the updater would have shown, while the object lives.
class CaughtAlerts
{
public:
    CaughtAlerts()
    {
        QuorbelUpdater::alertSeam() = [this] (const QuorbelUpdater::Alert& alert) { alerts.push_back (alert); };
    }

    ~CaughtAlerts() { QuorbelUpdater::alertSeam() = nullptr; }

    std::vector<QuorbelUpdater::Alert> alerts;
};

// A SHA-256 in hex, from the system's sha256sum (not the code under test).
inline juce::String sha256Of (const juce::File& file)
{
    juce::ChildProcess sum;
    if (! sum.start (juce::StringArray { "sha256sum", file.getFullPathName() }))
        return {};
    return sum.readAllProcessOutput().upToFirstOccurrenceOf (" ", false, false).trim();
}

// Bytes that differ from one offset to the next.
inline juce::MemoryBlock packageBytes (size_t size, int seed)
{
    juce::MemoryBlock bytes (size);
    juce::Random random (seed);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) random.nextInt (256);
    return bytes;
}
