#pragma once
// The production counters and their table "resstatistics" (connection
// "dbRS", file "ResStatistics.db"): 18 rows (name, value1 = OK counts,
// value2 = NG counts), all text:
//   "C"      the whole, one number followed by a blank;
//   "C_D"    the totals of detections 0..7 followed by twelve zeros, each
//            number followed by a blank;
//   "C%1"    camera %1 (0..7), like "C";
//   "C%1_D"  the detections of camera %1, like "C_D".
// The rows come with the template "ResStatisticsNULL.db"; saving only
// updates them. A closed database or a missing row makes the statement do
// nothing and the counters in memory go on; a save that cannot be made (the
// file held by another process, a failed statement) changes nothing in the
// file and reports false, and the caller saves again later (RetriedSave).

#include "cycle/statistics/countallcamera.h"
#include "cycle/statistics/detectresult.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>

class ResultsStatistics
{
public:
    ResultsStatistics() = delete;

    // Zero counts, 8 detection pairs, 8 cameras with 8 zeroed pairs each.
    static void initStuCountAllCamera(CountAllCamera& all);
    // Adds one cycle: one to OK or NG of the whole and of every camera in use
    // (numCamera, at most 8), one per performed detection to the camera's
    // pair and to the detection's total (NG when any camera was NG in it).
    static void updateCount(CountAllCamera& all, DetectResult result);
    // Writes all 18 rows in one transaction, rolled back whole on any
    // failure; waits at most a few hundred ms for the file's locks. False
    // when nothing was written.
    // The query is the caller's (a temporary one works too). The parts of a
    // side file named in `carried`, whose cycles `all` holds, are marked in
    // the same transaction (see CarriedTable).
    static bool saveCount(CountAllCamera all, QSqlQuery& query, const QStringList& carried = {});
    static bool saveCount(CountAllCamera all, QSqlQuery&& query, const QStringList& carried = {})
    {
        return saveCount(all, query, carried);
    }
    // Zeroes `all`, then reads the 18 rows; a missing row leaves zeros.
    static void loadCount(CountAllCamera& all, QSqlQuery& query);
    static void loadCount(CountAllCamera& all, QSqlQuery&& query) { loadCount(all, query); }
    // The 18 rows read whole, in one read of the file (a missing row gives
    // zeros, as loadCount): false, with `all` untouched and the reason in
    // `why`, when any statement failed (the file held by another process
    // longer than the connection's busy time-out, a missing table).
    static bool readCount(CountAllCamera& all, QSqlQuery& query, QString* why = nullptr);
    // Adds every counter of `more` to `into` (both as initStuCountAllCamera
    // leaves them).
    static void addCount(CountAllCamera& into, const CountAllCamera& more);

    // All counters as text, one line "name|value1|value2" per row in the
    // rows' own texts, and back (false for a text that is not such lines;
    // a missing row gives zeros).
    static QString countsText(const CountAllCamera& all);
    static bool countsFromText(const QString& text, CountAllCamera& all);
    // Whether `text` holds every row countsText writes, each once and whole:
    // its values as they are stored (one number and its blank for a counter
    // row, twenty for a detection row). A text cut short anywhere is not.
    static bool countsTextWhole(const QString& text);

    // The stored text of a counter row: each number followed by one blank;
    // a detection row carries the 8 pairs and then twelve zeros.
    static QString countText(int value);
    static QString detectText(const QList<CountDetect>& detect, bool ok);

    // Writes the empty template (table and its 18 zeroed rows) to `file`;
    // false with a log line when it exists or cannot be written.
    static bool writeTemplate(const QString& file);
};
