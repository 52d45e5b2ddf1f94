#include "HostFeatures.h"

#include <algorithm>
#include <cstring>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <mutex>
#include <string>

namespace lv2host
{
namespace
{
// A whole number of type T from the host's bytes (which need not be aligned for T).
template <typename T>
int64_t readAs(const void* value) noexcept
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
        if (option->key != key || option->value == nullptr || (option->type != intType && option->type != longType))
            continue;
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
    if (found != t.uris.end())
        return static_cast<LV2_URID>(found - t.uris.begin() + 1);
    t.uris.emplace_back(uri);
    return static_cast<LV2_URID>(t.uris.size());
}

const void* findFeature(const LV2_Feature* const* features, const char* uri)
{
    if (features != nullptr)
        for (auto* const* feature = features; *feature != nullptr; ++feature)
            if ((*feature)->URI != nullptr && std::strcmp((*feature)->URI, uri) == 0)
                return (*feature)->data;
    return nullptr;
}
} // namespace

const LV2_URID_Map& fallbackMap()
{
    static const LV2_URID_Map map{nullptr, mapUri};
    return map;
}

InstanceFeatures::InstanceFeatures(const LV2_Feature* const* hostFeatures)
{
    const auto* hostMap = static_cast<const LV2_URID_Map*>(findFeature(hostFeatures, LV2_URID__map));
    map = hostMap != nullptr && hostMap->map != nullptr ? *hostMap : fallbackMap();

    const auto* hostOptions = static_cast<const LV2_Options_Option*>(findFeature(hostFeatures, LV2_OPTIONS__options));
    const LV2_URID intType = map.map(map.handle, LV2_ATOM__Int), longType = map.map(map.handle, LV2_ATOM__Long);
    const LV2_URID maxKey = map.map(map.handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID nominalKey = map.map(map.handle, LV2_BUF_SIZE__nominalBlockLength);
    // The host's maximum, or else its usual length (longer blocks then run in pieces).
    auto announced = readIntegerOption(hostOptions, maxKey, intType, longType);
    if (!announced || *announced < 1)
        announced = readIntegerOption(hostOptions, nominalKey, intType, longType);
    if (announced && *announced >= 1)
        blockLength = static_cast<int32_t>(std::min<int64_t>(*announced, largestPreparedBlock));

    // The host's options, its maximum block length replaced by ours (a 4-byte atom:Int), then the end.
    if (hostOptions != nullptr)
        for (const auto* option = hostOptions; option->key != 0 || option->value != nullptr; ++option)
            if (option->key != maxKey)
                options.push_back(*option);
    options.push_back({LV2_OPTIONS_INSTANCE, 0, maxKey, sizeof(int32_t), intType, &blockLength});
    options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});

    own.push_back({LV2_URID__map, &map});
    own.push_back({LV2_OPTIONS__options, options.data()});
    // Every block is at most blockLength long once the framework's run cuts it into pieces.
    own.push_back({LV2_BUF_SIZE__boundedBlockLength, nullptr});
    for (const auto& feature : own)
        pointers.push_back(&feature);
    if (hostFeatures != nullptr)
        for (auto* const* feature = hostFeatures; *feature != nullptr; ++feature)
        {
            const char* uri = (*feature)->URI;
            if (uri == nullptr || std::strcmp(uri, LV2_URID__map) == 0 || std::strcmp(uri, LV2_OPTIONS__options) == 0 ||
                std::strcmp(uri, LV2_BUF_SIZE__boundedBlockLength) == 0)
                continue;
            pointers.push_back(*feature);
        }
    pointers.push_back(nullptr);
}
} // namespace lv2host
