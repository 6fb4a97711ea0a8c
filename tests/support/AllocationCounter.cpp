#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local int openScopes = 0;
thread_local size_t allocationCount = 0;
thread_local size_t allocatedBytes = 0;

void* allocate (std::size_t size)
{
    if (openScopes > 0)
    {
        ++allocationCount;
        allocatedBytes += size;
    }
    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (openScopes > 0)
    {
        ++allocationCount;
        allocatedBytes += size;
    }
    const auto align = static_cast<std::size_t> (alignment);
    const auto rounded = (size + align - 1) / align * align;
    if (auto* memory = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return memory;
    throw std::bad_alloc();
}
} // namespace

namespace AllocationCounter
{
Scope::Scope() : startCount (allocationCount), startBytes (allocatedBytes) { ++openScopes; }
Scope::~Scope() { --openScopes; }
size_t Scope::allocations() const { return allocationCount - startCount; }
size_t Scope::bytes() const { return allocatedBytes - startBytes; }
} // namespace AllocationCounter

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }
