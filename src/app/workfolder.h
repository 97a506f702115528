#pragma once
// Lays out a working folder: the database templates a new device starts
// from ("PARAM.db" with table "sysparam" and the ROI tables "cammer0" to
// "cammer7", "SN.db" with the eight serial rows), their copies in
// "./paraGroup/default" (the start-up repair source), the skin pictures and
// help pages, and the folders the program expects. Used by "mouldmon --init-folder DIR", the demo and tests.

#include <QString>

namespace WorkFolder {
// Creates `dir` when missing and writes every file that is not there yet;
// existing files are left alone. Returns false (with a log line) when a file
// could not be written.
bool init(const QString& dir);

// Writes a fresh parameter database at `file` (replacing nothing: false
// when the file exists or cannot be written).
bool writeParamTemplate(const QString& file);
// Writes a fresh serial database at `file` (same rules).
bool writeSerialTemplate(const QString& file);
}
