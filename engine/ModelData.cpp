/*
 * Turns the text of an exported model into one immutable set of float arrays that its users share.
 * A request first looks in a cache of weak references; on a miss the text goes through a small
 * strict reader, and if that gives up or an array is absent or short, the JSON library parses the
 * same text from the start. Both paths fill the object through one table of keys and lengths. A
 * JSON error on the input kernel along the library path is stored and thrown only when the kernel
 * is asked for, while an error on a table member ends the load.
 */
#include "ModelData.h"

#include "ModelDocument.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace
{
// The members the engine reads, in the order it reads them, and how many values of each.
struct Member
{
    const char* key;
    std::size_t count;
    std::vector<float> ModelData::*array = nullptr; // or a layer's weights / bias:
    int layer = -1;                                 // 0-3 the prelayers, 4 proj_ih, 5 proj_hh
    bool bias = false;
};
const Member members[] = {
    {"rnn.prelayers.0.weight", 32, nullptr, 0, false},  {"rnn.prelayers.0.bias", 16, nullptr, 0, true},
    {"rnn.prelayers.2.weight", 256, nullptr, 1, false}, {"rnn.prelayers.2.bias", 16, nullptr, 1, true},
    {"rnn.prelayers.4.weight", 256, nullptr, 2, false}, {"rnn.prelayers.4.bias", 16, nullptr, 2, true},
    {"rnn.prelayers.6.weight", 256, nullptr, 3, false}, {"rnn.prelayers.6.bias", 16, nullptr, 3, true},
    {"rnn.proj_ih.weight", 1152, nullptr, 4, false},    {"rnn.proj_ih.bias", 72, nullptr, 4, true},
    {"rnn.proj_hh.weight", 6912, nullptr, 5, false},    {"rnn.proj_hh.bias", 432, nullptr, 5, true},
    {"linear_out.weight", 24, &ModelData::out},
};
// Kept out of the table because its failure is treated differently: fromDocument stores the error
// instead of letting it end the load.
constexpr const char* kernelKey = "conv_in.weight";
constexpr std::size_t kernelCount = 2048;

// A set array pointer wins; otherwise layer and bias pick the vector, so layer 5 with bias true
// gives projectionHh.bias. The reference points into data and lives no longer than it does.
std::vector<float>& destination(ModelData& data, const Member& member)
{
    if (member.array != nullptr)
        return data.*member.array;
    auto& layer = member.layer < 4 ? data.layers[member.layer]
                                   : (member.layer == 4 ? data.projectionIh : data.projectionHh);
    return member.bias ? layer.bias : layer.weights;
}

// A strict reader for the exported format: one object whose members are flat arrays of numbers.
// It reads only text that is valid JSON of that shape, with keys free of escapes and duplicates;
// for anything else it gives up (nullopt) and the library reads the document instead, so what
// this accepts the library reads to the same values. Numbers are converted as the library does:
// integers as 64-bit integers, others as doubles (correctly rounded), then to float.
class FlatArrayReader
{
public:
    explicit FlatArrayReader(std::string_view text) : p(text.data()), end(text.data() + text.size()) {}

    // The arrays of the wanted keys; the other members' numbers are checked but not converted.
    std::optional<std::map<std::string_view, std::vector<float>>>
    read(const std::set<std::string_view>& wanted)
    {
        // The keys are views into the text being read, so the text must outlive the returned map.
        std::map<std::string_view, std::vector<float>> arrays;
        std::set<std::string_view> seen;
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        skipSpace();
        if (!take('}'))
            for (;;)
            {
                std::string_view key;
                // The set holds unwanted keys too, so a duplicate of any member ends the read.
                if (!readKey(key) || !seen.insert(key).second)
                    return std::nullopt;
                skipSpace();
                if (!take(':'))
                    return std::nullopt;
                skipSpace();
                // An empty wanted array still gets an entry, with no values; fromText's length
                // check then turns it down.
                std::vector<float>* values = wanted.count(key) != 0 ? &arrays[key] : nullptr;
                if (!readArray(values))
                    return std::nullopt;
                skipSpace();
                if (take('}'))
                    break;
                if (!take(','))
                    return std::nullopt;
                // After a comma the loop goes back to readKey, which needs a quote, so a trailing
                // comma before the brace is refused.
                skipSpace();
            }
        skipSpace();
        if (p != end)
            return std::nullopt;
        return arrays;
    }

private:
    void skipSpace() noexcept
    {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    // Steps over c only if it is next, and otherwise leaves p where it was, so callers can try one
    // character after another. The end is tested first because a string_view need not be
    // null-terminated.
    bool take(char c) noexcept
    {
        if (p == end || *p != c)
            return false;
        ++p;
        return true;
    }

    bool readKey(std::string_view& key) noexcept
    {
        if (!take('"'))
            return false;
        const char* start = p;
        // Plain ASCII without escapes only; the library handles the rest.
        while (p != end && *p != '"')
        {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c >= 0x80 || c == '\\')
                return false;
            ++p;
        }
        if (p == end)
            return false;
        key = std::string_view(start, static_cast<std::size_t>(p - start));
        ++p;
        return true;
    }

    static bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

    // One JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool readNumber(std::vector<float>* values) noexcept
    {
        const char* start = p;
        take('-');
        // A leading zero ends the integer part. For 012 the number stops after the 0, and
        // readArray then finds a 1 where it needs a comma or bracket and gives up.
        if (take('0'))
        {
        }
        else if (p != end && isDigit(*p))
            while (p != end && isDigit(*p))
                ++p;
        else
            return false;
        bool integer = true;
        if (take('.'))
        {
            integer = false;
            if (p == end || !isDigit(*p))
                return false;
            while (p != end && isDigit(*p))
                ++p;
        }
        if (p != end && (*p == 'e' || *p == 'E'))
        {
            integer = false;
            ++p;
            // At most one sign is taken: in 1e+-5 the minus is left over and fails the digit test
            // below.
            if (!take('+'))
                take('-');
            if (p == end || !isDigit(*p))
                return false;
            while (p != end && isDigit(*p))
                ++p;
        }
        if (values == nullptr)
            return true;
        float value = 0.0f;
        // The sign picks the integer type, so positive values reach 18446744073709551615. An
        // integer outside its type's range makes from_chars fail, which hands the whole document
        // to the library.
        if (integer && *start == '-')
        {
            std::int64_t v = 0;
            if (std::from_chars(start, p, v).ec != std::errc())
                return false;
            value = static_cast<float>(v);
        }
        else if (integer)
        {
            std::uint64_t v = 0;
            if (std::from_chars(start, p, v).ec != std::errc())
                return false;
            value = static_cast<float>(v);
        }
        else
        {
            double v = 0.0;
            const auto result = std::from_chars(start, p, v);
            // Gives up on a value outside double's range, such as 1e400, and unless the conversion
            // used exactly the characters scanned above.
            if (result.ec != std::errc() || result.ptr != p)
                return false;
            value = static_cast<float>(v);
        }
        values->push_back(value);
        return true;
    }

    bool readArray(std::vector<float>* values)
    {
        if (!take('['))
            return false;
        skipSpace();
        if (take(']'))
            return true;
        for (;;)
        {
            if (!readNumber(values))
                return false;
            skipSpace();
            if (take(']'))
                return true;
            if (!take(','))
                return false;
            skipSpace();
        }
    }

    const char* p;
    const char* end;
};
} // namespace

