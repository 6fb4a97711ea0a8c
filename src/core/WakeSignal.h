#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

#if JUCE_LINUX || JUCE_BSD
 #include <semaphore.h>
#endif

namespace Vantor
{
// Wakes one waiting thread. signal() may be given from the audio thread: it
// neither locks nor allocates (on Linux a semaphore post, which at most makes
// one futex call to wake the sleeper), so a request filed between blocks
// reaches the worker without the worker having to poll for it.
// Signals given while nobody waits are kept as one: the next wait returns at once.
class WakeSignal
{
public:
    WakeSignal()
    {
#if JUCE_LINUX || JUCE_BSD
        sem_init (&semaphore, 0, 0);
#endif
    }

    ~WakeSignal()
    {
#if JUCE_LINUX || JUCE_BSD
        sem_destroy (&semaphore);
#endif
    }

    void signal() noexcept
    {
        if (signalled.exchange (true))
            return; // a wake is already on its way

#if JUCE_LINUX || JUCE_BSD
        sem_post (&semaphore);
#else
        // Elsewhere the framework's event is used; it takes a short lock.
        event.signal();
#endif
    }

    // Blocks until signalled; signals given meanwhile are all answered by this return.
    void wait() noexcept
    {
#if JUCE_LINUX || JUCE_BSD
        while (sem_wait (&semaphore) != 0)
        {
            // Interrupted by a signal handler: wait again.
        }
#else
        event.wait (-1);
#endif
        signalled.store (false);
    }

private:
    std::atomic<bool> signalled { false };
#if JUCE_LINUX || JUCE_BSD
    sem_t semaphore {};
#else
    juce::WaitableEvent event;
#endif

    JUCE_DECLARE_NON_COPYABLE (WakeSignal)
};
} // namespace Vantor
