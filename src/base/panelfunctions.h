#pragma once
// The pause before an exit of the panel program.

// Waits one second, then ends the process with `status`.
[[noreturn]] void Exit(int status);
