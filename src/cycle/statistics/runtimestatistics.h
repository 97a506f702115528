#pragma once
// Run-time minutes per day of the month in table "runTime" (connection
// "dbRTS", file "RunTime.db", one file per month): columns name (day of the
// month), value1 (minutes) and a third column written "0", all text; one row
// per day the device ran, inserted on demand.

#include <QSqlQuery>
#include <QString>

class RunTimeStatistics
{
public:
    RunTimeStatistics() = delete;

    // today := minutes of `day`; month := minutes of days 1..day. Inserts the
    // row (day, "0", "0") when `day` has none. Rows of later days are ignored.
    // The query is the caller's (a temporary one works too). Waits at most a
    // few hundred ms for the file's lock; false (today and month 0) when the
    // rows could not be read or the day's row not made.
    static bool load(int& today, int& month, int day, QSqlQuery& query);
    static bool load(int& today, int& month, int day, QSqlQuery&& query) { return load(today, month, day, query); }
    // Stores `minutes` (absolute) as the run time of `day`; creates no row.
    // Waits at most a few hundred ms for the file's lock; false when nothing
    // was written (the caller saves again later, RetriedSave).
    static bool update(int minutes, int day, QSqlQuery& query);
    static bool update(int minutes, int day, QSqlQuery&& query) { return update(minutes, day, query); }

    // Writes the empty template (table without rows) to `file`; false with a
    // log line when it exists or cannot be written.
    static bool writeTemplate(const QString& file);
};
