#pragma once

// File bookmarks: an opaque text that finds an audio file again after it was moved or renamed.
//
// The text is Base64 of a small versioned token: the file's device, inode, size and full path. It
// resolves to the file at the old path while that is still the same file, else to a file with the same
// device, inode and size found by a bounded search near the old place (a rename, or a move into a
// neighbouring folder, on the same file system). Any other text, such as a bookmark made on another
// system, resolves to no file.

#include <juce_core/juce_core.h>

namespace ChartBookmark
{

// The bookmark text of an existing file, or empty when none can be made.
juce::String make (const juce::File& file);

// The file the bookmark points to now, or the empty juce::File. Never shows anything; safe on any thread.
juce::File resolve (const juce::String& bookmark);

} // namespace ChartBookmark
