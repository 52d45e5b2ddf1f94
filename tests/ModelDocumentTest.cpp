/*
 * Checks how a model's JSON text becomes the data a WidthEngine uses: the layout of the embedded
 * documents, the exceptions unusable ones raise, and the sharing of one reading between engines.
 * Documents altered as parsed JSON go to an engine as its first document, beside an intact second
 * one. Documents altered as text go through ModelData::fromText and, separately, through the JSON
 * library and ModelData::fromDocument. Both routes must end in the same floats or the same error
 * message.
 */
#include "EngineFixtures.h"
#include "WidthEngine.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
// The edit works on a local copy, so no case affects another. dump() writes the members sorted by
// name and without spaces, so the result no longer has the layout of the embedded text; text
// searches such as the one in withOutputLayer would not find their key in it.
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
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(text.rfind("{\"hidden\": [", 0), 0u);
        const auto document = nlohmann::json::parse(text);
        // The counts depend on each other: each projection has 16 weights per bias value, so 72
        // gives 1152 and 432 gives 6912.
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
        // With equal sizes and each listed key found below, the document can have no member
        // outside the list.
        ASSERT_EQ(document.size(), members.size());
        size_t previous = 0;
        for (const auto& [key, count] : members)
        {
            EXPECT_EQ(document.at(key).size(), count) << key;
            // The quotes and the bracket belong to the search, so a short key such as "x" cannot
            // match inside a longer name.
            const auto at = text.find("\"" + key + "\": [");
            // This has to stop the test: npos is the largest size_t and would pass the order check
            // below.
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

// Only the named exception type is caught here; one of another type leaves the function and fails
// the test. Without atPrepare the engine is only constructed, so the exception must come from the
// constructor.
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
    expectFailure<nlohmann::json::type_error>(
        {"missing member", edited([](nlohmann::json& d) { d.erase("linear_out.weight"); }),
         "type must be array, but is null"},
        false);
    // One value is swapped and the array keeps its 16 elements, so the type is the only thing
    // wrong with it.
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

// The strict reader of flat number arrays must give what the JSON library gives, value for value
// (to the bit), or leave the document to the library and so fail as the library fails.
void expectTheLibrarysReading(const std::string& what, const std::string& text)
{
    std::shared_ptr<const ModelData> fast, library;
    std::string fastError, libraryError;
    try
    {
        fast = ModelData::fromText(text);
    }
    catch (const std::exception& e)
    {
        fastError = e.what();
    }
    try
    {
        auto document = nlohmann::json::parse(text);
        library = ModelData::fromDocument(document);
    }
    catch (const std::exception& e)
    {
        libraryError = e.what();
    }
    // An empty string stands for success, so a failure on one side only is caught here as well as
    // two different messages.
    ASSERT_EQ(fastError, libraryError) << what;
    if (fast == nullptr)
        return;
    // Comparing bytes tells 0.0 from -0.0, which == would call equal. The library reads "-0" as
    // the integer 0 but "-0.0" as a negative zero, and both forms are among the numbers tested.
    // The size check comes first because memcmp would otherwise read past the shorter array.
    auto same = [&](const std::vector<float>& a, const std::vector<float>& b, const char* name)
    {
        ASSERT_EQ(a.size(), b.size()) << what << ": " << name;
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << what << ": " << name;
    };
    for (int l = 0; l < 4; ++l)
    {
        same(fast->layers[l].weights, library->layers[l].weights, "layer weights");
        same(fast->layers[l].bias, library->layers[l].bias, "layer bias");
    }
    // Pointers to members let one loop compare both projections.
    for (const auto layer : {&ModelData::projectionIh, &ModelData::projectionHh})
    {
        same(((*fast).*layer).weights, ((*library).*layer).weights, "projection weights");
        same(((*fast).*layer).bias, ((*library).*layer).bias, "projection bias");
    }
    same(fast->out, library->out, "output layer");
    std::string fastKernelError, libraryKernelError;
    try
    {
        same(fast->inputKernel(), library->inputKernel(), "kernel");
    }
    catch (const std::exception&)
    {
        // The failed comparison doesn't tell which side threw, so each is asked again on its own.
        // If only the library's kernel fails, the check for a non-empty message catches it; if
        // only the fast one does, the final comparison does.
        try
        {
            fast->inputKernel();
        }
        catch (const std::exception& e)
        {
            fastKernelError = e.what();
        }
        try
        {
            library->inputKernel();
        }
        catch (const std::exception& e)
        {
            libraryKernelError = e.what();
        }
        EXPECT_FALSE(fastKernelError.empty()) << what;
    }
    EXPECT_EQ(fastKernelError, libraryKernelError) << what;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" turns "aba" into "aabaa" and ends. The searched text must not be
// empty, since that is found at every position.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The document with its output layer's array replaced.
std::string withOutputLayer(const std::string& values)
{
    // The first bracket after the key ends the array because its values are plain numbers. That
    // bracket stays in the tail, so the values are passed without it.
    const auto text = lowRateText();
    const auto start = text.find("\"linear_out.weight\": [");
    const auto end = text.find(']', start);
    return text.substr(0, start) + "\"linear_out.weight\": [" + values + text.substr(end);
}

TEST(ModelDocument, TheFastReaderReadsAsTheLibraryDoes)
{
    // Rounded from the double, 1.0000000596046447754 is 1 (a tie, to even); read as a float
    // directly it would be the float above.
    const std::string numbers =
        "0, -0, 1, -1, 0.1, -0.30000001192092896, 1e-3, 1E+2, -2.5e-1, 3.4028234663852886e38, "
        "16777217, -9223372036854775808, 18446744073709551615, 1.0000000596046447754, 2.5E0, 0.0, -0.0, "
        "1e0, 9, 1.0000000596046447754e-3, 0.5e1, -1234567.875, 33554435, 1e38";
    // Beyond a double's range, below it, and integers beyond 64 bits: the library's conversions.
    const std::string extremes = "1e-50, 1e-40, 7e-46, 1e400, 18446744073709551616, "
                                 "123456789012345678901234567890, -9223372036854775809" +
                                 numbers.substr(numbers.find(", 1.0000000596046447754, 2.5E0")) +
                                 ", 1, 2, 3, 4, 5, 6";
    // Ends both the array and the document in the repeated-member case, which first cuts off the
    // document's last character.
    const std::string closing = "]}";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"low-rate document", lowRateText()},
        {"high-rate document", highRateText()},
        {"numbers of every form", withOutputLayer(numbers)},
        {"numbers at the extremes", withOutputLayer(extremes)},
        {"tabs and line breaks", replaced(replaced(lowRateText(), ", ", ",\n\t "), ": ", "\r\n:\t")},
        {"an escaped key", replaced(lowRateText(), "\"rnn.proj_ih.bias\"", "\"rnn.proj\\u005fih.bias\"")},
        {"a repeated member", lowRateText().substr(0, lowRateText().size() - 1) +
                                  ", \"linear_out.weight\": [" + numbers + closing},
        {"a member that is text",
         replaced(lowRateText(), "{\"hidden\": [", "{\"notes\": \"wide\", \"hidden\": [")},
        {"a nested member", replaced(lowRateText(), "{\"hidden\": [", "{\"more\": [[1], {}], \"hidden\": [")},
        {"a leading zero", withOutputLayer("01" + numbers.substr(1))},
        {"a number without digits after the point", withOutputLayer("1." + numbers.substr(1))},
        {"a plus sign", withOutputLayer("+1" + numbers.substr(1))},
        {"a text element", withOutputLayer("\"1\"" + numbers.substr(1))},
        {"too few values", withOutputLayer("1, 2, 3")},
        {"an empty array", withOutputLayer("")},
        {"a missing member", replaced(lowRateText(), "\"linear_out.weight\"", "\"linear_out.weights\"")},
        {"a missing kernel", replaced(lowRateText(), "\"conv_in.weight\"", "\"conv_in.weights\"")},
        {"text after the document", lowRateText() + " x"},
        {"a cut document", lowRateText().substr(0, 5000)},
        {"a trailing comma", withOutputLayer(numbers + ",")},
    };
    // A failed ASSERT leaves only the helper, so the remaining cases still run.
    for (const auto& [what, text] : cases)
        expectTheLibrarysReading(what, text);
}

TEST(ModelDocument, EnginesOfAProcessShareOneReading)
{
    // A weak pointer observes the data without keeping it alive; a shared one would make the last
    // check fail.
    std::weak_ptr<const ModelData> first;
    {
        WidthEngine a, b;
        EXPECT_EQ(a.activeModel().data, b.activeModel().data);
        first = a.activeModel().data;
        // Engines made on several threads at once read the documents once between them.
        std::vector<std::unique_ptr<WidthEngine>> engines(4);
        std::vector<std::thread> threads;
        // Each thread fills its own element, and the vector keeps its size, so the references stay
        // valid without a lock.
        for (auto& engine : engines)
            threads.emplace_back([&engine] { engine = std::make_unique<WidthEngine>(); });
        // The engines may be read only after every thread has been joined.
        for (auto& thread : threads)
            thread.join();
        for (const auto& engine : engines)
            EXPECT_EQ(engine->activeModel().data, a.activeModel().data);
        // Engines given documents of their own keep them to themselves.
        WidthEngine own(lowRateText(), highRateText());
        EXPECT_NE(own.activeModel().data, a.activeModel().data);
    }
    // Once no engine holds the reading it is gone.
    EXPECT_TRUE(first.expired());
}
} // namespace
