// A counting allocator for the benchmarks, preloaded into one (never linked
// into the program): LD_PRELOAD=build/bench/libmm_alloccount.so. Counts every
// call that hands out memory (malloc, calloc, realloc, the aligned forms;
// operator new ends in malloc) and passes it on to glibc's own allocator.
// A benchmark that finds mmAllocCount() reports the calls per cycle.

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t n);
void* __libc_calloc(size_t count, size_t n);
void* __libc_realloc(void* p, size_t n);
void* __libc_memalign(size_t align, size_t n);
void __libc_free(void* p);
}

namespace {
std::atomic<unsigned long> gCalls{0};
std::atomic<unsigned long> gBytes{0};

void count(size_t n)
{
    gCalls.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(n, std::memory_order_relaxed);
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) unsigned long mmAllocCount()
{
    return gCalls.load(std::memory_order_relaxed);
}

__attribute__((visibility("default"))) unsigned long mmAllocBytes()
{
    return gBytes.load(std::memory_order_relaxed);
}

__attribute__((visibility("default"))) void* malloc(size_t n)
{
    count(n);
    return __libc_malloc(n);
}

__attribute__((visibility("default"))) void* calloc(size_t c, size_t n)
{
    count(c * n);
    return __libc_calloc(c, n);
}

__attribute__((visibility("default"))) void* realloc(void* p, size_t n)
{
    count(n);
    return __libc_realloc(p, n);
}

__attribute__((visibility("default"))) void free(void* p)
{
    __libc_free(p);
}

__attribute__((visibility("default"))) void* memalign(size_t a, size_t n)
{
    count(n);
    return __libc_memalign(a, n);
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t a, size_t n)
{
    count(n);
    return __libc_memalign(a, n);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t a, size_t n)
{
    if (a < sizeof(void*) || (a & (a - 1)) != 0)
        return EINVAL;
    count(n);
    void* p = __libc_memalign(a, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

} // extern "C"
