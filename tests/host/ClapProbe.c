/* brevane-clap-probe: a minimal CLAP host in C, written against clap/ClapAbi.h alone, that checks
 * a .clap the way any host first meets it: the entry and its version, the factory and the
 * descriptor, an instance's audio ports, parameters and latency, activation and processing
 * (values as events within a block, blocks of every length up to the announced one), and the
 * state: saved from one instance, loaded into another, which then plays the same; calls before
 * init, rates outside the supported ones, text that is not UTF-8, and the locks a block of
 * parameter changes takes on the audio thread.
 *
 *   brevane-clap-probe PATH/Brevane.clap
 *   brevane-clap-probe PATH/Brevane.clap --concurrent-state-loads
 *   brevane-clap-probe PATH/Brevane.clap --editor timers|no-timers SECONDS
 *
 * --concurrent-state-loads loads a state into one instance from two threads at once (a host's
 * error the plug-in must survive; for ThreadSanitizer). --editor opens the editor in a window of
 * an X display ($DISPLAY) and, for SECONDS, flushes changing parameter values from the host's
 * main thread every 2 ms, saves and loads the state, and runs the plug-in's timers when the host
 * offers timer support; without it, the editor must do its work off the host's main thread
 * (the plug-in's own message thread), so its size requests arrive from there.
 *
 * Prints one "key value" line per fact and "error ..." for each failure; exits non-zero when
 * anything failed. */
#include "ClapAbi.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Locks taken on a thread while it probes: the probe provides pthread_mutex_lock itself,
 * forwarding to the C library's, so the plug-in's calls land here too (not under a sanitizer,
 * whose own interceptor must see them). */
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define COUNTS_LOCKS 1
static __thread int probing = 0;
static __thread long locksTaken = 0;
int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    typedef int (*Lock)(pthread_mutex_t*);
    static Lock next = NULL;
    Lock lock = __atomic_load_n(&next, __ATOMIC_ACQUIRE);
    if (lock == NULL)
    {
        *(void**) &lock = dlsym(RTLD_NEXT, "pthread_mutex_lock");
        __atomic_store_n(&next, lock, __ATOMIC_RELEASE);
    }
    if (probing)
        ++locksTaken;
    return lock(mutex);
}
#endif

static int failures = 0;

static void check(int ok, const char* what)
{
    if (!ok)
    {
        printf("error %s\n", what);
        ++failures;
    }
}

/* The host side: params and state, with --editor gui (and timers when asked); calls are
 * counted (from any thread). */
static int rescans = 0, flushRequests = 0, dirtyMarks = 0, dirtyMarksOffMain = 0;
static int resizesOnMain = 0, resizesElsewhere = 0, callbackWanted = 0;
static int offerGui = 0, offerTimers = 0;
static pthread_t mainThread;
static int onMain(void) { return pthread_equal(pthread_self(), mainThread); }
static void count(int* counter) { __atomic_add_fetch(counter, 1, __ATOMIC_RELAXED); }
static void hostRescan(const clap_host_t* h, clap_param_rescan_flags f) { (void) h; (void) f; count(&rescans); }
static void hostClear(const clap_host_t* h, clap_id id, clap_param_clear_flags f) { (void) h; (void) id; (void) f; }
static void hostRequestFlush(const clap_host_t* h) { (void) h; count(&flushRequests); }
static const clap_host_params_t hostParams = {hostRescan, hostClear, hostRequestFlush};
static void hostMarkDirty(const clap_host_t* h)
{
    (void) h;
    count(&dirtyMarks);
    if (!onMain())
        count(&dirtyMarksOffMain); /* main thread only */
}
static const clap_host_state_t hostState = {hostMarkDirty};
static void hostHintsChanged(const clap_host_t* h) { (void) h; }
static bool hostRequestResize(const clap_host_t* h, uint32_t w, uint32_t height)
{
    (void) h;
    (void) w;
    (void) height;
    count(onMain() ? &resizesOnMain : &resizesElsewhere);
    return true;
}
static bool hostRequestShowOrHide(const clap_host_t* h) { (void) h; return true; }
static void hostClosed(const clap_host_t* h, bool destroyed) { (void) h; (void) destroyed; }
static const clap_host_gui_t hostGui = {hostHintsChanged, hostRequestResize, hostRequestShowOrHide,
                                        hostRequestShowOrHide, hostClosed};
