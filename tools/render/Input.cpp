#include "Input.h"

#include "Platform.h"

#include <FLAC/stream_decoder.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <juce_audio_formats/juce_audio_formats.h>
#include <limits>
#include <optional>
#include <vector>
#include <vorbis/vorbisfile.h>

namespace
{
// Everything before the audio data (the chunks of a WAV or AIFF header) is held in memory while the
// header is read; more than this is no header but damage.
constexpr juce::int64 maxHeaderBytes = 16 << 20;
// What standard input keeps behind the read position once the header is read: the readers step
// back by a block at most.
constexpr juce::int64 keptBehind = 1 << 20;

// Standard input as a stream read forward. Keeps every byte until release() (the header is read
// twice: here, then by the framework's reader), then a window of keptBehind bytes behind the
// position. A seek forward costs nothing until the next read; a seek back beyond the window fails.
class StandardInputStream final : public juce::InputStream
{
public:
    juce::int64 getTotalLength() override
    {
        return ended ? keptStart + static_cast<juce::int64>(kept.size()) : -1;
    }
    bool isExhausted() override { return !fetchUpTo(position + 1); }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override
    {
        if (newPosition < keptStart)
            return false;
        position = newPosition;
        return true;
    }

    int read(void* destination, int size) override
    {
        if (size <= 0 || position < keptStart)
            return 0;
        fetchUpTo(position + size);
        const auto keptEnd = keptStart + static_cast<juce::int64>(kept.size());
        const int got = static_cast<int>(std::clamp<juce::int64>(keptEnd - position, 0, size));
        if (got > 0)
            std::memcpy(destination, kept.data() + (position - keptStart), static_cast<size_t>(got));
        position += got;
        return got;
    }

    // From now on bytes more than keptBehind behind the position are let go.
    void release() { holdAll = false; }
    juce::String error() const { return failure; }

private:
    // Reads standard input until byte `end` (exclusive) is kept or the input ends; true when it is.
    bool fetchUpTo(juce::int64 end)
    {
        while (keptStart + static_cast<juce::int64>(kept.size()) < end && !ended)
        {
            forget();
            char chunk[1 << 16];
            std::string why;
            const auto got = platform::readStandardInput(chunk, sizeof(chunk), why);
            if (got <= 0)
            {
                ended = true;
                failure = why;
                break;
            }
            kept.insert(kept.end(), chunk, chunk + got);
        }
        return keptStart + static_cast<juce::int64>(kept.size()) >= end;
    }

    // Drops what lies too far behind (in steps of a window, so the copying stays small).
    void forget()
    {
        if (holdAll)
            return;
        const auto drop =
            std::min<juce::int64>(position - keptBehind - keptStart, static_cast<juce::int64>(kept.size()));
        if (drop >= keptBehind)
        {
            kept.erase(kept.begin(), kept.begin() + drop);
            keptStart += drop;
        }
    }

    std::vector<char> kept;
    juce::int64 keptStart = 0, position = 0;
    bool ended = false, holdAll = true;
    juce::String failure;
};

// Why reading `source` stopped short of its end, when it did (standard input's read error).
juce::String readFailure(juce::InputStream& source)
{
    if (auto* in = dynamic_cast<StandardInputStream*>(&source))
        return in->error();
    return {};
}

// What the framework's WAV and AIFF readers see of the input: the bytes up to the end of the audio
// data as the header gives it (so they never read the chunks after it, nor seek to the end of an
// input that streams), and where the input really ended, when it ended before that.
class DataView final : public juce::InputStream
{
public:
    DataView(juce::InputStream& s, juce::int64 end) : source(s), limit(end)
    {
        if (const auto total = source.getTotalLength(); total >= 0 && total < limit)
            realEnd = total;
    }

    juce::int64 getTotalLength() override { return limit; }
    bool isExhausted() override { return position >= limit || (realEnd >= 0 && position >= realEnd); }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override
    {
        position = std::clamp<juce::int64>(newPosition, 0, limit);
        return true;
    }

    int read(void* destination, int size) override
    {
        const int wanted = static_cast<int>(std::clamp<juce::int64>(limit - position, 0, size));
        if (wanted == 0)
            return 0;
        int got = 0;
        if (source.setPosition(position))
            got = std::max(0, source.read(destination, wanted));
        if (got < wanted && (realEnd < 0 || position + got < realEnd))
            realEnd = position + got;
        position += got;
        return got;
    }

