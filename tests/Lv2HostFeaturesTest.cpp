// What the LV2 plug-in makes of the host's options, whatever the host offers: the host's maximum
// block length read from an integer option of any size (Audacity's 8-byte atom:Int was read as no
// maximum, and instantiate failed), its nominal length without one, a default when there is
// none, and a URID map of our own when the host gives none (lv2apply).
#include "HostFeatures.h"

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
        EXPECT_EQ(lv2host::preparedBlockLength(options, maxKey, nominalKey, intType, longType), c.expected)
            << c.what;
    }
    EXPECT_EQ(lv2host::preparedBlockLength(nullptr, maxKey, nominalKey, intType, longType),
              lv2host::defaultMaxBlockLength);
}

TEST(Lv2HostFeatures, AMapOfOursForHostsThatGiveNone)
{
    // One table for the process: the same URI, the same number; another URI, another one.
    const auto& map = lv2host::fallbackMap();
    const auto a = map.map(map.handle, "urn:a"), b = map.map(map.handle, "urn:b");
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(map.map(map.handle, "urn:a"), a);
    EXPECT_EQ(map.map(map.handle, nullptr), 0u);
}
