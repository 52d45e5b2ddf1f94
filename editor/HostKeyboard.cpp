/*
 * Gives the X11 input focus back to the host's window after a mouse press or release in the
 * editor. The mouse listener calls handBack, which checks that our window really has the focus,
 * climbs the window tree to the host's top-level window and focuses that. The Xlib functions are
 * looked up at run time and shared through one X11 object; on other platforms handBack is empty.
 */
#include "HostKeyboard.h"

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>

namespace
{
// The Xlib calls needed, on a connection of our own (the input focus and the window tree are the
// server's, so any client may read and set them). Loaded on first use; without X11, nothing.
struct X11
{
    using Open = void* (*)(const char*);
    using GetFocus = int (*)(void*, unsigned long*, int*);
    using SetFocus = int (*)(void*, unsigned long, int, unsigned long);
    using Flush = int (*)(void*);
    using QueryTree = int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*);
    using Free = int (*)(void*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using GetProperty = int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long,
                                unsigned long*, int*, unsigned long*, unsigned long*, unsigned char**);

    // Opened only after all the functions below were found, so a non-null display also vouches for
    // the pointers.
    void* display = nullptr;
    GetFocus getFocus = nullptr;
    SetFocus setFocus = nullptr;
    Flush flush = nullptr;
    QueryTree queryTree = nullptr;
    Free free = nullptr;
    GetProperty getProperty = nullptr;
    unsigned long wmState = 0;

    static X11& get()
    {
        static X11 x11;
        return x11;
    }

    unsigned long focus() const
    {
        unsigned long window = 0;
        int revert = 0;
        getFocus(display, &window, &revert);
        return window;
    }

    // The top-level window `window` lies in: the highest ancestor a window manager manages (it
    // carries WM_STATE), or without one the ancestor just below the root.
    unsigned long topLevelOf(unsigned long window) const
    {
        // Example, from the root down: frame, host, container, ours. Climbing from ours, the host
        // carries WM_STATE and is noted; the frame lies just below the root but is not managed, so
        // the host wins.
        unsigned long topLevel = 0, belowRoot = window;
        for (unsigned long current = window; current != 0;)
        {
            unsigned long root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            // A failed query ends the climb. With nothing managed found by then, the starting
            // window itself is returned, which handBack takes as having no host.
            if (queryTree(display, current, &root, &parent, &children, &count) == 0)
                break;
            // Xlib allocates the list of children on each query; it is unused here but must be
            // freed.
            if (children != nullptr)
                free(children);
            // No break here: a managed window higher up replaces a lower one.
            if (isManaged(current))
                topLevel = current;
            if (parent == root || parent == 0)
            {
                belowRoot = current;
                break;
            }
            current = parent;
        }
        return topLevel != 0 ? topLevel : belowRoot;
    }

private:
    bool isManaged(unsigned long window) const
    {
        unsigned long type = 0, items = 0, remaining = 0;
        int format = 0;
        unsigned char* data = nullptr;
        // Asks for zero length, since only the property's existence matters; Xlib reports type 0
        // when it is missing.
        const bool has = getProperty(display, window, wmState, 0, 0, 0, 0 /* any type */, &type, &format, &items,
                                     &remaining, &data) == 0 &&
                         type != 0;
        if (data != nullptr)
            free(data);
        return has;
    }

    X11()
    {
        // Stays loaded, because the function pointers point into it.
        void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return;
        auto open = reinterpret_cast<Open>(dlsym(library, "XOpenDisplay"));
        getFocus = reinterpret_cast<GetFocus>(dlsym(library, "XGetInputFocus"));
        setFocus = reinterpret_cast<SetFocus>(dlsym(library, "XSetInputFocus"));
        flush = reinterpret_cast<Flush>(dlsym(library, "XFlush"));
        queryTree = reinterpret_cast<QueryTree>(dlsym(library, "XQueryTree"));
        free = reinterpret_cast<Free>(dlsym(library, "XFree"));
        getProperty = reinterpret_cast<GetProperty>(dlsym(library, "XGetWindowProperty"));
        auto intern = reinterpret_cast<InternAtom>(dlsym(library, "XInternAtom"));
        if (open == nullptr || getFocus == nullptr || setFocus == nullptr || flush == nullptr ||
            queryTree == nullptr || free == nullptr || getProperty == nullptr || intern == nullptr)
            return;
        display = open(nullptr);
        if (display != nullptr)
            wmState = intern(display, "WM_STATE", 0);
    }
};

// Xlib's values for RevertToParent and CurrentTime, as its headers are not included.
constexpr int revertToParent = 2;
constexpr unsigned long currentTime = 0;

// Gives 0 while the component has no native window, and handBack then stops.
unsigned long windowOf(juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? reinterpret_cast<unsigned long>(peer->getNativeHandle()) : 0;
}
} // namespace
#endif

HostKeyboard::HostKeyboard(juce::Component& windowIn, bool inHost) : window(windowIn)
{
    // Passing true includes nested children, so clicks on the controls count as well.
    if (inHost)
        window.addMouseListener(this, true);
}

HostKeyboard::~HostKeyboard()
{
    window.removeMouseListener(this);
}

void HostKeyboard::handBack()
{
#if JUCE_LINUX || JUCE_BSD
    const auto& x11 = X11::get();
    const auto ours = windowOf(window);
    if (x11.display == nullptr || ours == 0)
        return;
    // A text field being typed into keeps the keyboard.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
        dynamic_cast<juce::TextEditor*>(focused) != nullptr && window.isParentOf(focused))
        return;
    // Focus that is already elsewhere is left alone.
    if (x11.focus() != ours)
        return;
    const auto host = x11.topLevelOf(ours);
    if (host == ours)
        return; // a window of its own, no host around it
    x11.setFocus(x11.display, host, revertToParent, currentTime);
    // Xlib buffers requests; without the flush the change could sit unsent on this connection.
    x11.flush(x11.display);
#endif
}
