#pragma once

#include <cstddef>

// Counts the heap allocations the current thread makes while a scope is open,
// whoever makes them: the C allocation functions of the whole process are
// replaced in the binary that links this, so code in a plug-in loaded at run
// time is counted too (operator new reaches malloc). Without the replacement
// (under a sanitizer, which replaces them itself) isCounting() is false.
namespace HeapCounter
{
bool isCounting();

struct Scope
{
    Scope();
    ~Scope();
    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

    size_t allocations() const;

private:
    size_t startCount;
};
} // namespace HeapCounter
