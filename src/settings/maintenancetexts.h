#pragma once
// Messages of the maintenance and network actions that the shared text
// table has no entry for: refusals of values that may not reach the system
// and failures that are shown as failures. Each in Chinese and English;
// shown in the language gLan.

#include <QString>

namespace MaintenanceTexts {

enum Id {
    NetworkInvalid, // %1: the value refused
    HostNameInvalid,
    UpdateNotSigned,
    UpdateBroken,
    ExportFailed,   // the stick removed or full
    ExportFailedAt, // %1: the file, %2: what failed (one of the five below)
    ExportLocked,
    ExportUnreadable,
    ExportUnwritable,
    ExportChanging,
    ExportDiffers,
    ExportNotFlushed,
    ExportNotUnmounted,
    GroupBadName,
    GroupMissing,
    GroupDefault,
    CopyFailed,
    Working,
    Count
};

QString text(Id id);

} // namespace MaintenanceTexts
