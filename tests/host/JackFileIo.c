/* brevane-jack-io: plays a stereo 32-bit float WAV file into two JACK ports and records two JACK
 * ports into another, sample-locked in one process callback: the recording starts with the first
 * played sample and lasts as long as asked. Every Debian release the tests run on has JACK's
 * library, but not the same file player (jack-tools is gone from Debian 13), so the real-time
 * checks bring their own.
 *
 *   brevane-jack-io IN.wav OUT.wav SECONDS PLAY_TO_1 PLAY_TO_2 RECORD_FROM_1 RECORD_FROM_2
 *
 * Silence follows the file once it has been played. Exits non-zero, saying why, when the file
 * cannot be read, a port cannot be connected or the server goes away. */
#define _POSIX_C_SOURCE 200809L
#include <jack/jack.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum
{
    channels = 2
};

static jack_port_t* outputs[channels];
static jack_port_t* inputs[channels];
static float* played;   /* interleaved, playedFrames long */
static float* recorded; /* interleaved, recordFrames long */
static size_t playedFrames, recordFrames;
static volatile size_t position; /* frames done; written by the process callback only */
static volatile int running, serverGone;

static int process(jack_nframes_t frames, void* arg)
{
    (void)arg;
    float* out[channels];
    const float* in[channels];
    for (int c = 0; c < channels; ++c)
    {
        out[c] = (float*)jack_port_get_buffer(outputs[c], frames);
        in[c] = (const float*)jack_port_get_buffer(inputs[c], frames);
    }
    const size_t at = position;
    for (jack_nframes_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            out[c][i] = running && at + i < playedFrames ? played[(at + i) * channels + c] : 0.0f;
            if (running && at + i < recordFrames)
                recorded[(at + i) * channels + c] = in[c][i];
        }
    if (running)
        position = at + frames;
    return 0;
}

static void serverShutdown(void* arg)
{
    (void)arg;
    serverGone = 1;
}

static uint32_t readLe(const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

/* Reads a RIFF/WAVE file of two channels of 32-bit IEEE floats (plain or extensible). */
static int readWav(const char* path, uint32_t* rate)
{
    FILE* f = fopen(path, "rb");
    if (f == NULL)
        return 0;
    unsigned char header[12], chunk[8], format[40];
    int ok =
        fread(header, 1, 12, f) == 12 && memcmp(header, "RIFF", 4) == 0 && memcmp(header + 8, "WAVE", 4) == 0;
    int haveFormat = 0;
    while (ok && fread(chunk, 1, 8, f) == 8)
    {
        const uint32_t size = readLe(chunk + 4, 4);
        if (memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && size <= sizeof format)
        {
            ok = fread(format, 1, size, f) == size;
            const uint32_t tag =
                readLe(format, 2) == 0xfffe && size >= 26 ? readLe(format + 24, 2) : readLe(format, 2);
            haveFormat = ok && tag == 3 && readLe(format + 2, 2) == channels && readLe(format + 14, 2) == 32;
            *rate = readLe(format + 4, 4);
            if (size % 2 == 1)
                fseek(f, 1, SEEK_CUR);
        }
        else if (memcmp(chunk, "data", 4) == 0 && haveFormat)
        {
            playedFrames = size / (channels * sizeof(float));
            played = (float*)malloc(playedFrames * channels * sizeof(float) + 1);
            ok = played != NULL && fread(played, sizeof(float) * channels, playedFrames, f) == playedFrames;
            fclose(f);
            return ok;
        }
        else
            fseek(f, (long)(size + size % 2), SEEK_CUR);
    }
    fclose(f);
    return 0;
}

static void putLe(FILE* f, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        fputc((int)((v >> (8 * i)) & 0xff), f);
}

static int writeWav(const char* path, uint32_t rate)
{
    FILE* f = fopen(path, "wb");
    if (f == NULL)
        return 0;
    const uint32_t dataBytes = (uint32_t)(recordFrames * channels * sizeof(float));
    fwrite("RIFF", 1, 4, f);
    putLe(f, 36 + dataBytes, 4);
    fwrite("WAVEfmt ", 1, 8, f);
    putLe(f, 16, 4);
    putLe(f, 3, 2); /* IEEE float */
    putLe(f, channels, 2);
    putLe(f, rate, 4);
    putLe(f, rate * channels * 4, 4);
    putLe(f, channels * 4, 2);
    putLe(f, 32, 2);
    fwrite("data", 1, 4, f);
    putLe(f, dataBytes, 4);
    const int ok = fwrite(recorded, sizeof(float) * channels, recordFrames, f) == recordFrames;
    return fclose(f) == 0 && ok;
}

static int connectPort(jack_client_t* client, const char* from, const char* to)
{
    if (jack_connect(client, from, to) == 0)
        return 1;
    fprintf(stderr, "brevane-jack-io: cannot connect %s to %s\n", from, to);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 8)
    {
        fprintf(stderr, "usage: brevane-jack-io IN.wav OUT.wav SECONDS PLAY_TO_1 PLAY_TO_2 RECORD_FROM_1 "
                        "RECORD_FROM_2\n");
        return 2;
    }
    uint32_t fileRate = 0;
    if (!readWav(argv[1], &fileRate))
    {
        fprintf(stderr, "brevane-jack-io: %s is not a stereo 32-bit float WAV file\n", argv[1]);
        return 1;
    }
    jack_status_t status;
    jack_client_t* client = jack_client_open("brevane-jack-io", JackNoStartServer, &status);
    if (client == NULL)
    {
        fprintf(stderr, "brevane-jack-io: no JACK server (status 0x%x)\n", (unsigned)status);
        return 1;
    }
    const uint32_t rate = jack_get_sample_rate(client);
    if (rate != fileRate)
        fprintf(stderr, "brevane-jack-io: the file is at %u Hz, the server at %u Hz\n", fileRate, rate);
    recordFrames = (size_t)(atof(argv[3]) * rate);
    recorded = (float*)calloc(recordFrames * channels + 1, sizeof(float));
    const char* names[channels] = {"1", "2"};
    char name[32];
    for (int c = 0; c < channels; ++c)
    {
        snprintf(name, sizeof name, "out_%s", names[c]);
        outputs[c] = jack_port_register(client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        snprintf(name, sizeof name, "in_%s", names[c]);
        inputs[c] = jack_port_register(client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback(client, process, NULL);
    jack_on_shutdown(client, serverShutdown, NULL);
    if (recorded == NULL || outputs[0] == NULL || outputs[1] == NULL || inputs[0] == NULL ||
        inputs[1] == NULL || jack_activate(client) != 0)
    {
        fprintf(stderr, "brevane-jack-io: cannot set up the client\n");
        return 1;
    }
    int ok = 1;
    for (int c = 0; c < channels && ok; ++c)
    {
        ok = connectPort(client, jack_port_name(outputs[c]), argv[4 + c]) &&
             connectPort(client, argv[6 + c], jack_port_name(inputs[c]));
    }
    running = ok;
    while (ok && !serverGone && position < recordFrames)
    {
        const struct timespec pause = {0, 20000000};
        nanosleep(&pause, NULL);
    }
    jack_deactivate(client);
    jack_client_close(client);
    if (serverGone)
    {
        fprintf(stderr, "brevane-jack-io: the JACK server went away\n");
        return 1;
    }
    if (ok && !writeWav(argv[2], rate))
    {
        fprintf(stderr, "brevane-jack-io: cannot write %s\n", argv[2]);
        return 1;
    }
    return ok ? 0 : 1;
}
