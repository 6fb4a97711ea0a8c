#include "HeapCounter.h"

#include <cerrno>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VANTOR_HEAP_COUNTER 0
#elif defined(__GLIBC__)
 #define VANTOR_HEAP_COUNTER 1
#else
 #define VANTOR_HEAP_COUNTER 0
#endif

namespace
{
// Plain thread-locals of the executable: reading them never allocates.
thread_local int openScopes = 0;
thread_local size_t allocationCount = 0;

inline void count() noexcept
{
    if (openScopes > 0)
        ++allocationCount;
}
} // namespace

namespace HeapCounter
{
bool isCounting() { return VANTOR_HEAP_COUNTER != 0; }
Scope::Scope() : startCount (allocationCount) { ++openScopes; }
Scope::~Scope() { --openScopes; }
size_t Scope::allocations() const { return allocationCount - startCount; }
} // namespace HeapCounter

#if VANTOR_HEAP_COUNTER
// glibc's own entry points, which its public allocation functions are.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);

extern "C" void* malloc (size_t size)
{
    count();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t number, size_t size)
{
    count();
    return __libc_calloc (number, size);
}

extern "C" void* realloc (void* memory, size_t size)
{
    count();
    return __libc_realloc (memory, size);
}

extern "C" void* memalign (size_t alignment, size_t size)
{
    count();
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (size_t alignment, size_t size)
{
    count();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** memory, size_t alignment, size_t size)
{
    count();
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    auto* result = __libc_memalign (alignment, size);
    if (result == nullptr)
        return ENOMEM;
    *memory = result;
    return 0;
}
#endif
