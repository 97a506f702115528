#pragma once
// The USB stick on "/opt": whether one is mounted (the system's mount table
// names "/opt") and the manual mount. Paths go through the device settings'
// system root, commands through the system-action seam.

#include "base/systemactions.h"

#include <QString>

namespace UsbStick {
// The folder the stick is mounted on, under the system root.
QString mountPoint();
// True when "/proc/mounts" names "/opt" as a mount point (never in record
// mode without a private system root).
bool mounted();
// "umount /opt", then "mount -t vfat /dev/sdb1 /opt", then /dev/sdc1 when
// that failed; true when a mount succeeded.
bool mountByManual();
// "umount /opt"; its result (not ok: the stick may still be mounted).
SystemActions::Result unmount();
}

// The names the screens use.
inline bool FindU() { return UsbStick::mounted(); }
inline bool FindU_ByManual() { return UsbStick::mountByManual(); }
