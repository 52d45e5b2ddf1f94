/*
 * Searches the null-terminated LV2 feature list, reads integer options from the host's option
 * array and derives from them the block length to prepare for. It also provides a URID map of its
 * own, backed by one mutex-guarded table shared by all callers.
 */
#include "HostFeatures.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace lv2host
{
// A feature whose data is null gives the same result as an absent one.
const void* findFeature(const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features != nullptr)
        for (auto* const* feature = features; *feature != nullptr; ++feature)
            if ((*feature)->URI != nullptr && std::strcmp((*feature)->URI, uri) == 0)
                return (*feature)->data;
    return nullptr;
}

namespace
{
// A whole number of type T from the host's bytes (which need not be aligned for T).
template <typename T> int64_t readAs(const void* value) noexcept
{
    T v;
    std::memcpy(&v, value, sizeof v);
    return v;
}
} // namespace

std::optional<int64_t> readIntegerOption(const LV2_Options_Option* options, LV2_URID key, LV2_URID intType,
                                         LV2_URID longType) noexcept
{
    if (options == nullptr)
        return std::nullopt;
    // The list ends with an option whose key and value are both empty.
    for (const auto* option = options; option->key != 0 || option->value != nullptr; ++option)
    {
        // An entry with the right key but another type is passed over, and the search goes on.
        if (option->key != key || option->value == nullptr ||
            (option->type != intType && option->type != longType))
            continue;
        // The option's size, not its type, picks the width; any other size ends the search without
        // a value.
        switch (option->size)
        {
        case 1:
            return readAs<int8_t>(option->value);
        case 2:
            return readAs<int16_t>(option->value);
        case 4:
            return readAs<int32_t>(option->value);
        case 8:
            return readAs<int64_t>(option->value);
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

namespace
{
struct UriTable
{
    std::mutex lock;
    std::vector<std::string> uris;
};

UriTable& table()
{
    static UriTable instance;
    return instance;
}

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri)
{
    if (uri == nullptr)
        return 0;
    auto& t = table();
    const std::lock_guard<std::mutex> guard(t.lock);
    const auto found = std::find(t.uris.begin(), t.uris.end(), uri);
    // Ids are the position plus one, since 0 means no id: the first URI gets 1, and gets 1 again
    // when repeated. Entries are never removed, so ids stay valid.
    if (found != t.uris.end())
        return static_cast<LV2_URID>(found - t.uris.begin() + 1);
    t.uris.emplace_back(uri);
    return static_cast<LV2_URID>(t.uris.size());
}
} // namespace

const LV2_URID_Map& fallbackMap()
{
    static const LV2_URID_Map map{nullptr, mapUri};
    return map;
}

int32_t preparedBlockLength(const LV2_Options_Option* options, LV2_URID maxKey, LV2_URID nominalKey,
                            LV2_URID intType, LV2_URID longType) noexcept
{
    auto announced = readIntegerOption(options, maxKey, intType, longType);
    // A maximum of 0 with a nominal length of 512 gives 512.
    if (!announced || *announced < 1)
        announced = readIntegerOption(options, nominalKey, intType, longType);
    if (!announced || *announced < 1)
        return defaultMaxBlockLength;
    // Capping in 64 bits before narrowing keeps a huge value such as 2^32 + 1 from wrapping to 1.
    return static_cast<int32_t>(std::min<int64_t>(*announced, largestPreparedBlock));
}
} // namespace lv2host
