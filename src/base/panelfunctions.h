#pragma once
// The panel computer's USB stick on "/opt" and the pause before a reboot
// or an exit. Mounting goes through SystemActions; "/proc/mounts" is read
// under the device settings' system root.

// The stick is mounted: a line of "/proc/mounts" has "/opt" as its mount
// point; false when the file cannot be read.
bool FindU();
// Remounts the stick: "umount /opt", then "mount -t vfat /dev/sdb1 /opt" or,
// when that fails, the same with /dev/sdc1. True when a mount succeeded.
bool FindU_ByManual();
// Waits one second (before a reboot or power-off).
void StopWTD();
// Waits one second, then ends the process with `status`.
[[noreturn]] void Exit(int status);
