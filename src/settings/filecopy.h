#pragma once
// File copies for the maintenance actions: a file is copied to a temporary
// name beside its target and renamed into place, so a target is either the
// old file or the whole new one. Only plain files are read: a FIFO, a
// socket or a device is never opened for reading (a FIFO would block the
// copy for ever). Links are never followed out of a copied tree.
//
// A copy reads its source once: the bytes read are written and summed
// (CRC-32) on the way. Whether the copy holds them is learnt by reading the
// copy once, after it was flushed to its disk, its cached pages dropped
// first so the bytes come from the disk itself.
//
// A database that a writer may be committing to is never copied byte by
// byte (the copy could hold half a commit): copyDatabase() takes one
// consistent state of it through SQLite's online backup, on a connection of
// its own, and checks the copy whole before it is renamed into place.

#include <QByteArray>
#include <QString>
#include <functional>

namespace FileCopy {

// What a copy saw of its source: the bytes (size, CRC-32) and the file as
// it stood while they were read.
struct Source {
    qint64 size = 0;
    quint32 crc = 0;
    quint64 device = 0, inode = 0;
    qint64 modifiedNs = 0, changedNs = 0;
    qint64 readFromNs = 0; // the wall clock when the read began
};

enum class Result {
    Done,
    NotPlain,    // a FIFO, socket or device: not read
    Gone,        // no file any more
    Changed,     // written while it was read
    Locked,      // a database held by its writer beyond the wait
    ReadFailed,  // the source cannot be read
    WriteFailed, // the copy cannot be written (error: ENOSPC for a full disk)
};

struct Copy {
    Result result = Result::Done;
    int error = 0; // errno of a failed read or write, 0 when none applies
    QString why;   // the system's words for what failed
    Source source;
};

// Empty for a plain file (or none at all); else what it is ("a FIFO", "a
// socket", "a device", "a link", "a folder").
QString notPlain(const QString& path);

// Copies the plain file `from` to `to` (through "<to>.part"), reading it
// once; neither flushed nor read back.
Copy copyPlain(const QString& from, const QString& to);
// The file system holding `folder` written to its disk (syncfs): 0, or the
// errno it failed with.
int flush(const QString& folder);
// Tests: `hook` stands in for the flush call (returns 0 or an errno; null:
// the system call again).
void setFlushHook(std::function<int(const QString& folder)> hook);
// The copy `path`, read from its disk, holds exactly the bytes `source`
// saw: empty, or what differs.
QString checkCopy(const QString& path, const Source& source);
// `path` is the file `source` saw, not written since.
bool unchanged(const QString& path, const Source& source);

// Copies one file (replacing the target), flushed and read back before it
// is renamed into place; false when it could not be copied whole.
bool copyFile(const QString& from, const QString& to);
// Copies a folder with everything in it (files replaced; links, FIFOs,
// sockets and devices skipped).
bool copyTree(const QString& from, const QString& to);
// SHA-256 of a file's bytes (empty when it cannot be read).
QByteArray sha256(const QString& path);

// The file is plain and begins with the SQLite header.
bool isDatabase(const QString& path);
// Journal files that belong to a database ("-journal", "-wal", "-shm"
// after its name): the name of that database, else empty.
QString journalOf(const QString& path);
// A copy of the database `from` (replacing `to`) as it stood after one of
// its commits: a writer in the middle of a commit is waited for, at most
// `lockWaitMs`; the copy passes "pragma integrity_check". A file that is
// broken in itself (no database, or failing the check as it stands) is
// copied as it is, with a log line. Fails (with a log line) when no copy
// could be made; the target is then untouched.
Copy copyDatabase(const QString& from, const QString& to, int lockWaitMs = 10000);
}
