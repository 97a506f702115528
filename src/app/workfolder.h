#pragma once
// Lays out a working folder: the empty database templates, the default
// parameter group, skin images, sounds and help pages that a new device
// starts from. Used by "mouldmon --init-folder DIR", by the demo and by tests.

#include <QString>

namespace WorkFolder {
// Creates `dir` when missing and writes every file that is not there yet.
// Returns false (with a log line) when a file could not be written.
bool init(const QString& dir);
}
