#include "StateBlob.h"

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
    return juce::String::fromUTF8(
        text, static_cast<int>(end != nullptr ? end - text : static_cast<std::ptrdiff_t>(available)));
}

int nestingDepth(const juce::String& text, int limit)
{
    auto p = text.getCharPointer();
    int depth = 0, deepest = 0;
    auto skipPast = [&p](const char* terminator)
    {
        const int length = static_cast<int>(std::strlen(terminator));
        while (!p.isEmpty())
        {
            if (p.compareUpTo(juce::CharPointer_ASCII(terminator), length) == 0)
            {
                p += length;
                return;
            }
            ++p;
        }
    };
    while (!p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        ++p;
        if (*p == '?')
            skipPast("?>");
        else if (p.compareUpTo(juce::CharPointer_ASCII("!--"), 3) == 0)
            skipPast("-->");
        else if (p.compareUpTo(juce::CharPointer_ASCII("![CDATA["), 8) == 0)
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
            while (!p.isEmpty() && *p != '>')
            {
                const auto c = *p;
                if (c == '"' || c == '\'')
                {
                    ++p;
                    while (!p.isEmpty() && *p != c)
                        ++p;
                }
                selfClosing = c == '/';
                if (!p.isEmpty())
                    ++p;
            }
            if (!p.isEmpty())
                ++p;
            if (!selfClosing)
                deepest = juce::jmax(deepest, ++depth);
            else
                deepest = juce::jmax(deepest, depth + 1);
            if (deepest > limit)
                return deepest;
        }
    }
    return deepest;
}

std::unique_ptr<juce::XmlElement> parse(const void* data, int sizeInBytes)
{
    const auto text = textOf(data, sizeInBytes);
    if (text.isEmpty() || nestingDepth(text) > maxDepth)
        return nullptr;
    return juce::parseXML(text);
}
} // namespace stateblob