    // Where the data ends: the header's end, or before it where the input ended (-1: not yet known).
    juce::int64 end() const { return realEnd >= 0 ? realEnd : (source.getTotalLength() >= 0 ? limit : -1); }

private:
    juce::InputStream& source;
    juce::int64 limit, position = 0, realEnd = -1;
};

// A chunk header as the chunk list gives it.
struct Chunk
{
    char tag[4];
    juce::int64 size;
};

bool readChunk(juce::InputStream& in, Chunk& chunk, bool bigEndian)
{
    if (in.read(chunk.tag, 4) != 4)
        return false;
    unsigned char raw[4];
    if (in.read(raw, 4) != 4)
        return false;
    const auto size = bigEndian ? juce::ByteOrder::bigEndianInt(raw) : juce::ByteOrder::littleEndianInt(raw);
    chunk.size = static_cast<juce::int64>(size);
    return true;
}

bool is(const char* tag, const char* name)
{
    return std::memcmp(tag, name, 4) == 0;
}

const char* const noAudioData = "no audio data found (its chunk list is damaged or cut short)";

// Moves past a chunk (and its pad byte); false when the chunk list runs past the end of the input
// or past what a header may hold before the audio data.
bool skipChunk(juce::InputStream& in, juce::int64 start, juce::int64 size)
{
    const auto next = start + size + (size & 1);
    return next <= maxHeaderBytes && in.setPosition(next) && in.getPosition() == next;
}

// An 80-bit IEEE extended float (the AIFF sample rate), as a double.
double readExtended(const unsigned char* b)
{
    const int exponent = ((b[0] & 0x7f) << 8) | b[1];
    juce::uint64 mantissa = 0;
    for (int i = 2; i < 10; ++i)
        mantissa = (mantissa << 8) | b[i];
    if (exponent == 0 && mantissa == 0)
        return 0.0;
    const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return (b[0] & 0x80) != 0 ? -value : value;
}

// The header's layout checked before any reader sizes a buffer by it (the framework's read the
// numbers signed).
juce::String checkLayout(juce::int64 channels, double rate)
{
    constexpr double minRate = 8000.0, maxRate = 384000.0;
    if (channels != 1 && channels != 2)
        return "cannot render: " + juce::String(channels) + " channels (only mono and stereo are supported)";
    if (!(rate >= minRate && rate <= maxRate))
        return "cannot render: its sample rate is " +
               juce::String(std::llround(std::isfinite(rate) ? rate : 0.0)) +
               " Hz (supported: " + juce::String(std::llround(minRate)) + " to " +
               juce::String(std::llround(maxRate)) + " Hz)";
    return {};
}

// What the chunk list of a WAV or AIFF header says: the layout, where the audio data starts and
// how long the header says it is.
struct PcmHeader
{
    juce::int64 channels = 0, dataStart = 0, dataBytes = 0, frameBytes = 0;
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false, lengthUnknown = false;
    juce::int64 announcedFrames = -1;
};

// Walks a WAV's chunks up to its data chunk (RIFF, RF64 and BW64). Empty `why` and a header, or
// a reason.
std::optional<PcmHeader> walkWav(juce::InputStream& in, juce::String& why)
{
    char riff[4], wave[4];
    in.setPosition(0);
    if (in.read(riff, 4) != 4)
        return std::nullopt;
    in.readInt();
    if (in.read(wave, 4) != 4 || !is(wave, "WAVE"))
        return std::nullopt;
    const bool is64 = is(riff, "RF64") || is(riff, "BW64");
    PcmHeader header;
    juce::int64 size64 = -1;
    bool haveFormat = false;
    for (;;)
    {
        Chunk chunk{};
        if (!readChunk(in, chunk, false))
        {
            why = noAudioData;
            return std::nullopt;
        }
        const auto start = in.getPosition();
        if (is(chunk.tag, "ds64") && chunk.size >= 16)
        {
            in.readInt64();
            size64 = in.readInt64();
        }
        else if (is(chunk.tag, "fmt ") && chunk.size >= 16)
        {
            const int formatTag = in.readShort() & 0xffff;
            header.channels = in.readShort() & 0xffff;
            header.rate = static_cast<double>(static_cast<juce::uint32>(in.readInt()));
            const auto bytesPerSecond = static_cast<juce::int64>(static_cast<juce::uint32>(in.readInt()));
            in.readShort(); // block align: the readers go by channels and sample size instead
            header.bits = in.readShort() & 0xffff;
            header.frameBytes = header.bits > 64 && header.rate > 0
                                    ? bytesPerSecond / static_cast<juce::int64>(header.rate)
                                    : header.channels * header.bits / 8;
            int subFormat = formatTag;
            if (formatTag == 0xfffe && chunk.size >= 26)
            {
                in.readShort(); // extension size
                in.readShort(); // valid bits
                in.readInt();   // channel mask
                subFormat = in.readShort() & 0xffff;
            }
            header.isFloat = subFormat == 3;
            haveFormat = true;
        }
        else if (is(chunk.tag, "data"))
        {
            if (!haveFormat)
            {
                why = "no format chunk before its audio data";
                return std::nullopt;
            }
            header.dataStart = start;
            header.dataBytes = chunk.size;
            if (is64 && chunk.size == 0xffffffff && size64 >= 0)
                header.dataBytes = size64;
            // Written to a pipe, a header cannot say how long its data is: ffmpeg writes 0xFFFFFFFF.
            header.lengthUnknown = chunk.size == 0xffffffff;
            if (header.lengthUnknown && !(is64 && size64 > 0))
                header.dataBytes = std::numeric_limits<juce::int64>::max() / 2;
            if (header.frameBytes > 0 && !header.lengthUnknown)
                header.announcedFrames = header.dataBytes / header.frameBytes;
            return header;
        }
        if (!skipChunk(in, start, chunk.size))
        {
            why = noAudioData;
            return std::nullopt;
        }
    }
}

// Walks an AIFF or AIFF-C file's chunks up to its sound data chunk.
std::optional<PcmHeader> walkAiff(juce::InputStream& in, juce::String& why)
{
    char form[4], type[4];
    in.setPosition(0);
    if (in.read(form, 4) != 4 || !is(form, "FORM"))
        return std::nullopt;
    in.readInt();
    if (in.read(type, 4) != 4 || !(is(type, "AIFF") || is(type, "AIFC")))
        return std::nullopt;
    PcmHeader header;
    bool haveCommon = false;
    for (;;)
    {
        Chunk chunk{};
        if (!readChunk(in, chunk, true))
        {
            why = noAudioData;
            return std::nullopt;
        }
        const auto start = in.getPosition();
        if (is(chunk.tag, "COMM") && chunk.size >= 18)
        {
            unsigned char common[22] = {};
            in.read(common, static_cast<int>(std::min<juce::int64>(chunk.size, sizeof(common))));
            header.channels = juce::ByteOrder::bigEndianShort(common) & 0xffff;
            header.announcedFrames = static_cast<juce::int64>(juce::ByteOrder::bigEndianInt(common + 2));
            header.bits = juce::ByteOrder::bigEndianShort(common + 6) & 0xffff;
            header.rate = readExtended(common + 8);
            header.isFloat =
                is(type, "AIFC") && chunk.size >= 22 &&
                (std::memcmp(common + 18, "fl32", 4) == 0 || std::memcmp(common + 18, "FL32", 4) == 0);
            header.frameBytes = header.channels * ((header.bits + 7) / 8);
            haveCommon = true;
        }
        else if (is(chunk.tag, "SSND") && chunk.size >= 8)
        {
            if (!haveCommon)
            {
                why = "no common chunk before its sound data";
                return std::nullopt;
            }
            const auto offset = static_cast<juce::int64>(static_cast<juce::uint32>(in.readIntBigEndian()));
            header.dataStart = start + 8 + offset;
            header.dataBytes = std::max<juce::int64>(0, chunk.size - 8 - offset);
            return header;
        }
        if (!skipChunk(in, start, chunk.size))
        {
            why = noAudioData;
            return std::nullopt;
        }
    }
}

juce::String framesText(juce::int64 frames)
{
    return juce::String(frames);
}

// WAV and AIFF through the framework's readers, over a view that ends where the data ends.
class PcmInput final : public AudioInput
{
public:
    PcmInput(std::unique_ptr<juce::InputStream> s, const PcmHeader& h) : source(std::move(s)), header(h) {}

