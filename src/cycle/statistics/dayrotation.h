#pragma once
// The day of the live files and the minute tick. "time.txt" names the day
// the live operation record ("RECORD.db") and counters ("ResStatistics.db")
// belong to; "RunTime.db" holds the run-time minutes of the current month.
// On the first tick of a new day the record and the counters are archived
// under the day they hold ("./RECORD", "./ResStatistics", "yyyy-MM-dd.db"),
// on the first tick of a new month also the run time ("./RunTime",
// "yyyy-MM.db"), and each live file starts again from its empty template.
//
// A live file is replaced by its template only after it was moved into its
// archive; a name that is taken gets "_1", "_2", ... before ".db". A day
// that is not known (a "time.txt" that holds no valid date) is archived
// under today's date.

#include "cycle/statistics/countallcamera.h"

#include <QDateTime>
#include <QDir>
#include <QSqlQuery>
#include <QString>

#include <functional>

class DayRotation
{
public:
    using Clock = std::function<QDateTime()>;

    DayRotation();
    // The local clock; tests set their own.
    void setClock(Clock clock);
    QDateTime now() const;

    // Start-up: storedDate from "time.txt" when it holds a valid
    // "yyyy-MM-dd"; without the file today, written into a new one; with
    // anything else the day is unknown (storedDate empty).
    void readStoredDate();
    // The run-time minutes of `day` and of the month from "RunTime.db".
    // While the file cannot be read (another process holds it) nothing is
    // written to it: the minutes counted meanwhile are kept and added to the
    // stored ones once a later tick reads them. False while not read.
    bool loadRunMinutes(int day, QSqlQuery& runTimeQuery);
    // The minute tick: one minute to the stored day's run time, then the
    // rotation when the day changed. `statQuery` and `runTimeQuery` are made
    // again on the reopened databases. True when the day rotated.
    bool tick(QSqlQuery& statQuery, QSqlQuery& runTimeQuery, CountAllCamera& countAll);

    // Moves `live` into `dir` as `base`.db (or the first free "_N" name),
    // then puts a copy of `emptyTemplate` in its place. False, with the live
    // file left as it was, when the template cannot be copied or the move
    // fails.
    static bool archive(const QString& live, const QString& emptyTemplate, const QDir& dir, const QString& base);
    // "base.db", or "base_1.db", "base_2.db", ... whichever is free in `dir`.
    static QString freeName(const QDir& dir, const QString& base);
    // The date of a "yyyy-MM-dd" text; invalid for anything else.
    static QDate parseDate(const QString& text);

    QString storedDate;  // "yyyy-MM-dd" of the live files, empty when not known
    int storedDay = 0;   // its day of month
    int runMinutesToday = 0;
    int runMinutesMonth = 0;
    bool runMinutesRead = false; // the two above hold the stored minutes

    QString timeFile = QStringLiteral("time.txt");
    QDir recordDir{QStringLiteral("./RECORD")};
    QDir resStatisticsDir{QStringLiteral("./ResStatistics")};
    QDir runTimeDir{QStringLiteral("./RunTime")};
    int settleMs = 300;  // pause after a rotation

private:
    void writeStoredDate();
    Clock m_clock;
    bool m_runMinutesWaitLogged = false;
};
