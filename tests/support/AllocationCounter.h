#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a scope is open.
// The whole test binary's operator new/delete are replaced to make this work.
namespace AllocationCounter
{
struct Scope
{
    Scope();
    ~Scope();
    size_t allocations() const;
    // The bytes those allocations asked for.
    size_t bytes() const;

private:
    size_t startCount, startBytes;
};
} // namespace AllocationCounter
