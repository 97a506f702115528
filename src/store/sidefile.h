#pragma once
// A small file beside a store that keeps what the store could not take
// before the program ended (counters, record lines), for the next start to
// add and remove. It is written beside and renamed into place, so a reader
// finds the whole old content or the whole new one, never a part; one that
// cannot be used is renamed aside, never deleted.

#include <QByteArray>
#include <QString>

namespace SideFile {
// Writes `content` into "<file>.tmp", syncs it and renames it over `file`.
// False, with `file` as it was and no temporary left, when a step fails;
// `why` then says which.
bool write(const QString& file, const QByteArray& content, QString* why = nullptr);
// The whole content of `file`; false, with `why`, when it cannot be read.
bool read(const QString& file, QByteArray* content, QString* why = nullptr);
// Renames `file` to "<file>.<tag>-yyyyMMdd-hhmmss" (with "-2", "-3", ...
// while that name is taken) and returns the new name; empty when it could
// not be moved.
QString keepAside(const QString& file, const QString& tag);
} // namespace SideFile
