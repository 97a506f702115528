#pragma once
// Writing a new SQLite file in one go: the templates of a new working folder
// (parameters, serials, statistics) and the files tests start from.

#include <QString>

#include <functional>

class QSqlDatabase;

namespace NewDatabase {
// Runs `fill` on a new SQLite file at `file` through a private connection,
// in one transaction (false, and no file left, when the file exists or a
// step fails).
bool write(const QString& file, const std::function<bool(QSqlDatabase&)>& fill);
}
