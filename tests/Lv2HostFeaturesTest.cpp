// What the LV2 layer gives the framework's instantiate, whatever the host offers: the host's
// maximum block length read from an integer option of any size (Audacity's 8-byte atom:Int was
// read as no maximum, and instantiate failed), a default when there is none, a URID map of our
// own when the host gives none (lv2apply), and always the bounded block length.
#include "HostFeatures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> uris;

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

LV2_URID_Map hostMap{nullptr, mapUri};

const void* find(const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, uri) == 0)
            return (*f)->data != nullptr ? (*f)->data : *f;
    return nullptr;
}

// The maximum block length the features hand the framework (a 4-byte atom:Int), or -1.
int64_t handedMaximum(const lv2host::InstanceFeatures& features)
{
    const auto* map = static_cast<const LV2_URID_Map*>(find(features.list(), LV2_URID__map));
    const auto* options = static_cast<const LV2_Options_Option*>(find(features.list(), LV2_OPTIONS__options));
    if (map == nullptr || options == nullptr)
        return -1;
    const auto key = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    for (const auto* o = options; o->key != 0 || o->value != nullptr; ++o)
        if (o->key == key)
            return o->size == 4 && o->type == map->map(map->handle, LV2_ATOM__Int)
                       ? *static_cast<const int32_t*>(o->value)
                       : -2;
    return -1;
}
} // namespace

TEST(Lv2HostFeatures, ReadsTheBlockLengthFromAnyIntegerOptionOrUsesADefault)
{
    const LV2_URID intType = mapUri(nullptr, LV2_ATOM__Int), longType = mapUri(nullptr, LV2_ATOM__Long),
                   floatType = mapUri(nullptr, LV2_ATOM__Float);
    const LV2_URID maxKey = mapUri(nullptr, LV2_BUF_SIZE__maxBlockLength),
                   nominalKey = mapUri(nullptr, LV2_BUF_SIZE__nominalBlockLength);
    const int8_t one = 64;
    const int16_t two = 256;
    const int32_t four = 1024;
    const int64_t eight = 2048, huge = int64_t{1} << 40, negative = -5;
    const float fraction = 512.0f;
    struct Case
    {
        const char* what;
        LV2_URID key, type;
        uint32_t size;
        const void* value;
        int64_t expected;
    };
    const Case cases[] = {
        {"atom:Int of 4 bytes", maxKey, intType, 4, &four, 1024},
        {"atom:Int of 8 bytes (Audacity 3.2)", maxKey, intType, 8, &eight, 2048},
        {"atom:Long", maxKey, longType, 8, &eight, 2048},
        {"atom:Int of 2 bytes", maxKey, intType, 2, &two, 256},
        {"atom:Int of 1 byte", maxKey, intType, 1, &one, 64},
        {"only a nominal length", nominalKey, intType, 4, &four, 1024},
        {"more than is prepared for", maxKey, longType, 8, &huge, lv2host::largestPreparedBlock},
        {"negative", maxKey, longType, 8, &negative, lv2host::defaultMaxBlockLength},
        {"not a whole number", maxKey, floatType, 4, &fraction, lv2host::defaultMaxBlockLength},
        {"an odd size", maxKey, intType, 3, &four, lv2host::defaultMaxBlockLength},
    };
    for (const auto& c : cases)
    {
        const LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, c.key, c.size, c.type, c.value},
                                              {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        const LV2_Feature mapping{LV2_URID__map, &hostMap}, optionsFeature{LV2_OPTIONS__options, (void*)options};
        const LV2_Feature* features[] = {&mapping, &optionsFeature, nullptr};
        const lv2host::InstanceFeatures made(features);
        EXPECT_EQ(made.maxBlockLength(), c.expected) << c.what;
        EXPECT_EQ(handedMaximum(made), c.expected) << c.what;
        EXPECT_EQ(static_cast<const LV2_URID_Map*>(find(made.list(), LV2_URID__map))->map, hostMap.map) << c.what;
        EXPECT_NE(find(made.list(), LV2_BUF_SIZE__boundedBlockLength), nullptr) << c.what;
    }
}

TEST(Lv2HostFeatures, AHostWithNoFeaturesGetsAMapOfOursAndTheDefaultLength)
{
    const LV2_Feature* const empty[] = {nullptr};
    for (const LV2_Feature* const* none : {static_cast<const LV2_Feature* const*>(nullptr), empty})
    {
        const lv2host::InstanceFeatures made(none);
        EXPECT_EQ(made.maxBlockLength(), lv2host::defaultMaxBlockLength);
        EXPECT_EQ(handedMaximum(made), lv2host::defaultMaxBlockLength);
        const auto* map = static_cast<const LV2_URID_Map*>(find(made.list(), LV2_URID__map));
        ASSERT_NE(map, nullptr);
        // One table for the process: the same URI, the same number; another URI, another one.
        const auto a = map->map(map->handle, "urn:a"), b = map->map(map->handle, "urn:b");
        EXPECT_NE(a, 0u);
        EXPECT_NE(a, b);
        EXPECT_EQ(lv2host::fallbackMap().map(nullptr, "urn:a"), a);
    }
    // The host's other features pass on untouched.
    int data = 0;
    const LV2_Feature other{"urn:some-feature", &data};
    const LV2_Feature* features[] = {&other, nullptr};
    const lv2host::InstanceFeatures made(features);
    EXPECT_EQ(find(made.list(), "urn:some-feature"), &data);
}
