#pragma once
// File copies for the maintenance actions: a file is copied to a temporary
// name beside its target, compared with its source and renamed into place,
// so a target is either the old file or the whole new one. Links are never
// followed out of a copied tree.
//
// A database that a writer may be committing to is never copied byte by
// byte (the copy could hold half a commit): copyDatabase() takes one
// consistent state of it through SQLite's online backup, on a connection of
// its own, and checks the copy whole before it is renamed into place.

#include <QByteArray>
#include <QString>
#include <functional>

namespace FileCopy {

// Copies one file (replacing the target); false when it could not be
// copied whole.
bool copyFile(const QString& from, const QString& to);
// Copies a folder with everything in it (files replaced, links skipped).
bool copyTree(const QString& from, const QString& to);
// SHA-256 of a file's bytes (empty when it cannot be read).
QByteArray sha256(const QString& path);
// Same size and bytes (both readable).
bool sameContent(const QString& a, const QString& b);

// The file begins with the SQLite header.
bool isDatabase(const QString& path);
// Journal files that belong to a database ("-journal", "-wal", "-shm"
// after its name): the name of that database, else empty.
QString journalOf(const QString& path);
// A copy of the database `from` (replacing `to`) as it stood after one of
// its commits: a writer in the middle of a commit is waited for, at most
// `lockWaitMs`; the copy passes "pragma integrity_check". A file that is
// broken in itself (no database, or failing the check as it stands) is
// copied as it is, with a log line. False (with a log line) when no copy
// could be made; the target is then untouched.
bool copyDatabase(const QString& from, const QString& to, int lockWaitMs = 10000);

}
