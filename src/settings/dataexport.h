#pragma once
// Export of the device's data to the USB stick: the working folder is
// copied into a new folder on the stick named by the export time
// ("yyyy-MM-dd_hh.mm.ss"), every file compared with its source after the
// copy. The cycle keeps running meanwhile: a database is copied as one
// committed state of it (its journal stays behind), a file written during
// its copy is copied again, one gone before its copy is passed over.
// Secrets stay off the stick: the Wi-Fi configuration
// ("cnt_net/wlanpwd.conf"), the relay's server database
// ("cnt_net/sysconf.db") and the device settings ("device.ini", which holds
// the administrator code). Only when every file was copied and verified and
// the stick is still mounted are the raw images ("./originalimage/
// cammer<c><d>") cleared, and of them only the files that were copied and
// are the same as their copy on the stick; frames saved since the list was
// made stay. The stick is unmounted at the end, also after a failed
// export. File work with the fixed pauses of the sequence (100 ms after the
// copy and after each raw-image folder, 300 ms before the unmount): it runs
// on the long-work thread.

#include <QString>
#include <QStringList>
#include <functional>

namespace DataExport {

struct Outcome {
    bool ok = false;             // every file copied and verified
    bool rawImagesCleared = false; // the copied raw images removed
    QString folder;              // the export folder on the stick
    int files = 0;               // files copied
    QString failedAt;            // the file the export stopped at
};

using Progress = std::function<void(int done, int total)>;

// Paths of a working-folder entry that never leave the device.
bool isSecret(const QString& relativePath);
// Files of `folder` to export, relative to it, in name order; secrets,
// links, the journals of databases and the folders named in `skip`
// (absolute paths: the stick, the system root) are left out.
QStringList fileList(const QString& folder, const QStringList& skip = {});

// Exports the working folder to `stick` (the mounted stick's folder) and
// clears the copied raw images of cameras 1..cameras, detections
// 1..detections.
// `stillMounted` is asked before each file and before the raw images go.
Outcome run(const QString& stick, int cameras, int detections, const std::function<bool()>& stillMounted,
            const Progress& progress = {});

}
