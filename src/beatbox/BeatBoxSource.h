#pragma once

// Where a beat-box take reads its mono audio from. Used on the message thread only; an implementation
// may be fed by another thread internally.

#include <juce_core/juce_core.h>

#include <optional>

class BeatBoxSource
{
public:
    virtual ~BeatBoxSource() = default;   // a source closes itself when destroyed

    // Sample rate of the stream in Hz; 0 until audio runs.
    virtual double rate() const = 0;

    // Moves up to max of the oldest unread samples into dst, in stream order; returns how many.
    virtual int read (float* dst, int max) = 0;

    // Once the click has started: the stream position (fractional allowed) where its clock stood at 0.
    virtual std::optional<double> clockZero() const = 0;

    // Input plus output latency in seconds as the device reports it; 0 until the rate is known.
    virtual double roundTrip() const = 0;

    // Empty while all is well, else a sentence for the user that ends the take.
    virtual juce::String problem() const = 0;

    // True once any non-zero sample has arrived.
    virtual bool heardSound() const = 0;

    // Samples read so far over the rate.
    virtual double streamSeconds() const = 0;

    // Stops delivery and gives the device back as it was; safe to call more than once.
    virtual void close() = 0;
};
