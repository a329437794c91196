#pragma once

// The XML text of a state chunk read into a value tree, by a reader of our own: the framework's XML
// reader recurses once per level of nesting and a scan ahead of it cannot see the text exactly as it
// does (quotes in closing tags, processing instructions, comments). This one is bounded.
//
// It reads what the framework writes and gives the same tree the framework's reader and
// ValueTree::fromXml give: elements become trees of their tag's type, attributes properties (the
// first of two with one name wins, a "base64:" name holds binary data), text, comments, processing
// instructions and CDATA are passed over. Entities are the five predefined ones and character
// references. Anything else is refused as a whole: nesting deeper than maxDepth, a document type
// declaration (whose entities the framework would expand without limit), an unknown entity, an
// unclosed element or quote.

#include <juce_data_structures/juce_data_structures.h>

namespace StateXml
{

bool read (const char* utf8, size_t size, int maxDepth, juce::ValueTree& result);

} // namespace StateXml
