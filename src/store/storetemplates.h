#pragma once
// The stores of a new working folder: "PARAM.db" with table "sysparam" and
// the ROI tables "cammer0" to "cammer7", "SN.db" with the eight serial rows,
// and their copies in "./paraGroup/default" (the start-up repair source).

#include <QString>

namespace StoreTemplates {
// Writes both templates into "paraGroup/default" under `dir` and copies them
// to the live files, each only when it is not there yet. False (with a log
// line) when a file could not be written.
bool layOut(const QString& dir);

// Writes a fresh parameter database at `file` (replacing nothing: false
// when the file exists or cannot be written).
bool writeParamTemplate(const QString& file);
// Writes a fresh serial database at `file` (same rules).
bool writeSerialTemplate(const QString& file);
}
