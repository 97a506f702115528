#pragma once
// Export of the device's data to the USB stick: the working folder is
// copied into a new folder on the stick named by the export time
// ("yyyy-MM-dd_hh.mm.ss"). Only plain files are copied (with the folders
// they need): a FIFO, a socket or a device in the working folder is left
// out with a log line, never read. The cycle keeps running meanwhile: a
// database is copied as one committed state of it (its journal stays
// behind), a file written during its copy is copied again, one gone before
// its copy is passed over. Secrets stay off the stick: the Wi-Fi
// configuration ("cnt_net/wlanpwd.conf"), the relay's server database
// ("cnt_net/sysconf.db") and the device settings ("device.ini", which holds
// the administrator code).
//
// Each file is read once for its copy; then the stick is flushed (syncfs)
// and every copy read back from it once and compared with what was read.
// Only when every file was copied, flushed and verified and the stick is
// still mounted are the raw images ("./originalimage/cammer<c><d>")
// cleared, and of them only the files that were copied and not written
// since; frames saved since the list was made stay. A flush that fails
// deletes nothing. The stick is unmounted at the end, also after a failed
// export; an unmount that fails fails the export. File work with the fixed
// pauses of the sequence (100 ms after the copy and after each raw-image
// folder, 300 ms before the unmount): it runs on the long-work thread.

#include <QString>
#include <QStringList>
#include <functional>

namespace DataExport {

// What stopped an export.
enum class Cause {
    None,
    StickGone,    // no stick any more
    StickFull,    // the stick has no room (also at its flush)
    Locked,       // a database held by its writer beyond the wait
    Unreadable,   // a file of the device cannot be read
    Unwritable,   // the stick refuses a file (not for want of room)
    Changing,     // a file kept changing while it was copied
    NotFlushed,   // the stick's flush failed
    Differs,      // a copy read back from the stick differs
    NotUnmounted, // "umount /opt" failed
};

struct Outcome {
    bool ok = false;               // every file copied, flushed and verified; the stick unmounted
    bool rawImagesCleared = false; // the copied raw images removed
    QString folder;                // the export folder on the stick
    int files = 0;                 // files copied
    Cause cause = Cause::None;
    QString failedAt; // the file (relative to the working folder) or folder the export stopped at
    QString detail;   // the system's words for the cause
};

using Progress = std::function<void(int done, int total)>;

// Paths of a working-folder entry that never leave the device.
bool isSecret(const QString& relativePath);
// Files of `folder` to export, relative to it, in name order; secrets,
// links, the journals of databases, the folders named in `skip` (absolute
// paths: the stick, the system root) and, with a log line each, entries
// that are no plain file are left out.
QStringList fileList(const QString& folder, const QStringList& skip = {});

// Exports the working folder to `stick` (the mounted stick's folder) and
// clears the copied raw images of cameras 1..cameras, detections
// 1..detections.
// `stillMounted` is asked before each file and before the raw images go.
Outcome run(const QString& stick, int cameras, int detections, const std::function<bool()>& stillMounted,
            const Progress& progress = {});

// The text the operator is shown for `o`, in the language gLan: success,
// the stick gone or full, else what failed and where.
QString message(const Outcome& o);
}
