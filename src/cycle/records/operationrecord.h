#pragma once
// The operation record: table "RECORD" of "RECORD.db" (connection
// "dbRecord"), three text columns recordtime ("hh.mm.ss", the date is the
// file's), recordpassword (the user level's text) and remarks (the event).
// Every line is also handed to the data-system link as a record message
// while the link is on. Values are always bound, so a text may hold any
// character. The main window writes its lines through a RecordWriter,
// which keeps them while the file cannot take them.

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace OperationRecord {
constexpr const char* kConnection = "dbRecord";
constexpr const char* kFile = "RECORD.db";
constexpr const char* kTemplate = "RECORDNULL.db";

// The record connection, added on first use (on "RECORD.db").
QSqlDatabase database();
// Installs what writes the lines still waiting (the window's RecordWriter);
// open() calls it first, so that what is read holds every line so far.
void setWriteWaiting(std::function<void()> write);
// Opens the record when it is closed; false when it cannot be opened. A
// missing file is not opened (SQLite would make an empty one without the
// table): it is restored from the template first.
bool open();
// Restores a missing record `file` from the template beside it; false when
// it is missing and cannot be restored.
bool restoreMissing(const QString& file);
// Hands one line to the data-system link while the link is on.
void sendToLink(const QDateTime& now, const QString& level, const QString& text);
// Appends one line at `now` with the level text; false when the record
// could not be opened or the row not written. The link gets the line before
// the row is written, whenever the record could be opened.
bool insert(const QDateTime& now, const QString& level, const QString& text);
// Deletes every line of the live record; false when it cannot be opened.
bool clear();
// Closes the connection (rotation, before a reboot).
void close();
// Writes the empty template (table RECORD without rows) to `file`; false
// when it exists or cannot be written.
bool writeTemplate(const QString& file);
}
