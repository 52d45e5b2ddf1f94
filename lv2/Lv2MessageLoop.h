// The framework's message loop for the LV2 plug-in and its UI, shared by every instance in the
// process. While no UI is open it runs on a thread of its own; while one is, the host's UI thread
// runs it from the UI's idle callback (the editor's windows and timers then live on the thread
// the host drives them from). Each instance and UI holds the framework (ScopedFramework) and the
// loop; when the last one goes, the loop's thread is stopped and joined and the framework shut
// down (its timer thread with it), so no thread of the plug-in outlives the host's dlclose.
#pragma once

#include "JuceMessageQueue.h"

#include <juce_events/juce_events.h>

namespace lv2layer
{
inline bool dispatchNextMessage()
{
    return juce::dispatchNextMessageOnSystemQueue(true);
}

class MessageLoop final : private juce::Thread
{
public:
    MessageLoop() : juce::Thread("Brevane LV2 messages") { start(); }
    ~MessageLoop() override { stop(); }

    void start()
    {
        started.reset();
        startThread(Priority::normal);
        started.wait(10000);
    }
    void stop()
    {
        signalThreadShouldExit();
        stopThread(-1);
    }

private:
    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();
        while (!threadShouldExit())
            if (!dispatchNextMessage())
                juce::Thread::sleep(1);
    }
    juce::WaitableEvent started;
};

// While a UI is open: the loop's own thread stands still, and the host's UI thread is the
// message thread, dispatching from the UI's idle callback.
class HostDrivenLoop
{
public:
    HostDrivenLoop()
    {
        thread->stop();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }
    ~HostDrivenLoop() { thread->start(); }
    HostDrivenLoop(const HostDrivenLoop&) = delete;
    HostDrivenLoop& operator=(const HostDrivenLoop&) = delete;

    void dispatchPendingMessages()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        while (dispatchNextMessage())
        {
        }
    }

private:
    juce::SharedResourcePointer<MessageLoop> thread;
};

// The framework, then the loop, in that order (and torn down the other way round).
struct ScopedFramework
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<MessageLoop> loop;
};
} // namespace lv2layer
