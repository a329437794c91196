// Starts a package download, waits until its first bytes have arrived, then returns from main: JUCE shuts
// down with the download still running. Exits 0 when that went cleanly, 2 when no bytes came.
// Arguments: origin, trust file, package address, size, SHA-256.

#include "../MessagePump.h"
#include "../XErrors.h"
#include "ProgressWindow.h"

int main (int argc, char** argv)
{
    if (argc != 6)
        return 1;

    letXErrorsPass();
    juce::ScopedJuceInitialiser_GUI juce;

    QuorbelUpdater::Config config;
    config.origin = argv[1];
    config.trustFile = argv[2];
    config.timeouts = { 2000, 1, 3000 };

    UpdateFeed::Feed feed;
    feed.version = "1.9.2";
    feed.url = argv[3];
    feed.size = juce::String (argv[4]).getLargeIntValue();
    feed.sha256 = argv[5];

    QuorbelUpdater::download (feed, config);

    return pumpUntil ([] { return QuorbelUpdater::active() != nullptr && QuorbelUpdater::active()->getProgressWindow()->progress > 0; })
               ? 0 : 2;
}
