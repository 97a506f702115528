#pragma once
// Parameter groups: named copies of the camera folders "cammer<c><d>" and
// of "PARAM.db" under "./paraGroup/<name>". A name is one folder name: it
// may not be empty, ".", "..", hold "/" or a NUL, or be longer than 255
// bytes; every path is built under "./paraGroup" and checked to lie inside
// it before anything is copied or removed. "default" (the start-up repair
// source) is never deleted. The functions do file work with the fixed
// pauses of each sequence (no widgets, no questions), so they run on the
// long-work thread.

#include <QString>
#include <QStringList>
#include <functional>

namespace ParaGroups {

enum class Result {
    Done,
    BadName,        // a name that is not one plain folder name
    Missing,        // no such group, or one without "PARAM.db"
    IsDefault,      // "default" cannot be deleted
    Failed,         // a copy or removal failed (files named in the log)
};

// Called with (done, total) as the work goes on.
using Progress = std::function<void(int done, int total)>;

QString root();                         // "./paraGroup"
bool validName(const QString& name);
// The group's folder, or empty when the name is refused or the path would
// leave "./paraGroup".
QString groupPath(const QString& name);
// Sub-folders of "./paraGroup" in name order.
QStringList list();

// Copies "cammer<c><d>" (c 1..8, d 1..detections, missing ones skipped;
// 100 ms after each) and "PARAM.db" (one committed state of it, as a
// writer may be in its commit; 300 ms after) into the group; an
// existing group of that name is removed first (100 ms after). "SN.db" is
// never written into a group.
Result backup(const QString& name, int detections, const Progress& progress = {});
// Done when the group exists and holds "PARAM.db" (BadName, Missing otherwise).
Result restorable(const QString& name);
// Removes the working folder's "cammer<c><d>" (c 1..8, d 1..detections;
// 100 ms after each), then copies every entry of the group in ("PARAM.db",
// the camera folders, "SN.db" of "default"), replacing files of the same
// names (links are not followed; 300 ms after). `flush` runs first (it
// closes the databases). A missing group or one without "PARAM.db" is
// refused before anything changes.
Result restore(const QString& name, int detections, const std::function<void()>& flush,
               const Progress& progress = {});
// Removes the group's folder (100 ms after).
Result remove(const QString& name);

// The warning text of a refusal (empty for Done).
QString message(Result r);

}
