// Keeps the host's keyboard with the host after a click in the window. On X11 the framework gives
// the input focus to a plug-in's window on every mouse press, so the host's keys (transport,
// shortcuts) stop reaching it after a click in the editor. Inside a host (not in the Standalone,
// which is its own host), the host's window around the editor (its top-level window, the one a
// window manager focuses on a click) gets the focus back at once, unless the click gave one of
// the editor's text fields the keyboard (the Width value being typed). Keys typed while the
// pointer is over the editor still reach the editor's window first: X sends them to the window
// under the pointer when it lies inside the focused one. Elsewhere than on X11 it does nothing.
// Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HostKeyboard : private juce::MouseListener
{
public:
    // Watches the mouse presses on `window` and its children; `inHost` false does nothing.
    HostKeyboard(juce::Component& window, bool inHost);
    ~HostKeyboard() override;

private:
    void mouseDown(const juce::MouseEvent&) override { handBack(); }
    void mouseUp(const juce::MouseEvent&) override { handBack(); }
    void handBack();

    juce::Component& window;
};
