#pragma once
// The path an open file descriptor of this process names (its link under
// /proc/self/fd), for a test's stand-in in front of a C library call that
// acts on one file alone; empty when it cannot be read.

#include <unistd.h>

#include <cstdio>
#include <string>

inline std::string fdPath(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    return n < 0 ? std::string() : std::string(path, size_t(n));
}