const std::vector<float>& ModelData::inputKernel() const
{
    if (kernelError)
        std::rethrow_exception(kernelError);
    return kernel;
}

std::shared_ptr<const ModelData> ModelData::fromDocument(nlohmann::json& document)
{
    auto data = std::make_shared<ModelData>();
    // Nothing is caught here, so an exception from readModelArray leaves the function and no
    // object is returned.
    for (const auto& member : members)
        destination(*data, member) = readModelArray(document, member.key, member.count);
    try
    {
        data->kernel = readModelArray(document, kernelKey, kernelCount);
    }
    catch (const nlohmann::json::exception&)
    {
        data->kernelError = std::current_exception();
    }
    return data;
}

std::shared_ptr<const ModelData> ModelData::fromText(std::string_view text)
{
    std::set<std::string_view> wanted{kernelKey};
    for (const auto& member : members)
        wanted.insert(member.key);
    if (auto arrays = FlatArrayReader(text).read(wanted))
    {
        // Every member there and long enough: the values are final. Otherwise the library reads
        // the document again, for its own error (or, for the kernel, the error prepare throws).
        auto complete = [&](const char* key, std::size_t count)
        {
            const auto found = arrays->find(key);
            return found != arrays->end() && found->second.size() >= count;
        };
        // Everything is checked before anything is moved, since the moves below empty the map's
        // vectors.
        bool usable = complete(kernelKey, kernelCount);
        for (const auto& member : members)
            usable = usable && complete(member.key, member.count);
        if (usable)
        {
            auto data = std::make_shared<ModelData>();
            auto take = [&](const char* key, std::size_t count, std::vector<float>& into)
            {
                into = std::move(arrays->at(key));
                // Drops values past the expected count: 30 values for linear_out.weight leave the
                // first 24.
                into.resize(count);
                into.shrink_to_fit();
            };
            for (const auto& member : members)
                take(member.key, member.count, destination(*data, member));
            take(kernelKey, kernelCount, data->kernel);
            return data;
        }
    }
    auto document = nlohmann::json::parse(text);
    return fromDocument(document);
}

// The cache compares the address and size of the text, never its contents, so the bytes at that
// address must stay the same between calls. The lock is held through the load, so threads asking
// at once for one text load it once and share the result.
std::shared_ptr<const ModelData> ModelData::shared(const char* text, std::size_t size)
{
    static std::mutex lock;
    static std::map<std::pair<const char*, std::size_t>, std::weak_ptr<const ModelData>> cache;
    const std::lock_guard<std::mutex> hold(lock);
    // The entry holds only a weak reference: the model goes when its last user releases it, and
    // the next call loads it again. If the load throws, the entry stays empty and a later call
    // tries afresh.
    auto& entry = cache[{text, size}];
    if (auto data = entry.lock())
        return data;
    auto data = fromText(std::string_view(text, size));
    entry = data;
    return data;
}
