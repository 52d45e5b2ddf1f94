// The framework's Linux message queue, one message (or none) at a time: for code that runs the
// framework's message loop itself (the CLAP wrapper's own loop, tests without a modal loop).
// The framework declares it in no public header; it is juce:: in JUCE 7 and juce::detail:: from
// JUCE 8 on, and is named juce::dispatchNextMessageOnSystemQueue here for both.
#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
#if JUCE_MAJOR_VERSION >= 8
namespace detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}
using detail::dispatchNextMessageOnSystemQueue;
#else
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
#endif
} // namespace juce
