/*
 * Keeps one lock-free flag that, once set, stays set until the process ends.
 */
#include "base/programend.h"

#include <atomic>

namespace {
std::atomic<bool> gEnd{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
} // namespace

void ProgramEnd::request() noexcept
{
    gEnd.store(true);
}

bool ProgramEnd::requested() noexcept
{
    return gEnd.load();
}
