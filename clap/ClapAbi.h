// The part of the CLAP plug-in ABI this plug-in speaks, in our own words after CLAP's public
// documentation of version 1.1 (ABI 1.1.0): the entry point, the plug-in factory, the plug-in and
// host interfaces, events, and the extensions audio-ports, audio-ports-config, params, state,
// latency, gui, timer-support, posix-fd-support and note-ports (which it answers with none). Plain
// C layouts, so a host written in C against this header alone (tests/host/ClapProbe.c) sees what a
// real host sees.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

// The version of the ABI, as filled into clap_version fields. The plug-in's own release is the
// version string of its descriptor.
#define CLAP_VERSION_MAJOR 1
#define CLAP_VERSION_MINOR 1
#define CLAP_VERSION_REVISION 0

// Sizes of character arrays inside structures that cross the ABI, terminating null included: a
// name has 255 bytes of text at most. Another value would move the fields behind them.
#define CLAP_NAME_SIZE 256
#define CLAP_PATH_SIZE 1024

// An identifier chosen by its owner, unlike the indices that the count and get functions use. The
// largest value is reserved for "none", so no port or parameter may take it.
typedef uint32_t clap_id;
#define CLAP_INVALID_ID UINT32_MAX

// Comes first in the entry, descriptor and host structures, so that a reader can check it before
// relying on the fields that follow.
typedef struct clap_version
{
    uint32_t major, minor, revision;
} clap_version_t;

// Entry and factory.
typedef struct clap_plugin_entry
{
    clap_version_t clap_version;
    bool (*init)(const char* plugin_path);
    void (*deinit)(void);
    const void* (*get_factory)(const char* factory_id);
} clap_plugin_entry_t;

#define CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"

// The strings are borrowed pointers: the host reads them without freeing them, so they must
// outlive the structure's use.
typedef struct clap_plugin_descriptor
{
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; // ends with a null pointer
} clap_plugin_descriptor_t;

// Declared ahead because the factory's functions take and return pointers to them before their
// definitions.
struct clap_host;
struct clap_plugin;

typedef struct clap_plugin_factory
{
    uint32_t (*get_plugin_count)(const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor)(const struct clap_plugin_factory* factory,
                                                             uint32_t index);
    // Returns null when the id is unknown. A new instance is not ready for use until its own init
    // has been called and has succeeded.
    const struct clap_plugin* (*create_plugin)(const struct clap_plugin_factory* factory,
                                               const struct clap_host* host, const char* plugin_id);
} clap_plugin_factory_t;

// Events.
#define CLAP_CORE_EVENT_SPACE_ID 0

// The common start of all events. A reader checks space_id and type, then casts the header pointer
// to the full structure, so the header must stay the first member there.
typedef struct clap_event_header
{
    uint32_t size;     // of the whole event, header included
    uint32_t time;     // sample offset within the block
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
} clap_event_header_t;

// Bits for the header's flags, to be combined with or.
enum
{
    CLAP_EVENT_IS_LIVE = 1 << 0,
    CLAP_EVENT_DONT_RECORD = 1 << 1,
};

