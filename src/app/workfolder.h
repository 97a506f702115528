#pragma once
// Lays out a working folder: the stores' templates and their recovery copies
// (StoreTemplates), the inspection cycle's files (CycleAssets), the skin
// pictures and help pages, and the folders the program expects. Used by
// "mouldmon --init-folder DIR", the demo and tests.

#include <QString>

namespace WorkFolder {
// Creates `dir` when missing and writes every file that is not there yet;
// existing files are left alone. Returns false (with a log line) when a file
// could not be written.
bool init(const QString& dir);
}
