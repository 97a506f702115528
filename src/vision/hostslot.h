#pragma once
// The installed implementation of one of the views' host roles: a role
// derives from HostSlot<Role> and gets its instance() and install(). Until a
// host is installed, and after it is released, the role's own neutral
// defaults answer. GUI thread only: a plain pointer, no lock.

template <class Role>
class HostSlot
{
public:
    // The installed host, or the neutral default.
    static Role& instance() { return s_host ? *s_host : neutral(); }
    // The installed host; null while none is.
    static Role* installed() { return s_host; }
    // Installs `host` (not owned); null restores the neutral default.
    static void install(Role* host) { s_host = host; }
    // Restores the neutral default when `host` is the one installed.
    static void release(const Role* host)
    {
        if (s_host == host)
            s_host = nullptr;
    }

private:
    static Role& neutral()
    {
        static Role defaults;
        return defaults;
    }
    static inline Role* s_host = nullptr;
};