// Values for the header's type: consecutive numbers, not bits, and meaningful only together with
// the core event space id. The numbers are fixed by the ABI and must not be reordered.
enum
{
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// On a usual 64-bit platform the header takes 16 bytes, the cookie is aligned to offset 24 and the
// value to 48, 56 bytes in all. Reordering fields would break hosts built against the ABI.
typedef struct clap_event_param_value
{
    clap_event_header_t header;
    clap_id param_id;
    // The pointer the plug-in gave in clap_param_info, handed back to spare a lookup. It may be
    // null, and then param_id has to be used.
    void* cookie;
    int32_t note_id; // -1: any
    int16_t port_index, channel, key;
    // In the parameter's own range from min_value to max_value, not normalised to 0 to 1.
    double value;
} clap_event_param_value_t;

// A parameter's new value at a sample of the block, for every note, port, channel and key (a
// helper of ours, not part of the ABI).
static inline clap_event_param_value_t clap_param_value_event(clap_id param_id, uint32_t time, double value)
{
    clap_event_param_value_t e;
    // Clears the padding as well as the fields not set below: the cookie becomes null and no flag
    // is set.
    memset(&e, 0, sizeof e);
    // The size of the full event, not of the header alone, so that a list can copy it without
    // knowing its type.
    e.header.size = sizeof e;
    e.header.time = time;
    e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    e.header.type = CLAP_EVENT_PARAM_VALUE;
    e.param_id = param_id;
    e.note_id = -1;
    e.port_index = e.channel = e.key = -1;
    e.value = value;
    return e;
}

// Begin and end of a gesture share this layout and differ only in header.type. Each begin needs a
// matching end, or the host goes on believing that the user holds the control.
typedef struct clap_event_param_gesture
{
    clap_event_header_t header;
    clap_id param_id;
} clap_event_param_gesture_t;

// A list the host provides and the plug-in reads. ctx is the host's own, and the list itself is
// passed back as the first argument. Events are sorted by time, so a block can be split at them in
// one pass.
typedef struct clap_input_events
{
    void* ctx;
    uint32_t (*size)(const struct clap_input_events* list);
    const clap_event_header_t* (*get)(const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

typedef struct clap_output_events
{
    void* ctx;
    // The list takes a copy, so the event may live on the caller's stack. False means that it was
    // not accepted.
    bool (*try_push)(const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

// Processing.
typedef struct clap_audio_buffer
{
    // One pointer per channel, not interleaved. The host fills data32 or data64 according to the
    // sample size in use, so the pointer must be checked before it is followed.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // Bit n set means that channel n holds one value throughout the block: 3 marks both channels
    // of a stereo port. It is a hint, and the samples must be there all the same.
    uint64_t constant_mask;
} clap_audio_buffer_t;

typedef struct clap_event_transport clap_event_transport_t; // not read here

// One block of work. frames_count holds for all buffers, and event times count from its first
// frame. An output may share memory with its paired input, so input samples must be read before
// they are overwritten.
typedef struct clap_process
{
    // A running sample count, or -1 when the host has none.
    int64_t steady_time;
    uint32_t frames_count;
    // Null when the host has no transport to report.
    const clap_event_transport_t* transport;
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

// A fixed 32-bit type rather than the enum itself, since C leaves the size of an enum to the
// implementation.
typedef int32_t clap_process_status;
enum
{
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

// The host and the plug-in.
typedef struct clap_host
{
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // May be called from the plug-in's init onwards, not while the instance is still being
    // created. Null means that the host lacks the extension.
    const void* (*get_extension)(const struct clap_host* host, const char* extension_id);
    void (*request_restart)(const struct clap_host* host);
    void (*request_process)(const struct clap_host* host);
    // Leads to a later call of the plug-in's on_main_thread, the way to get work off the audio
    // thread.
    void (*request_callback)(const struct clap_host* host);
} clap_host_t;

// The calls nest: init, activate, start_processing, then process as often as needed, and back
// through stop_processing, deactivate and destroy. Activation belongs to the main thread,
// processing to the audio thread.
typedef struct clap_plugin
{
    const clap_plugin_descriptor_t* desc;
    // The plug-in's pointer to its own instance, from which the plain C functions below find their
    // object.
    void* plugin_data;
    bool (*init)(const struct clap_plugin* plugin);
    void (*destroy)(const struct clap_plugin* plugin);
    // Fixes the sample rate and the range of block lengths until deactivate, so this is the place
    // to allocate for max_frames_count.
    bool (*activate)(const struct clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                     uint32_t max_frames_count);
    void (*deactivate)(const struct clap_plugin* plugin);
    bool (*start_processing)(const struct clap_plugin* plugin);
    void (*stop_processing)(const struct clap_plugin* plugin);
    void (*reset)(const struct clap_plugin* plugin);
    clap_process_status (*process)(const struct clap_plugin* plugin, const clap_process_t* process);
    // Returns the function table that belongs to the id, or null if unsupported. The caller casts
    // by the id alone, so id and table type must match.
    const void* (*get_extension)(const struct clap_plugin* plugin, const char* id);
    void (*on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

// audio-ports
#define CLAP_EXT_AUDIO_PORTS "clap.audio-ports"
#define CLAP_PORT_MONO "mono"
#define CLAP_PORT_STEREO "stereo"
// Bits for clap_audio_port_info's flags.
enum
{
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};
typedef struct clap_audio_port_info
{
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // The id of the port in the other direction that may share this port's buffer, or
    // CLAP_INVALID_ID for none.
    clap_id in_place_pair;
} clap_audio_port_info_t;
typedef struct clap_plugin_audio_ports
{
    // Inputs and outputs are counted apart: is_input chooses the list, and the index of get runs
    // from 0 within it.
    uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

// audio-ports-config: the layouts a plug-in offers, one chosen while it is inactive
#define CLAP_EXT_AUDIO_PORTS_CONFIG "clap.audio-ports-config"
typedef struct clap_audio_ports_config
{
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t input_port_count;
    uint32_t output_port_count;
    // The two fields after each has_main flag carry meaning only when that flag is true.
    bool has_main_input;
    uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
} clap_audio_ports_config_t;
typedef struct clap_plugin_audio_ports_config
{
    uint32_t (*count)(const clap_plugin_t* plugin);
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);
    // Takes the configuration's id, not its index. What audio-ports reports afterwards must agree
    // with the chosen layout.
    bool (*select)(const clap_plugin_t* plugin, clap_id config_id);
} clap_plugin_audio_ports_config_t;

// note-ports (an effect: none)
#define CLAP_EXT_NOTE_PORTS "clap.note-ports"
// An incomplete type is enough, as get takes only a pointer and no field is read.
typedef struct clap_note_port_info clap_note_port_info_t;
typedef struct clap_plugin_note_ports
{
    uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_note_port_info_t* info);
} clap_plugin_note_ports_t;

// params
#define CLAP_EXT_PARAMS "clap.params"
// Bits for clap_param_info_flags. The PER_ variants refine the plain automatable and modulatable
// bits for single notes, keys, channels or ports.
enum
{
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1 << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1 << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1 << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1 << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
};
typedef uint32_t clap_param_info_flags;
typedef struct clap_param_info
{
    clap_id id;
    clap_param_info_flags flags;
    void* cookie;
    // Both texts are stored in the structure, so they are copied in and must be cut to fit with
    // their terminating null.
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value, max_value, default_value;
} clap_param_info_t;
// get_info goes by index to discover the parameters; the other functions name a parameter by its
// id.
typedef struct clap_plugin_params
{
    uint32_t (*count)(const clap_plugin_t* plugin);
    bool (*get_info)(const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool (*get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    bool (*value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                          uint32_t out_buffer_capacity);
    bool (*text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                          double* out_value);
    // Carries parameter events both ways while no blocks are processed. It must not run at the
    // same time as process.
    void (*flush)(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
} clap_plugin_params_t;
// Tells the host how much to read again, from the values alone up to the whole list. The last is
// allowed only while the plug-in is inactive.
enum
{
    CLAP_PARAM_RESCAN_VALUES = 1 << 0,
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,
    CLAP_PARAM_RESCAN_INFO = 1 << 2,
    CLAP_PARAM_RESCAN_ALL = 1 << 3,
};
typedef uint32_t clap_param_rescan_flags;
typedef uint32_t clap_param_clear_flags;
typedef struct clap_host_params
{
    void (*rescan)(const clap_host_t* host, clap_param_rescan_flags flags);
    void (*clear)(const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
    void (*request_flush)(const clap_host_t* host);
} clap_host_params_t;

// state
#define CLAP_EXT_STATE "clap.state"
typedef struct clap_istream
{
    void* ctx;
    // May deliver less than asked, so the caller loops: 60 of 100 bytes read means asking for 40
    // more at buffer + 60.
    int64_t (*read)(const struct clap_istream* stream, void* buffer, uint64_t size); // 0: end, -1: error
} clap_istream_t;
typedef struct clap_ostream
{
    void* ctx;
    // May accept only part of the data, so the remainder has to be offered again.
    int64_t (*write)(const struct clap_ostream* stream, const void* buffer, uint64_t size); // -1: error
} clap_ostream_t;
typedef struct clap_plugin_state
{
    bool (*save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;
typedef struct clap_host_state
{
    // For changes to the saved state that the host cannot see as parameter changes.
    void (*mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

// latency
#define CLAP_EXT_LATENCY "clap.latency"
typedef struct clap_plugin_latency
{
    // In samples. It may change only while the plug-in is inactive, so an active one first asks
    // for a restart.
    uint32_t (*get)(const clap_plugin_t* plugin);
} clap_plugin_latency_t;
typedef struct clap_host_latency
{
    void (*changed)(const clap_host_t* host);
} clap_host_latency_t;

// gui
#define CLAP_EXT_GUI "clap.gui"
#define CLAP_WINDOW_API_X11 "x11"
#define CLAP_WINDOW_API_WIN32 "win32"
// The same width as an X11 window id: 64 bits on 64-bit Linux, although the id itself is smaller.
typedef unsigned long clap_xwnd;
typedef struct clap_window
{
    const char* api;
    // All members share one address, and the api string tells which to read.
    union
    {
        void* cocoa;
        clap_xwnd x11;
        void* win32;
        void* ptr;
    };
} clap_window_t;
typedef struct clap_gui_resize_hints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    // The ratio below applies only when this is set; a 720 by 480 window would give 3 and 2.
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;
// create comes first and destroy last. An embedded window is then given its parent before show,
// while a floating one uses set_transient and suggest_title instead.
typedef struct clap_plugin_gui
{
    bool (*is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool (*create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (*destroy)(const clap_plugin_t* plugin);
    bool (*set_scale)(const clap_plugin_t* plugin, double scale);
    bool (*get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize)(const clap_plugin_t* plugin);
    bool (*get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    // Corrects a proposed size in place to one the window can take, without resizing; set_size
    // does the resizing.
    bool (*adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool (*set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    bool (*set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    void (*suggest_title)(const clap_plugin_t* plugin, const char* title);
    bool (*show)(const clap_plugin_t* plugin);
    bool (*hide)(const clap_plugin_t* plugin);
} clap_plugin_gui_t;
typedef struct clap_host_gui
{
    void (*resize_hints_changed)(const clap_host_t* host);
    bool (*request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
    bool (*request_show)(const clap_host_t* host);
    bool (*request_hide)(const clap_host_t* host);
    // With was_destroyed true, the host must still answer with the plug-in's destroy, so that its
    // side is released too.
    void (*closed)(const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

// timer-support
#define CLAP_EXT_TIMER_SUPPORT "clap.timer-support"
typedef struct clap_plugin_timer_support
{
    void (*on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;
typedef struct clap_host_timer_support
{
    // The host writes the id that on_timer later receives. It is needed to unregister, which must
    // happen before the instance goes away.
    bool (*register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer)(const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;

// posix-fd-support
#define CLAP_EXT_POSIX_FD_SUPPORT "clap.posix-fd-support"
// Bits used both ways: the events asked for at registration and those that have occurred in on_fd.
enum
{
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;
typedef struct clap_plugin_posix_fd_support
{
    void (*on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;
typedef struct clap_host_posix_fd_support
{
    bool (*register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    // To be called before the descriptor is closed, as the system may give its number to another
    // file that the host would then watch.
    bool (*unregister_fd)(const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

#ifdef __cplusplus
}
#endif
