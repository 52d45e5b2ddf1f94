// Reading a saved state blob (the framework's "VC2!" header, a length, the XML text) before any
// of it reaches the XML parser: the blob comes from a project file, which may be damaged or made
// by hand, so its nesting is checked first (the framework's parser recurses once per level).
// Called by the processor's setStateInformation, on whatever thread the host restores on.
#pragma once

#include <juce_core/juce_core.h>

namespace stateblob
{
// The saved tree is two levels deep (the root and its PARAM children); a few more levels are
// allowed for anything a later version may add. Deeper text is not a state of ours.
inline constexpr int maxDepth = 8;

// A saved state of ours is about 350 bytes; anything above 64 KiB is refused before it is read,
// so a damaged or hostile project cannot hold the message thread in the XML parser for seconds.
inline constexpr int maxBlobBytes = 64 * 1024;

// The XML text of the blob: empty when the data is 8 bytes or fewer, lacks the magic number or
// has a length field of 0 or less, or when the text is not UTF-8. The text is the smaller of the
// length field and the bytes present, and ends at the first zero byte.
juce::String textOf(const void* data, int sizeInBytes);

// The deepest element nesting of the text, counted without building anything; stops counting
// (and returns a value above `limit`) once `limit` is passed. Comments, processing instructions,
// CDATA sections, DOCTYPE declarations and quoted attribute values do not count.
int nestingDepth(const juce::String& text, int limit = maxDepth);

// The parsed document, or nullptr when the blob is unusable, larger than maxBlobBytes, not UTF-8, declares a document type
// (whose entities could expand without bound) or is nested deeper than maxDepth.
std::unique_ptr<juce::XmlElement> parse(const void* data, int sizeInBytes);
} // namespace stateblob