    bool start(bool aiff, juce::String& why)
    {
        view = new DataView(*source, header.dataStart + header.dataBytes);
        std::unique_ptr<juce::AudioFormat> format;
        if (aiff)
            format = std::make_unique<juce::AiffAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();
        reader.reset(format->createReaderFor(view, true));
        if (reader == nullptr)
        {
            why = "not a readable WAV, AIFF, FLAC or Ogg Vorbis file";
            return false;
        }
        if (auto* in = dynamic_cast<StandardInputStream*>(source.get()))
            in->release();
        // A length the header does not give is the data's: the reader must not stop (or pad) at
        // the 4 GiB the field would otherwise mean.
        if (header.lengthUnknown)
            reader->lengthInSamples = std::numeric_limits<juce::int64>::max() / 4;
        numChannels = static_cast<int>(reader->numChannels);
        sampleRate = reader->sampleRate;
        bitsPerSample = static_cast<int>(reader->bitsPerSample);
        isFloat = reader->usesFloatingPointData;
        formatName = aiff ? "AIFF" : "WAV";
        announcedFrames = header.announcedFrames;
        if (announcedFrames > 0 && reader->lengthInSamples == 0)
        {
            why = "its header promises " + framesText(announcedFrames) + " frames the reader cannot read";
            return false;
        }
        frameBytes = juce::jmax(1, static_cast<int>(reader->numChannels * reader->bitsPerSample / 8));
        return true;
    }

