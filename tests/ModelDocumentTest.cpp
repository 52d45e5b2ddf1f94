/*
 * Pins down the JSON text WidthEngine builds its network from. The format test reads both embedded
 * texts raw and parsed, while the failure tests damage a parsed copy and pass it as the engine's
 * first document beside the intact high-rate text. Most faults must surface in the constructor, a
 * short input kernel only once prepare runs.
 */
#include "EngineFixtures.h"
#include "WidthEngine.h"

#include <gtest/gtest.h>

namespace
{
// Parses afresh on each call, so one case's edit cannot reach the next. dump() writes compact text
// with sorted keys, so the result carries the values but not the layout checked below.
std::string edited(const std::function<void(nlohmann::json&)>& edit)
{
    auto document = parsedDocument(false);
    edit(document);
    return document.dump();
}

TEST(ModelDocument, EmbeddedDocumentsHaveTheExactFormat)
{
    for (const auto& text : {lowRateText(), highRateText()})
    {
        EXPECT_EQ(text.find('\n'), std::string::npos);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(text.rfind("{\"hidden\": [", 0), 0u);
        const auto document = nlohmann::json::parse(text);
        // Weight counts are outputs times inputs: with 16 inputs, 72 outputs need 1152 values and
        // 432 need 6912, beside biases of 72 and 432.
        const std::vector<std::pair<std::string, size_t>> members = {
            {"hidden", 12},
            {"x", 8192},
            {"y", 4098},
            {"ih", 72},
            {"hh", 432},
            {"conv_in.weight", 2048},
            {"rnn.prelayers.0.weight", 32},
            {"rnn.prelayers.0.bias", 16},
            {"rnn.prelayers.2.weight", 256},
            {"rnn.prelayers.2.bias", 16},
            {"rnn.prelayers.4.weight", 256},
            {"rnn.prelayers.4.bias", 16},
            {"rnn.prelayers.6.weight", 256},
            {"rnn.prelayers.6.bias", 16},
            {"rnn.proj_ih.weight", 1152},
            {"rnn.proj_ih.bias", 72},
            {"rnn.proj_hh.weight", 6912},
            {"rnn.proj_hh.bias", 432},
            {"linear_out.weight", 24},
        };
        ASSERT_EQ(document.size(), members.size());
        size_t previous = 0;
        for (const auto& [key, count] : members)
        {
            EXPECT_EQ(document.at(key).size(), count) << key;
            // Order is taken from the raw text because the parsed object sorts its keys. The
            // quotes keep a short key such as "hh" from matching inside "rnn.proj_hh.weight".
            const auto at = text.find("\"" + key + "\": [");
            ASSERT_NE(at, std::string::npos) << key;
            EXPECT_GE(at, previous) << key << " out of order";
            previous = at;
        }
    }
}

TEST(ModelDocument, ExtraMembersAreIgnored)
{
    const auto text = edited([](nlohmann::json& d) { d["notes"] = std::vector<float>{1.0f, 2.0f}; });
    EXPECT_NO_THROW(WidthEngine(text, highRateText()));
}

struct BrokenCase
{
    const char* what;
    std::string text;
    const char* message; // part of the exception text
};

// Only the named exception type is caught here; another type escapes and fails the test.
template <typename Exception> void expectFailure(const BrokenCase& c, bool atPrepare)
{
    try
    {
        WidthEngine engine(c.text, highRateText());
        if (atPrepare)
            engine.prepare(48000.0, 512, 2, 2, 0.0f, 3.0f, 1.0f);
        FAIL() << c.what << ": no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
}

TEST(ModelDocument, UnusableDocumentsFailWithTheLibrarysExceptions)
{
    expectFailure<nlohmann::json::parse_error>({"not JSON", "{\"hidden\": [1, 2", "parse error"}, false);
    // An erased member reads as null and fails when converted to an array, hence a type error
    // rather than out_of_range.
    expectFailure<nlohmann::json::type_error>(
        {"missing member", edited([](nlohmann::json& d) { d.erase("linear_out.weight"); }),
         "type must be array, but is null"},
        false);
    expectFailure<nlohmann::json::type_error>(
        {"non-number", edited([](nlohmann::json& d) { d["rnn.prelayers.2.bias"][3] = "loud"; }),
         "type must be number, but is string"},
        false);
    // Arrays shorter than their counts are refused instead of being read past their end.
    expectFailure<nlohmann::json::out_of_range>(
        {"short projection",
         edited([](nlohmann::json& d) { d["rnn.proj_hh.weight"] = std::vector<float>(6000, 0.1f); }),
         "array \"rnn.proj_hh.weight\" has 6000 values, 6912 needed"},
        false);
    // The input kernel is read at prepare.
    expectFailure<nlohmann::json::out_of_range>(
        {"short kernel",
         edited([](nlohmann::json& d) { d["conv_in.weight"] = std::vector<float>(100, 0.0f); }),
         "array \"conv_in.weight\" has 100 values, 2048 needed"},
        true);
}
} // namespace
