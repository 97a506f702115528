#pragma once
// The pause before a reboot or an exit of the panel program.

// Waits one second (before a reboot or power-off).
void StopWTD();
// Waits one second, then ends the process with `status`.
[[noreturn]] void Exit(int status);
