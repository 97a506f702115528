#pragma once
// Rows (name, value) of a two-column table of the parameter and serial
// databases: "sysparam" and the ROI tables "cammer0".."cammer7". The table
// name comes from the program, never from input; names and values are bound.

#include <QSqlDatabase>
#include <QString>

namespace RowTable {

// The value of row `name`; false when there is none (or the query fails).
bool read(QSqlDatabase db, const QString& table, const QString& name, QString* value);

// Adds row `name` with `value`.
bool insert(QSqlDatabase db, const QString& table, const QString& name, const QString& value);

// Sets row `name` to `value`, adding the row when it is missing.
bool write(QSqlDatabase db, const QString& table, const QString& name, const QString& value);

// One save as one transaction: begin() takes the write lock at once (waiting
// for another writer as long as the connection's busy time-out), finish()
// commits when `ok` and otherwise, or when the commit fails, rolls the whole
// save back. Both put what went wrong in `error`.
bool begin(QSqlDatabase db, QString* error);
bool finish(QSqlDatabase db, bool ok, QString* error);

}