/* Timers: registered ones run from the main loop at their period. */
enum { MAX_TIMERS = 8 };
static uint32_t timerPeriods[MAX_TIMERS]; /* 0: free */
static int timersRegistered = 0;
static bool hostRegisterTimer(const clap_host_t* h, uint32_t period, clap_id* id)
{
    (void) h;
    if (!onMain() || id == NULL)
        return false;
    for (clap_id i = 0; i < MAX_TIMERS; ++i)
        if (timerPeriods[i] == 0)
        {
            timerPeriods[i] = period > 0 ? period : 1;
            *id = i;
            ++timersRegistered;
            return true;
        }
    return false;
}
static bool hostUnregisterTimer(const clap_host_t* h, clap_id id)
{
    (void) h;
    if (id >= MAX_TIMERS || timerPeriods[id] == 0)
        return false;
    timerPeriods[id] = 0;
    return true;
}
static const clap_host_timer_support_t hostTimers = {hostRegisterTimer, hostUnregisterTimer};
static const void* hostExtension(const clap_host_t* h, const char* id)
{
    (void) h;
    if (strcmp(id, CLAP_EXT_PARAMS) == 0)
        return &hostParams;
    if (strcmp(id, CLAP_EXT_STATE) == 0)
        return &hostState;
    if (offerGui && strcmp(id, CLAP_EXT_GUI) == 0)
        return &hostGui;
    if (offerTimers && strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &hostTimers;
    return NULL;
}
static void hostNothing(const clap_host_t* h) { (void) h; }
static void hostRequestCallback(const clap_host_t* h)
{
    (void) h;
    __atomic_store_n(&callbackWanted, 1, __ATOMIC_RELEASE);
}
static const clap_host_t host = {{CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION},
                                 NULL, "brevane-clap-probe", "Kestrune", "", "1.0", hostExtension,
                                 hostNothing, hostNothing, hostRequestCallback};

/* Input events: a fixed list. */
typedef struct
{
    clap_event_param_value_t events[32];
    uint32_t count;
} EventList;
static uint32_t listSize(const clap_input_events_t* list) { return ((const EventList*) list->ctx)->count; }
static const clap_event_header_t* listGet(const clap_input_events_t* list, uint32_t i)
{
    const EventList* l = (const EventList*) list->ctx;
    return i < l->count ? &l->events[i].header : NULL;
}
static int pushed = 0;
static bool outPush(const clap_output_events_t* list, const clap_event_header_t* e)
{
    (void) list;
    (void) e;
    ++pushed;
    return true;
}
static const clap_output_events_t outEvents = {NULL, outPush};

/* A growing byte buffer as the state's streams. */
typedef struct
{
    unsigned char data[1 << 16];
    uint64_t size, position;
} Bytes;
static int64_t bytesWrite(const clap_ostream_t* s, const void* buffer, uint64_t size)
{
    Bytes* b = (Bytes*) s->ctx;
    if (size > sizeof(b->data) - b->size)
        return -1;
    /* Takes at most 100 bytes a call, as a host may: the plug-in must write the rest again. */
    if (size > 100)
        size = 100;
    memcpy(b->data + b->size, buffer, size);
    b->size += size;
    return (int64_t) size;
}
static int64_t bytesRead(const clap_istream_t* s, void* buffer, uint64_t size)
{
    Bytes* b = (Bytes*) s->ctx;
    uint64_t left = b->size - b->position;
    if (size > left)
        size = left;
    if (size > 70)
        size = 70; /* and hands out little at a time */
    memcpy(buffer, b->data + b->position, size);
    b->position += size;
    return (int64_t) size;
}

typedef struct
{
    const clap_plugin_t* plugin;
    const clap_plugin_params_t* params;
    const clap_plugin_state_t* state;
    const clap_plugin_latency_t* latency;
    const clap_plugin_audio_ports_t* ports;
} Instance;

static int make(const clap_plugin_factory_t* factory, const char* id, Instance* out)
{
    memset(out, 0, sizeof(*out));
    out->plugin = factory->create_plugin(factory, &host, id);
    if (out->plugin == NULL || !out->plugin->init(out->plugin))
        return 0;
    out->params = (const clap_plugin_params_t*) out->plugin->get_extension(out->plugin, CLAP_EXT_PARAMS);
    out->state = (const clap_plugin_state_t*) out->plugin->get_extension(out->plugin, CLAP_EXT_STATE);
    out->latency = (const clap_plugin_latency_t*) out->plugin->get_extension(out->plugin, CLAP_EXT_LATENCY);
    out->ports = (const clap_plugin_audio_ports_t*) out->plugin->get_extension(out->plugin, CLAP_EXT_AUDIO_PORTS);
    return out->params != NULL && out->state != NULL && out->latency != NULL && out->ports != NULL;
}

enum
{
    LENGTH = 48000,
    MAX_BLOCK = 512
};
static float input[2][LENGTH];

/* Runs the input through an instance in blocks of the given lengths (cycled); `events` go into
 * the first block. The output lands in out. */
static void run(const Instance* in, const int* lengths, int numLengths, EventList* events, float out[2][LENGTH])
{
    static EventList none; /* zero: no events */
    int position = 0, which = 0;
    while (position < LENGTH)
    {
        int length = lengths[which++ % numLengths];
        if (length > LENGTH - position)
            length = LENGTH - position;
        float* inPointers[2] = {input[0] + position, input[1] + position};
        float* outPointers[2] = {out[0] + position, out[1] + position};
        clap_audio_buffer_t inBuffer = {inPointers, NULL, 2, 0, 0};
        clap_audio_buffer_t outBuffer = {outPointers, NULL, 2, 0, 0};
        clap_input_events_t inEvents = {position == 0 && events != NULL ? (void*) events : (void*) &none, listSize,
                                        listGet};
        clap_process_t process = {position, (uint32_t) length, NULL, &inBuffer, &outBuffer, 1, 1, &inEvents, &outEvents};
        in->plugin->process(in->plugin, &process);
        position += length;
    }
}

static float outputA[2][LENGTH], outputB[2][LENGTH];

/* A host that calls before init (or never inits): every answer is a refusal or nothing. */
static void callsBeforeInit(const clap_plugin_factory_t* factory, const char* id)
{
    const clap_plugin_t* p = factory->create_plugin(factory, &host, id);
    check(p != NULL, "create_plugin");
    if (p == NULL)
        return;
    const clap_plugin_latency_t* latency = (const clap_plugin_latency_t*) p->get_extension(p, CLAP_EXT_LATENCY);
    const clap_plugin_state_t* state = (const clap_plugin_state_t*) p->get_extension(p, CLAP_EXT_STATE);
    const clap_plugin_params_t* params = (const clap_plugin_params_t*) p->get_extension(p, CLAP_EXT_PARAMS);
    const clap_plugin_gui_t* gui = (const clap_plugin_gui_t*) p->get_extension(p, CLAP_EXT_GUI);
    check(latency == NULL || latency->get(p) == 0, "latency before init");
    static Bytes saved;
    saved.size = 0;
    clap_ostream_t out = {&saved, bytesWrite};
    check(state == NULL || !state->save(p, &out), "a state saved before init");
    check(params == NULL || params->count(p) == 0, "parameters before init");
    check(gui == NULL || !gui->create(p, CLAP_WINDOW_API_X11, false), "an editor before init");
    check(!p->activate(p, 48000.0, 1, MAX_BLOCK), "activated before init");
    float silence[2][64] = {{0.0f}};
    float* pointers[2] = {silence[0], silence[1]};
    clap_audio_buffer_t buffer = {pointers, NULL, 2, 0, 0};
    clap_process_t process = {0, 64, NULL, &buffer, &buffer, 1, 1, NULL, &outEvents};
    check(p->process(p, &process) == CLAP_PROCESS_ERROR, "processed before init");
    p->destroy(p);
    printf("calls_before_init refused\n");
}

/* Rates the plug-in is not made for are refused at activation; its own range is taken. */
static void rates(const Instance* in)
{
    const double refused[] = {INFINITY, -INFINITY, NAN, 1e300, 0.5, 1.0, 0.0, -48000.0, 7999.0, 384001.0};
    for (size_t i = 0; i < sizeof(refused) / sizeof(refused[0]); ++i)
    {
        char what[80];
        snprintf(what, sizeof(what), "activated at %g Hz", refused[i]);
        const bool taken = in->plugin->activate(in->plugin, refused[i], 1, MAX_BLOCK);
        check(!taken, what);
        if (taken)
            in->plugin->deactivate(in->plugin);
    }
    const double taken[] = {8000.0, 384000.0};
    for (size_t i = 0; i < 2; ++i)
    {
        char what[80];
        snprintf(what, sizeof(what), "not activated at %g Hz", taken[i]);
        check(in->plugin->activate(in->plugin, taken[i], 1, MAX_BLOCK), what);
        in->plugin->deactivate(in->plugin);
    }
    printf("rates refused outside 8000..384000\n");
}

/* Text that is not UTF-8 is refused, read no further than its terminator (each text in a heap
 * block of its own length, so AddressSanitizer sees a read past it). */
static void textThatIsNotUtf8(const Instance* in, clap_id switchId)
{
    const char* bad[] = {"\xff", "\xc3", "On\xc3", "\xe2\x82", "\xf0\x9f\x8e", "\x80", "O\xffn"};
    for (size_t i = 0; i < sizeof(bad) / sizeof(bad[0]); ++i)
    {
        char* text = (char*) malloc(strlen(bad[i]) + 1);
        memcpy(text, bad[i], strlen(bad[i]) + 1);
        double value = -1.0;
        char what[80];
        snprintf(what, sizeof(what), "text %zu that is not UTF-8 was read as a value", i);
        check(!in->params->text_to_value(in->plugin, switchId, text, &value), what);
        free(text);
    }
    double on = 0.0, off = 1.0;
    check(in->params->text_to_value(in->plugin, switchId, "On", &on) && on == 1.0, "\"On\" for a switch");
    check(in->params->text_to_value(in->plugin, switchId, "off", &off) && off == 0.0, "\"off\" for a switch");
    printf("text_not_utf8 refused\n");
}

/* One block with 32 parameter changes (four parameters, eight values each, spread through it):
 * the locks the plug-in takes on the audio thread for them. */
static void locksForChanges(const Instance* in, const clap_id* ids, int numIds)
{
    EventList events;
    memset(&events, 0, sizeof(events));
    for (int i = 0; i < 32; ++i)
        events.events[events.count++] =
            clap_param_value_event(ids[i % numIds], (uint32_t) (i / numIds) * 60, (i % 2 ? 3.0 : -3.0) + 0.1 * i);
    float* inPointers[2] = {input[0], input[1]};
    float* outPointers[2] = {outputA[0], outputA[1]};
    clap_audio_buffer_t inBuffer = {inPointers, NULL, 2, 0, 0};
    clap_audio_buffer_t outBuffer = {outPointers, NULL, 2, 0, 0};
    clap_input_events_t inEvents = {&events, listSize, listGet};
    clap_process_t process = {0, MAX_BLOCK, NULL, &inBuffer, &outBuffer, 1, 1, &inEvents, &outEvents};
#ifdef COUNTS_LOCKS
    locksTaken = 0;
    probing = 1;
#endif
    in->plugin->process(in->plugin, &process);
#ifdef COUNTS_LOCKS
    probing = 0;
    printf("locks_for_32_changes %ld\n", locksTaken);
    check(locksTaken == 0, "the audio thread took locks for parameter changes");
#endif
}

/* Two threads load one state into one instance at once, many times. */
typedef struct
{
    const Instance* in;
    const Bytes* state;
    int taken;
} Loader;
static void* load(void* data)
{
    Loader* l = (Loader*) data;
    Bytes* copy = (Bytes*) malloc(sizeof(Bytes));
    for (int i = 0; i < 100; ++i)
    {
        memcpy(copy, l->state, sizeof(Bytes));
        copy->position = 0;
        clap_istream_t stream = {copy, bytesRead};
        l->taken += l->in->state->load(l->in->plugin, &stream) ? 1 : 0;
    }
    free(copy);
    return NULL;
}
static int concurrentStateLoads(const clap_plugin_factory_t* factory, const char* id)
{
    Instance in;
    check(make(factory, id, &in), "instance");
    if (failures)
        return 1;
    static Bytes saved;
    clap_ostream_t out = {&saved, bytesWrite};
    check(in.state->save(in.plugin, &out), "state save");
    Loader loaders[2] = {{&in, &saved, 0}, {&in, &saved, 0}};
    pthread_t threads[2];
    for (int i = 0; i < 2; ++i)
        pthread_create(&threads[i], NULL, load, &loaders[i]);
    for (int i = 0; i < 2; ++i)
        pthread_join(threads[i], NULL);
    printf("concurrent_loads_taken %d of 200\n", loaders[0].taken + loaders[1].taken);
    check(loaders[0].taken + loaders[1].taken == 200, "a state loaded at the same time as another was refused");
    in.plugin->destroy(in.plugin);
    return failures == 0 ? 0 : 1;
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/* The editor in a window of ours while the main thread flushes values, as a host that edits
 * automation with the plug-in stopped. */
static int editor(const clap_plugin_factory_t* factory, const char* id, int timers, double seconds)
{
    offerGui = 1;
    offerTimers = timers;
    Display* display = XOpenDisplay(NULL);
    if (display == NULL)
    {
        printf("error no X display\n");
        return 1;
    }
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 900, 700, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);

    Instance in;
    check(make(factory, id, &in), "instance");
    const clap_plugin_gui_t* gui = (const clap_plugin_gui_t*) in.plugin->get_extension(in.plugin, CLAP_EXT_GUI);
    const clap_plugin_timer_support_t* timer =
        (const clap_plugin_timer_support_t*) in.plugin->get_extension(in.plugin, CLAP_EXT_TIMER_SUPPORT);
    check(gui != NULL && timer != NULL, "no gui or timer-support extension");
    if (failures)
        return 1;
    check(gui->create(in.plugin, CLAP_WINDOW_API_X11, false), "gui create");
    uint32_t width = 0, height = 0;
    check(gui->get_size(in.plugin, &width, &height) && width > 0 && height > 0, "gui get_size");
    check(gui->set_scale(in.plugin, 1.25), "gui set_scale");
    clap_window_t window;
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    check(gui->set_parent(in.plugin, &window), "gui set_parent");
    check(gui->show(in.plugin), "gui show");
    printf("editor_size %ux%u\n", width, height);

    const uint32_t count = in.params->count(in.plugin);
    clap_param_info_t infos[16];
    for (uint32_t i = 0; i < count && i < 16; ++i)
        in.params->get_info(in.plugin, i, &infos[i]);
    const double start = now();
    double lastTimer[MAX_TIMERS] = {0.0};
    long flushes = 0, timerCalls = 0, stateRoundTrips = 0;
    static Bytes saved;
    while (now() - start < seconds)
    {
        /* Every parameter to a new value (a slow sine over its range), flushed here. */
        EventList events;
        memset(&events, 0, sizeof(events));
        for (uint32_t i = 0; i < count && i < 16; ++i)
        {
            const double phase = 0.5 + 0.5 * sin(0.02 * (double) flushes + (double) i);
            events.events[events.count++] =
                clap_param_value_event(infos[i].id, 0, infos[i].min_value + phase * (infos[i].max_value - infos[i].min_value));
        }
        clap_input_events_t inEvents = {&events, listSize, listGet};
        in.params->flush(in.plugin, &inEvents, &outEvents);
        ++flushes;
        if (flushes % 100 == 0)
        {
            saved.size = saved.position = 0;
            clap_ostream_t out = {&saved, bytesWrite};
            clap_istream_t back = {&saved, bytesRead};
            check(in.state->save(in.plugin, &out) && in.state->load(in.plugin, &back), "state save and load");
            ++stateRoundTrips;
        }
        for (clap_id t = 0; t < MAX_TIMERS; ++t)
            if (timerPeriods[t] != 0 && now() - lastTimer[t] >= 1e-3 * timerPeriods[t])
            {
                timer->on_timer(in.plugin, t);
                lastTimer[t] = now();
                ++timerCalls;
            }
        if (__atomic_exchange_n(&callbackWanted, 0, __ATOMIC_ACQ_REL))
            in.plugin->on_main_thread(in.plugin);
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
        }
        struct timespec pause = {0, 2000000};
        nanosleep(&pause, NULL);
    }
    check(gui->hide(in.plugin), "gui hide");
    gui->destroy(in.plugin);
    in.plugin->destroy(in.plugin);
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
    printf("flushes %ld\ntimers_registered %d\ntimer_calls %ld\nstate_round_trips %ld\n", flushes, timersRegistered,
           timerCalls, stateRoundTrips);
    printf("resize_requests_on_main %d\nresize_requests_elsewhere %d\ndirty_marks_off_main %d\n", resizesOnMain,
           resizesElsewhere, dirtyMarksOffMain);
    if (timers)
        check(timersRegistered > 0 && timerCalls > 0, "the plug-in did not use the host's timers");
    else
        check(resizesOnMain == 0,
              "without host timers the editor worked on the host's main thread (its size requests came from there)");
    check(dirtyMarksOffMain == 0, "mark_dirty called off the main thread");
    printf("failures %d\n", failures);
    return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    mainThread = pthread_self();
    setvbuf(stdout, NULL, _IOLBF, 0); /* each line as it comes, whatever happens after it */
    if (argc < 2 || (argc > 2 && strcmp(argv[2], "--concurrent-state-loads") != 0 &&
                     (argc != 5 || strcmp(argv[2], "--editor") != 0)))
    {
        printf("error usage: brevane-clap-probe PATH.clap [--concurrent-state-loads | --editor timers|no-timers SECONDS]\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL)
    {
        printf("error cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    const clap_plugin_entry_t* entry = (const clap_plugin_entry_t*) dlsym(library, "clap_entry");
    check(entry != NULL, "no clap_entry");
    if (entry == NULL)
        return 1;
    printf("clap_version %u.%u.%u\n", entry->clap_version.major, entry->clap_version.minor, entry->clap_version.revision);
    check(entry->clap_version.major == 1, "the entry's CLAP version is not 1.x");
    check(entry->init(argv[1]), "entry init failed");
    check(entry->get_factory("no.such.factory") == NULL, "an unknown factory was given");
    const clap_plugin_factory_t* factory = (const clap_plugin_factory_t*) entry->get_factory(CLAP_PLUGIN_FACTORY_ID);
    check(factory != NULL, "no plug-in factory");
    if (factory == NULL)
        return 1;
    printf("plugins %u\n", factory->get_plugin_count(factory));
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    check(d != NULL && factory->get_plugin_descriptor(factory, 1) == NULL, "descriptor count");
    if (d == NULL)
        return 1;
    printf("id %s\nname %s\nvendor %s\nversion %s\n", d->id, d->name, d->vendor, d->version);
    for (const char* const* f = d->features; f != NULL && *f != NULL; ++f)
        printf("feature %s\n", *f);
    check(factory->create_plugin(factory, &host, "no.such.plugin") == NULL, "an unknown id made a plug-in");
    if (argc > 2 && strcmp(argv[2], "--concurrent-state-loads") == 0)
        return concurrentStateLoads(factory, d->id);
    if (argc > 2)
        return editor(factory, d->id, strcmp(argv[3], "timers") == 0, atof(argv[4]));
    callsBeforeInit(factory, d->id);

    Instance a, b;
    check(make(factory, d->id, &a), "first instance: init or extensions");
    check(make(factory, d->id, &b), "second instance: init or extensions");
    if (failures)
        return 1;

    printf("audio_ports_in %u\naudio_ports_out %u\n", a.ports->count(a.plugin, true), a.ports->count(a.plugin, false));
    clap_audio_port_info_t port;
    check(a.ports->get(a.plugin, 0, true, &port) && port.channel_count == 2, "input port not stereo");
    check(a.ports->get(a.plugin, 0, false, &port) && port.channel_count == 2, "output port not stereo");

    const uint32_t count = a.params->count(a.plugin);
    printf("parameters %u\n", count);
    check(count == 8, "not eight parameters");
    clap_id widthId = CLAP_INVALID_ID, outputGainId = CLAP_INVALID_ID, bypassId = CLAP_INVALID_ID;
    clap_id numberIds[4];
    int numNumbers = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        clap_param_info_t info;
        check(a.params->get_info(a.plugin, i, &info), "get_info");
        char text[64] = "";
        double value = 0.0;
        a.params->get_value(a.plugin, info.id, &value);
        a.params->value_to_text(a.plugin, info.id, value, text, sizeof(text));
        printf("parameter %s id %u range %g..%g default %g value %s%s%s\n", info.name, info.id, info.min_value,
               info.max_value, info.default_value, text, (info.flags & CLAP_PARAM_IS_BYPASS) ? " bypass" : "",
               (info.flags & CLAP_PARAM_IS_STEPPED) ? " stepped" : "");
        if (strcmp(info.name, "Width") == 0)
            widthId = info.id;
        if (strcmp(info.name, "Output Gain") == 0)
            outputGainId = info.id;
        if (info.flags & CLAP_PARAM_IS_BYPASS)
            bypassId = info.id;
        if (!(info.flags & CLAP_PARAM_IS_STEPPED) && numNumbers < 4)
            numberIds[numNumbers++] = info.id;
    }
    check(widthId != CLAP_INVALID_ID && outputGainId != CLAP_INVALID_ID, "no Width or Output Gain parameter");
    double typed = 0.0;
    check(a.params->text_to_value(a.plugin, widthId, "7.5", &typed) && fabs(typed - 7.5) < 1e-6, "text_to_value");
    check(bypassId != CLAP_INVALID_ID && numNumbers == 4, "no bypass or not four number parameters");
    if (failures)
        return 1;
    textThatIsNotUtf8(&a, bypassId);
    rates(&a);

    check(a.plugin->activate(a.plugin, 48000.0, 1, MAX_BLOCK), "activate");
    check(b.plugin->activate(b.plugin, 48000.0, 1, MAX_BLOCK), "activate the second");
    printf("latency %u\n", a.latency->get(a.plugin));
    check(a.plugin->start_processing(a.plugin) && b.plugin->start_processing(b.plugin), "start_processing");
    /* On the second instance, whose values the first one's state replaces below. */
    locksForChanges(&b, numberIds, numNumbers);

    /* Noise with a little correlation, so there is a mid and a side. */
    srand(7);
    for (int i = 0; i < LENGTH; ++i)
    {
        const float l = (float) rand() / RAND_MAX - 0.5f, r = (float) rand() / RAND_MAX - 0.5f;
        input[0][i] = 0.3f * (l + 0.5f * r);
        input[1][i] = 0.3f * (r + 0.5f * l);
    }
    /* Width 10 from sample 100 of the first block, Output Gain -3 dB from sample 300. */
    EventList events = {{clap_param_value_event(widthId, 100, 10.0), clap_param_value_event(outputGainId, 300, -3.0)}, 2};
    const int blocks[] = {MAX_BLOCK};
    run(&a, blocks, 1, &events, outputA);
    double width = 0.0;
    a.params->get_value(a.plugin, widthId, &width);
    printf("width_after_event %g\n", width);
    check(fabs(width - 10.0) < 1e-6, "the Width event did not arrive");
    /* The plug-in's listeners hear of the host's values on its message thread, a little later:
     * nothing may come back from there either (an echo would go out at the next flush). */
    struct timespec settle = {0, 150000000};
    nanosleep(&settle, NULL);
    static EventList nothing;
    clap_input_events_t noEvents = {&nothing, listSize, listGet};
    a.params->flush(a.plugin, &noEvents, &outEvents);
    printf("events_echoed %d\nflush_requests %d\n", pushed, flushRequests);
    check(pushed == 0 && flushRequests == 0, "the host's own values came back to it as changes");
    int finite = 1;
    double side = 0.0, mid = 0.0, sideIn = 0.0, midIn = 0.0;
    for (int i = 0; i < LENGTH; ++i)
    {
        finite = finite && isfinite(outputA[0][i]) && isfinite(outputA[1][i]);
        if (i >= LENGTH / 2)
        {
            side += pow(outputA[0][i] - outputA[1][i], 2.0);
            mid += pow(outputA[0][i] + outputA[1][i], 2.0);
            sideIn += pow(input[0][i] - input[1][i], 2.0);
            midIn += pow(input[0][i] + input[1][i], 2.0);
        }
    }
    check(finite, "output not finite");
    printf("side_to_mid_change_db %.2f\n", 10.0 * log10((side / mid) / (sideIn / midIn)));
    check(side / mid > 2.0 * sideIn / midIn, "Width 10 did not widen");

    /* State: saved from the first, loaded into the second, then both play the same. */
    static Bytes saved;
    clap_ostream_t ostream = {&saved, bytesWrite};
    check(a.state->save(a.plugin, &ostream), "state save");
    printf("state_bytes %llu\n", (unsigned long long) saved.size);
    clap_istream_t istream = {&saved, bytesRead};
    const int flushesBefore = flushRequests;
    check(b.state->load(b.plugin, &istream), "state load");
    check(flushRequests == flushesBefore, "a state load reported its values as changes");
    int same = 1;
    for (uint32_t i = 0; i < count; ++i)
    {
        clap_param_info_t info;
        double va = 0.0, vb = 0.0;
        a.params->get_info(a.plugin, i, &info);
        a.params->get_value(a.plugin, info.id, &va);
        b.params->get_value(b.plugin, info.id, &vb);
        same = same && va == vb;
    }
    check(same, "the loaded state's values differ");
    a.plugin->reset(a.plugin);
    b.plugin->reset(b.plugin);
    /* Blocks of many lengths, up to the announced maximum, on both. */
    const int mixed[] = {1, 7, 64, MAX_BLOCK, 300, 2, MAX_BLOCK};
    run(&a, mixed, 7, NULL, outputA);
    run(&b, mixed, 7, NULL, outputB);
    check(memcmp(outputA, outputB, sizeof(outputA)) == 0, "the restored instance plays differently");
    printf("state_round_trip %s\n", memcmp(outputA, outputB, sizeof(outputA)) == 0 ? "same" : "different");

    /* A damaged state is refused and changes nothing. */
    static Bytes damaged;
    memcpy(damaged.data, "not a state", 11);
    damaged.size = 11;
    clap_istream_t bad = {&damaged, bytesRead};
    check(!b.state->load(b.plugin, &bad), "a damaged state was taken");
    double after = 0.0;
    b.params->get_value(b.plugin, widthId, &after);
    check(after == 10.0, "a damaged state changed Width");

    /* flush while inactive: values arrive without audio. */
    a.plugin->stop_processing(a.plugin);
    a.plugin->deactivate(a.plugin);
    EventList one = {{clap_param_value_event(widthId, 0, -5.0)}, 1};
    clap_input_events_t flushIn = {&one, listSize, listGet};
    a.params->flush(a.plugin, &flushIn, &outEvents);
    a.params->get_value(a.plugin, widthId, &width);
    check(width == -5.0, "flush did not apply the value");

    b.plugin->stop_processing(b.plugin);
    b.plugin->deactivate(b.plugin);

    /* Mono, as the other formats allow: the layout chosen before activation; Width 0 gives the
     * input back, held by the latency. */
    Instance m;
    check(make(factory, d->id, &m), "mono instance");
    const clap_plugin_audio_ports_config_t* configs =
        (const clap_plugin_audio_ports_config_t*) m.plugin->get_extension(m.plugin, CLAP_EXT_AUDIO_PORTS_CONFIG);
    check(configs != NULL && configs->count(m.plugin) == 2, "no stereo and mono layouts");
    if (configs != NULL)
    {
        clap_audio_ports_config_t config;
        check(configs->get(m.plugin, 1, &config) && config.main_input_channel_count == 1 &&
                  strcmp(config.main_input_port_type, CLAP_PORT_MONO) == 0, "the second layout is not mono");
        check(configs->select(m.plugin, config.id), "selecting mono");
        check(m.ports->get(m.plugin, 0, false, &port) && port.channel_count == 1, "the mono layout's port is not mono");
        check(m.plugin->activate(m.plugin, 48000.0, 1, MAX_BLOCK) && m.plugin->start_processing(m.plugin), "mono activate");
        check(!configs->select(m.plugin, 0), "a layout was changed while active");
        const uint32_t monoLatency = m.latency->get(m.plugin);
        static float monoIn[LENGTH], monoOut[LENGTH];
        for (int i = 0; i < LENGTH; ++i)
            monoIn[i] = input[0][i];
        for (int position = 0; position < LENGTH; position += MAX_BLOCK)
        {
            float* inPointers[1] = {monoIn + position};
            float* outPointers[1] = {monoOut + position};
            clap_audio_buffer_t inBuffer = {inPointers, NULL, 1, 0, 0};
            clap_audio_buffer_t outBuffer = {outPointers, NULL, 1, 0, 0};
            static EventList none;
            clap_input_events_t inEvents = {&none, listSize, listGet};
            const uint32_t frames = LENGTH - position < MAX_BLOCK ? (uint32_t) (LENGTH - position) : MAX_BLOCK;
            clap_process_t process = {position, frames, NULL, &inBuffer, &outBuffer, 1, 1, &inEvents, &outEvents};
            m.plugin->process(m.plugin, &process);
        }
        double difference = 0.0, energy = 0.0;
        for (int i = (int) monoLatency; i < LENGTH; ++i)
        {
            difference += pow(monoOut[i] - monoIn[i - monoLatency], 2.0);
            energy += pow(monoIn[i - monoLatency], 2.0);
        }
        const double residual = 10.0 * log10(difference / energy + 1e-30);
        printf("mono_latency %u\nmono_residual_db %.1f\n", monoLatency, residual);
        /* The network's own error at Width 0 is about -110 dB. */
        check(residual < -90.0, "mono at Width 0 is not the input held by the latency");
        m.plugin->stop_processing(m.plugin);
        m.plugin->deactivate(m.plugin);
    }
    m.plugin->destroy(m.plugin);
    a.plugin->destroy(a.plugin);
    b.plugin->destroy(b.plugin);
    entry->deinit();
    printf("failures %d\n", failures);
    return failures == 0 ? 0 : 1;
}
