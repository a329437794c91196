#pragma once

// JSON text as the song files need it: a writer with a fixed layout and number format that does not
// depend on the process locale, a guarded parser for text from outside, and a bounded file reader.

#include <juce_core/juce_core.h>

namespace JsonText
{

enum class Spacing
{
    none,        // no white space between tokens
    singleLine,  // ", " and ": " on one line
    multiLine    // one member or item per line, indented by two spaces per level
};

// The text of a value: strings as UTF-8 with only quotes, backslashes and control characters escaped,
// integers as integers, doubles with at most maxDecimalPlaces decimals (an integral double keeps one
// decimal, "120.0"; non-finite numbers become null). Line ends in multi-line text are "\n".
juce::String write (const juce::var& value, Spacing spacing, int maxDecimalPlaces);

// Deeper nesting than this is refused before parsing: the framework's parser recurses per level.
constexpr int kMaxDepth = 128;

// Parses an object or array. Text nested deeper than kMaxDepth is refused, integer literals too long
// for a 64-bit integer read as null, and exponents of more than four digits read as four nines (the
// framework's parser would overflow on either).
bool parse (const juce::String& text, juce::var& result);

// The decimal number at the start of a text as the framework reads it ("96 bpm" gives 96, "fast" 0),
// with an exponent of more than four digits read as four nines.
double leadingNumber (const juce::String& text);

// Reads a whole file as text (UTF-8, or UTF-16 with a byte-order mark). False when the file cannot be
// read or holds more than maxBytes.
bool readFile (const juce::File& file, juce::int64 maxBytes, juce::String& text);

// Text of bytes from outside: UTF-8 (a byte-order mark skipped), UTF-16 with a byte-order mark, or
// else the bytes as Windows-1252. Never reads past the bytes, however they end.
juce::String textOf (const void* data, size_t size);

// Reads a whole file's bytes; false when it cannot be read or holds more than maxBytes.
bool readBytes (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);

} // namespace JsonText
