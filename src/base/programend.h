#pragma once
// The program was told to end (SIGTERM, SIGINT, the end of a timed run)
// while it may still be starting. Parts of the start-up that cannot return
// to an event loop look here: a wait for a file stops, a reboot is not asked
// for. The flag is set from a signal handler too, so it is a plain atomic.

namespace ProgramEnd {
// Marks the end as asked for; async-signal-safe.
void request() noexcept;
bool requested() noexcept;
} // namespace ProgramEnd
