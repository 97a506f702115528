#pragma once
// The parts of side files (see sidefile.h) a database already holds: the
// table "sidecarried" (id text primary key, done integer) beside the
// database's own tables, made when first needed; no other program reads
// it. A start that adds a part of a side file marks it in the same
// transaction, so a later start sees that it was added even when the side
// file is still there (the program ended between the two). `done` is how
// much of the part is in: 1 for counters, the number of its first lines
// for record lines.

#include <QHash>
#include <QSqlQuery>
#include <QString>

class CarriedTable
{
public:
    CarriedTable() = delete;

    // Marks part `id` with `done`, within the transaction the caller has
    // begun on the query's connection. False, with `why`, when it failed.
    static bool mark(QSqlQuery& query, const QString& id, qint64 done, QString* why = nullptr);
    // Every part marked (none while the table is missing); false, with
    // `why`, when it cannot be read now.
    static bool read(QSqlQuery& query, QHash<QString, qint64>* done, QString* why = nullptr);
};
