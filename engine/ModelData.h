// The numbers of a model document that the engine uses (the weight generator's layers, the output
// layer and the input kernel), read once and never changed afterwards, so every engine of a
// process can share one copy: the embedded documents are read by the first instance and shared
// by all that follow while any of them lives.
#pragma once

#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

struct ModelData
{
    // A dense layer as the document stores it: weights out x in, row-major, then the bias.
    struct Layer
    {
        std::vector<float> weights, bias;
    };
    Layer layers[4];        // "rnn.prelayers.0", ".2", ".4", ".6"
    Layer projectionIh;     // "rnn.proj_ih": 16 -> 72
    Layer projectionHh;     // "rnn.proj_hh": 16 -> 432
    std::vector<float> out; // "linear_out.weight": 2 x 12

    // "conv_in.weight" (2048 taps, correlation order). A document whose kernel cannot be read
    // loads all the same, and the library's error is thrown where the kernel is used (prepare).
    const std::vector<float>& inputKernel() const;

    // Reads the document text: a strict reader for documents of flat number arrays (the exported
    // format), and for anything else the JSON library itself. Either way the values are the
    // library's (each number read as a double, then rounded to single precision), and a
    // document that is not usable throws the library's exceptions: parse_error for text that is
    // not JSON, type_error 302 for a missing member ("type must be array, but is null") or a
    // non-number, out_of_range 401 for an array that is too short.
    static std::shared_ptr<const ModelData> fromText(std::string_view text);

    // Reads a parsed document, as fromText does.
    static std::shared_ptr<const ModelData> fromDocument(nlohmann::json& document);

    // For text that lives as long as the process (an embedded document): the copy that another
    // engine of the process holds, or a new one that the next engines share while any holds it.
    // Safe to call from several threads at once (one of them reads, the others wait for it).
    static std::shared_ptr<const ModelData> shared(const char* text, std::size_t size);

private:
    std::vector<float> kernel;
    std::exception_ptr kernelError;
};