    int read(juce::AudioBuffer<float>& buffer, int count, juce::String& why) override
    {
        // The data's frames as far as known: the header's, or fewer where the input ended.
        auto available = [&]
        {
            juce::int64 frames = reader->lengthInSamples;
            if (const auto end = view->end(); end >= 0)
                frames = std::min(frames, std::max<juce::int64>(0, end - header.dataStart) / frameBytes);
            return frames;
        };
        const int wanted = static_cast<int>(std::clamp<juce::int64>(available() - framesRead, 0, count));
        if (wanted == 0)
            return 0;
        if (!reader->read(&buffer, 0, wanted, framesRead, true, numChannels > 1))
        {
            why = "read error at sample " + juce::String(framesRead);
            return -1;
        }
        if (const auto failed = readFailure(*source); failed.isNotEmpty())
        {
            why = failed;
            return -1;
        }
        const int got = static_cast<int>(std::clamp<juce::int64>(available() - framesRead, 0, wanted));
        framesRead += got;
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    PcmHeader header;
    DataView* view = nullptr; // owned by the reader
    std::unique_ptr<juce::AudioFormatReader> reader;
    int frameBytes = 1;
};

// FLAC decoded front to back with libFLAC: the length is what the frames hold, whatever the
// stream information claims.
class FlacInput final : public AudioInput
{
public:
    explicit FlacInput(std::unique_ptr<juce::InputStream> s) : source(std::move(s)) {}
    ~FlacInput() override
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete(decoder);
    }

    bool start(juce::String& why)
    {
        decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr ||
            FLAC__stream_decoder_init_stream(decoder, readBytes, nullptr, nullptr, nullptr, atEnd, takeFrame,
                                             takeMetadata, noteError,
                                             this) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
            !FLAC__stream_decoder_process_until_end_of_metadata(decoder) || !haveInfo)
        {
            why = "not a readable WAV, AIFF, FLAC or Ogg Vorbis file";
            return false;
        }
        formatName = "FLAC";
        return true;
    }

