#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace Vantor
{
// Debug-build checks at the entry points whose thread is part of their
// contract (src/README.md, "Threads"). Release builds compile them away.

// For an object that one thread drives: the message thread in a plug-in, a
// renderer worker for the processor it owns, the test's thread in a test.
// The first call names the thread; every later call must come from it.
class OwningThreadCheck
{
public:
    void check() const noexcept
    {
#if JUCE_DEBUG
        const auto self = std::this_thread::get_id();
        auto expected = std::thread::id {};
        if (! owner.compare_exchange_strong (expected, self))
            jassert (expected == self); // called from a second thread
#endif
    }

private:
#if JUCE_DEBUG
    mutable std::atomic<std::thread::id> owner {};
#endif
};

// For calls that a host makes from one thread at a time (processBlock): a
// second thread entering while the first is still inside is a host or test
// fault that would race on every stage's state.
class NotReenteredCheck
{
public:
    class Scope
    {
    public:
        explicit Scope (const NotReenteredCheck& checkToHold) noexcept
#if JUCE_DEBUG
            : check (checkToHold)
        {
            const auto wasInside = check.inside.exchange (true);
            jassert (! wasInside); // another thread is inside already
            juce::ignoreUnused (wasInside);
        }
        ~Scope() { check.inside.store (false); }

    private:
        const NotReenteredCheck& check;
#else
        {
            juce::ignoreUnused (checkToHold);
        }
#endif
    };

private:
#if JUCE_DEBUG
    mutable std::atomic<bool> inside { false };
#endif
};
} // namespace Vantor
