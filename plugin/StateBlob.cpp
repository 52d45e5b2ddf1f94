#include "StateBlob.h"

#include <cstring>

namespace stateblob
{
namespace
{
constexpr juce::uint32 magicNumber = 0x21324356; // "VC2!" little-endian, as copyXmlToBinary writes it
}

juce::String textOf(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != magicNumber)
        return {};
    const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    if (length <= 0)
        return {};
    const auto* text = static_cast<const char*>(data) + 8;
    const auto available = static_cast<size_t>(juce::jmin(sizeInBytes - 8, length));
    const auto* end = static_cast<const char*>(std::memchr(text, 0, available));
    const int textLength =
        static_cast<int>(end != nullptr ? end - text : static_cast<std::ptrdiff_t>(available));
    // Text that is not UTF-8 is no state of ours, and the framework's string and XML code would
    // step over its end when a broken multi-byte sequence ends it.
    if (!juce::CharPointer_UTF8::isValidString(text, textLength))
        return {};
    return juce::String::fromUTF8(text, textLength);
}

int nestingDepth(const juce::String& text, int limit)
{
    // Byte by byte: every character that matters here is ASCII.
    const char* p = text.toRawUTF8();
    int depth = 0, deepest = 0;
    auto skipPast = [&p](const char* terminator)
    {
        const auto length = std::strlen(terminator);
        while (*p != 0 && std::strncmp(p, terminator, length) != 0)
            ++p;
        if (*p != 0)
            p += length;
    };
    while (*p != 0)
    {
        if (*p++ != '<')
            continue;
        if (*p == '?')
            skipPast("?>");
        else if (std::strncmp(p, "!--", 3) == 0)
            skipPast("-->");
        else if (std::strncmp(p, "![CDATA[", 8) == 0)
            skipPast("]]>");
        else if (*p == '!')
            skipPast(">");
        else if (*p == '/')
        {
            depth = juce::jmax(0, depth - 1);
            skipPast(">");
        }
        else
        {
            // An opening tag: its attributes may hold '>' or '/' inside quotes.
            bool selfClosing = false;
            while (*p != 0 && *p != '>')
            {
                const char c = *p++;
                if (c == '"' || c == '\'')
                {
                    while (*p != 0 && *p != c)
                        ++p;
                    if (*p != 0)
                        ++p;
                }
                selfClosing = c == '/';
            }
            if (*p != 0)
                ++p;
            if (selfClosing)
                deepest = juce::jmax(deepest, depth + 1);
            else
                deepest = juce::jmax(deepest, ++depth);
            if (deepest > limit)
                return deepest;
        }
    }
    return deepest;
}

std::unique_ptr<juce::XmlElement> parse(const void* data, int sizeInBytes)
{
    if (sizeInBytes > maxBlobBytes)
        return nullptr;
    const auto text = textOf(data, sizeInBytes);
    if (text.isEmpty() || nestingDepth(text) > maxDepth)
        return nullptr;
    // A state has no document type: its entities could expand without bound.
    if (text.containsIgnoreCase("<!DOCTYPE") || text.containsIgnoreCase("<!ENTITY"))
        return nullptr;
    return juce::parseXML(text);
}
} // namespace stateblob
