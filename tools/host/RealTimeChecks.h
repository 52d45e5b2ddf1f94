// The host tool's checks of what a plug-in does on the host's audio thread and over its life,
// from outside, through the format's wrapper (brevane-host PLUGIN --long-blocks | --audio-thread
// [--editor] | --lifecycle COUNT). Each prints "key value" lines and returns the exit status.
#pragma once

#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

using PluginFactory = std::function<std::unique_ptr<juce::AudioPluginInstance>()>;

// Blocks longer than the prepared block size (and odd lengths) must give exactly the samples of
// a render in prepared-size blocks.
int checkLongBlocks(const PluginFactory& make);

// Counts allocations and locks on the audio thread over 1000 blocks at steady state, with Width
// automated every block; with the editor open in a window when withEditor is set, where the
// locks must be no more than with the window closed (the wrapper's own per-block lock). With
// lockFree there must be none at all (a format whose host side here takes none: the CLAP's).
int checkAudioThread(const PluginFactory& make, bool withEditor, bool lockFree = false);

// Creates, runs and destroys an instance `cycles` times; the heap in use and the resident size
// after the 10th and after the last cycle.
int checkLifecycle(const PluginFactory& make, int cycles);