    int read(juce::AudioBuffer<float>& buffer, int count, juce::String& why) override
    {
        int got = 0;
        while (got < count)
        {
            if (pendingAt >= pendingFrames)
            {
                if (finished)
                    break;
                pendingAt = pendingFrames = 0;
                if (!FLAC__stream_decoder_process_single(decoder) ||
                    FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
                    finished = true;
                if (const auto failed = readFailure(*source); failed.isNotEmpty())
                {
                    why = failed;
                    return -1;
                }
                continue;
            }
            const int n = std::min(count - got, pendingFrames - pendingAt);
            for (int c = 0; c < numChannels; ++c)
                buffer.copyFrom(c, got, pending, c, pendingAt, n);
            pendingAt += n;
            got += n;
        }
        framesRead += got;
        return got;
    }

    juce::String shortfall(const juce::String& name) const override
    {
        auto text = AudioInput::shortfall(name);
        if (damagedFrames > 0)
            text << (text.isEmpty() ? name + ":" : ";") << " " << juce::String(damagedFrames)
                 << " damaged FLAC frames skipped";
        return text;
    }

private:
    static FLAC__StreamDecoderReadStatus readBytes(const FLAC__StreamDecoder*, FLAC__byte bytes[],
                                                   size_t* size, void* self)
    {
        auto& input = *static_cast<FlacInput*>(self);
        const int wanted = static_cast<int>(std::min<size_t>(*size, 1 << 20));
        const int got = std::max(0, input.source->read(bytes, wanted));
        *size = static_cast<size_t>(got);
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
                       : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__bool atEnd(const FLAC__StreamDecoder*, void* self)
    {
        return static_cast<FlacInput*>(self)->source->isExhausted();
    }

    static void takeMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
    {
        auto& input = *static_cast<FlacInput*>(self);
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || input.haveInfo)
            return;
        const auto& info = metadata->data.stream_info;
        input.numChannels = static_cast<int>(info.channels);
        input.sampleRate = static_cast<double>(info.sample_rate);
        input.bitsPerSample = static_cast<int>(info.bits_per_sample);
        input.announcedFrames = info.total_samples > 0 ? static_cast<juce::int64>(info.total_samples) : -1;
        input.haveInfo = true;
    }

    static FLAC__StreamDecoderWriteStatus takeFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                    const FLAC__int32* const samples[], void* self)
    {
        auto& input = *static_cast<FlacInput*>(self);
        const int frames = static_cast<int>(frame->header.blocksize);
        // A frame that does not match the stream information is damage: skipped.
        if (static_cast<int>(frame->header.channels) != input.numChannels || input.numChannels < 1 ||
            input.numChannels > 2)
        {
            ++input.damagedFrames;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }
        if (input.pending.getNumSamples() < frames)
            input.pending.setSize(input.numChannels, frames, false, false, true);
        // Scaled as the framework's readers scale integers: n / 2^(bits - 1), so a sample read
        // from a file of that depth is written back as the same number.
        const float scale = 1.0f / static_cast<float>(std::ldexp(1.0, input.bitsPerSample - 1));
        for (int c = 0; c < input.numChannels; ++c)
        {
            float* to = input.pending.getWritePointer(c);
            for (int i = 0; i < frames; ++i)
                to[i] = static_cast<float>(samples[c][i]) * scale;
        }
        input.pendingFrames = frames;
        input.pendingAt = 0;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void noteError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self)
    {
        ++static_cast<FlacInput*>(self)->damagedFrames;
    }

    std::unique_ptr<juce::InputStream> source;
    FLAC__StreamDecoder* decoder = nullptr;
    juce::AudioBuffer<float> pending;
    int pendingFrames = 0, pendingAt = 0;
    bool haveInfo = false, finished = false;
    juce::int64 damagedFrames = 0;
};

// Ogg Vorbis decoded front to back with libvorbisfile, as a stream that cannot seek: nothing is
// taken from the last page's claims, the length is what decodes.
class VorbisInput final : public AudioInput
{
public:
    explicit VorbisInput(std::unique_ptr<juce::InputStream> s) : source(std::move(s)) {}
    ~VorbisInput() override
    {
        if (opened)
            ov_clear(&file);
    }

    bool start(juce::String& why)
    {
        const ov_callbacks callbacks{readBytes, nullptr, nullptr, nullptr};
        opened = ov_open_callbacks(this, &file, nullptr, 0, callbacks) == 0;
        const vorbis_info* info = opened ? ov_info(&file, -1) : nullptr;
        if (info == nullptr)
        {
            why = "not a readable WAV, AIFF, FLAC or Ogg Vorbis file";
            return false;
        }
        numChannels = info->channels;
        sampleRate = static_cast<double>(info->rate);
        bitsPerSample = 16;
        isLossy = true;
        formatName = "Ogg Vorbis";
        return true;
    }

    int read(juce::AudioBuffer<float>& buffer, int count, juce::String& why) override
    {
        int got = 0;
        while (got < count)
        {
            float** pcm = nullptr;
            int link = 0;
            const long n = ov_read_float(&file, &pcm, count - got, &link);
            if (n == OV_HOLE)
                continue; // a gap in the pages: decoding goes on after it
            if (n < 0)
            {
                why = "damaged Ogg Vorbis data at sample " + juce::String(framesRead + got);
                return -1;
            }
            if (n == 0)
            {
                if (const auto failed = readFailure(*source); failed.isNotEmpty())
                {
                    why = failed;
                    return -1;
                }
                break;
            }
            const vorbis_info* info = ov_info(&file, link);
            if (info == nullptr || info->channels != numChannels ||
                static_cast<double>(info->rate) != sampleRate)
            {
                why = "its channels or rate change midway (a chained stream), at sample " +
                      juce::String(framesRead + got);
                return -1;
            }
            for (int c = 0; c < numChannels; ++c)
                buffer.copyFrom(c, got, pcm[c], static_cast<int>(n));
            got += static_cast<int>(n);
        }
        framesRead += got;
        return got;
    }

private:
    static size_t readBytes(void* data, size_t size, size_t count, void* self)
    {
        auto& input = *static_cast<VorbisInput*>(self);
        const auto wanted = static_cast<int>(std::min<size_t>(size * count, 1 << 20));
        return static_cast<size_t>(std::max(0, input.source->read(data, wanted))) / std::max<size_t>(size, 1);
    }

