#pragma once
// A small file beside a store that keeps what the store could not take
// before the program ended (counters, record lines), for the next start to
// add and remove. It is written beside and renamed into place, so a reader
// finds the whole old content or the whole new one, never a part; one that
// cannot be used is renamed aside, never deleted.
//
// The content is followed by a check line ("-- whole " and the SHA-256 of
// the content in hex), so that a file cut short or changed is known; a file
// without one (written by an earlier version, or cut short before its check
// line) is read as it is, and the reader, who knows its forms, judges it.

#include <QByteArray>
#include <QString>

namespace SideFile {
// Writes `content` and its check line into "<file>.tmp", syncs it and
// renames it over `file`. False, with `file` as it was and no temporary
// left, when a step fails; `why` then says which.
bool write(const QString& file, const QByteArray& content, QString* why = nullptr);
// The content of `file` without its check line; false, with `why`, when it
// cannot be read or its check does not match. `checked` tells whether the
// file ended in a check line (that matched); without one the content may
// be cut short anywhere.
bool read(const QString& file, QByteArray* content, QString* why = nullptr, bool* checked = nullptr);
// Before `file` is read: a "<file>.tmp" left by a write that ended before
// its rename is finished. A whole one (its check matches) is renamed over
// `file`, as the write would have done: it holds what `file` held and
// more. Any other one is renamed aside (keepAside, tag "torn"). Returns the
// log text of what was done; empty when there was no temporary.
QString settle(const QString& file);
// Renames `file` to "<file>.<tag>-yyyyMMdd-hhmmss" (with "-2", "-3", ...
// while that name is taken) and returns the new name; empty when it could
// not be moved.
QString keepAside(const QString& file, const QString& tag);
// A new identity for a part of a side file, unique across starts.
QString newId();
} // namespace SideFile
