#pragma once

// JSON text as the song files need it: a writer with a fixed layout and number format that does not
// depend on the process locale, a bounded reader for text from outside, and a file reader that reads
// only regular files of bounded size.

#include <juce_core/juce_core.h>

#include <functional>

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
// With kExactDecimals every double is written in the shortest form that reads back as the same double.
constexpr int kExactDecimals = -1;
juce::String write (const juce::var& value, Spacing spacing, int maxDecimalPlaces);

// A value that write writes as an array of count items, each made by makeItem only as it is written:
// a list of millions of items is written without holding them all as values at once.
struct ItemsOnWrite : juce::ReferenceCountedObject
{
    ItemsOnWrite (int itemCount, std::function<juce::var (int)> make) : count (itemCount), makeItem (std::move (make)) {}

    const int count;
    const std::function<juce::var (int)> makeItem;
};

// Deeper nesting than this is refused.
constexpr int kMaxDepth = 128;

// More distinct member names than this in one text are refused: a song file names members by bar at
// most, and each new name is filed in the framework's pool at a cost that grows with the pool.
constexpr size_t kMaxNames = 32768;

// The memory the values read from one text may take, counted as they are made (objects, arrays, their
// items and members, strings, new member names): a text whose values would take more is refused,
// whatever its shape. The largest song a song file may hold (a note for every three bytes of the
// largest MIDI file) takes a little less.
constexpr size_t kMaxValueBytes = size_t (896) << 20;

// Parses an object or array with the framework's grammar and values (strings in double or single
// quotes; text after the top value is ignored; an empty text is a void value), but with a reader of
// our own that is bounded where the framework's is not: nesting deeper than kMaxDepth is refused
// instead of overflowing the stack, a number whose integer part has more than 18 digits reads as
// null, exponents of more than four digits read as four nines, and a magnitude below the smallest
// normal double reads as 0. The text ends at its first zero byte; bytes that are not UTF-8 without a
// byte-order mark are read as textOf decodes them. False, with the result untouched, for text that
// does not parse or whose values would take more than maxValueBytes.
bool parse (const juce::String& text, juce::var& result, size_t maxValueBytes = kMaxValueBytes);
bool parse (const void* utf8, size_t size, juce::var& result, size_t maxValueBytes = kMaxValueBytes);

// Reads a file of at most maxBytes and parses it as above, without a second copy of its text when it
// is UTF-8. False when it cannot be read, is too large or does not parse.
bool readJson (const juce::File& file, juce::int64 maxBytes, juce::var& result);

// The decimal number at the start of a text as the framework reads it ("96 bpm" gives 96, "fast" 0),
// with an exponent of more than four digits read as four nines. Below the smallest normal double,
// which the framework's reader does not read back either, every number is 0.
double leadingNumber (const juce::String& text);

// Text of bytes from outside: UTF-8 (a byte-order mark skipped), UTF-16 with a byte-order mark, or
// else the bytes as Windows-1252. Never reads past the bytes, however they end.
juce::String textOf (const void* data, size_t size);

// Reads a whole file's bytes; false when it cannot be read or holds more than maxBytes. Only regular
// files are read: a FIFO, a device or a folder is refused without waiting on it.
bool readBytes (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);

// Whether the file is a regular file that opens for reading (checked without waiting on it).
bool opensAsFile (const juce::File& file);

} // namespace JsonText