    std::unique_ptr<juce::InputStream> source;
    OggVorbis_File file{};
    bool opened = false;
};
} // namespace

juce::String AudioInput::shortfall(const juce::String& name) const
{
    if (announcedFrames >= 0 && framesRead < announcedFrames)
        return name + " holds " + juce::String(framesRead) + (framesRead == 1 ? " frame" : " frames") +
               " where its header says " + juce::String(announcedFrames) + "; the output has the " +
               juce::String(framesRead) + " found";
    return {};
}

std::unique_ptr<AudioInput> AudioInput::open(const juce::File& file, bool fromStandardInput,
                                             juce::String& why)
{
    std::unique_ptr<juce::InputStream> source;
    if (fromStandardInput)
        source = std::make_unique<StandardInputStream>();
    else
    {
        auto stream = std::make_unique<juce::FileInputStream>(file);
        if (!stream->openedOk())
        {
            why = stream->getStatus().getErrorMessage();
            return nullptr;
        }
        source = std::move(stream);
    }
    char magic[12] = {};
    const int got = source->read(magic, sizeof(magic));
    if (got == 0)
    {
        why = fromStandardInput ? "it is empty" : "the file is empty";
        if (const auto failed = readFailure(*source); failed.isNotEmpty())
            why = failed;
        return nullptr;
    }
    source->setPosition(0);
    const auto starts = [&](const char* text, int at = 0)
    { return got >= at + 4 && std::memcmp(magic + at, text, 4) == 0; };

    const bool isWav = (starts("RIFF") || starts("RF64") || starts("BW64")) && starts("WAVE", 8);
    const bool isAiff = starts("FORM") && (starts("AIFF", 8) || starts("AIFC", 8));
    if (isWav || isAiff)
    {
        const auto header = isWav ? walkWav(*source, why) : walkAiff(*source, why);
        if (!header)
        {
            if (why.isEmpty())
                why = "not a readable WAV, AIFF, FLAC or Ogg Vorbis file";
            return nullptr;
        }
        if (header->isFloat && header->bits == 64)
            why = "64-bit float is not supported (32-bit float is; sox IN -b 32 OUT converts)";
        else if (const auto bad = checkLayout(header->channels, header->rate); bad.isNotEmpty())
            why = bad;
        else if (header->bits < 1 || header->bits > 32)
            why = juce::String(header->bits) + "-bit samples (1 to 32 bits are read)";
        if (why.isNotEmpty())
            return nullptr;
        auto input = std::make_unique<PcmInput>(std::move(source), *header);
        return input->start(isAiff, why) ? std::move(input) : nullptr;
    }
    // The decoders read front to back from the start: nothing needs keeping for a second look.
    if (auto* in = dynamic_cast<StandardInputStream*>(source.get()))
        in->release();
    std::unique_ptr<AudioInput> decoded;
    if (starts("fLaC"))
    {
        auto input = std::make_unique<FlacInput>(std::move(source));
        if (input->start(why))
            decoded = std::move(input);
    }
    else if (starts("OggS"))
    {
        auto input = std::make_unique<VorbisInput>(std::move(source));
        if (input->start(why))
            decoded = std::move(input);
    }
    else
        why = "not a readable WAV, AIFF, FLAC or Ogg Vorbis file";
    if (decoded == nullptr)
        return nullptr;
    if (const auto bad = checkLayout(decoded->numChannels, decoded->sampleRate); bad.isNotEmpty())
    {
        why = bad;
        return nullptr;
    }
    if (decoded->bitsPerSample < 4 || decoded->bitsPerSample > 32)
    {
        why = "not a readable WAV, AIFF, FLAC or Ogg Vorbis file";
        return nullptr;
    }
    return decoded;
}
